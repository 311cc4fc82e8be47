#include "shell/study_commands.h"

platform::Lresult on_enhancement_comparison_command(platform::Window, platform::Wparam, platform::Lparam) { return 0; }
