/*
 * Puts the layer's windows on screen through Qt Widgets: a frame becomes a QMainWindow with a
 * QMdiArea as the MDI client, each MDI child a QMdiSubWindow holding a View of canvas and scroll
 * bars, and dialogs, message boxes, file dialogs and popup menus run in Qt modal loops. The layer
 * keeps all state: its window events reshape the widgets, and what the user does is posted back to
 * it as input or messages. The globals applying_geometry, event_depth, painting_only,
 * geometry_pending and waiting_depth decide which changes Qt makes go back to the layer, and when.
 * install must run before the layer uses the front end.
 */
#include "platform/qt/qt_front_end.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QWheelEvent>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <memory>

#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/paint.h"
#include "platform/system.h"
#include "resources/resources.h"

namespace platform::qt {
namespace {

// UTF-8 both ways; the explicit length keeps every byte of the std::string, embedded zeros
// included.
QString q(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }
std::string s(const QString& q) { return q.toUtf8().toStdString(); }

// A surface over a QImage of the window's client size.
class Image_Surface final : public Surface {
 public:
  // Allocated by paint_surface at the client size in RGB32; empty until then.
  QImage image;
  int width() const override { return image.width(); }
  int height() const override { return image.height(); }
  void fill(Rect r, Colour c) override {
    QPainter p(&image);
    // QPainter clips the rectangle to the image; QColor::fromRgb takes the 0x00RRGGBB value as an
    // opaque colour.
    p.fillRect(QRect(r.left, r.top, r.width(), r.height()), QColor::fromRgb(c));
  }
  void set_pixel(int x, int y, Colour c) override {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
      reinterpret_cast<QRgb*>(image.scanLine(y))[x] = 0xFF000000u | c;
  }
  void text(int x, int y, const std::string& t, Colour c) override {
    QPainter p(&image);
    p.setPen(QColor::fromRgb(c));
    // drawText takes the baseline, so adding the ascent makes y the top of the text, matching
    // where the raster places its text items.
    p.drawText(x, y + p.fontMetrics().ascent(), q(t));
  }
};

QIcon icon_of(const std::string& name) {
  const resources::Icon* icon = resources::icon(name);
  // An unknown icon name gives a null QIcon, which callers test before using it.
  if (!icon) return {};
  QImage image(icon->width, icon->height, QImage::Format_ARGB32);
  for (int y = 0; y < icon->height; ++y)
    for (int x = 0; x < icon->width; ++x)
      image.setPixel(x, y, icon->argb[static_cast<std::size_t>(y) * icon->width + x]);
  return QIcon(QPixmap::fromImage(image));
}

unsigned modifiers_of(Qt::KeyboardModifiers m) {
  unsigned out = 0;
  if (m & Qt::ShiftModifier) out |= modifier_shift;
  if (m & Qt::ControlModifier) out |= modifier_control;
  if (m & Qt::AltModifier) out |= modifier_alt;
  return out;
}

unsigned mouse_keys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  unsigned out = 0;
  // The middle button has no layer flag and is left out; alt reaches the layer only in the
  // separate modifiers field.
  if (b & Qt::LeftButton) out |= mouse_left_button;
  if (b & Qt::RightButton) out |= mouse_right_button;
  if (m & Qt::ShiftModifier) out |= mouse_shift;
  if (m & Qt::ControlModifier) out |= mouse_control;
  return out;
}

unsigned key_code(int key) {
  // Letters map to upper-case ASCII, digits to ASCII, and F1 to F12 to consecutive codes from
  // key_f1; any key not listed gives 0, which Canvas::key drops.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return key_f1 + static_cast<unsigned>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_PageUp:
      return key_page_up;
    case Qt::Key_PageDown:
      return key_page_down;
    case Qt::Key_End:
      return key_end;
    case Qt::Key_Home:
      return key_home;
    case Qt::Key_Left:
      return key_left;
    case Qt::Key_Up:
      return key_up;
    case Qt::Key_Right:
      return key_right;
    case Qt::Key_Down:
      return key_down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return key_enter;
    case Qt::Key_Escape:
      return key_escape;
    case Qt::Key_Space:
      return key_space;
    case Qt::Key_Backspace:
      return key_backspace;
    case Qt::Key_Tab:
      return key_tab;
    case Qt::Key_Delete:
      return key_delete;
  }
  return 0;
}

// The layer's scroll code of a slider action; scroll_end for an action without one.
unsigned scroll_code(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
      return scroll_line_down;
    case QAbstractSlider::SliderSingleStepSub:
      return scroll_line_up;
    case QAbstractSlider::SliderPageStepAdd:
      return scroll_page_down;
    case QAbstractSlider::SliderPageStepSub:
      return scroll_page_up;
    case QAbstractSlider::SliderToMinimum:
      return scroll_top;
    case QAbstractSlider::SliderToMaximum:
      return scroll_bottom;
    case QAbstractSlider::SliderMove:
      return scroll_thumb_track;
  }
  return scroll_end;
}

// Only F1 to F12: the keys the event filter routes past Qt's shortcuts.
bool is_function_key(int key) { return key >= Qt::Key_F1 && key <= Qt::Key_F12; }

// Set while the front end itself changes widgets, so that only what the user does goes
// back to the layer.
bool applying_geometry = false;

// Marks a scope in which widget changes come from the front end itself. The previous value is
// restored, not false, so an inner scope ending inside an outer one leaves the flag set.
struct Applying final {
  bool was = applying_geometry;
  Applying() { applying_geometry = true; }
  ~Applying() { applying_geometry = was; }
  Applying(const Applying&) = delete;
  Applying& operator=(const Applying&) = delete;
};

// Depth of Qt event processing that the front end runs (waiting for input, modal loops).
// Outside it the program is busy in a command, and Qt draws nothing unless asked to.
int event_depth = 0;

// Set while Qt only draws in the middle of a command: sizes that Qt changes then reach
// the layer once the command is over, not inside it.
bool painting_only = false;
// Set when a size change arrives while painting_only is set; the next wait_for_input applies it
// through resync_geometry.
bool geometry_pending = false;

// The event depth at which the message loop waits for input, or -1 outside the wait.
int waiting_depth = -1;

// Counts nested event processing started by the front end; waiting_for_input compares it with
// waiting_depth.
struct In_Event_Loop final {
  In_Event_Loop() { ++event_depth; }
  ~In_Event_Loop() { --event_depth; }
  In_Event_Loop(const In_Event_Loop&) = delete;
  In_Event_Loop& operator=(const In_Event_Loop&) = delete;
};

