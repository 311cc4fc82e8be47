// "Image Quality Comparison" and "Diagnostic Accuracy Measure": the window's slice is the
// reference, a chosen file the test image. The test image opens in a new study window;
// once that window is fully made, it is measured against the reference and the results
// (and, for diagnostic accuracy, the VAM plots) are shown over it.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "experiments/image_comparison.h"
#include "experiments/vam_plot.h"
#include "images/current_image.h"
#include "images/file_dialogs.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/mdi.h"
#include "platform/message_box.h"
#include "resources/resources.h"
#include "shell/child_routines.h"
#include "shell/frame_window.h"
#include "shell/run_support.h"
#include "shell/shell_state.h"
#include "shell/study_commands.h"
#include "shell/study_window.h"

using namespace platform;

namespace {

enum : int {
  command_quality_comparison = 40030,
  command_accuracy_measure = 40031,
};

// The comparison window whose creation asked for the comparison, and which kind it is.
// The creation only records it: the measuring and its dialogs wait until the window is
// complete.
Window comparison_window;
bool comparison_for_accuracy = false;

int magnitude(std::int16_t v) { return std::abs(static_cast<int>(v)); }

// The reference's samples as floats in Pipeline_Buffers.work_image for the length of
// the command.
class Reference_Image final {
 public:
  explicit Reference_Image(const Slice_View& view) {
    const int width = magnitude(view.width), height = magnitude(view.height);
    values_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < values_.size(); ++i)
      values_[i] = view.pixels16 ? static_cast<float>(view.pixels16[i]) : static_cast<float>(view.pixels8[i]);
    Pipeline_Buffers.work_image = values_.data();
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    Image_Comparison.reference_height = static_cast<std::uint16_t>(height);
    description_ = comparison_reference(view.pixels16, values_.size(), view.sign_offset);
  }
  ~Reference_Image() { release(); }
  Reference_Image(const Reference_Image&) = delete;
  Reference_Image& operator=(const Reference_Image&) = delete;
  void release() {
    if (Pipeline_Buffers.work_image == values_.data()) Pipeline_Buffers.work_image = nullptr;
    std::vector<float>().swap(values_);
  }
  const Comparison_Reference& description() const { return description_; }

 private:
  std::vector<float> values_;
  Comparison_Reference description_;
};

// Measures the test image of the comparison window against the reference and shows the
// "Results" box.
void compare(Window window, Reference_Image& reference, bool accuracy) {
  const auto* view = static_cast<const Slice_View*>(window_record(window));
  Comparison_Test_Image test;
  if (view) {
    test.pixels8 = view->pixels8;
    test.pixels16 = view->pixels16;
    test.width = magnitude(view->width);
    test.height = magnitude(view->height);
    test.sign_offset = view->sign_offset;
  }
  std::string error;
  const std::optional<Comparison_Measures> measures = measure_comparison(reference.description(), test, &error);
  reference.release();
  if (!measures) {
    warn_box(window, "%s", error);
    return;
  }
  std::string report = comparison_report(*measures, accuracy);
  if (accuracy) report = run_vam_presentation(window, Shell_Windows.mdi_client, report);
  message_box(window, report, "Results", Box_Buttons::ok, Box_Icon::question);
}

Lresult quality_command(Window window, bool accuracy) {
  const auto* view = static_cast<const Slice_View*>(window_record(window));
  if (!view || (!view->pixels8 && !view->pixels16)) return 0;
  Reference_Image reference(*view);
  dialog_box(resources::dialog(118), window, roi_dlg_proc);

  init_open_dialog(window);
  Display_State.title_text.clear();
  if (!choose_open_file(window, Display_State.title_text, Display_State.file_title)) return 0;
  const std::string chosen_folder = path_folder(Display_State.title_text);
  if (!load_image_file(Shell_Windows.mdi_client, Display_State.title_text, File_Dialog.file_extension)) {
    warn_box(window, "Could not read file %s!", Display_State.file_title);
    Display_State.title_text.clear();
    Display_State.file_title.clear();
    return 0;
  }
  if (!Current_Image.loaded) return 0;
  Codec_Buffers.input_path = Display_State.title_text;

  set_cursor(Cursor::wait);
  Study_State.run_number = 1;
  Study_State.comparison_pending = 1;
  Study_State.accuracy_pending = accuracy ? 1 : 0;
  comparison_window = {};
  // The new window takes the chosen image even while a study is open.
  const std::int32_t slice_count = Pipeline_Buffers.slice_count;
  Pipeline_Buffers.slice_count = 0;
  Mdi_Create_Info info;
  info.class_name = study_window_class;
  info.title = Display_State.title_text;
  info.style = Shell_Windows.child_style;
  const Window test_window = create_mdi_child(Shell_Windows.mdi_client, info);
  keep_image_folder(test_window, chosen_folder);
  Pipeline_Buffers.slice_count = slice_count;

  if (test_window && test_window == comparison_window) compare(test_window, reference, comparison_for_accuracy);
  comparison_window = {};
  Study_State.comparison_pending = 0;
  Study_State.accuracy_pending = 0;

  if (is_window(test_window)) {
    set_window_text(test_window,
                    run_caption("Comparison", Study_State.run_number++, study_window_file_name(test_window)));
  }
  set_cursor(Cursor::arrow);
  return 0;
}

}  // namespace

Lresult on_quality_command(Window window, Wparam wparam, Lparam) {
  if (wparam == static_cast<Wparam>(command_quality_comparison)) return quality_command(window, false);
  if (wparam == static_cast<Wparam>(command_accuracy_measure)) return quality_command(window, true);
  return 0;
}

void run_pending_comparison(Window window) {
  comparison_window = window;
  comparison_for_accuracy = Study_State.accuracy_pending != 0;
  Study_State.comparison_pending = 0;
  Study_State.accuracy_pending = 0;
}
