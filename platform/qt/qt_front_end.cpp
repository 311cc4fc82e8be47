#include "platform/qt/qt_front_end.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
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
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QMoveEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <functional>
#include <map>
#include <memory>

#include "platform/dialog.h"
#include "platform/mdi.h"
#include "platform/menu.h"
#include "platform/paint.h"

namespace platform::qt {
namespace {

QString q(const std::string& s) { return QString::fromUtf8(s.c_str(), static_cast<int>(s.size())); }
std::string s(const QString& q) { return q.toUtf8().toStdString(); }

// A surface over a QImage of the window's client size.
class Image_Surface final : public Surface {
 public:
  QImage image;
  int width() const override { return image.width(); }
  int height() const override { return image.height(); }
  void fill(Rect r, Colour c) override {
    QPainter p(&image);
    p.fillRect(QRect(r.left, r.top, r.width(), r.height()), QColor::fromRgb(c));
  }
  void set_pixel(int x, int y, Colour c) override {
    if (x >= 0 && y >= 0 && x < image.width() && y < image.height())
      reinterpret_cast<QRgb*>(image.scanLine(y))[x] = 0xFF000000u | c;
  }
  void text(int x, int y, const std::string& t, Colour c) override {
    QPainter p(&image);
    p.setPen(QColor::fromRgb(c));
    p.drawText(x, y + p.fontMetrics().ascent(), q(t));
  }
};

unsigned modifiers_of(Qt::KeyboardModifiers m) {
  unsigned out = 0;
  if (m & Qt::ShiftModifier) out |= modifier_shift;
  if (m & Qt::ControlModifier) out |= modifier_control;
  if (m & Qt::AltModifier) out |= modifier_alt;
  return out;
}

unsigned mouse_keys(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  unsigned out = 0;
  if (b & Qt::LeftButton) out |= mouse_left_button;
  if (b & Qt::RightButton) out |= mouse_right_button;
  if (m & Qt::ShiftModifier) out |= mouse_shift;
  if (m & Qt::ControlModifier) out |= mouse_control;
  return out;
}

unsigned key_code(int key) {
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<unsigned>('A' + (key - Qt::Key_A));
  if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<unsigned>('0' + (key - Qt::Key_0));
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return key_f1 + static_cast<unsigned>(key - Qt::Key_F1);
  switch (key) {
    case Qt::Key_PageUp: return key_page_up;
    case Qt::Key_PageDown: return key_page_down;
    case Qt::Key_End: return key_end;
    case Qt::Key_Home: return key_home;
    case Qt::Key_Left: return key_left;
    case Qt::Key_Up: return key_up;
    case Qt::Key_Right: return key_right;
    case Qt::Key_Down: return key_down;
    case Qt::Key_Return:
    case Qt::Key_Enter: return key_enter;
    case Qt::Key_Escape: return key_escape;
    case Qt::Key_Space: return key_space;
    case Qt::Key_Backspace: return key_backspace;
    case Qt::Key_Tab: return key_tab;
    case Qt::Key_Delete: return key_delete;
  }
  return 0;
}

// The client area of an MDI child: shows the image its paint cycle drew and queues input.
class Canvas final : public QWidget {
 public:
  explicit Canvas(Window w) : window_(w) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
  }
  Image_Surface surface;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawImage(0, 0, surface.image);
  }
  void keyPressEvent(QKeyEvent* e) override { key(e, msg_key_down); }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (!e->isAutoRepeat()) key(e, msg_key_up);
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) mouse(e, msg_left_button_down);
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton) mouse(e, msg_left_button_up);
    if (e->button() == Qt::RightButton) mouse(e, msg_right_button_up);
  }
  void mouseMoveEvent(QMouseEvent* e) override { mouse(e, msg_mouse_move); }
  void wheelEvent(QWheelEvent* e) override {
    const int delta = e->angleDelta().y();
    if (delta == 0) return;
    post_input({window_, msg_mouse_wheel,
                make_wparam(mouse_keys(e->buttons(), e->modifiers()), static_cast<unsigned>(delta & 0xFFFF)), 0,
                modifiers_of(e->modifiers())});
  }

 private:
  void key(QKeyEvent* e, unsigned message) {
    const unsigned code = key_code(e->key());
    if (code) post_input({window_, message, code, 1, modifiers_of(e->modifiers())});
  }
  void mouse(QMouseEvent* e, unsigned message) {
    const QPoint p = e->position().toPoint();
    post_input({window_, message, mouse_keys(e->buttons(), e->modifiers()), make_lparam(p.x(), p.y()),
                modifiers_of(e->modifiers())});
  }
  Window window_;
};