// The client area of a window: shows the image its paint cycle drew and queues input.
class Canvas final : public QWidget {
 public:
  explicit Canvas(Window w, QWidget* parent) : QWidget(parent), window_(w) {
    // Strong focus lets the canvas take key events; mouse tracking reports moves with no button
    // held.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
  }
  Image_Surface surface;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // The image is drawn at its own size, not scaled; only paint_surface replaces it.
    p.drawImage(0, 0, surface.image);
  }
  void keyPressEvent(QKeyEvent* e) override { key(e, msg_key_down); }
  void keyReleaseEvent(QKeyEvent* e) override {
    // Auto-repeat gives repeated key-downs but only one key-up when the key is let go.
    if (!e->isAutoRepeat()) key(e, msg_key_up);
  }
  void mousePressEvent(QMouseEvent* e) override {
    // Only the left button's press is queued; the right button is queued on release only.
    if (e->button() == Qt::LeftButton) mouse(e, msg_left_button_down);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) mouse(e, msg_left_button_up);
    if (e->button() == Qt::RightButton) mouse(e, msg_right_button_up);
  }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(e, msg_mouse_move); }
  void wheelEvent(QWheelEvent* e) override {
    // Only the vertical wheel counts. The delta goes into the high word as 16 bits, so a step of
    // -120 becomes 0xFF88.
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    post_input({window_, msg_mouse_wheel,
                make_wparam(mouse_keys(e->buttons(), e->modifiers()), static_cast<unsigned>(delta & 0xFFFF)), 0,
                modifiers_of(e->modifiers())});
  }

 private:
  void key(QKeyEvent* e, unsigned message) {
    const unsigned code = key_code(e->key());
    // The key message carries lparam 1 and the modifiers held.
    if (code) post_input({window_, message, code, 1, modifiers_of(e->modifiers())});
  }
  void mouse(QMouseEvent* e, unsigned message) {
    // The point is the canvas's own, so (0,0) is the layer's client origin.
    const QPoint p = e->position().toPoint();
    post_input({window_, message, mouse_keys(e->buttons(), e->modifiers()), make_lparam(p.x(), p.y()),
                modifiers_of(e->modifiers())});
  }
  Window window_;
};

// The inside of a sub-window: the canvas with the window's two scroll bars, shown while
// the window has a range for them. The bars send the layer's scroll requests; the layer
// keeps the position, and the bars show it.
class View final : public QWidget {
 public:
  // The children are parented to the view, so Qt deletes them with it; the focus proxy passes
  // focus given to the view on to the canvas.
  View(Window w, int bar_size) : window_(w), bar_size_(bar_size) {
    canvas = new Canvas(w, this);
    hbar = new QScrollBar(Qt::Horizontal, this);
    vbar = new QScrollBar(Qt::Vertical, this);
    connect_bar(hbar, msg_hscroll);
    connect_bar(vbar, msg_vscroll);
    setFocusProxy(canvas);
    sync();
  }
  Canvas* canvas;
  QScrollBar* hbar;
  QScrollBar* vbar;

  // Shows the layer's bars: visibility, range, position.
  void sync() {
    const std::uint32_t style = window_style(window_);
    // The bars show only while the window's style has the scroll bits; the page size of each bar
    // is the canvas's extent along it.
    const bool h = style & style_hscroll, v = style & style_vscroll;
    hbar->setVisible(h);
    vbar->setVisible(v);
    show_bar(hbar, Bar::horizontal, canvas->width());
    show_bar(vbar, Bar::vertical, canvas->height());
    place();
  }

 protected:
  void resizeEvent(QResizeEvent*) override { place(); }

 private:
  void place() {
    // isVisibleTo(this) asks whether the bar would show, which holds before the view itself is
    // shown. Example: a 400 by 300 view with both bars 16 wide gives a 384 by 284 canvas, the
    // horizontal bar at y 284 and the vertical one at x 384.
    const int h = hbar->isVisibleTo(this) ? bar_size_ : 0;
    const int v = vbar->isVisibleTo(this) ? bar_size_ : 0;
    canvas->setGeometry(0, 0, std::max(width() - v, 0), std::max(height() - h, 0));
    hbar->setGeometry(0, height() - bar_size_, std::max(width() - v, 0), bar_size_);
    vbar->setGeometry(width() - bar_size_, 0, bar_size_, std::max(height() - h, 0));
  }

  void show_bar(QScrollBar* bar, Bar which, int page) {
    if (bar->isSliderDown()) return;  // the user's drag shows where the thumb is
    int lo = 0, hi = 0;
    get_scroll_range(window_, which, &lo, &hi);
    // Signals are blocked while the layer's values go in, so showing them is not taken for the
    // user's action; the range is ordered low to high whichever way the layer holds it.
    const QSignalBlocker block(bar);
    bar->setRange(std::min(lo, hi), std::max(lo, hi));
    bar->setPageStep(std::max(page, 1));
    bar->setValue(get_scroll_pos(window_, which));
  }

  void connect_bar(QScrollBar* bar, unsigned message) {
    // Line and page steps go out as the step followed by scroll_end. Thumb moves are sent only
    // while the user drags, and the position where the drag ends goes out on release, also
    // followed by scroll_end. Actions with no layer code send nothing.
    QObject::connect(bar, &QScrollBar::actionTriggered, this, [this, bar, message](int action) {
      const unsigned code = scroll_code(action);
      if (code == scroll_thumb_track) {
        if (bar->isSliderDown()) send(message, code, bar->sliderPosition());
      } else if (code != scroll_end) {
        send(message, code, 0);
        send(message, scroll_end, 0);
      }
    });
    QObject::connect(bar, &QScrollBar::sliderReleased, this, [this, bar, message] {
      send(message, scroll_thumb_position, bar->sliderPosition());
      send(message, scroll_end, 0);
    });
  }

  void send(unsigned message, unsigned code, int position) {
    // wparam holds the code in the low word and the slider position in the high word; steps send
    // position 0.
    post_input({window_, message, make_wparam(code, static_cast<unsigned>(position)), 0, 0});
    // Qt moves the bar at once; once the layer has answered, the bar shows its position.
    QTimer::singleShot(0, this, [this] {
      // is_window covers a window the layer destroyed before the timer fired; the timer's context
      // is the view, so a deleted view cancels it.
      if (is_window(window_)) sync();
    });
  }

  Window window_;
  int bar_size_;
};

// The MDI child's frame; it reports the user's moves, resizes, close requests and state changes to
// the layer.
class Sub_Window final : public QMdiSubWindow {
 public:
  explicit Sub_Window(Window w) : window_(w) {}
  // Called by resync_geometry to report a size held back while painting_only was set.
  void resync() { feed_back(); }

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QMdiSubWindow::resizeEvent(e);
    feed_back();
  }
  void moveEvent(QMoveEvent* e) override {
    QMdiSubWindow::moveEvent(e);
    feed_back();
  }
  void closeEvent(QCloseEvent* e) override {
    // The layer decides: the window's own procedure may refuse to close.
    e->ignore();
    // The request goes through the queue; the sub-window goes only when the layer destroys its
    // window.
    post_message(window_, msg_system_command, system_close);
  }
  void changeEvent(QEvent* e) override {
    QMdiSubWindow::changeEvent(e);
    // Changes made under Applying, such as place_sub's showMaximized, are the layer's own and go
    // back nowhere.
    if (e->type() != QEvent::WindowStateChange || applying_geometry || !is_window(window_)) return;
    // Qt's own maximise, minimise and restore buttons: the layer takes the same step.
    unsigned command = system_restore;
    if (isMinimized())
      command = system_minimize;
    else if (isMaximized())
      command = system_maximize;
    const bool zoomed = is_zoomed(window_), iconic = is_iconic(window_);
    // A state the layer is already in is not asked for again: Qt reporting a maximise while the
    // layer is zoomed posts nothing.
    if ((command == system_maximize && zoomed) || (command == system_minimize && iconic) ||
        (command == system_restore && !zoomed && !iconic))
      return;
    post_message(window_, msg_system_command, command);
  }

 private:
  void feed_back() {
    // A maximised or minimised sub-window's geometry is not its normal rectangle and is not
    // reported.
    if (applying_geometry || !is_window(window_) || isMaximized() || isMinimized()) return;
    // While Qt only paints within a command, the report waits for resync_geometry.
    if (painting_only) {
      geometry_pending = true;
      return;
    }
    if (is_zoomed(window_) || is_iconic(window_)) return;
    const QRect g = geometry();
    const Rect r = window_rect(window_);
    // An unchanged rectangle is not reported.
    if (g.x() == r.left && g.y() == r.top && g.width() == r.width() && g.height() == r.height()) return;
    // While the call runs, geometry changes Qt reports return at once from feed_back and
    // changeEvent.
    const Applying applying;
    set_window_position(window_, g.x(), g.y(), g.width(), g.height(), 0);
  }
  Window window_;
};

