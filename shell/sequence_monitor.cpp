#include "shell/study_commands.h"

platform::Lresult on_sequence_monitor_command(platform::Window, platform::Wparam, platform::Lparam) { return 0; }

void on_sequence_monitor_key(platform::Window, unsigned) {}
