// Handlers of monitor-window commands that other parts of the shell provide.
#pragma once

#include "platform/window.h"

// "Bitmap_adjust" (40016): the bit-window dialog over the monitor window's record.
void on_monitor_bitmap_adjust(platform::Window monitor);