class Mdi_Area final : public QMdiArea {
 public:
  // Set for the client's area, to report the frame's client size on each resize.
  std::function<void()> resized;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QMdiArea::resizeEvent(e);
    if (resized) resized();
  }
};

class Main_Window final : public QMainWindow {
 public:
  explicit Main_Window(Window w) : window_(w) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // Ignored so the window stays; the layer's answer to system_close decides.
    e->ignore();
    post_message(window_, msg_system_command, system_close);
  }

 private:
  Window window_;
};

// A menu bar action and the layer's item that it shows.
struct Menu_Action {
  // Goes null once Qt deletes the action, as when the menu bar is cleared.
  QPointer<QAction> action;
  Menu menu;  // the level of the menu that holds the item
  // Index in menu_items(menu), separators and popups counted, so it finds the same item after a
  // refresh.
  int position = 0;
};

// Qt's widgets for one layer window, kept in widgets_ by window id: a frame fills main and
// menu_actions, the MDI client fills area, an MDI child fills sub and view.
struct Widgets {
  QPointer<Main_Window> main;
  QPointer<Mdi_Area> area;
  QPointer<Sub_Window> sub;
  QPointer<View> view;
  std::vector<Menu_Action> menu_actions;  // frames: the items of the menu bar
};

void show_item_state(QAction* a, unsigned flags) {
  const bool checked = flags & item_checked;
  // Checkable only while checked, so an unchecked item shows no check box at all.
  a->setCheckable(checked);
  a->setChecked(checked);
  a->setEnabled(!(flags & item_grayed));
}

// Fills the Qt menu from one level of the layer's menu; every action goes to `actions`.
void fill_menu(QMenu* target, Menu menu, const std::function<void(int)>& chosen, std::vector<Menu_Action>* actions) {
  // Positions count every item, separators and popups included, to match the indexes of
  // menu_items.
  int position = 0;
  for (const auto& item : menu_items(menu)) {
    const int at = position++;
    if (item.flags & item_separator) {
      target->addSeparator();
    } else if (item.flags & item_popup) {
      // A popup becomes a submenu, filled by recursion with the same callback and record.
      fill_menu(target->addMenu(q(item.text)), item.popup, chosen, actions);
    } else {
      QAction* a = target->addAction(q(item.text));
      show_item_state(a, item.flags);
      const int command = item.command;
      // The lambda keeps menu and at rather than the flags, so it reads the state the layer holds
      // when triggered; at is checked against the count in case the menu shrank.
      QObject::connect(a, &QAction::triggered, a, [a, menu, at, chosen, command] {
        // The layer keeps the state: undo Qt's own toggle of a checked item.
        const auto items = menu_items(menu);
        if (at < static_cast<int>(items.size())) show_item_state(a, items[at].flags);
        chosen(command);
      });
      // popup_menu passes null and keeps no record.
      if (actions) actions->push_back({a, menu, at});
    }
  }
}

// A modal dialog built from its template; the layer keeps the controls' state and the
// widgets show it after every change.
class Dialog_View final : public QDialog {
 public:
  // Order matters: units are measured before the template's sizes become pixels, and texts are
  // fitted only after every control exists, since each text's room depends on its neighbours.
  Dialog_View(Window dialog, const Dialog_Template& t, QWidget* parent, std::function<void()> paint_windows)
      : QDialog(parent), dialog_(dialog), paint_windows_(std::move(paint_windows)) {
    setWindowTitle(q(get_window_text(dialog)));
    measure_units();
    const QRect frame = to_pixels(0, 0, t.width, t.height);
    resize(frame.width(), frame.height());
    for (const auto& c : t.controls) build(c);
    fit_texts();
    sync();
  }

  void run() {
    setModal(true);
    show();
    QEventLoop loop;
    loop_ = &loop;
    // A dialog that ended before the loop starts never runs it.
    if (!dialog_ended(dialog_)) loop.exec();
    loop_ = nullptr;
    hide();
  }

  // Escape and the close button go to the layer as a close action; the dialog closes when the
  // layer ends it.
  void reject() override { act(make(Dialog_Action::Kind::close, 0)); }

 protected:
  // The window manager's move (the user's drag) goes into the layer's record, so that
  // the next sync keeps the dialog where the user put it.
  void moveEvent(QMoveEvent* e) override {
    QDialog::moveEvent(e);
    if (!syncing_) report_place();
  }
  // The frame is known once shown: a place of the program's stays wholly on the screen.
  void showEvent(QShowEvent* e) override {
    QDialog::showEvent(e);
    place(pos());
  }

 private:
  void report_place() {
    const Rect r = window_rect(dialog_);
    // The layer hears of a move only when its record differs; the action carries x as value and y
    // as position.
    if (r.left != pos().x() || r.top != pos().y())
      perform_dialog_action(dialog_, make(Dialog_Action::Kind::move, 0, {}, pos().x(), pos().y()));
  }

  // Moves the dialog to a place of the program's, moved in just far enough that the whole
  // dialog, frame and all, is on the screen's free area (its top-left corner first), and
  // tells the layer where it stands.
  void place(QPoint at) {
    // Uses the screen under the point, else the dialog's own. x is held between area.left() and
    // area.right() + 1 - width, the left bound applied last so it wins when the dialog is wider
    // than the area. Example: an area from 0 to 1279 and a 400-wide frame move x 1000 to 880.
    if (const QScreen* screen = QGuiApplication::screenAt(at) ? QGuiApplication::screenAt(at) : this->screen()) {
      const QRect area = screen->availableGeometry();
      const QSize frame = frameGeometry().size();
      at.setX(std::max(std::min(at.x(), area.right() + 1 - frame.width()), area.left()));
      at.setY(std::max(std::min(at.y(), area.bottom() + 1 - frame.height()), area.top()));
    }
    const bool was = syncing_;
    // syncing_ keeps moveEvent from reporting this move, which report_place below reports once.
    syncing_ = true;
    if (at != pos()) move(at);
    syncing_ = was;
    report_place();
  }

