#include "platform/mdi.h"
#include "shell/frame_window.h"

// The VAM plot window's procedure takes this place once the plot window exists; until
// then its windows are plain MDI children.
platform::Window_Proc plot_window_procedure() { return platform::default_mdi_child_proc; }
