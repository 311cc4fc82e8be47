// The enhancement comparison: the early image (the study window's) and a late image chosen
// by the user are shown segmented and windowed; then every trial sets segmentation,
// decomposition and enhancement in the option dialogs, processes the early image again
// and takes the observer's grade, until a dialog is cancelled. Every choice and grade goes
// into "enh_comp.log".
#include "shell/enhancement_comparison.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "images/current_image.h"
#include "images/file_dialogs.h"
#include "pipeline/processing_options.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "resources/resources.h"
#include "shell/child_routines.h"
#include "shell/image_passes.h"
#include "shell/option_commands.h"
#include "shell/option_dialogs.h"
#include "shell/rating_dialogs.h"
#include "shell/run_support.h"
#include "shell/shell_state.h"
#include "shell/study_commands.h"
#include "shell/study_window.h"

using namespace platform;

namespace {

using Log = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Index 0 to 3 picks a name from the table; any other value, negative included, logs "nieznana"
// and never reads past the four entries.
const char* brain_method_name(int method) {
  static const char* const names[] = {"Thresholding", "RayTracing", "Region Growing", "Region Growing 3D"};
  return method >= 0 && method < 4 ? names[method] : "nieznana";
}

// Uses the same bounds rule as brain_method_name, but with the stroke table, whose entries 2 and 3
// differ from the brain ones.
const char* stroke_method_name(int method) {
  static const char* const names[] = {"Thresholding", "RayTracing", "Adaptive", "Region Growing"};
  return method >= 0 && method < 4 ? names[method] : "nieznana";
}

// "LocPowerLaw" for method 0, else "inne - <method>".
std::string enhancement_method_name(int method) {
  return method == 0 ? std::string("LocPowerLaw") : "inne - " + std::to_string(method);
}

// Writes exactly one log line. Segmentation counts only when segmentation_on equals 1; any other
// value logs "Bez segmentacji". The brain part always ends with a comma and the stroke part with a
// newline, so each branch closes the line.
void write_segmentation(std::FILE* log) {
  const auto& o = Processing_Options;
  if (o.segmentation_on != 1) {
    std::fputs("Bez segmentacji\n", log);
    return;
  }
  std::fputs("Stosowana segmentacja : ", log);
  if (o.brain_segmentation)
    std::fprintf(log, "BRAIN - %s ,", brain_method_name(o.brain_method));
  else
    std::fputs("bez segmentacji mózgu,", log);
  if (o.stroke_segmentation)
    std::fprintf(log, "STROKE - %s .\n", stroke_method_name(o.stroke_method));
  else
    std::fputs("bez segmentacji udaru\n", log);
}

// Writes two labelled records, denoising first and contrast second. Each record is the method name
// on its own line, followed by that method's parameters on the next line.
void write_enhancement(std::FILE* log) {
  const auto& o = Processing_Options;
  std::fputs("Parametry MultiscaleDenoising : ", log);
  std::fprintf(log,
               "%s\npower=%f , contextSize=%d , threshold=%f , flexibility=%f. Denoise levels (low-high) : %d - %d ; "
               "Differnece view : %d; LLBand - %d \n",
               enhancement_method_name(o.denoise_method).c_str(), static_cast<double>(o.denoise_power),
               o.denoise_context_size, static_cast<double>(o.denoise_threshold),
               static_cast<double>(o.denoise_flexibility), o.denoise_level_low, o.denoise_level_high,
               o.denoise_difference_view, o.denoise_ll_band);
  std::fputs("Parametry LocalContrastEn : ", log);
  std::fprintf(log, "%s\npower=%f contextSize=%d, range1=%f,range2=%f, range3=%f,power2=%f, flexibility=%f\n",
               enhancement_method_name(o.contrast_method).c_str(), static_cast<double>(o.contrast_power),
               o.contrast_context_size, static_cast<double>(o.contrast_range1), static_cast<double>(o.contrast_range2),
               static_cast<double>(o.contrast_range3), static_cast<double>(o.contrast_power2),
               static_cast<double>(o.contrast_flexibility));
}

// The settings of the first two images: brain segmentation and windowing only.
void switch_to_segmentation_only() {
  // Runs before the early image's pass. The main loop turns segmentation, histogram equalization
  // and multiscale back on before the trials, so only the early and late images see these
  // settings.
  auto& o = Processing_Options;
  o.multiscale_on = 0;
  o.segmentation_on = 1;
  o.histogram_equalization = 0;
  o.brain_segmentation = 1;
  o.stroke_segmentation = 0;
}

void refuse_8bit(Window window) { message_box(window, "Not avaliable for 8bit images", nullptr); }

void compression_error(Window window) { message_box(window, "Compression Error", nullptr); }

// State of one test run. The log closes through fclose when it is reset or when the Test ends, so
// every early return still closes the file. early_monitor stays null unless the early image was
// shown.
struct Test {
  Window study;
  Log log{nullptr, std::fclose};
  std::vector<float> work;  // the work image, reused by every pass
  Window early_monitor;
};

// refused is kept apart from no because only an 8-bit refusal of the early image ends the test at
// once; a failed early pass lets the test go on.
enum class Shown { yes, no, refused };

// A pass over the record with its report; a refused image or a failed chain is reported.
Shown process_with_report(Test& test, const Slice_View& view) {
  // Maps each pass outcome to a box. An 8-bit image gets the refusal box, and a failed chain gets
  // the compression box.
  switch (run_pass(test.study, view, test.work, false)) {
    case Pass_Result::no_16bit_samples:
      refuse_8bit(test.study);
      return Shown::refused;
    case Pass_Result::failed:
      compression_error(test.study);
      return Shown::no;
    case Pass_Result::done:
      break;
  }
  return Shown::yes;
}

// The segmented image of a study window's record, processed with its report and shown in
// a monitor window created as `kind` and captioned with `word`.
Shown show_segmented(Test& test, Window window, const std::string& kind, const std::string& word, int x, int y,
                     Window* monitor) {
  // A window without a record returns no without any box, unlike a failed pass.
  const Slice_View* view = study_record(window);
  if (!view) return Shown::no;
  if (const Shown result = process_with_report(test, *view); result != Shown::yes) return result;
  // Named by the slice the window shows now, whatever the last activation left.
  const Window shown = show_pass_result(
      test.study, *view, kind, run_caption(word, Study_State.run_number++, study_window_file_name(window)), x, y);
  if (monitor) *monitor = shown;
  return Shown::yes;
}

// The late image: chosen, read, shown in a minimised study window and segmented. False
// when the test ends here.
bool show_late_image(Test& test) {
  // Cancelling the file choice, or a read that leaves no image loaded, returns true. The trials
  // then run without a late image; only a failed read with its warning ends the test.
  message_box(test.study, "Wczytaj badanie późnie", "Późne");
  init_open_dialog(test.study);
  Display_State.title_text.clear();
  if (!choose_open_file(test.study, Display_State.title_text, Display_State.file_title)) return true;
  const std::string chosen_folder = path_folder(Display_State.title_text);
  if (!load_image_file(Shell_Windows.mdi_client, Display_State.title_text, File_Dialog.file_extension)) {
    warn_box(test.study, "Could not read file %s!", Display_State.file_title);
    Display_State.title_text.clear();
    Display_State.file_title.clear();
    return true;
  }
  if (!Current_Image.loaded) return true;
  // Run numbers restart at 1 for the late image, so its captions count from 1 whatever the early
  // image used.
  Study_State.run_number = 1;
  // Copied before the window opens so that the values survive the window's activation.
  const std::string path = Display_State.title_text;
  const std::string title = Display_State.file_title;
  const Window late = open_image_window(path, style_minimize);
  keep_image_folder(late, chosen_folder);
  // Its activation took the window's text; the captions name the chosen file.
  Display_State.title_text = path;
  Display_State.file_title = title;
  set_window_text(late, run_caption("Obraz badania późnego ", Study_State.run_number++, study_window_file_name(late)));
  // A late image that is refused, or whose pass fails, ends the test, and the windows are not
  // tiled.
  return show_segmented(test, late, "HistogramMonitor badanie pozne lekarski",
                        "HistogramMonitor Badanie lekarskie późne", 0, 450, nullptr) == Shown::yes;
}

// One trial; false when it ends the test.
bool run_trial(Test& test) {
  // Order matters: each dialog's choices are logged right after it closes, and any dialog
  // returning 0 or less ends the test with nothing more logged. The levels check runs after both
  // option dialogs, and the trial goes on whether it accepts or refuses.
  std::FILE* log = test.log.get();
  if (open_segmentation_options(test.study) <= 0) return false;
  write_segmentation(log);
  if (open_multiscale_options(test.study) <= 0) return false;
  if (open_enhancement_options(test.study) <= 0) return false;
  write_enhancement(log);
  check_trial_levels(test.study);

  const Slice_View* view = study_record(test.study);
  if (!view) return false;
  // Applied before the pass so that it processes with the multiscale choice just made.
  apply_multiscale_choice();
  if (process_with_report(test, *view) != Shown::yes) return false;
  // Makes the caption read "przekształcony przez <kernel>" after the run number.
  Display_State.file_title = "przekształcony przez";
  const std::string caption = run_caption("MultiscaleMonitor", Study_State.run_number++,
                                          Display_State.file_title + " " + Processing_Options.kernel_name);
  show_pass_result(test.study, *view, "MultiscaleMonitor", caption, 520, 0);

  // The parameter row is written only when the rating dialog is accepted, so a cancelled grade
  // leaves no row for that trial.
  if (dialog_box(resources::dialog(125), test.study, transform_rating_dlg_proc) <= 0) return false;
  write_parameter_row(log);
  return true;
}

// Writes the closing line and closes the log before the final box appears. tile asks the MDI
// client to tile its windows.
void end_test(Test& test, bool tile) {
  std::fprintf(test.log.get(), "koniec testu %s-------------------\n\n", local_time_text().c_str());
  test.log.reset();
  message_box(test.study, "Koniec testu", "Koniec");
  if (tile) send_message(Shell_Windows.mdi_client, msg_mdi_tile);
}

// Flow: an explanation box, then the log opened for appending. The log gets a header with the time
// and source file, then come the early image, the late image and trials until one returns false.
// Every path that passed the log opening ends through end_test.
Lresult enhancement_comparison(Window window, Wparam wparam, Lparam lparam) {
  message_box(window,
              std::string("Wybrane zdjęcie CT zostanie poddane segmentacji mózgu i oknowaniu.\n\tNastępnie wczytaj "
                          "badanie późne i ustal rodzaj segmentacji, odszumiania, poprawy kontrastu i przetwarzanie "
                          "dla kolejnych przekształceń - wyniki zostaną zapisane w pliku \"") +
                  enhancement_log_name + "\"",
              "Przebieg testu :");
  Test test;
  test.study = window;
  // If the log cannot be opened, only a box is shown and no image is processed.
  test.log.reset(platform::open_file_for_append(enhancement_log_name));
  if (!test.log) {
    message_box(window, "nie moge otworzyc pliku enh_comp.log", "blad");
    return 0;
  }
  std::fprintf(test.log.get(), "%s\n", local_time_text().c_str());
  std::fprintf(test.log.get(), "%s\n", study_window_source_file(window).c_str());

  switch_to_segmentation_only();
  if (show_segmented(test, window, "HistogramMonitor", "HistogramMonitor Obraz badania lekarskiego wczesnego", 0, 0,
                     &test.early_monitor) == Shown::refused) {
    end_test(test, true);
    return 0;
  }
  if (!show_late_image(test)) {
    end_test(test, false);
    return 0;
  }

  // early_monitor is null when the early pass failed, and the window may have been closed
  // meanwhile. Its activation is resent with the command's own wparam and lparam.
  if (is_window(test.early_monitor)) {
    set_active_window(test.early_monitor);
    send_message(test.early_monitor, msg_activate, wparam, lparam);
  }
  auto& o = Processing_Options;
  o.segmentation_on = 1;
  o.histogram_equalization = 1;
  o.multiscale_on = 1;
  // The column header is written once, before the first trial's row.
  std::fputs(parameter_columns, test.log.get());
  while (run_trial(test)) {
  }
  end_test(test, true);
  return 0;
}

}  // namespace

// Example: levels 3, denoise_level_low 4, denoise method not skipped: the levels are refused,
// levels becomes denoise_level_high and false is returned. With levels 5 and both low levels at
// most 5, denoise_level_high and contrast_level_high both become 5.
bool check_trial_levels(Window owner) {
  auto& o = Processing_Options;
  if ((o.levels < o.denoise_level_low && o.denoise_method != method_skipped) ||
      (o.levels < o.contrast_level_low && o.contrast_method != method_skipped)) {
    o.levels = static_cast<std::uint8_t>(o.denoise_level_high);
    message_box(owner, "Nie uwzględniam zmiany : Levels (Levels < DenoiseLevels Low lub ContrastEnhLevels Low)",
                "Parametry segmentacji");
    return false;
  }
  o.denoise_level_high = o.levels;
  o.contrast_level_high = o.levels;
  return true;
}

// The study window's command entry point simply runs the whole test and returns its result, 0.
Lresult on_enhancement_comparison_command(Window window, Wparam wparam, Lparam lparam) {
  return enhancement_comparison(window, wparam, lparam);
}