  static Dialog_Action make(Dialog_Action::Kind kind, int control, std::string text = {}, int value = 0,
                            int position = 0) {
    Dialog_Action a;
    a.kind = kind;
    a.control = control;
    a.text = std::move(text);
    a.value = value;
    a.position = position;
    return a;
  }

  void act(const Dialog_Action& a) {
    perform_dialog_action(dialog_, a);
    // Messages that the action posted run before the state is shown, so sync sees their results.
    dispatch_posted_messages();
    // Windows that the dialog changed show it while the dialog stays open.
    if (paint_windows_) paint_windows_();
    // An ended dialog is not synced; the loop quits and run hides it.
    if (dialog_ended(dialog_)) {
      if (loop_) loop_->quit();
      return;
    }
    sync();
  }

  // Dialog units are a quarter of the font's average character width across and an
  // eighth of its height down, so that the template's texts fit in the font shown.
  void measure_units() {
    const QFontMetrics m(font());
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    // Example: the 52 letters taking 312 pixels give 312 / 26 = 12, and (12 + 1) / 2 = 6, the
    // rounded average width. The minima 6 and 13 keep the units from shrinking below them.
    base_x_ = std::max(6, (m.horizontalAdvance(letters) / 26 + 1) / 2);
    base_y_ = std::max(13, m.height());
  }
  QRect to_pixels(int x, int y, int width, int height) const {
    // The right and bottom edges come from x + width, not from the width alone, so controls that
    // touch in the template touch in pixels. Example: base_x 7, x 3, width 5 give left 5, right
    // 14, width 9.
    const int left = x * base_x_ / 4, top = y * base_y_ / 8;
    return QRect(left, top, (x + width) * base_x_ / 4 - left, (y + height) * base_y_ / 8 - top);
  }

  // A text that does not fit its place (our font is not the one the templates were
  // made for) grows into the free room beside it, about its centre when centred; a
  // label of several lines wraps; and the dialog widens for a text at its right edge.
  // It never grows over another control.
  void fit_texts() {
    // One base width of margin is kept between a grown text and the dialog's right edge.
    const int margin = base_x_;
    for (auto& v : views_) {
      if (v.kind != Control_Kind::static_text && v.kind != Control_Kind::check_box &&
          v.kind != Control_Kind::radio_button)
        continue;
      QWidget* w = v.widget;
      if (auto* l = qobject_cast<QLabel*>(w); l && l->wordWrap()) continue;
      // Only a text wider than its place is touched; wrapped labels are left to wrap.
      const int need = w->sizeHint().width();
      const QRect r = w->geometry();
      if (need <= r.width()) continue;
      // Without a neighbour on the right the text grows and the dialog widens.
      int room_left = 0, room_right = std::numeric_limits<int>::max();
      for (auto& other : views_) {
        if (other.widget == w || other.kind == Control_Kind::group_box) continue;
        QRect o = other.widget->geometry();
        // A text or a button with a text takes the room its text shows in.
        if (other.kind == Control_Kind::check_box || other.kind == Control_Kind::radio_button ||
            (other.kind == Control_Kind::static_text && !other.centered))
          o.setWidth(std::min(o.width(), other.widget->sizeHint().width()));
        // Only controls sharing rows with the text limit it, each with a 2-pixel gap.
        if (o.bottom() < r.top() || o.top() > r.bottom()) continue;
        if (o.left() > r.left()) room_right = std::min(room_right, o.left() - 2);
        if (o.right() < r.right()) room_left = std::max(room_left, o.right() + 2);
      }
      int left = r.left();
      // A centred text grows both ways by half the shortfall, not past the neighbour on its left.
      // Example: a 60-wide text at 40 that needs 100 starts at 20 and ends at 120 unless a
      // neighbour stops it.
      if (v.centered) left = std::max(room_left, r.left() - (need - r.width()) / 2);
      const int right = std::min(room_right, left + need);
      // The width never drops below the template's.
      w->setGeometry(left, r.top(), std::max(right - left, r.width()), r.height());
      if (w->geometry().right() + margin > width()) resize(w->geometry().right() + margin, height());
    }
  }

  // Each control kind becomes its widget, placed from the template's dialog units and wired so
  // that the user's changes reach the layer through act.
  void build(const Control_Template& c) {
    const QRect r = to_pixels(c.x, c.y, c.width, c.height);
    QWidget* w = nullptr;
    const int id = c.id;
    switch (c.kind) {
      case Control_Kind::static_text: {
        // Labels without a number keep their template text; numbered ones follow the layer.
        auto* label = new QLabel(q(c.text), this);
        if (c.flags & control_centered) label->setAlignment(Qt::AlignHCenter);
        // A static text with room for two lines or more wraps its words, as the system's did.
        if (c.height >= 16 && !(c.flags & control_centered)) {
          label->setWordWrap(true);
          label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        }
        w = label;
        break;
      }
      case Control_Kind::static_icon: {
        auto* label = new QLabel(this);
        const QIcon icon = icon_of(c.text);
        if (!icon.isNull()) label->setPixmap(icon.pixmap(32, 32));
        label->setScaledContents(true);
        label->setObjectName(q(c.text));
        w = label;
        break;
      }
      case Control_Kind::group_box: {
        auto* g = new QGroupBox(q(c.text), this);
        // Lowered so it stays behind the controls it frames.
        g->lower();
        w = g;
        break;
      }
      case Control_Kind::push_button: {
        auto* b = new QPushButton(q(c.text), this);
        b->setDefault(c.flags & control_default);
        connect(b, &QPushButton::clicked, this, [this, id] { act(make(Dialog_Action::Kind::click, id)); });
        w = b;
        break;
      }
      case Control_Kind::radio_button: {
        auto* b = new QRadioButton(q(c.text), this);
        // Not exclusive in Qt: the layer decides which radio button is checked, and sync shows it.
        b->setAutoExclusive(false);
        connect(b, &QRadioButton::clicked, this, [this, id] { act(make(Dialog_Action::Kind::click, id)); });
        w = b;
        break;
      }
      case Control_Kind::check_box: {
        auto* b = new QCheckBox(q(c.text), this);
        connect(b, &QCheckBox::clicked, this, [this, id] { act(make(Dialog_Action::Kind::click, id)); });
        w = b;
        break;
      }
      case Control_Kind::edit: {
        auto* e = new QLineEdit(this);
        // textEdited fires only for the user's typing, not for sync's setText, so showing the
        // layer's text sends nothing back.
        connect(e, &QLineEdit::textEdited, this,
                [this, id](const QString& t) { act(make(Dialog_Action::Kind::set_text, id, s(t))); });
        w = e;
        break;
      }
      case Control_Kind::multiline_edit: {
        auto* e = new QPlainTextEdit(this);
        connect(e, &QPlainTextEdit::textChanged, this, [this, id, e] {
          // QPlainTextEdit has only textChanged, which setPlainText raises too, so syncing_ holds
          // it back.
          if (!syncing_) act(make(Dialog_Action::Kind::set_text, id, s(e->toPlainText())));
        });
        w = e;
        break;
      }
      case Control_Kind::combo_box: {
        auto* cb = new QComboBox(this);
        cb->setEditable(true);
        connect(cb, &QComboBox::activated, this,
                [this, id, cb](int index) { act(make(Dialog_Action::Kind::choose, id, s(cb->itemText(index)))); });
        connect(cb->lineEdit(), &QLineEdit::textEdited, this,
                [this, id](const QString& t) { act(make(Dialog_Action::Kind::set_text, id, s(t))); });
        w = cb;
        break;
      }
      case Control_Kind::list_box: {
        auto* l = new QListWidget(this);
        connect(l, &QListWidget::currentRowChanged, this, [this, id](int row) {
          // Row -1 comes from clearing the list and is not sent.
          if (!syncing_ && row >= 0) act(make(Dialog_Action::Kind::pick, id, {}, row));
        });
        w = l;
        break;
      }
      case Control_Kind::scroll_bar: {
        auto* b = new QScrollBar((c.flags & control_horizontal) ? Qt::Horizontal : Qt::Vertical, this);
        connect(b, &QScrollBar::actionTriggered, this, [this, id, b](int action) {
          // The action carries the scroll code as value and the slider position as position.
          act(make(Dialog_Action::Kind::scroll, id, {}, static_cast<int>(scroll_code(action)), b->sliderPosition()));
          // The layer keeps the position: show its value once the slider has moved itself.
          QTimer::singleShot(0, this, [this] { sync(); });
        });
        w = b;
        break;
      }
    }
    if (!w) return;
    w->setGeometry(r);
    // Every built control is recorded, with its id and whether it is centred, for sync and
    // fit_texts.
    views_.push_back({id, c.kind, w, (c.flags & control_centered) != 0});
  }

