// The workbench demonstrating itself where no display exists: the real program on Qt's
// offscreen platform, driven the way a user would drive it. It opens the patients list
// on the given folder and chooses "Process" (the study opens and the Run chain runs),
// pages a slice, picks a window/level preset, saves the study from a monitor window
// with "S&ave_Study", tiles the windows and saves a screenshot of the whole frame.
// It only chooses menu items and answers dialogs; the program does the work.
//
//   kestrova_demo <patients folder> <output folder>
//
// Exit codes: 0 every step succeeded; 1 a step failed, or the patients folder holds no
// study folder or no .dcm file; 3 the study opened but the Run chain left no monitor
// windows to save; 2 wrong arguments, or the output folder or plfolder.txt cannot be
// written. Every failure is told on the error stream.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/qt/qt_front_end.h"
#include "platform/system.h"
#include "platform/window.h"
#include "shell/demo/demo_flow.h"
#include "shell/frame_window.h"
#include "shell/shell_state.h"

namespace {

namespace fs = std::filesystem;
using platform::Window;

const char* const result_folder_names[] = {"segm", "MUSE", "MUDE", "MUPP", "MUDD"};
constexpr int tick_ms = 20;

QMainWindow* frame_widget() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) return m;
  return nullptr;
}

// The menu bar item of that text, searched through the popups.
QAction* find_action(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* found = find_action(a->menu(), text)) return found;
  }
  return nullptr;
}

QAction* menu_action(const QString& text) {
  QMainWindow* main = frame_widget();
  if (!main) return nullptr;
  for (QAction* a : main->menuBar()->actions()) {
    if (a->text() == text) return a;
    if (a->menu())
      if (QAction* found = find_action(a->menu(), text)) return found;
  }
  return nullptr;
}

std::vector<Window> children_of_class(const char* class_name) {
  std::vector<Window> out;
  for (Window w : platform::children_of(Shell_Windows.mdi_client))
    if (platform::class_name_of(w) == class_name) out.push_back(w);
  return out;
}

QMdiSubWindow* sub_window_titled(const std::string& title) {
  QMainWindow* main = frame_widget();
  auto* area = main ? qobject_cast<QMdiArea*>(main->centralWidget()) : nullptr;
  if (!area) return nullptr;
  for (QMdiSubWindow* s : area->subWindowList())
    if (s->windowTitle() == QString::fromStdString(title)) return s;
  return nullptr;
}

QAbstractButton* button_of(QWidget* dialog, const QString& text) {
  for (auto* b : dialog->findChildren<QAbstractButton*>())
    if (b->text().remove('&') == text) return b;
  return nullptr;
}

class Demo final {
 public:
  Demo(fs::path patients, fs::path output)
      : patients_(std::move(patients)),
        output_(std::move(output)),
        flow_(steps(), monitors_step, tile_step, program(), clock) {
    timer_.setInterval(tick_ms);
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    timer_.start();
  }

  int exit_code() const { return flow_.exit_code(); }

 private:
  using Outcome = Demo_Flow::Outcome;

  // Steps that the code below names.
  static constexpr std::size_t monitors_step = 8, tile_step = 12;

  std::vector<Demo_Flow::Step> steps() {
    return {
        {"open the patients list", [this] { return trigger("Open_Patients_List"); }},
        {"choose the study and Process", [this] { return answer_patients_list(); }, true},
        {"the study window opens", [this] { return study_opened(); }},
        {"activate the study window", [this] { return activate(study_); }},
        {"page to the next slice", [this] { return trigger("Next_Slice(&X)"); }},
        {"the study window shows the next slice", [this] { return slice_paged(); }},
        {"window/level preset 150/50", [this] { return trigger("150/50"); }},
        {"the study window shows W/L 150/50", [this] { return title_has(study_, " W/L 150/50"); }},
        {"the Run chain leaves five monitor windows", [this] { return monitors_present(); }},
        {"activate the first monitor window", [this] { return activate(first_monitor()); }},
        {"S&ave_Study", [this] { return trigger("S&ave_Study"); }},
        {"the study is saved", [this] { return answer_saved(); }, true},
        {"tile the windows", [this] { return trigger("&Tile"); }},
        {"the result folders hold every slice", [this] { return results_written(); }},
    };
  }

