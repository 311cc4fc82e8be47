#include "shell/monitor_commands.h"

void on_monitor_bitmap_adjust(platform::Window) {}