  // Shows the layer's state of every control.
  void sync() {
    // syncing_ marks changes made here as the layer's own for moveEvent and the text and list
    // handlers.
    syncing_ = true;
    setWindowTitle(q(get_window_text(dialog_)));
    for (auto& v : views_) {
      // Controls with a negative id keep what the template gave them.
      if (v.id < 0) continue;
      const Window item = dialog_item(dialog_, v.id);
      v.widget->setEnabled(is_window_enabled(item));
      const QSignalBlocker block(v.widget);
      const QString text = q(get_window_text(item));
      switch (v.kind) {
        case Control_Kind::static_text:
          static_cast<QLabel*>(v.widget)->setText(text);
          break;
        case Control_Kind::radio_button:
        case Control_Kind::check_box:
          static_cast<QAbstractButton*>(v.widget)->setChecked(is_button_checked(dialog_, v.id));
          break;
        case Control_Kind::edit:
          if (static_cast<QLineEdit*>(v.widget)->text() != text) static_cast<QLineEdit*>(v.widget)->setText(text);
          break;
        case Control_Kind::multiline_edit:
          if (static_cast<QPlainTextEdit*>(v.widget)->toPlainText() != text)
            static_cast<QPlainTextEdit*>(v.widget)->setPlainText(text);
          break;
        case Control_Kind::combo_box: {
          auto* cb = static_cast<QComboBox*>(v.widget);
          const int n = combo_count(dialog_, v.id);
          // The items are rebuilt only when their count differs from the layer's.
          if (cb->count() != n) {
            cb->clear();
            for (int i = 0; i < n; ++i) cb->addItem(q(combo_item_text(dialog_, v.id, i)));
          }
          cb->setCurrentIndex(combo_selection(dialog_, v.id));
          if (cb->currentText() != text) cb->setEditText(text);
          break;
        }
        case Control_Kind::list_box: {
          auto* l = static_cast<QListWidget*>(v.widget);
          const int n = list_count(dialog_, v.id);
          if (l->count() != n) {
            l->clear();
            for (int i = 0; i < n; ++i) l->addItem(q(list_text(dialog_, v.id, i)));
          }
          l->setCurrentRow(list_selection(dialog_, v.id));
          break;
        }
        case Control_Kind::scroll_bar: {
          auto* b = static_cast<QScrollBar*>(v.widget);
          int lo = 0, hi = 0;
          get_item_scroll_range(dialog_, v.id, &lo, &hi);
          b->setRange(std::min(lo, hi), std::max(lo, hi));
          b->setValue(get_item_scroll_pos(dialog_, v.id));
          break;
        }
        default:
          break;
      }
    }
    // The user's moves are in the record already: a different place is the program's.
    const Rect r = window_rect(dialog_);
    if (r.left != pos().x() || r.top != pos().y()) place(QPoint(r.left, r.top));
    syncing_ = false;
  }

  struct Control_View {
    int id;
    Control_Kind kind;
    QWidget* widget;
    bool centered;
  };
  Window dialog_;
  // The same minima measure_units keeps.
  int base_x_ = 6, base_y_ = 13;
  std::function<void()> paint_windows_;
  std::vector<Control_View> views_;
  // Set only while run's loop runs, so act can quit it.
  QEventLoop* loop_ = nullptr;
  bool syncing_ = false;
};

// A QObject too, to filter the application's events and to own its connections.
class Qt_Front_End final : public Front_End, public QObject {
 public:
  Qt_Front_End() {
    // Screen metrics are measured now and again whenever the primary screen's free area changes.
    measure();
    if (QScreen* screen = QGuiApplication::primaryScreen())
      QObject::connect(screen, &QScreen::availableGeometryChanged, this, [this] { measure(); });
    qApp->installEventFilter(this);
  }
  ~Qt_Front_End() override {
    qApp->removeEventFilter(this);
    // Every wait cursor still pushed is taken off before the widgets are deleted.
    while (waits_ > 0) {
      QApplication::restoreOverrideCursor();
      --waits_;
    }
    drop_all();
  }

