// The workbench program. It reads no command line.
#include "shell/frame_window.h"

int main() { return win_main(); }
