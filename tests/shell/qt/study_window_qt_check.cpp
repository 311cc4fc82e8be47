// The shell's windows on the Qt front end over Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/qt/qt_front_end.h"
#include "tests/platform/qt/qt_test_support.h"
#include "tests/shell/shell_fixture.h"

namespace {

using namespace platform;

class Shell_Qt : public shell_test::Shell {
 protected:
  void SetUp() override {
    qt::install();
    Shell::SetUp();
  }
  void TearDown() override {
    Shell::TearDown();
    qt::uninstall();
  }
  // The program's loop, until it has nothing left to do.
  void run_loop() {
    QCoreApplication::processEvents();
    Queued_Message m;
    while (has_pending_work() && get_message(m)) {
      if (translate_mdi_system_keys(client, m)) continue;
      translate_message(m);
      dispatch_message(m);
    }
  }
  // The study of a.dcm and b.dcm (64 x 64) opened from its folder: its one study window.
  Window open_two_slice_study(const test_support::Temp_Dir& dir) {
    write_study(dir, {"a.dcm", "b.dcm"}, 64);
    Study_State.study_folder = dir.path().string();
    command(frame, 40117);
    run_loop();
    const auto studies = children_of_class("MdiOpenChild");
    return studies.size() == 1 ? studies[0] : Window{};
  }
  static QMdiSubWindow* sub_of(Window w) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* main = qobject_cast<QMainWindow*>(top); main && main->isVisible())
        for (QMdiSubWindow* s : qobject_cast<QMdiArea*>(main->centralWidget())->subWindowList())
          if (s->windowTitle() == QString::fromStdString(get_window_text(w))) return s;
    return nullptr;
  }
  // Right-clicks the window and reads the check mark of "W/L" in its popup; chooses
  // `choose` from the popup when given.
  bool popup_wl_checked(Window w, const char* choose) {
    bool checked = false;
    qt_test::when_open([&](QWidget* popup) {
      auto* menu = qobject_cast<QMenu*>(popup);
      ASSERT_NE(menu, nullptr);
      for (QAction* a : menu->actions()) {
        if (a->text() == "W/L") checked = a->isChecked();
        if (choose && a->text() == choose) a->trigger();
      }
      menu->close();
    });
    QTest::mouseClick(sub_of(w)->widget()->focusProxy(), Qt::RightButton, Qt::NoModifier, QPoint(20, 20));
    run_loop();
    return checked;
  }
};

TEST_F(Shell_Qt, PopupCheckMarksFollowTheWindowLevelMode) {
  test_support::Temp_Dir dir;
  const Window study = open_two_slice_study(dir);
  ASSERT_TRUE(study);
  const bool before = Display_State.wl_mouse != 0;
  EXPECT_EQ(popup_wl_checked(study, "W/L"), before);
  EXPECT_EQ(Display_State.wl_mouse != 0, !before);
  EXPECT_EQ(popup_wl_checked(study, nullptr), !before);
}

TEST_F(Shell_Qt, AMonitorShowsItsResultAsItAppears) {
  test_support::Temp_Dir dir;
  ASSERT_TRUE(open_two_slice_study(dir));
  // Opened in the middle of a command, as a run opens it: no return to the loop.
  const Window monitor =
      series_monitor("segm  1 : a.dcm", [](int, int x, int) { return std::uint8_t(x < 32 ? 40 : 220); });
  QMdiSubWindow* sub = sub_of(monitor);
  ASSERT_NE(sub, nullptr);
  const QImage shown = sub->widget()->focusProxy()->grab().toImage();
  EXPECT_EQ(qGray(shown.pixel(10, 10)), 40);
  EXPECT_EQ(qGray(shown.pixel(50, 10)), 220);
}

// Clicked back after paging and a preset, the study window gives the frame the shown
// slice's name, not the end of its caption's " W/L 150/50".
TEST_F(Shell_Qt, ReactivatedStudyTitlesTheFrameWithItsSliceFile) {
  test_support::Temp_Dir dir;
  const Window window = open_two_slice_study(dir);
  ASSERT_TRUE(window);
  const Window monitor = series_monitor("segm  1 : a.dcm", [](int, int, int) { return std::uint8_t(90); });
  run_loop();
  send_message(window, msg_char, 'x');
  command(window, 40096);
  run_loop();
  QMdiSubWindow* study = sub_of(window);
  QMdiSubWindow* other = sub_of(monitor);
  ASSERT_NE(study, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(study->windowTitle().toStdString(), "Process : b.dcm W/L 150/50");
  study->mdiArea()->setActiveSubWindow(other);
  run_loop();
  study->mdiArea()->setActiveSubWindow(study);
  run_loop();
  EXPECT_EQ(study->window()->windowTitle().toStdString(), "Kestrova 1.0 - b.dcm");
}

}  // namespace

int main(int argc, char** argv) { return qt_test::run_tests(argc, argv); }
