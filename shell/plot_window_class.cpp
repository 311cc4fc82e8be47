/*
 * Supplies vam_plot_wnd_proc as the window procedure of the plot window class.
 */
#include "experiments/vam_plot.h"
#include "shell/frame_window.h"

platform::Window_Proc plot_window_procedure() { return vam_plot_wnd_proc; }