  Demo_Flow::Program program() {
    Demo_Flow::Program p;
    p.open_box = [] {
      QWidget* modal = QApplication::activeModalWidget();
      return modal ? std::optional<std::string>(text_of(modal)) : std::nullopt;
    };
    p.waiting_for_input = [] { return platform::qt::waiting_for_input(); };
    p.dismiss_box = [] {
      if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    };
    p.finished = [this] { report_end(); };
    return p;
  }

  static std::chrono::milliseconds clock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  }

  void tick() {
    if (flow_.finished()) return close_program();
    flow_.tick();
  }

  static std::string text_of(QWidget* w) {
    std::string text = w->windowTitle().toStdString();
    if (auto* box = qobject_cast<QMessageBox*>(w)) text += ": " + box->text().toStdString();
    return text;
  }

  // A failure told in words of its own, rather than by the step's name.
  void fail_with(const std::string& what) { flow_.fail(std::string(flow_.step_name()) + ": " + what); }

  // The end: the screenshot and what was made where.
  void report_end() {
    screenshot();
    std::printf("kestrova_demo: study folder %s\n", study_folder().c_str());
    if (flow_.exit_code() == 0)
      for (const char* name : result_folder_names)
        std::printf("kestrova_demo: result folder %s\n", (fs::path(study_folder()) / name).string().c_str());
    std::printf("kestrova_demo: screenshot %s\n", (output_ / "kestrova-demo.png").string().c_str());
    std::fflush(stdout);
  }

  // Closing the frame closes every window; the study window asks first.
  void close_program() {
    QWidget* modal = QApplication::activeModalWidget();
    auto* box = qobject_cast<QMessageBox*>(modal);
    if (box && box->text() == "OK to close window and exit application?") {
      box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      std::fprintf(stderr, "kestrova_demo: while closing: %s\n", text_of(dialog).c_str());
      flow_.note_failure();
      dialog->reject();
    } else if (!close_requested_ && platform::qt::waiting_for_input()) {
      close_requested_ = true;
      if (QMainWindow* main = frame_widget()) main->close();  // the frame's close box
    }
    if (flow_.close_overdue()) {
      // Nothing is saved at exit: ending the process here loses nothing.
      std::fprintf(stderr, "kestrova_demo: failed: the program did not close\n");
      std::fflush(stdout);
      std::fflush(stderr);
      flow_.note_failure();
      std::_Exit(flow_.exit_code());
    }
  }

  void screenshot() {
    QMainWindow* main = frame_widget();
    if (!main || !main->grab().save(QString::fromStdString((output_ / "kestrova-demo.png").string()))) {
      std::fprintf(stderr, "kestrova_demo: failed: the screenshot\n");
      flow_.note_failure();
    }
  }

  static std::string study_folder() { return Study_State.study_folder; }

  Outcome trigger(const char* text) {
    QAction* a = menu_action(QString::fromUtf8(text));
    if (!a || !a->isEnabled()) return Outcome::failed;
    a->trigger();
    return Outcome::done;
  }

  Outcome answer_patients_list() {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return Outcome::wait;
    if (dialog->windowTitle() != "Patients List") return Outcome::failed;
    auto* list = dialog->findChild<QListWidget*>();
    if (!list) return Outcome::failed;
    if (list->count() == 0) {
      fail_with("the patients list is empty: no study folder with readable .dcm files in " + patients_.string());
      return Outcome::wait;
    }
    list->setCurrentRow(0);
    QAbstractButton* process = button_of(dialog, "Process");
    if (!process) return Outcome::failed;
    process->click();
    return Outcome::done;
  }

  Outcome study_opened() {
    const auto studies = children_of_class(study_window_class);
    if (studies.empty()) {
      fail_with("no study window: no readable .dcm file in " + study_folder());
      return Outcome::wait;
    }
    study_ = studies.front();
    first_title_ = platform::get_window_text(study_);
    return Outcome::done;
  }

  Outcome slice_paged() {
    if (!platform::is_window(study_)) return Outcome::failed;
    return platform::get_window_text(study_) != first_title_ ? Outcome::done : Outcome::failed;
  }

  Outcome title_has(Window w, const char* text) {
    if (!platform::is_window(w)) return Outcome::failed;
    return platform::get_window_text(w).find(text) != std::string::npos ? Outcome::done : Outcome::failed;
  }

  Outcome monitors_present() {
    return children_of_class(monitor_window_class).size() >= 5 ? Outcome::done : Outcome::failed;
  }

  static Window first_monitor() {
    auto monitors = children_of_class(monitor_window_class);
    Window first;
    for (Window w : monitors)
      if (!first || w.id < first.id) first = w;
    return first;
  }

  // A click on the window's caption.
  static Outcome activate(Window w) {
    QMdiSubWindow* sub = platform::is_window(w) ? sub_window_titled(platform::get_window_text(w)) : nullptr;
    if (!sub) return Outcome::failed;
    sub->mdiArea()->setActiveSubWindow(sub);
    return Outcome::done;
  }

  Outcome answer_saved() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return Outcome::wait;
    const bool saved = box->windowTitle() == "Saved in:";
    if (!saved) std::fprintf(stderr, "kestrova_demo: %s\n", text_of(box).c_str());
    box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
    return saved ? Outcome::done : Outcome::failed;
  }

  Outcome results_written() {
    const std::size_t slices = Study_State.slice_files.size();
    for (const char* name : result_folder_names) {
      std::size_t pgm = 0;
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(fs::path(study_folder()) / name, error))
        if (entry.path().extension() == ".pgm") ++pgm;
      if (error || pgm != slices) {
        std::fprintf(stderr, "kestrova_demo: %s holds %zu of %zu slices\n", name, pgm, slices);
        return Outcome::failed;
      }
    }
    return Outcome::done;
  }

  fs::path patients_, output_;
  Demo_Flow flow_;
  bool close_requested_ = false;
  Window study_;
  std::string first_title_;
  QTimer timer_;
};

