// The Qt front end over Qt's offscreen platform: the same layer calls, real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <functional>
#include <optional>
#include <QScreen>

#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/paint.h"
#include "platform/qt/qt_front_end.h"
#include "platform/window.h"
#include "tests/platform/qt/qt_test_support.h"

namespace {

using namespace platform;

// The MDI client that frame_proc makes on msg_create. child() and run_loop use it, so it is valid
// only after SetUp has created the frame.
Window client;
// Commands and characters the procedures received, in the order they were dispatched. It is
// cleared in SetUp and compared whole by the tests.
std::vector<std::string> seen;

Lresult frame_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  if (m == msg_create) {
    // Static, so the address handed over as the creation parameter still points at a live object
    // after frame_proc returns.
    static Client_Create_Info cc;
    Create_Params p;
    p.class_name = mdi_client_class;
    p.style = style_child | style_visible;
    p.parent = w;
    p.id = 1;
    p.parameter = reinterpret_cast<Lparam>(&cc);
    client = create_window(p);
    // Set during creation, this replaces the "Image demonstration" title from SetUp, and the first
    // test expects this text on the Qt main window.
    set_window_text(w, "Kestrova 1.0 - (untitled)");
    return 0;
  }
  if (m == msg_command) {
    seen.push_back("frame command " + std::to_string(low_word(wp)));
    // Every command is logged first. Only id 30, which is the Tile item and the Shift+F4
    // accelerator, is passed on to the client as an MDI tile.
    if (low_word(wp) == 30) send_message(client, msg_mdi_tile);
    return 0;
  }
  return default_frame_proc(w, client, m, wp, lp);
}

// A child showing a virtual image of 600 x 500 pixels whose pixel (x, y) has the red
// value x % 256 and the green value y % 256, scrolled by its window scroll bars.
constexpr int image_width = 600, image_height = 500;

Lresult child_proc(Window w, unsigned m, Wparam wp, Lparam lp) {
  switch (m) {
    case msg_char:
      // wp carries the typed character, so an X key press with text "x" logs "char x".
      seen.push_back(std::string("char ") + static_cast<char>(wp));
      return 0;
    case msg_right_button_up: {
      // lp packs the click in client coordinates as signed low and high words. The popup needs
      // screen coordinates, and PopupOpensAtTheMouse expects the menu at the canvas's global
      // position of the click.
      const Point at = client_to_screen(
          w, {signed_low_word(static_cast<std::uintptr_t>(lp)), signed_high_word(static_cast<std::uintptr_t>(lp))});
      // Item 7 is checked in the template, and the popup test expects the first action to show
      // that mark. The menu is destroyed only after track_popup_menu returns.
      static const Menu_Template popup{"Popup", 0, {{7, "W/L", item_checked, {}}, {8, "Zoom x2", 0, {}}}};
      const Menu menu = load_menu(&popup);
      track_popup_menu(menu, popup_right_button, at.x, at.y, w);
      destroy_menu(menu);
      return 0;
    }
    case msg_size: {
      const Rect r = client_rect(w);
      // The range is the part of the image that does not fit, clamped at 0. A client 280 wide
      // gives 0 to 320, and a client at least 600 x 500 gets empty ranges, which the scroll test
      // expects to hide both bars.
      set_scroll_range(w, Bar::horizontal, 0, std::max(0, image_width - r.width()));
      set_scroll_range(w, Bar::vertical, 0, std::max(0, image_height - client_rect(w).height()));
      return default_mdi_child_proc(w, m, wp, lp);
    }
    case msg_hscroll:
    case msg_vscroll: {
      const Bar bar = m == msg_hscroll ? Bar::horizontal : Bar::vertical;
      const unsigned code = low_word(wp);
      // Thumb track and thumb position carry the new position in the high word. Line down moves by
      // one, and any other code leaves the position alone.
      if (code == scroll_thumb_track || code == scroll_thumb_position) {
        set_scroll_pos(w, bar, static_cast<int>(high_word(wp)));
        invalidate_window(w, false);
      }
      if (code == scroll_line_down) {
        set_scroll_pos(w, bar, get_scroll_pos(w, bar) + 1);
        invalidate_window(w, false);
      }
      return 0;
    }
    case msg_paint: {
      Device_Context dc = begin_paint(w);
      const Rect r = client_rect(w);
      const int sx = get_scroll_pos(w, Bar::horizontal), sy = get_scroll_pos(w, Bar::vertical);
      // Each pixel shows the image point it is scrolled to: at a horizontal position of 120, pixel
      // (30, 40) paints red (30 + 120) % 256 = 150 and green 40.
      for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x)
          dc.set_pixel(x, y, rgb(static_cast<unsigned>((x + sx) % 256), static_cast<unsigned>((y + sy) % 256), 0));
      // Painted after the gradient and not scrolled, so pixel (5, 5) reads (200, 10, 200) at any
      // scroll position. That shows whether a paint happened at all.
      dc.fill_rect({0, 0, 20, 10}, Brush{rgb(200, 10, 200)});
      end_paint(w, dc);
      return 0;
    }
  }
  return default_mdi_child_proc(w, m, wp, lp);
}

