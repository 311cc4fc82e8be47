// The workbench program. It reads no command line. It runs on the Qt front end and
// needs a display: without one it says so and ends, rather than wait unseen.
#include <cstdio>

#include "shell/frame_window.h"

#ifdef KESTROVA_QT_FRONT_END
#include <QApplication>

#include "platform/qt/qt_front_end.h"
#endif

int main() {
#ifdef KESTROVA_QT_FRONT_END
  if (!platform::qt::display_available()) {
    std::fputs(
        "kestrova: no display to show the workbench on (DISPLAY and WAYLAND_DISPLAY are not set).\n"
        "Start it from a desktop session, or run kestrova_demo for the offscreen demonstration.\n",
        stderr);
    return 2;
  }
  // Qt gets the program's name only: the command line is not read.
  int argc = 1;
  char name[] = "kestrova";
  char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  platform::qt::install();
  const int code = win_main();
  platform::qt::uninstall();
  return code;
#else
  std::fputs("kestrova: built without the on-screen (Qt) front end; nothing to show.\n", stderr);
  return 2;
#endif
}
