#include "shell/study_commands.h"

platform::Lresult on_saved_results_command(platform::Window, platform::Wparam, platform::Lparam) { return 0; }
