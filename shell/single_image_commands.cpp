#include "shell/study_commands.h"

platform::Lresult on_single_image_command(platform::Window, platform::Wparam, platform::Lparam) { return 0; }
