// The program's entry and its frame window.
#pragma once

#include "platform/window.h"

// Registers the window classes, loads the menus and accelerators, creates the frame and
// runs the message loop; returns the quit message's code.
int win_main();