// The tests reach the menu bar by index: action 0 is Open_Patients_List (40118), and action 1's
// menu holds Tile (30) at index 0 and Close All (33) at index 1.
const Menu_Template menu_template{
    "MdiMenuInit",
    0,
    {{40118, "Open_Patients_List", 0, {}},
     {0, "&Window", item_popup, {{30, "&Tile\tShift+F4", 0, {}}, {33, "Close &All", 0, {}}}},
     {13, "E&xit", 0, {}}}};
// Shift+F4 maps to command 30. run_loop tries this table before translate_message, so the key
// never arrives as a character.
const Accelerator_Table accelerators{"MdiAccel", {{key_f4, modifier_shift, 30}}};

class PlatformQt : public ::testing::Test {
 protected:
  void SetUp() override {
    // The layer is reset before Qt is installed, and the classes are registered before the frame
    // that uses them. processEvents lets Qt show the maximised main window before any test looks
    // for it.
    reset_windows();
    qt::install();
    seen.clear();
    register_class({"QtFrame", frame_proc, 0, Background::app_workspace, "moja_ikona1"});
    register_class(
        {"QtChild", child_proc, class_redraw_horizontal | class_redraw_vertical, Background::white, "moja_ikona2"});
    Create_Params p;
    p.class_name = "QtFrame";
    p.title = "Image demonstration";
    p.style = style_overlapped_window | style_clip_children | style_maximize;
    // The menu is attached at creation, and the first test expects the Qt menu bar to have its
    // three actions before any drawing.
    p.menu = load_menu(&menu_template);
    frame = create_window(p);
    show_window(frame, Show::show);
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    reset_windows();
    qt::uninstall();
  }
  // Picks the visible QMainWindow among the top-level widgets, or null when there is none. area()
  // dereferences its result without a check.
  QMainWindow* main_window() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) return m;
    return nullptr;
  }
  QMdiArea* area() { return qobject_cast<QMdiArea*>(main_window()->centralWidget()); }
  // Matches sub-windows by their Qt title and returns the first match, or null.
  QMdiSubWindow* sub_of(const std::string& title) {
    for (QMdiSubWindow* s : area()->subWindowList())
      if (s->windowTitle() == QString::fromStdString(title)) return s;
    return nullptr;
  }
  // x is used for both x and y, and width for both width and height: child("a", 10, 300) asks for
  // 300 x 300 at (10, 10).
  Window child(const std::string& title, int x = use_default, int width = use_default) {
    Mdi_Create_Info info;
    info.class_name = "QtChild";
    info.title = title;
    info.style = style_minimize_box | style_maximize_box | style_thick_frame;
    info.x = info.y = x;
    info.width = info.height = width;
    return create_mdi_child(client, info);
  }
  // Runs the program's loop step: queued input and paints, as the message loop does.
  void run_loop() {
    // Qt's pending input is processed first so it becomes queued layer messages. The loop then
    // drains them while any work is pending.
    QCoreApplication::processEvents();
    Queued_Message m;
    while (has_pending_work() && get_message(m)) {
      // MDI system keys such as Ctrl+F4, then accelerators, are tried before translation. A key
      // either one consumes is neither translated into a character nor dispatched.
      if (translate_mdi_system_keys(client, m)) continue;
      if (translate_accelerator(frame, &accelerators, m)) continue;
      translate_message(m);
      dispatch_message(m);
    }
  }
  QImage shown(QMdiSubWindow* sub) {
    // The canvas is the focus proxy of the sub-window's widget, and grab renders what the child
    // procedure painted on it.
    QWidget* canvas = sub->widget()->focusProxy();
    return canvas->grab().toImage();
  }
  Window frame;
};

