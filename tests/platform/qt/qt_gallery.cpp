// A gallery of the workbench's windows as a person sees them: every dialog template of
// the program, the About box, a message box, the file dialog, the frame with a study
// window, its monitors and a VAM plot, each saved as a PNG for a look by eye. It runs the
// real program on Qt's offscreen platform and answers every box as a user would.
//
//   kestrova_gallery <output folder> [<study slice .dcm> [<test image .dcm>]]
//
// Exit codes: 0 every picture was taken; 1 a step failed or hung; 2 wrong arguments.
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>

#include "experiments/image_comparison.h"
#include "experiments/jpeg2000_experiment.h"
#include "experiments/jpegls_experiment.h"
#include "experiments/mbwt_experiment.h"
#include "experiments/spiht_e_experiment.h"
#include "experiments/spiht_experiment.h"
#include "experiments/vam_plot.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/qt/qt_front_end.h"
#include "platform/system.h"
#include "platform/window.h"
#include "resources/resources.h"
#include "shell/frame_window.h"
#include "shell/option_dialogs.h"
#include "shell/rating_dialogs.h"
#include "shell/shell_state.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;

fs::path output;
int failures = 0;

void fail(const std::string& what) {
  std::fprintf(stderr, "kestrova_gallery: %s\n", what.c_str());
  ++failures;
}

void save(QWidget* w, const std::string& name) {
  const fs::path path = output / (name + ".png");
  if (!w->grab().save(QString::fromStdString(path.string())))
    fail("cannot save " + path.string());
  else
    std::printf("kestrova_gallery: %s\n", path.string().c_str());
}

// What to do with the next box that opens: take its picture under `name` (none when
// empty) and answer it.
struct Answer {
  std::string name;
  std::function<void(QWidget*)> act;
};
std::deque<Answer> answers;
QPointer<QWidget> answered;
int unexpected = 0;

QAbstractButton* button_of(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<QAbstractButton*>())
    if (b->text().remove('&') == text) return b;
  return nullptr;
}

void cancel(QWidget* w) {
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    QAbstractButton* b = box->escapeButton();
    if (!b) b = box->defaultButton();
    b ? b->click() : box->reject();
  } else if (auto* d = qobject_cast<QDialog*>(w)) {
    d->reject();
  } else {
    w->close();
  }
}

void press_ok(QWidget* w) {
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    if (QAbstractButton* b = box->button(QMessageBox::Ok)) return b->click();
  }
  if (QAbstractButton* b = button_of(w, "OK")) return b->click();
  fail("no OK in " + w->windowTitle().toStdString());
  cancel(w);
}

std::function<void(QWidget*)> choose_file(const fs::path& file) {
  return [file](QWidget* w) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (!d) {
      fail("expected a file dialog, got " + w->windowTitle().toStdString());
      return cancel(w);
    }
    d->selectFile(QString::fromStdString(file.string()));
    QMetaObject::invokeMethod(d, "accept");
  };
}

void answer_open_boxes() {
  QWidget* w =
      QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
  if (!w || w == answered || !w->isVisible()) return;
  answered = w;
  if (answers.empty()) {
    fail("unexpected box: " + w->windowTitle().toStdString());
    save(w, "unexpected-" + std::to_string(++unexpected));
    return cancel(w);
  }
  Answer a = std::move(answers.front());
  answers.pop_front();
  if (!a.name.empty()) save(w, a.name);
  a.act(w);
}

// What the program's loop does between inputs: queued messages and Qt's events.
void settle() {
  for (int round = 0; round < 20; ++round) {
    QCoreApplication::processEvents();
    Queued_Message m;
    while (has_pending_work() && get_message(m)) {
      translate_message(m);
      dispatch_message(m);
    }
  }
}

void command(Window frame, int id) {
  send_message(frame, msg_command, make_wparam(static_cast<unsigned>(id), 0), 0);
  settle();
}

QMainWindow* frame_widget() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) return m;
  return nullptr;
}

Lresult trivial_proc(Window dialog, unsigned message, Wparam wparam, Lparam) {
  if (message == msg_init_dialog) return 1;
  if (message == msg_command && (low_word(wparam) == 1 || low_word(wparam) == 2)) {
    end_dialog(dialog, low_word(wparam) == 1 ? 1 : 0);
    return 1;
  }
  return 0;
}