// What the patients folder lacks for the demonstration, in words; empty when it holds a
// study folder with .dcm files (the patients list shows only such folders).
std::string missing_study(const fs::path& patients) {
  std::error_code error;
  bool any_folder = false;
  for (const auto& entry : fs::directory_iterator(patients, error)) {
    if (!entry.is_directory(error)) continue;
    any_folder = true;
    for (auto it = fs::recursive_directory_iterator(entry.path(), error); !error && it != fs::end(it);
         it.increment(error))
      if (it->path().extension() == ".dcm" && it->is_regular_file(error)) return {};
  }
  if (!any_folder) return "no study folder in " + patients.string();
  return "no .dcm files in the study folders of " + patients.string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kestrova_demo <patients folder> <output folder>\n");
    return 2;
  }
  std::error_code error;
  const fs::path patients = fs::absolute(argv[1], error);
  const fs::path output = fs::absolute(argv[2], error);
  fs::create_directories(output, error);
  if (!fs::is_directory(patients) || !fs::is_directory(output)) {
    std::fprintf(stderr, "kestrova_demo: %s is no folder, or %s cannot be made\n", argv[1], argv[2]);
    return 2;
  }
  if (const std::string missing = missing_study(patients); !missing.empty()) {
    std::fprintf(stderr, "kestrova_demo: failed: %s\n", missing.c_str());
    return 1;
  }
  // The patients list reads its root from "plfolder.txt" beside the program: the root
  // line ends with the separator and a line break. Written whole or not at all, so that
  // a full disk keeps the older root.
  {
    const std::string list = (fs::path(platform::program_folder()) / "plfolder.txt").string();
    const std::string root = (patients / "").string() + "\n";
    if (!platform::write_file_atomically(list, root.data(), root.size())) {
      std::fprintf(stderr, "kestrova_demo: cannot write %s\n", list.c_str());
      return 2;
    }
  }
  // Qt's offscreen platform with a screen of 1280 x 1024 pixels. Its settings are the first
  // file written in the output folder: without them Qt would look for a display and abort.
  if (const fs::path screen = output / "offscreen-screen.json"; !platform::qt::use_offscreen_screen(screen.string())) {
    std::fprintf(stderr, "kestrova_demo: cannot write in the output folder %s (%s)\n", output.string().c_str(),
                 screen.string().c_str());
    return 2;
  }
  int qt_argc = 1;
  char name[] = "kestrova_demo";
  char* qt_argv[] = {name, nullptr};
  QApplication application(qt_argc, qt_argv);
  platform::qt::install();
  Demo demo(patients, output);
  const int loop = win_main();
  platform::qt::uninstall();
  return loop == 0 ? demo.exit_code() : 1;
}