TEST_F(PlatformQt, FrameChildTitlesMenusPaintingAndKeys) {
  QMainWindow* main = main_window();
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->windowTitle(), "Kestrova 1.0 - (untitled)");
  EXPECT_FALSE(main->windowIcon().isNull());
  // The menu bar is there at creation, without drawing it first.
  ASSERT_EQ(main->menuBar()->actions().size(), 3);
  EXPECT_EQ(main->menuBar()->actions()[0]->text(), "Open_Patients_List");

  // Placed at (0, 0) and 300 x 300. It is checked without run_loop, because a child created
  // mid-command must already be painted.
  const Window c = child("im012.dcm", 0, 300);
  ASSERT_EQ(area()->subWindowList().size(), 1);
  QMdiSubWindow* sub = area()->subWindowList().front();
  EXPECT_EQ(sub->windowTitle(), "im012.dcm");
  EXPECT_FALSE(sub->windowIcon().isNull());
  // A child that appears in the middle of a command is painted at once.
  EXPECT_EQ(shown(sub).pixelColor(5, 5), QColor(200, 10, 200));
  EXPECT_EQ(shown(sub).pixelColor(30, 40), QColor(30, 40, 0));

  // The key goes to the canvas and the menu action is triggered. Both wait in the queue until
  // run_loop, and seen must list them in input order.
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
  QApplication::sendEvent(sub->widget()->focusProxy(), &press);
  main->menuBar()->actions()[0]->trigger();
  run_loop();
  EXPECT_EQ(seen, (std::vector<std::string>{"char x", "frame command 40118"}));

  // A user's resize reaches the layer, which tells the window its new client size.
  sub->resize(400, 300);
  EXPECT_EQ(window_rect(c).width(), 400);
  EXPECT_EQ(window_rect(c).height(), 300);
  run_loop();
  EXPECT_EQ(QSize(client_rect(c).width(), client_rect(c).height()), sub->widget()->focusProxy()->size());

  set_window_text(c, "im013.dcm");
  EXPECT_EQ(sub->windowTitle(), "im013.dcm");
  destroy_window(c);
  // The removed sub-window leaves the area's list only after Qt's events are processed.
  QCoreApplication::processEvents();
  EXPECT_EQ(area()->subWindowList().size(), 0);
}

TEST_F(PlatformQt, FrameGeometryFollowsTheScreenAndTheUser) {
  QMainWindow* main = main_window();
  // The frame opens maximised and the layer's client area is the visible MDI area.
  EXPECT_TRUE(main->isMaximized());
  const QSize visible = area()->viewport()->size();
  EXPECT_EQ(client_rect(client).width(), visible.width());
  EXPECT_EQ(client_rect(client).height(), visible.height());
  // The screen width metric is the primary screen's available width, not its full width.
  EXPECT_EQ(system_metric(Metric::screen_width), QGuiApplication::primaryScreen()->availableGeometry().width());

  main->showNormal();
  main->resize(700, 520);
  QCoreApplication::processEvents();
  const QSize smaller = area()->viewport()->size();
  ASSERT_LT(smaller.width(), visible.width());
  EXPECT_EQ(client_rect(client).width(), smaller.width());
  EXPECT_EQ(client_rect(client).height(), smaller.height());

  // Tile fills exactly the visible area: the sub-windows meet its edges, and each one's
  // canvas is the layer's client area.
  std::vector<Window> kids;
  // Three children, then Window > Tile through the menu bar. frame_proc turns command 30 into an
  // MDI tile.
  for (const char* t : {"a", "b", "c"}) kids.push_back(child(t, 0, 200));
  run_loop();
  main->menuBar()->actions()[1]->menu()->actions()[0]->trigger();
  run_loop();
  int right = 0, bottom = 0;
  for (Window k : kids) {
    QMdiSubWindow* s = sub_of(get_window_text(k));
    // QRect's right() and bottom() are inclusive, so +1 gives the edge: a sub-window at x 0 and
    // 350 wide has right() 349 and reaches 350.
    right = std::max(right, s->geometry().right() + 1);
    bottom = std::max(bottom, s->geometry().bottom() + 1);
    EXPECT_EQ(s->widget()->focusProxy()->size(), QSize(client_rect(k).width(), client_rect(k).height()));
  }
  EXPECT_EQ(right, smaller.width());
  EXPECT_EQ(bottom, smaller.height());
}