// Set while the front end itself places widgets, so that only the user's moves and
// resizes go back to the layer.
bool applying_geometry = false;

class Sub_Window final : public QMdiSubWindow {
 public:
  explicit Sub_Window(Window w) : window_(w) {}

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
    post_message(window_, msg_system_command, system_close);
  }

 private:
  void feed_back() {
    if (applying_geometry || !is_window(window_)) return;
    const QRect g = geometry();
    const Rect r = window_rect(window_);
    if (g.x() == r.left && g.y() == r.top && g.width() == r.width() && g.height() == r.height()) return;
    applying_geometry = true;
    set_window_position(window_, g.x(), g.y(), g.width(), g.height(), 0);
    applying_geometry = false;
  }
  Window window_;
};

class Main_Window final : public QMainWindow {
 public:
  explicit Main_Window(Window w) : window_(w) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    e->ignore();
    post_message(window_, msg_system_command, system_close);
  }

 private:
  Window window_;
};

struct Widgets {
  QPointer<Main_Window> main;
  QPointer<QMdiArea> area;
  QPointer<Sub_Window> sub;
  QPointer<Canvas> canvas;
};

void fill_menu(QMenu* target, Menu menu, const std::function<void(int)>& chosen) {
  for (const auto& item : menu_items(menu)) {
    if (item.flags & item_separator) {
      target->addSeparator();
    } else if (item.flags & item_popup) {
      fill_menu(target->addMenu(q(item.text)), item.popup, chosen);
    } else {
      QAction* a = target->addAction(q(item.text));
      a->setCheckable(item.flags & item_checked);
      a->setChecked(item.flags & item_checked);
      a->setEnabled(!(item.flags & item_grayed));
      a->setData(item.command);
      const int command = item.command;
      QObject::connect(a, &QAction::triggered, [chosen, command] { chosen(command); });
    }
  }
}

// A modal dialog built from its template; the layer keeps the controls' state and the
// widgets show it after every change.
class Dialog_View final : public QDialog {
 public:
  Dialog_View(Window dialog, const Dialog_Template& t, QWidget* parent) : QDialog(parent), dialog_(dialog), t_(t) {
    setWindowTitle(q(get_window_text(dialog)));
    const Rect frame = dialog_units_to_pixels(0, 0, t.width, t.height);
    resize(frame.width(), frame.height());
    for (const auto& c : t.controls) build(c);
    sync();
  }

  void run() {
    setModal(true);
    show();
    QEventLoop loop;
    loop_ = &loop;
    if (!dialog_ended(dialog_)) loop.exec();
    loop_ = nullptr;
    hide();
  }

  void reject() override { act(make(Dialog_Action::Kind::close, 0)); }