// The program's own procedures where they need nothing but the dialog: they fill the
// combo boxes and the fields as the user sees them.
const std::map<int, Dialog_Proc> real_procs = {
    {109, mbwt_dlg_proc},
    {115, spiht_dlg_proc},
    {117, jpeg2000_dlg_proc},
    {120, spiht_exp_dlg_proc},
    {121, mbwt_exp_dlg_proc},
    {124, jpegls_dlg_proc},
    {125, transform_rating_dlg_proc},
    {128, multiscale_custom_dlg_proc},
    {130, visualization_dlg_proc},
    {131, monitor_presets_dlg_proc},
    {132, multiscale_dlg_proc},
    {133, segmentation_dlg_proc},
    {134, enhancement_dlg_proc},
    {135, extra_processing_dlg_proc},
    {136, curvelet_enhancement_dlg_proc},
    {137, processing_quality_dlg_proc},
    {138, stroke_indication_dlg_proc},
};

std::string file_name_of(const Dialog_Template& t) {
  std::string name = t.name.empty() ? std::to_string(t.number) : t.name;
  for (char& c : name)
    if (c == ' ' || c == '/') c = '_';
  return "dialog-" + name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: kestrova_gallery <output folder> [<study slice .dcm> [<test image .dcm>]]\n");
    return 2;
  }
  std::error_code error;
  output = fs::absolute(argv[1], error);
  fs::create_directories(output, error);
  if (!fs::is_directory(output)) {
    std::fprintf(stderr, "kestrova_gallery: cannot make %s\n", argv[1]);
    return 2;
  }
  const fs::path slice = argc > 2 ? fs::absolute(argv[2]) : fs::path();
  const fs::path test_image = argc > 3 ? fs::absolute(argv[3]) : fs::path();

  qt::use_offscreen_screen((output / "offscreen-screen.json").string());
  int qt_argc = 1;
  char name[] = "kestrova_gallery";
  char* qt_argv[] = {name, nullptr};
  QApplication application(qt_argc, qt_argv);
  qt::install();

  QTimer answerer;
  answerer.setInterval(10);
  QObject::connect(&answerer, &QTimer::timeout, &answer_open_boxes);
  answerer.start();
  // A box nobody answers would keep the gallery waiting for ever.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  watchdog.setInterval(300000);
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    std::fprintf(stderr, "kestrova_gallery: gave up waiting\n");
    std::_Exit(1);
  });
  watchdog.start();

  const Window frame = start_shell();
  settle();

  for (const Dialog_Template& t : resources::all_dialogs()) {
    if (t.name == "ABOUT") continue;  // the frame's command opens it below
    answers.push_back({file_name_of(t), cancel});
    const auto real = real_procs.find(t.number);
    dialog_box(&t, frame, real == real_procs.end() ? trivial_proc : real->second);
    settle();
  }

  answers.push_back({"about", press_ok});
  command(frame, 40001);  // &About

  answers.push_back({"message-box", press_ok});
  message_box(frame, "Could not read file 05.dcm!", "Kestrova 1.0", Box_Buttons::ok, Box_Icon::warning);
  settle();

  if (!slice.empty()) {
    // The patients list over the folder that holds the study's folder.
    {
      std::ofstream list(fs::path(program_folder()) / "plfolder.txt");
      list << (slice.parent_path().parent_path() / "").string() << "\n";
    }
    answers.push_back({"patients-list", cancel});
    command(frame, 40118);  // Open_Patients_List
    answers.push_back({"file-dialog", choose_file(slice)});
    command(frame, 40078);  // &Open_Study
    if (QMainWindow* main = frame_widget()) save(main, "frame-study");
    command(frame, 40086);  // &Run_Kestrova on the study window
    if (QMainWindow* main = frame_widget()) save(main, "frame-monitors");
    command(frame, 30);  // &Tile
    if (QMainWindow* main = frame_widget()) save(main, "frame-tiled");
  }
  if (!test_image.empty()) {
    // Diagnostic Accuracy Measure on the study window: the region, the test image, one
    // VAM plot, then no more, and the results.
    for (Window w : children_of(Shell_Windows.mdi_client))
      if (class_name_of(w) == std::string(study_window_class))
        send_message(Shell_Windows.mdi_client, msg_mdi_activate, static_cast<Wparam>(w.id));
    settle();
    answers.push_back({"", press_ok});
    answers.push_back({"", choose_file(test_image)});
    answers.push_back({"", press_ok});
    answers.push_back({"", cancel});
    answers.push_back({"results-box", [](QWidget* w) {
                         if (QMainWindow* main = frame_widget()) save(main, "frame-vam");
                         press_ok(w);
                       }});
    command(frame, 40031);
    settle();
  }
  if (!answers.empty()) fail(std::to_string(answers.size()) + " expected boxes never opened");

  answerer.stop();
  qt::uninstall();
  return failures == 0 ? 0 : 1;
}
