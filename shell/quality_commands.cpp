#include "shell/study_commands.h"

platform::Lresult on_quality_command(platform::Window, platform::Wparam, platform::Lparam) { return 0; }

void run_pending_comparison(platform::Window) {}