 private:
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
    dispatch_posted_messages();
    if (dialog_ended(dialog_)) {
      if (loop_) loop_->quit();
      return;
    }
    sync();
  }

  void build(const Control_Template& c) {
    const Rect r = dialog_units_to_pixels(c.x, c.y, c.width, c.height);
    QWidget* w = nullptr;
    const int id = c.id;
    switch (c.kind) {
      case Control_Kind::static_text: {
        auto* label = new QLabel(this);
        if (c.flags & control_centered) label->setAlignment(Qt::AlignHCenter);
        w = label;
        break;
      }
      case Control_Kind::static_icon:
        w = new QLabel(QStringLiteral("\u25A3"), this);
        break;
      case Control_Kind::group_box: {
        auto* g = new QGroupBox(q(c.text), this);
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
        connect(e, &QLineEdit::textEdited, this,
                [this, id](const QString& t) { act(make(Dialog_Action::Kind::set_text, id, s(t))); });
        w = e;
        break;
      }
      case Control_Kind::multiline_edit: {
        auto* e = new QPlainTextEdit(this);
        connect(e, &QPlainTextEdit::textChanged, this, [this, id, e] {
          if (!syncing_) act(make(Dialog_Action::Kind::set_text, id, s(e->toPlainText())));
        });
        w = e;
        break;
      }
      case Control_Kind::combo_box: {
        auto* cb = new QComboBox(this);
        cb->setEditable(true);
        connect(cb, &QComboBox::activated, this, [this, id, cb](int index) {
          act(make(Dialog_Action::Kind::choose, id, s(cb->itemText(index))));
        });
        connect(cb->lineEdit(), &QLineEdit::textEdited, this,
                [this, id](const QString& t) { act(make(Dialog_Action::Kind::set_text, id, s(t))); });
        w = cb;
        break;
      }
      case Control_Kind::list_box: {
        auto* l = new QListWidget(this);
        connect(l, &QListWidget::currentRowChanged, this, [this, id](int row) {
          if (!syncing_ && row >= 0) act(make(Dialog_Action::Kind::pick, id, {}, row));
        });
        w = l;
        break;
      }
      case Control_Kind::scroll_bar: {
        auto* b = new QScrollBar((c.flags & control_horizontal) ? Qt::Horizontal : Qt::Vertical, this);
        connect(b, &QScrollBar::actionTriggered, this, [this, id, b](int action) {
          unsigned code = scroll_end;
          switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: code = scroll_line_down; break;
            case QAbstractSlider::SliderSingleStepSub: code = scroll_line_up; break;
            case QAbstractSlider::SliderPageStepAdd: code = scroll_page_down; break;
            case QAbstractSlider::SliderPageStepSub: code = scroll_page_up; break;
            case QAbstractSlider::SliderToMinimum: code = scroll_top; break;
            case QAbstractSlider::SliderToMaximum: code = scroll_bottom; break;
            case QAbstractSlider::SliderMove: code = scroll_thumb_track; break;
          }
          act(make(Dialog_Action::Kind::scroll, id, {}, static_cast<int>(code), b->sliderPosition()));
          // The layer keeps the position: show its value once the slider has moved itself.
          QTimer::singleShot(0, this, [this] { sync(); });
        });
        w = b;
        break;
      }
    }
    if (!w) return;
    w->setGeometry(r.left, r.top, r.width(), r.height());
    views_.push_back({id, c.kind, w});
  }

  // Shows the layer's state of every control.
  void sync() {
    syncing_ = true;
    setWindowTitle(q(get_window_text(dialog_)));
    for (auto& v : views_) {
      if (v.id < 0) continue;
      const Window item = dialog_item(dialog_, v.id);
      v.widget->setEnabled(is_window_enabled(item));
      const QSignalBlocker block(v.widget);
      const QString text = q(get_window_text(item));
      switch (v.kind) {
        case Control_Kind::static_text: static_cast<QLabel*>(v.widget)->setText(text); break;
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
        default: break;
      }
    }
    const Rect r = window_rect(dialog_);
    if (r.left != pos().x() || r.top != pos().y()) move(r.left, r.top);
    syncing_ = false;
  }

  struct View {
    int id;
    Control_Kind kind;
    QWidget* widget;
  };
  Window dialog_;
  const Dialog_Template& t_;
  std::vector<View> views_;
  QEventLoop* loop_ = nullptr;
  bool syncing_ = false;
};

class Qt_Front_End final : public Front_End {
 public:
  ~Qt_Front_End() override { drop_all(); }