TEST_F(PlatformQt, MaximisedChildrenPassTheirStateOn) {
  const Window a = child("a", 10, 300);
  QMdiSubWindow* sub_a = sub_of("a");
  // Qt's own maximise button reaches the layer.
  sub_a->showMaximized();
  run_loop();
  EXPECT_TRUE(is_zoomed(a));
  EXPECT_EQ(client_rect(a).width(), area()->viewport()->width());

  // A child created while another is maximised opens maximised and takes the state over, so a is
  // restored in both the layer and Qt.
  const Window b = child("b", 20, 300);
  run_loop();
  EXPECT_TRUE(is_zoomed(b));
  EXPECT_FALSE(is_zoomed(a));
  EXPECT_TRUE(sub_of("b")->isMaximized());
  EXPECT_FALSE(sub_a->isMaximized());
  EXPECT_EQ(sub_of("b")->widget()->focusProxy()->size(), QSize(client_rect(b).width(), client_rect(b).height()));

  sub_of("b")->showNormal();
  run_loop();
  EXPECT_FALSE(is_zoomed(b));
  sub_of("b")->showMinimized();
  run_loop();
  EXPECT_TRUE(is_iconic(b));
}

TEST_F(PlatformQt, ScrollBarsFollowTheRangeAndScrollThePaintedImage) {
  const Window c = child("big", 0, 300);
  run_loop();
  QMdiSubWindow* sub = sub_of("big");
  auto bars = sub->widget()->findChildren<QScrollBar*>();
  // The two bars come back in no known order, so they are told apart by orientation.
  ASSERT_EQ(bars.size(), 2);
  QScrollBar* h = bars[0]->orientation() == Qt::Horizontal ? bars[0] : bars[1];
  QScrollBar* v = h == bars[0] ? bars[1] : bars[0];
  EXPECT_TRUE(h->isVisible());
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(h->maximum(), image_width - client_rect(c).width());

  // A thumb drag: tracking positions, then the release.
  h->setSliderDown(true);
  h->setSliderPosition(100);
  run_loop();
  EXPECT_EQ(get_scroll_pos(c, Bar::horizontal), 100);
  h->setSliderPosition(120);
  h->setSliderDown(false);
  run_loop();
  EXPECT_EQ(get_scroll_pos(c, Bar::horizontal), 120);
  // Scrolled 120 to the right, pixel (30, 40) paints image column 150. The single step then
  // arrives as line down, so the vertical position becomes 1 and green becomes 41.
  EXPECT_EQ(shown(sub).pixelColor(30, 40), QColor(150, 40, 0));
  v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  run_loop();
  EXPECT_EQ(v->value(), 1);
  EXPECT_EQ(shown(sub).pixelColor(30, 40), QColor(150, 41, 0));

  // A window large enough for the image hides its bars.
  sub->resize(700, 600);
  run_loop();
  EXPECT_FALSE(h->isVisible());
  EXPECT_FALSE(v->isVisible());
  EXPECT_EQ(sub->widget()->focusProxy()->size(), QSize(client_rect(c).width(), client_rect(c).height()));
}

TEST_F(PlatformQt, MenuStatesFollowTheLayerAtOnce) {
  QMenuBar* bar = main_window()->menuBar();
  QAction* open = bar->actions()[0];
  QAction* close_all = bar->actions()[1]->menu()->actions()[1];
  // Check and enable states reach the Qt actions at once, without run_loop or processEvents.
  check_menu_item(get_menu(frame), 33, true);
  EXPECT_TRUE(close_all->isChecked());
  enable_menu_item(get_menu(frame), 40118, false);
  EXPECT_FALSE(open->isEnabled());
  // Choosing a checked item does not toggle it in Qt behind the layer's back.
  close_all->trigger();
  EXPECT_TRUE(close_all->isChecked());
  check_menu_item(get_menu(frame), 33, false);
  EXPECT_FALSE(close_all->isChecked());
}