  int message_box(const Message_Box_Request& r) override {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (r.icon) {
      case Box_Icon::none:
        break;
      case Box_Icon::warning:
        icon = QMessageBox::Warning;
        break;
      case Box_Icon::question:
        icon = QMessageBox::Question;
        break;
      case Box_Icon::information:
        icon = QMessageBox::Information;
        break;
      case Box_Icon::error:
        icon = QMessageBox::Critical;
        break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (r.buttons == Box_Buttons::ok_cancel) buttons = QMessageBox::Ok | QMessageBox::Cancel;
    if (r.buttons == Box_Buttons::yes_no) buttons = QMessageBox::Yes | QMessageBox::No;
    // A null caption takes the front end's default caption.
    QMessageBox box(icon, r.caption ? q(r.caption) : QStringLiteral("Kestrova 1.0"), q(r.text), buttons, top_widget());
    // Run through modal so that the layer's windows keep painting behind the box.
    const int answer = modal([&box] { return box.exec(); });
    switch (answer) {
      case QMessageBox::Ok:
        return box_ok;
      case QMessageBox::Yes:
        return box_yes;
      case QMessageBox::No:
        return box_no;
      default:
        // Any other answer, such as closing the box, counts as no for yes/no, ok for ok alone and
        // cancel for ok/cancel.
        return r.buttons == Box_Buttons::yes_no ? box_no : (r.buttons == Box_Buttons::ok ? box_ok : box_cancel);
    }
  }

  bool file_dialog(File_Dialog_Record& record, bool save) override {
    QStringList filters;
    // Filters show as "text (pattern)"; filter_index counts from 1.
    for (const auto& f : record.filters) filters << q(f.text + " (" + f.pattern + ")");
    QFileDialog dialog(top_widget(), q(record.title), q(record.initial_folder));
    dialog.setNameFilters(filters);
    if (record.filter_index >= 1 && record.filter_index <= filters.size())
      dialog.selectNameFilter(filters[record.filter_index - 1]);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // With a create prompt even an open dialog accepts names of files that do not exist.
    if (record.flags & file_create_prompt) dialog.setFileMode(QFileDialog::AnyFile);
    // Overwrite is confirmed only when the record asks for it.
    if (!(record.flags & file_overwrite_prompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!record.file.empty()) dialog.selectFile(q(record.file));
    if (modal([&dialog] { return dialog.exec(); }) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
      return false;
    // The chosen filter goes back 1-based; indexOf's -1 for an unknown filter becomes 0.
    record.filter_index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    // accept_chosen_file has the final say on the chosen path.
    return accept_chosen_file(record, s(dialog.selectedFiles().front()));
  }

  int popup_menu(Menu menu, Point p, Window owner) override {
    QMenu popup;
    int chosen = 0;
    fill_menu(
        &popup, menu, [&chosen](int command) { chosen = command; }, nullptr);
    modal([&] {
      popup.exec(global_point(owner, p));
      return 0;
    });
    return chosen;
  }

  void run_dialog(Window dialog, const Dialog_Template& t) override {
    // The callback paints the layer's invalid windows after each dialog action.
    Dialog_View view(dialog, t, top_widget(), [this] { paint_invalid_windows(); });
    modal([&view] {
      view.run();
      return 0;
    });
    // When Qt's loop ends without the layer ending the dialog, it is ended here with 0, so the
    // layer's dialog never outlives its view.
    if (!dialog_ended(dialog)) end_dialog(dialog, 0);
  }

  Surface* paint_surface(Window window, int width, int height) override {
    auto it = widgets_.find(window.id);
    // Only MDI children have a canvas; frames, clients and unknown windows get null.
    if (it == widgets_.end() || !it->second.view) return nullptr;
    Image_Surface& surface = it->second.view->canvas->surface;
    // The image is replaced, in black and at least 1 by 1, only when the size changes; otherwise
    // the last painting stays and is drawn over.
    if (surface.image.width() != width || surface.image.height() != height) {
      surface.image = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
      surface.image.fill(Qt::black);
    }
    return &surface;
  }

  bool wait_for_input() override {
    // Sizes held back during a command reach the layer before the wait.
    resync_geometry();
    const In_Event_Loop in_loop;
    // The outer value is restored after, so a wait nested inside a modal loop hands the depth
    // back.
    const int outer = waiting_depth;
    waiting_depth = event_depth;
    bool more = true;
    for (;;) {
      // Stops as soon as the layer has work, and returns false once no frame window is left.
      if (has_pending_work()) break;
      if (!any_window_left()) {
        more = false;
        break;
      }
      // Blocks until Qt has an event; input reaches the layer through post_input in the widgets'
      // handlers.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
    waiting_depth = outer;
    return more;
  }

  void window_event(Window window, Window_Event event) override {
    switch (event) {
      case Window_Event::created:
        created(window);
        break;
      case Window_Event::destroyed: {
        auto it = widgets_.find(window.id);
        if (it == widgets_.end()) break;
        if (Sub_Window* sub = it->second.sub) {
          // Removal and the activation changes it causes are not fed back.
          const Applying applying;
          if (QMdiArea* area = sub->mdiArea()) area->removeSubWindow(sub);
          sub->hide();
          // deleteLater rather than delete, since the destroyed event may come from inside a
          // handler of that widget.
          sub->deleteLater();
        }
        if (it->second.main) {
          it->second.main->hide();
          it->second.main->deleteLater();
        }
        // The record goes at once; later events for the id find nothing.
        widgets_.erase(it);
        break;
      }
      case Window_Event::text_changed:
        if (QWidget* w = outer(window)) w->setWindowTitle(q(get_window_text(window)));
        break;
      case Window_Event::moved:
        place_sub(window);
        break;
      case Window_Event::shown:
        shown(window);
        break;
      case Window_Event::hidden:
        if (QWidget* w = outer(window)) {
          const Applying applying;
          w->hide();
        }
        break;
      case Window_Event::activated:
        if (auto* sub = find_sub(window)) {
          const Applying applying;
          // Applying keeps subWindowActivated from posting the activation back; setActiveSubWindow
          // is called only when it changes something.
          if (QMdiArea* area = sub->mdiArea(); area && area->activeSubWindow() != sub) area->setActiveSubWindow(sub);
          if (auto* view = find_view(window)) view->canvas->setFocus();
        }
        break;
      case Window_Event::menu_changed:
        rebuild_menu_bar(window);
        break;
      case Window_Event::painted:
        if (auto* view = find_view(window)) {
          view->canvas->update();
          // Outside any event processing Qt's loop is not running, so the canvas is drawn now.
          if (event_depth == 0) flush_qt_painting();
        }
        break;
      case Window_Event::scroll_changed:
        if (auto* view = find_view(window)) view->sync();
        break;
    }
  }

  Screen_Metrics metrics() const override { return metrics_; }

  void menu_changed(Menu) override {
    // Every recorded action of every frame is refreshed, whichever menu changed; popup menus are
    // built fresh each time and keep no record.
    for (auto& [id, w] : widgets_)
      for (auto& m : w.menu_actions) {
        if (!m.action) continue;
        const auto items = menu_items(m.menu);
        if (m.position < static_cast<int>(items.size())) show_item_state(m.action, items[m.position].flags);
      }
  }

  void cursor_changed(Cursor cursor) override {
    // Each wait cursor pushes one override cursor, counted in waits_; any other cursor takes all
    // of them off.
    if (cursor == Cursor::wait) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      ++waits_;
    } else {
      while (waits_ > 0) {
        QApplication::restoreOverrideCursor();
        --waits_;
      }
    }
    // A run sets the cursor and goes on without the event loop: show it now.
    if (event_depth == 0) flush_qt_painting();
  }

  void drop_all() {
    const Applying applying;  // nothing of the teardown goes back to the layer
    for (auto& [id, w] : widgets_) {
      // Sub-windows go before frames; deleting a null QPointer's data does nothing.
      delete w.sub.data();
      delete w.main.data();
    }
    widgets_.clear();
  }

 protected:
  // Keys that Qt's own shortcuts (those of the sub-windows among them) would take reach
  // the program's message loop first, wherever the focus is: the MDI keys and the
  // accelerators are function keys.
  bool eventFilter(QObject* target, QEvent* e) override {
    // Only function keys inside a frame window are taken. ShortcutOverride is accepted so that
    // Qt's shortcuts leave the key alone; the key press that follows reaches a canvas as usual or,
    // anywhere else in the frame, is posted to key_target and taken.
    if (e->type() != QEvent::ShortcutOverride && e->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(e);
    if (!is_function_key(key->key())) return false;
    auto* widget = qobject_cast<QWidget*>(target);
    if (!widget || !dynamic_cast<Main_Window*>(widget->window())) return false;
    if (e->type() == QEvent::ShortcutOverride) {
      e->accept();
      return true;
    }
    if (dynamic_cast<Canvas*>(widget)) return false;  // the canvas queues its own keys
    const Window to = key_target();
    if (to) post_input({to, msg_key_down, key_code(key->key()), 1, modifiers_of(key->modifiers())});
    return true;
  }

 private:
  // Runs a modal loop of Qt's; while it runs, the layer's windows keep painting.
  template <typename Run>
  int modal(Run run) {
    // While a modal loop of Qt's runs the program's own loop does not, so a timer dispatches the
    // layer's paint messages every 40 ms; it stops when this returns and the timer is destroyed.
    const In_Event_Loop in_loop;
    QTimer painter;
    painter.setInterval(40);
    QObject::connect(&painter, &QTimer::timeout, [this] { paint_invalid_windows(); });
    painter.start();
    return run();
  }

  void paint_invalid_windows() { dispatch_paint_messages(); }

  // While a command runs, Qt's event loop does not: draw what changed now, and take no
  // input (that waits in Qt's queue for the program's message loop).
  void flush_qt_painting() {
    const In_Event_Loop in_loop;
    const bool was = painting_only;
    painting_only = true;
    // User input stays in Qt's queue; painting_only makes size changes that Qt reports now wait in
    // geometry_pending.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    painting_only = was;
  }

  void resync_geometry() {
    if (!geometry_pending) return;
    geometry_pending = false;
    // Windows are collected first, since reporting sizes calls into the layer, which may change
    // widgets_; frames go before children.
    std::vector<Window> frames, subs;
    for (auto& [id, w] : widgets_) (w.main ? frames : subs).push_back(Window{id});
    for (Window f : frames) frame_resized(f);
    for (Window c : subs)
      if (Sub_Window* sub = find_sub(c)) sub->resync();
  }

  // The window that a key typed outside any canvas goes to: the active child, else the frame.
  Window key_target() {
    // Takes the child active in a client's area that the layer still knows; without one, the first
    // frame that still exists.
    for (auto& [id, w] : widgets_)
      if (w.area) {
        for (auto& [cid, c] : widgets_)
          if (c.sub && c.sub == w.area->activeSubWindow() && is_window(Window{cid})) return Window{cid};
      }
    for (auto& [id, w] : widgets_)
      if (w.main && is_window(Window{id})) return Window{id};
    return {};
  }

  // A point in the layer's screen coordinates, where it lies on the real screen: the
  // layer's client origin of the owner is the canvas's top-left corner.
  QPoint global_point(Window owner, Point p) {
    // Walks up from the owner to the first window with widgets. Example: a client origin at (100,
    // 50) and p at (130, 70) give the local point (30, 20) on the canvas or the area's viewport;
    // with no such window the cursor's position is used.
    for (Window w = owner; w; w = parent_of(w)) {
      auto it = widgets_.find(w.id);
      if (it == widgets_.end()) continue;
      const Point origin = client_to_screen(w, {0, 0});
      const QPoint local(p.x - origin.x, p.y - origin.y);
      if (it->second.view) return it->second.view->canvas->mapToGlobal(local);
      if (it->second.area) return it->second.area->viewport()->mapToGlobal(local);
    }
    return QCursor::pos();
  }

  void measure() {
    Screen_Metrics m;
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
      const QRect a = screen->availableGeometry();
      m.screen_width = a.width();
      m.screen_height = a.height();
    }
    // A sub-window probed in a throwaway area gives the frame sizes: margins left 4, top 26,
    // bottom 4 make thick_frame 4, caption_height 22 and minimized_height 30. The probe goes with
    // the area on return.
    QMdiArea area;
    auto* probe = new QMdiSubWindow;
    probe->setWidget(new QWidget);
    area.addSubWindow(probe);
    probe->resize(300, 200);
    const QMargins margins = probe->contentsMargins();
    m.thick_frame = margins.left();
    m.caption_height = margins.top() - margins.left();
    m.scroll_size = probe->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, probe);
    m.minimized_height = margins.top() + margins.bottom();
    metrics_ = m;
  }

  void created(Window window) {
    const std::string cls = class_name_of(window);
    // Dialogs and their controls get no widgets here; Dialog_View builds them when the dialog
    // runs.
    if (cls == "#dialog" || cls == "#control") return;
    const Window parent = parent_of(window);
    const QIcon icon = icon_of(class_icon_of(window));
    if (cls == mdi_client_class) {
      auto it = widgets_.find(parent.id);
      // A client whose parent has no frame widget gets none.
      if (it == widgets_.end() || !it->second.main) return;
      auto* area = new Mdi_Area;
      area->setBackground(QColor::fromRgb(colour_app_workspace));
      it->second.main->setCentralWidget(area);
      area->resized = [this, parent] { frame_resized(parent); };
      widgets_[window.id].area = area;
      QObject::connect(area, &QMdiArea::subWindowActivated, area, [this](QMdiSubWindow* sub) {
        // A click on a sub-window activates it in the layer too, through the queue as
        // input does.
        if (applying_geometry || !sub) return;
        for (auto& [id, w] : widgets_)
          if (w.sub == sub) {
            const Window child{id};
            const Window client = parent_of(child);
            // The layer is asked only when its active child differs, so an activation it made
            // itself does not come back.
            if (window_from(send_message(client, msg_mdi_get_active)) != child)
              post_message(client, msg_mdi_activate, static_cast<Wparam>(child.id));
          }
      });
      return;
    }
    if (!parent) {
      auto* main = new Main_Window(window);
      main->setWindowTitle(q(get_window_text(window)));
      if (!icon.isNull()) main->setWindowIcon(icon);
      const Rect r = window_rect(window);
      // Never smaller than 200 by 150.
      main->resize(std::max(r.width(), 200), std::max(r.height(), 150));
      widgets_[window.id].main = main;
      // The menu bar is there from the start.
      rebuild_menu_bar(window);
      return;
    }
    auto client = widgets_.find(parent.id);
    // A child gets widgets only inside a client that has an area.
    if (client == widgets_.end() || !client->second.area) return;
    const Applying applying;
    auto* sub = new Sub_Window(window);
    auto* view = new View(window, metrics_.scroll_size);
    sub->setWidget(view);
    // Closing is left to the layer; the widget is deleted on the destroyed event only.
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowTitle(q(get_window_text(window)));
    if (!icon.isNull()) sub->setWindowIcon(icon);
    client->second.area->addSubWindow(sub);
    Widgets& w = widgets_[window.id];
    w.sub = sub;
    w.view = view;
    // The layer's rectangle and state go on before the sub-window is shown, and it is shown only
    // if the layer shows it.
    place_sub(window);
    if (is_visible(window)) sub->show();
  }

  void shown(Window window) {
    const Applying applying;
    if (auto it = widgets_.find(window.id); it != widgets_.end() && it->second.main) {
      Main_Window* main = it->second.main;
      // The frame opens in the layer's state, then its client size is reported.
      if (is_zoomed(window))
        main->showMaximized();
      else if (is_iconic(window))
        main->showMinimized();
      else
        main->show();
      frame_resized(window);
      return;
    }
    if (auto* sub = find_sub(window)) {
      place_sub(window);
      // A zoomed or iconic child has been shown by place_sub already.
      if (!is_zoomed(window) && !is_iconic(window)) sub->show();
      // A child that appears while a command runs (a monitor of a run) shows at once,
      // painted, rather than when the command is over.
      if (event_depth == 0 && is_invalid(window)) {
        update_window(window);
        flush_qt_painting();
      }
    }
  }

  // Shows the layer's rectangle and state of a sub-window.
  void place_sub(Window window) {
    Sub_Window* sub = find_sub(window);
    if (!sub) return;
    const Applying applying;
    // Applying keeps these changes from going back through changeEvent and feed_back.
    if (is_zoomed(window)) {
      if (!sub->isMaximized()) sub->showMaximized();
    } else if (is_iconic(window)) {
      if (!sub->isMinimized()) sub->showMinimized();
    } else {
      if (sub->isMaximized() || sub->isMinimized()) sub->showNormal();
      const Rect r = window_rect(window);
      // Only a normal window takes the layer's rectangle; maximised and minimised ones keep Qt's.
      sub->setGeometry(r.left, r.top, r.width(), r.height());
    }
    if (auto* view = find_view(window)) view->sync();
  }

  // The frame's client area in the layer is the MDI area's visible size.
  void frame_resized(Window frame) {
    // While Qt only paints within a command, the report waits for resync_geometry.
    if (painting_only) {
      geometry_pending = true;
      return;
    }
    auto it = widgets_.find(frame.id);
    if (it == widgets_.end() || !it->second.main || !is_window(frame)) return;
    QWidget* area = it->second.main->centralWidget();
    if (!area) return;
    const QSize size = static_cast<QMdiArea*>(area)->viewport()->size();
    // The window size is derived from the viewport size as a client size, counting the frame's
    // style without its scroll bits and its menu bar when it has one.
    const std::uint32_t style = window_style(frame) & ~(style_hscroll | style_vscroll);
    const Rect r = adjust_window_rect({0, 0, size.width(), size.height()}, style, static_cast<bool>(get_menu(frame)));
    const QPoint at = it->second.main->pos();
    const Rect now = window_rect(frame);
    // Nothing is sent when the layer's rectangle already matches.
    if (now == Rect{at.x(), at.y(), at.x() + r.width(), at.y() + r.height()}) return;
    const Applying applying;
    set_window_position(frame, at.x(), at.y(), r.width(), r.height(), 0);
  }

  void rebuild_menu_bar(Window window) {
    auto it = widgets_.find(window.id);
    if (it == widgets_.end() || !it->second.main) return;
    Main_Window* main = it->second.main;
    std::vector<Menu_Action>& actions = it->second.menu_actions;
    actions.clear();
    // The bar and the records are rebuilt from scratch on each change of the menu.
    QMenuBar* bar = main->menuBar();
    bar->clear();
    const Menu menu = get_menu(window);
    // Choices are posted to the frame with 0 in the high word, as menu commands are.
    auto post = [window](int c) { post_message(window, msg_command, make_wparam(static_cast<unsigned>(c), 0), 0); };
    int position = 0;
    for (const auto& item : menu_items(menu)) {
      const int at = position++;
      // Top-level separators are not shown; their positions still count.
      if (item.flags & item_separator) continue;
      if (item.flags & item_popup) {
        fill_menu(bar->addMenu(q(item.text)), item.popup, post, &actions);
      } else {
        QAction* a = bar->addAction(q(item.text));
        show_item_state(a, item.flags);
        const int command = item.command;
        QObject::connect(a, &QAction::triggered, a, [a, menu, at, post, command] {
          const auto items = menu_items(menu);
          if (at < static_cast<int>(items.size())) show_item_state(a, items[at].flags);
          post(command);
        });
        actions.push_back({a, menu, at});
      }
    }
  }

  QWidget* outer(Window window) {
    auto it = widgets_.find(window.id);
    if (it == widgets_.end()) return nullptr;
    // A child's outer widget is its sub-window, a frame's its main window; a client has none.
    if (it->second.sub) return it->second.sub;
    return it->second.main;
  }
  Sub_Window* find_sub(Window window) {
    auto it = widgets_.find(window.id);
    return it == widgets_.end() ? nullptr : it->second.sub.data();
  }
  View* find_view(Window window) {
    auto it = widgets_.find(window.id);
    return it == widgets_.end() ? nullptr : it->second.view.data();
  }
  QWidget* top_widget() {
    // The first frame by window id; dialogs and boxes are parented to it, or to nothing.
    for (auto& [id, w] : widgets_)
      if (w.main) return w.main;
    return nullptr;
  }
  bool any_window_left() {
    // Only frames the layer still knows count.
    for (auto& [id, w] : widgets_)
      if (w.main && is_window(Window{id})) return true;
    return false;
  }

  std::map<std::uint64_t, Widgets> widgets_;
  Screen_Metrics metrics_;
  int waits_ = 0;
};

// The one front end; install makes it once and uninstall destroys it.
std::unique_ptr<Qt_Front_End> front;

}  // namespace

void install() {
  // A second install keeps the existing front end.
  if (!front) front = std::make_unique<Qt_Front_End>();
  set_front_end(front.get());
}

void uninstall() {
  // The layer lets go of the front end before it is destroyed.
  set_front_end(nullptr);
  front.reset();
}

// True only while the message loop's own wait is the innermost event processing and no work is
// pending: inside a modal loop opened from the wait, event_depth is deeper and this is false.
bool waiting_for_input() { return waiting_depth >= 0 && waiting_depth == event_depth && !has_pending_work(); }

bool display_available() {
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  // An explicit platform decides: names starting with xcb need DISPLAY, names starting with
  // wayland need WAYLAND_DISPLAY, and any other counts as available. Without one, either display
  // variable will do.
  if (named("QT_QPA_PLATFORM")) {
    const std::string platform = std::getenv("QT_QPA_PLATFORM");
    if (platform.rfind("xcb", 0) == 0) return named("DISPLAY");
    if (platform.rfind("wayland", 0) == 0) return named("WAYLAND_DISPLAY");
    return true;
  }
  return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

bool use_offscreen_screen(const std::string& config_path) {
  // Written whole or not at all: a full disk leaves no half configuration behind.
  const std::string config = R"({"screens": [{"name": "Offscreen", "x": 0, "y": 0, "width": 1280, "height": 1024,)"
                             R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})"
                             "\n";
  if (!write_file_atomically(config_path, config.data(), config.size())) return false;
  // Qt reads QT_QPA_PLATFORM when the application object is created, so this must run before that;
  // on a failed write the environment is left as it was.
  qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray::fromStdString(config_path));
  return true;
}

}  // namespace platform::qt