  int message_box(const Message_Box_Request& r) override {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (r.icon) {
      case Box_Icon::none: break;
      case Box_Icon::warning: icon = QMessageBox::Warning; break;
      case Box_Icon::question: icon = QMessageBox::Question; break;
      case Box_Icon::information: icon = QMessageBox::Information; break;
      case Box_Icon::error: icon = QMessageBox::Critical; break;
    }
    QMessageBox::StandardButtons buttons = QMessageBox::Ok;
    if (r.buttons == Box_Buttons::ok_cancel) buttons = QMessageBox::Ok | QMessageBox::Cancel;
    if (r.buttons == Box_Buttons::yes_no) buttons = QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(icon, r.caption ? q(r.caption) : QStringLiteral("Kestrova 1.0"), q(r.text), buttons, top_widget());
    switch (box.exec()) {
      case QMessageBox::Ok: return box_ok;
      case QMessageBox::Yes: return box_yes;
      case QMessageBox::No: return box_no;
      default: return r.buttons == Box_Buttons::yes_no ? box_no : (r.buttons == Box_Buttons::ok ? box_ok : box_cancel);
    }
  }

  bool file_dialog(File_Dialog_Record& record, bool save) override {
    QStringList filters;
    for (const auto& f : record.filters) filters << q(f.text + " (" + f.pattern + ")");
    QFileDialog dialog(top_widget(), q(record.title), q(record.initial_folder));
    dialog.setNameFilters(filters);
    if (record.filter_index >= 1 && record.filter_index <= filters.size())
      dialog.selectNameFilter(filters[record.filter_index - 1]);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (record.flags & file_create_prompt) dialog.setFileMode(QFileDialog::AnyFile);
    if (!(record.flags & file_overwrite_prompt)) dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!record.file.empty()) dialog.selectFile(q(record.file));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    record.filter_index = static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return accept_chosen_file(record, s(dialog.selectedFiles().front()));
  }

  int popup_menu(Menu menu, Point p, Window) override {
    QMenu popup;
    int chosen = 0;
    fill_menu(&popup, menu, [&chosen](int command) { chosen = command; });
    popup.exec(QPoint(p.x, p.y));
    return chosen;
  }

  void run_dialog(Window dialog, const Dialog_Template& t) override {
    Dialog_View view(dialog, t, top_widget());
    view.run();
    if (!dialog_ended(dialog)) end_dialog(dialog, 0);
  }

  Surface* paint_surface(Window window, int width, int height) override {
    auto it = widgets_.find(window.id);
    if (it == widgets_.end() || !it->second.canvas) return nullptr;
    Image_Surface& surface = it->second.canvas->surface;
    if (surface.image.width() != width || surface.image.height() != height) {
      surface.image = QImage(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
      surface.image.fill(Qt::black);
    }
    return &surface;
  }

  bool wait_for_input() override {
    for (;;) {
      if (has_pending_work()) return true;
      if (!any_window_left()) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
    }
  }

  void window_event(Window window, Window_Event event) override {
    switch (event) {
      case Window_Event::created: created(window); break;
      case Window_Event::destroyed: {
        auto it = widgets_.find(window.id);
        if (it == widgets_.end()) break;
        if (Sub_Window* sub = it->second.sub) {
          if (QMdiArea* area = sub->mdiArea()) area->removeSubWindow(sub);
          sub->deleteLater();
        }
        if (it->second.main) it->second.main->deleteLater();
        widgets_.erase(it);
        break;
      }
      case Window_Event::text_changed:
        if (QWidget* w = outer(window)) w->setWindowTitle(q(get_window_text(window)));
        break;
      case Window_Event::moved:
        if (auto* sub = find_sub(window)) {
          const Rect r = window_rect(window);
          const bool was = applying_geometry;
          applying_geometry = true;
          sub->setGeometry(r.left, r.top, r.width(), r.height());
          applying_geometry = was;
        }
        break;
      case Window_Event::shown:
        if (QWidget* w = outer(window)) w->show();
        break;
      case Window_Event::hidden:
        if (QWidget* w = outer(window)) w->hide();
        break;
      case Window_Event::activated:
        if (auto* sub = find_sub(window))
          if (QMdiArea* area = sub->mdiArea(); area && area->activeSubWindow() != sub) area->setActiveSubWindow(sub);
        break;
      case Window_Event::menu_changed: rebuild_menu_bar(window); break;
      case Window_Event::painted: {
        auto it = widgets_.find(window.id);
        if (it != widgets_.end() && it->second.canvas) it->second.canvas->update();
        break;
      }
    }
  }

  // The main window of a frame (tests look at it).
  QMainWindow* main_window_of(Window w) {
    auto it = widgets_.find(w.id);
    return it == widgets_.end() ? nullptr : it->second.main.data();
  }

  void drop_all() {
    for (auto& [id, w] : widgets_) {
      delete w.sub.data();
      delete w.main.data();
    }
    widgets_.clear();
  }

 private:
  void created(Window window) {
    const std::string cls = class_name_of(window);
    if (cls == "#dialog" || cls == "#control") return;
    const Window parent = parent_of(window);
    if (cls == mdi_client_class) {
      auto it = widgets_.find(parent.id);
      if (it == widgets_.end() || !it->second.main) return;
      auto* area = new QMdiArea;
      it->second.main->setCentralWidget(area);
      widgets_[window.id].area = area;
      return;
    }
    if (!parent) {
      auto* main = new Main_Window(window);
      main->setWindowTitle(q(get_window_text(window)));
      main->resize(1024, 768);
      widgets_[window.id].main = main;
      return;
    }
    auto client = widgets_.find(parent.id);
    if (client == widgets_.end() || !client->second.area) return;
    const bool was = applying_geometry;
    applying_geometry = true;
    auto* sub = new Sub_Window(window);
    auto* canvas = new Canvas(window);
    sub->setWidget(canvas);
    sub->setAttribute(Qt::WA_DeleteOnClose, false);
    sub->setWindowTitle(q(get_window_text(window)));
    client->second.area->addSubWindow(sub);
    const Rect r = window_rect(window);
    sub->setGeometry(r.left, r.top, r.width(), r.height());
    Widgets& w = widgets_[window.id];
    w.sub = sub;
    w.canvas = canvas;
    QObject::connect(client->second.area.data(), &QMdiArea::subWindowActivated, sub, [window, sub](QMdiSubWindow* s) {
      // A click on a sub-window activates it in the layer too.
      if (s == sub && is_window(window)) {
        const Window client_window = parent_of(window);
        if (window_from(send_message(client_window, msg_mdi_get_active)) != window)
          send_message(client_window, msg_mdi_activate, static_cast<Wparam>(window.id));
      }
    });
    if (is_visible(window)) sub->show();
    applying_geometry = was;
  }

  void rebuild_menu_bar(Window window) {
    Main_Window* main = nullptr;
    if (auto it = widgets_.find(window.id); it != widgets_.end()) main = it->second.main;
    if (!main) return;
    QMenuBar* bar = main->menuBar();
    bar->clear();
    for (const auto& item : menu_items(get_menu(window))) {
      if (item.flags & item_separator) continue;
      const int command = item.command;
      auto post = [window](int c) { post_message(window, msg_command, make_wparam(static_cast<unsigned>(c), 0), 0); };
      if (item.flags & item_popup) {
        fill_menu(bar->addMenu(q(item.text)), item.popup, post);
      } else {
        QAction* a = bar->addAction(q(item.text));
        a->setEnabled(!(item.flags & item_grayed));
        QObject::connect(a, &QAction::triggered, [post, command] { post(command); });
      }
    }
  }

  QWidget* outer(Window window) {
    auto it = widgets_.find(window.id);
    if (it == widgets_.end()) return nullptr;
    if (it->second.sub) return it->second.sub;
    return it->second.main;
  }
  Sub_Window* find_sub(Window window) {
    auto it = widgets_.find(window.id);
    return it == widgets_.end() ? nullptr : it->second.sub.data();
  }
  QWidget* top_widget() {
    for (auto& [id, w] : widgets_)
      if (w.main) return w.main;
    return nullptr;
  }
  bool any_window_left() {
    for (auto& [id, w] : widgets_)
      if (w.main && is_window(Window{id})) return true;
    return false;
  }

  std::map<std::uint64_t, Widgets> widgets_;
};

std::unique_ptr<Qt_Front_End> front;

}  // namespace

void install() {
  if (!front) front = std::make_unique<Qt_Front_End>();
  set_front_end(front.get());
}

void uninstall() {
  set_front_end(nullptr);
  front.reset();
}

}  // namespace platform::qt