TEST_F(PlatformQt, AcceleratorsAndMdiKeysWinOverQtShortcuts) {
  child("a", 0, 200);
  const Window b = child("b", 30, 200);
  run_loop();
  // Shift+F4 tiles, whichever widget holds the focus: here the sub-window's frame.
  sub_of("b")->setFocus();
  QTest::keyClick(sub_of("b"), Qt::Key_F4, Qt::ShiftModifier);
  run_loop();
  EXPECT_EQ(seen, (std::vector<std::string>{"frame command 30"}));
  // Ctrl+F4 closes the active child through the layer.
  QTest::keyClick(sub_of("b")->widget()->focusProxy(), Qt::Key_F4, Qt::ControlModifier);
  run_loop();
  EXPECT_FALSE(is_window(b));
  QCoreApplication::processEvents();
  EXPECT_EQ(area()->subWindowList().size(), 1);
}

TEST_F(PlatformQt, PopupOpensAtTheMouse) {
  const Window c = child("p", 40, 300);
  run_loop();
  QWidget* canvas = sub_of("p")->widget()->focusProxy();
  QPoint popup_at;
  bool checked = false;
  // Runs once the popup opens. It records the menu's place and item 7's mark, then triggers Zoom
  // x2 and closes the menu so track_popup_menu returns.
  qt_test::when_open([&](QWidget* w) {
    auto* menu = qobject_cast<QMenu*>(w);
    ASSERT_NE(menu, nullptr);
    popup_at = menu->pos();
    checked = menu->actions()[0]->isChecked();
    menu->actions()[1]->trigger();
    menu->close();
  });
  // The right click at (50, 60) arrives as msg_right_button_up, and child_proc opens the popup at
  // that point in screen coordinates.
  QTest::mouseClick(canvas, Qt::RightButton, Qt::NoModifier, QPoint(50, 60));
  run_loop();
  EXPECT_EQ(popup_at, canvas->mapToGlobal(QPoint(50, 60)));
  EXPECT_TRUE(checked);
  (void)c;
}

TEST_F(PlatformQt, WaitCursorAroundRuns) {
  // The wait cursor is a Qt override cursor, and arrow removes it entirely rather than overriding
  // it with an arrow shape.
  set_cursor(Cursor::wait);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  set_cursor(Cursor::arrow);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PlatformQt, MessageBoxAnswersAndWindowsPaintWhileItIsOpen) {
  const Window c = child("m", 0, 300);
  run_loop();
  QColor while_open;
  qt_test::when_open([&](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->windowTitle(), "Closing");
    // This runs while the box is modal. Scrolling by 50 and invalidating must repaint, so 100 ms
    // later pixel (30, 40) shows red (30 + 50) % 256 = 80.
    set_scroll_pos(c, Bar::horizontal, 50);
    invalidate_window(c, false);
    QTimer::singleShot(100, [&, box] {
      while_open = shown(sub_of("m")).pixelColor(30, 40);
      // Cancel, clicked from the timer, is what makes message_box return box_cancel.
      box->button(QMessageBox::Cancel)->click();
    });
  });
  EXPECT_EQ(message_box(frame, "OK to close window and exit application?", "Closing", Box_Buttons::ok_cancel),
            box_cancel);
  EXPECT_EQ(while_open, QColor(80, 40, 0));
}

// Edit 1003, automatic check box 1046, an icon, a centered static text only 31 units wide, OK as
// id 1 (the default) and Cancel as id 2.
const Dialog_Template sample{150,
                             "",
                             "Sample",
                             10,
                             10,
                             120,
                             60,
                             "MS Sans Serif",
                             8,
                             {{1003, Control_Kind::edit, "", 5, 5, 40, 12, 0},
                              {1046, Control_Kind::check_box, "Reversible", 5, 20, 60, 10, control_auto},
                              {-1, Control_Kind::static_icon, "MOJA_IKONA1", 80, 5, 21, 20, 0},
                              {-1, Control_Kind::static_text, "www.kestrova.org", 48, 28, 31, 8, control_centered},
                              {1, Control_Kind::push_button, "OK", 5, 40, 40, 14, control_default},
                              {2, Control_Kind::push_button, "Cancel", 60, 40, 40, 14, 0}}};
// Written only by sample_proc on OK, and -1 means the check box was never read. Neither value is
// reset between tests.
std::uint32_t read_value = 0;
int read_check = -1;

