#include "shell/frame_window.h"

int win_main() { return 0; }
