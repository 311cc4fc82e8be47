// The Qt front end over Qt's offscreen platform: the same layer calls, real widgets.
#include "platform/qt/qt_front_end.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/window.h"

namespace {

using namespace platform;

Window client;
std::vector<std::string> seen;

Lresult frame_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  if (m == msg_create) {
    static Client_Create_Info cc;
    Create_Params p;
    p.class_name = mdi_client_class;
    p.style = style_child | style_visible;
    p.parent = w;
    p.id = 1;
    p.parameter = reinterpret_cast<Lparam>(&cc);
    client = create_window(p);
    set_window_text(w, "Kestrova 1.0 - (untitled)");
    return 0;
  }
  if (m == msg_command) {
    seen.push_back("frame command " + std::to_string(wp));
    return 0;
  }
  return default_frame_proc(w, client, m, wp, lp);
}

Lresult child_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  switch (m) {
    case msg_char:
      seen.push_back(std::string("char ") + static_cast<char>(wp));
      return 0;
    case msg_paint: {
      Device_Context dc = begin_paint(w);
      dc.fill_rect({0, 0, 20, 10}, Brush{rgb(200, 10, 10)});
      end_paint(w, dc);
      return 0;
    }
  }
  return default_mdi_child_proc(w, m, wp, lp);
}

const Menu_Template menu_template{"MdiMenuInit", 0, {{40118, "Open_Patients_List", 0, {}}, {13, "E&xit", 0, {}}}};

class PlatformQt : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_windows();
    qt::install();
    seen.clear();
    register_class({"QtFrame", frame_proc, 0, Background::app_workspace, ""});
    register_class({"QtChild", child_proc, 0, Background::white, ""});
    Create_Params p;
    p.class_name = "QtFrame";
    p.title = "Image demonstration";
    p.style = style_overlapped_window | style_maximize;
    p.menu = load_menu(&menu_template);
    frame = create_window(p);
    draw_menu_bar(frame);
    show_window(frame, Show::show);
  }
  void TearDown() override {
    reset_windows();
    qt::uninstall();
  }
  QMainWindow* main_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) return m;
    return nullptr;
  }
  Window frame;
};

TEST_F(PlatformQt, FrameChildTitlesMenusPaintingAndKeys) {
  QMainWindow* main = main_window();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->windowTitle(), "Kestrova 1.0 - (untitled)");
  ASSERT_EQ(main->menuBar()->actions().size(), 2);
  EXPECT_EQ(main->menuBar()->actions()[0]->text(), "Open_Patients_List");

  Mdi_Create_Info info;
  info.class_name = "QtChild";
  info.title = "im012.dcm";
  const Window child = create_mdi_child(client, info);
  auto* area = qobject_cast<QMdiArea*>(main->centralWidget());
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->subWindowList().size(), 1);
  QMdiSubWindow* sub = area->subWindowList().front();
  EXPECT_EQ(sub->windowTitle(), "im012.dcm");

  pump_messages();  // the paint cycle draws into the sub-window's image
  const QImage shown = sub->widget()->grab().toImage();
  EXPECT_EQ(shown.pixelColor(5, 5), QColor(200, 10, 10));
  EXPECT_EQ(shown.pixelColor(30, 30), QColor(255, 255, 255));

  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(sub->widget(), &press);
  main->menuBar()->actions()[0]->trigger();
  pump_messages();
  EXPECT_EQ(seen, (std::vector<std::string>{"char x", "frame command 40118"}));

  // A user's resize reaches the layer, which tells the window its new client size.
  sub->resize(400, 300);
  EXPECT_EQ(window_rect(child).width(), 400);
  EXPECT_EQ(window_rect(child).height(), 300);

  set_window_text(child, "im013.dcm");
  EXPECT_EQ(sub->windowTitle(), "im013.dcm");
  destroy_window(child);
  QCoreApplication::processEvents();
  EXPECT_EQ(area->subWindowList().size(), 0);
}

TEST_F(PlatformQt, MessageBoxAnswersWithTheButtonPressed) {
  QTimer::singleShot(0, [] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Closing");
    box->button(QMessageBox::Cancel)->click();
  });
  EXPECT_EQ(message_box(frame, "OK to close window and exit application?", "Closing", Box_Buttons::ok_cancel),
            box_cancel);
}

const Dialog_Template sample{150, "", "Sample", 10, 10, 120, 60, "MS Sans Serif", 8,
                             {{1003, Control_Kind::edit, "", 5, 5, 40, 12, 0},
                              {1046, Control_Kind::check_box, "Reversible", 5, 20, 60, 10, control_auto},
                              {1, Control_Kind::push_button, "OK", 5, 40, 40, 14, control_default},
                              {2, Control_Kind::push_button, "Cancel", 60, 40, 40, 14, 0}}};
std::uint32_t read_value = 0;
int read_check = -1;

Lresult sample_proc(Window d, unsigned m, Wparam wp, Lparam) {
  if (m == msg_init_dialog) {
    set_item_uint(d, 1003, 5);
    return 1;
  }
  if (m == msg_command && low_word(wp) == 1) {
    read_value = get_item_uint(d, 1003);
    read_check = is_button_checked(d, 1046);
    end_dialog(d, 1);
    return 1;
  }
  return 0;
}

TEST_F(PlatformQt, DialogWidgetsShowAndFeedTheLayer) {
  QTimer::singleShot(0, [] {
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Sample");
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "5");
    edit->setText("77");
    emit edit->textEdited("77");
    dialog->findChild<QCheckBox*>()->click();
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
  EXPECT_EQ(dialog_box(&sample, frame, sample_proc, 0), 1);
  EXPECT_EQ(read_value, 77u);
  EXPECT_EQ(read_check, 1);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