// On init the edit shows 5. On OK it reads the edit and the check state and ends with 1, and any
// other message is left unhandled.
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
  qt_test::when_open([](QWidget* dialog) {
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Sample");
    auto* icon = dialog->findChild<QLabel*>("MOJA_IKONA1");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->pixmap().isNull());
    // A label keeps its template text, whole even where the template's place is narrow.
    bool label_whole = false;
    for (auto* label : dialog->findChildren<QLabel*>())
      if (label->text() == "www.kestrova.org") label_whole = label->width() >= label->sizeHint().width();
    EXPECT_TRUE(label_whole);
    auto* edit = dialog->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "5");
    edit->setText("77");
    // setText alone does not emit textEdited, so the signal is emitted as a user's typing would
    // emit it, for the layer to pick up 77.
    emit edit->textEdited("77");
    dialog->findChild<QCheckBox*>()->click();
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
  EXPECT_EQ(dialog_box(&sample, frame, sample_proc, 0), 1);
  EXPECT_EQ(read_value, 77u);
  EXPECT_EQ(read_check, 1);
}

// Where the sample dialog asks to stand at its start, and where the layer had it at OK.
std::optional<Point> asked_place;
// Filled on OK with the layer's rectangle of the dialog, so tests can compare it with where Qt
// shows the dialog.
Rect layer_place;

// On init, and only when asked_place is set, the dialog is moved without resizing. On OK its
// rectangle is recorded. Everything then goes to sample_proc, so the edit, check box and end code
// behave as in the sample test.
Lresult placed_proc(Window d, unsigned m, Wparam wp, Lparam lp) {
  if (m == msg_init_dialog && asked_place)
    set_window_position(d, asked_place->x, asked_place->y, 0, 0, position_no_size);
  if (m == msg_command && low_word(wp) == 1) layer_place = window_rect(d);
  return sample_proc(d, m, wp, lp);
}

// The window manager's move of a dialog is the user's: a later click does not put the
// dialog back where the program had it, and the layer knows where it stands.
TEST_F(PlatformQt, DialogStaysWhereTheUserMovedIt) {
  asked_place = Point{40, 30};
  QPoint after_click;
  qt_test::when_open([&after_click](QWidget* dialog) {
    EXPECT_EQ(dialog->pos(), QPoint(40, 30));
    // The move happens in Qt only. A later click must not move the dialog back, and the layer's
    // rectangle at OK must report 300, 200.
    dialog->move(300, 200);
    dialog->findChild<QCheckBox*>()->click();
    QCoreApplication::processEvents();
    after_click = dialog->pos();
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
  EXPECT_EQ(dialog_box(&sample, frame, placed_proc, 0), 1);
  EXPECT_EQ(after_click, QPoint(300, 200));
  EXPECT_EQ(layer_place.left, 300);
  EXPECT_EQ(layer_place.top, 200);
}

// A place of the program's past the screen's edge is moved in until the whole dialog,
// as Qt shows it, is on the screen's free area; the layer learns where it stands.
TEST_F(PlatformQt, DialogPlacedPastTheScreenEdgeIsMovedIn) {
  // Far past any screen. The dialog's frame must end up inside the available area with its right
  // and bottom edges on the area's edges, and the layer's left and top must match where Qt shows
  // it.
  asked_place = Point{5000, 4000};
  QRect shown_at, area;
  qt_test::when_open([&](QWidget* dialog) {
    shown_at = dialog->frameGeometry();
    area = dialog->screen()->availableGeometry();
    for (auto* b : dialog->findChildren<QPushButton*>())
      if (b->text() == "OK") b->click();
  });
  EXPECT_EQ(dialog_box(&sample, frame, placed_proc, 0), 1);
  EXPECT_TRUE(area.contains(shown_at)) << shown_at.x() << "," << shown_at.y() << " " << shown_at.width() << "x"
                                       << shown_at.height() << " on " << area.width() << "x" << area.height();
  EXPECT_EQ(shown_at.right() + 1, area.right() + 1);
  EXPECT_EQ(shown_at.bottom() + 1, area.bottom() + 1);
  EXPECT_EQ(layer_place.left, shown_at.x());
  EXPECT_EQ(layer_place.top, shown_at.y());
}

}  // namespace

int main(int argc, char** argv) { return qt_test::run_tests(argc, argv); }
