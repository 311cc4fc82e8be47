#include "shell/study_commands.h"

platform::Lresult on_run_chain_command(platform::Window, platform::Wparam, platform::Lparam) { return 0; }
