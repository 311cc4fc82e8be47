// The study window's compression commands: each runs one experiment on the slice the
// window shows and opens a "Reconstruction" monitor over the run's result.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "experiments/jpeg2000_experiment.h"
#include "experiments/jpegls_experiment.h"
#include "experiments/mbwt_experiment.h"
#include "experiments/spiht_e_experiment.h"
#include "experiments/spiht_experiment.h"
#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "resources/resources.h"
#include "shell/child_routines.h"
#include "shell/monitor_window.h"
#include "shell/run_support.h"
#include "shell/shell_state.h"
#include "shell/study_commands.h"
#include "shell/study_window.h"

using namespace platform;

namespace {

enum class Input {
  samples,     // the driver reads the slice's samples
  less_mean,   // the work image holds the samples minus their rounded mean (MBWT)
  spiht_e,     // the level count comes from the padded sides
  image_file,  // an outside coder reads the slice's PGM or PGX file
};

using Driver = int (*)(Window owner, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16);

int spiht_driver(Window owner, std::uint16_t rows, const std::uint8_t* p8, const std::uint16_t* p16) {
  return run_spiht(owner, rows, p8, p16, 0);
}
int spiht_e_driver(Window owner, std::uint16_t rows, const std::uint8_t* p8, const std::uint16_t* p16) {
  return run_spiht_experimental(owner, rows, p8, p16, 0);
}

struct Experiment {
  int command;
  const char* name;
  int dialog;
  Dialog_Proc procedure;
  Input input;
  Driver driver;     // null for MBWT, which also takes the mean
  bool spiht_coded;  // the sides must fit the SPIHT coders' subband images
};

const Experiment experiments[] = {
    {40018, "SPIHT", 115, spiht_dlg_proc, Input::samples, spiht_driver, true},
    {40024, "MBWT", 109, mbwt_dlg_proc, Input::less_mean, nullptr, false},
    {40025, "JPEG2000", 117, jpeg2000_dlg_proc, Input::image_file, run_jpeg2000_external, false},
    {40032, "JPEG-LS", 124, jpegls_dlg_proc, Input::image_file, run_jpegls_external_s, false},
    {40028, "SPIHT_E", 120, spiht_exp_dlg_proc, Input::spiht_e, spiht_e_driver, true},
    {40011, "MBWT_e", 121, mbwt_exp_dlg_proc, Input::less_mean, nullptr, false},
    {40033, "JPEG-LS_e", 124, jpegls_dlg_proc, Input::image_file, run_jpegls_external, false},
};

// Sides the SPIHT coders can hold: their subband images take padded sides up to 16368,
// and the half-size image of descendant maxima needs at least 64 (a padded side of 128,
// reached from 121 on). Anything else would end the process inside the coder.
constexpr int smallest_spiht_side = 121;
constexpr int largest_spiht_side = 16368;

int magnitude(std::int16_t v) { return std::abs(static_cast<int>(v)); }

// The result buffer of the run's depth in Pipeline_Buffers, std::malloc'd for the
// monitor window that takes it over; released here on every way out where none did.
class Result_Buffer final {
 public:
  Result_Buffer(std::size_t count, bool sixteen_bit) {
    Pipeline_Buffers.output_image = nullptr;
    Pipeline_Buffers.output_image16 = nullptr;
    if (sixteen_bit)
      Pipeline_Buffers.output_image16 = mine16_ = static_cast<std::uint16_t*>(std::malloc(count * 2));
    else
      Pipeline_Buffers.output_image = mine8_ = static_cast<std::uint8_t*>(std::malloc(count));
  }
  ~Result_Buffer() {
    if (mine8_ && Pipeline_Buffers.output_image == mine8_) Pipeline_Buffers.output_image = nullptr;
    if (mine16_ && Pipeline_Buffers.output_image16 == mine16_) Pipeline_Buffers.output_image16 = nullptr;
    if (!taken_) {
      std::free(mine8_);
      std::free(mine16_);
    }
  }
  Result_Buffer(const Result_Buffer&) = delete;
  Result_Buffer& operator=(const Result_Buffer&) = delete;

  bool allocated() const { return mine8_ || mine16_; }
  // The monitor window took the buffer over (it clears the fields when it does).
  void check_taken() {
    taken_ =
        (mine8_ && Pipeline_Buffers.output_image != mine8_) || (mine16_ && Pipeline_Buffers.output_image16 != mine16_);
  }

 private:
  std::uint8_t* mine8_ = nullptr;
  std::uint16_t* mine16_ = nullptr;
  bool taken_ = false;
};

// The MBWT work image for the length of the run, released on every way out.
class Work_Image final {
 public:
  explicit Work_Image(std::size_t count) : values_(count) { Pipeline_Buffers.work_image = values_.data(); }
  ~Work_Image() {
    if (Pipeline_Buffers.work_image == values_.data()) Pipeline_Buffers.work_image = nullptr;
  }
  Work_Image(const Work_Image&) = delete;
  Work_Image& operator=(const Work_Image&) = delete;
  float* data() { return values_.data(); }

 private:
  std::vector<float> values_;
};

// The rounded mean of the samples, held in 16 bits (8 for an 8-bit image).
std::uint16_t rounded_mean(const Slice_View& view, std::size_t count) {
  double sum = 0.0;
  for (std::size_t i = 0; i < count; ++i) sum += view.pixels16 ? view.pixels16[i] : view.pixels8[i];
  const auto mean = static_cast<std::int64_t>(sum / static_cast<double>(count) + 0.5);
  return view.pixels16 ? static_cast<std::uint16_t>(mean) : static_cast<std::uint16_t>(mean & 0xFF);
}

void open_reconstruction(Window study, const Slice_View& view, int width, int height) {
  Display_State.result_low_bit = view.low_bit;
  Display_State.result_high_bit = view.high_bit;
  Current_Image.width = static_cast<std::int16_t>(width);
  Current_Image.height = static_cast<std::int16_t>(height);
  Study_State.pending_is_series = 0;
  const Window monitor = open_monitor_window("Reconstruction", view.folder);
  if (!monitor) return;
  // The coders work on the lowered samples of a signed image; its result is saved signed.
  if (auto* slice = static_cast<Monitor_Slice*>(window_record(monitor))) slice->sign_offset = view.sign_offset;
  // Named by the slice the window shows: paging, a save or a comparison since the
  // window's activation leave other names in Display_State.
  const std::string title = run_caption("Reconstruction", Study_State.run_number++, study_window_file_name(study));
  set_window_text(monitor, title);
  set_frame_title(Shell_Windows.frame, title);
}

Lresult run_experiment(Window window, const Experiment& e) {
  const Slice_View* view = static_cast<const Slice_View*>(window_record(window));
  if (!view) return 0;
  if (e.input == Input::image_file && !view->compressible) {
    message_box(window, "It is not pgx or pgm file", nullptr);
    return 0;
  }
  if (e.input == Input::image_file) Codec_Buffers.input_path = study_window_source_file(window);
  const int width = magnitude(view->width), height = magnitude(view->height);
  if (!view->pixels16 && !view->pixels8) return 0;
  if (e.spiht_coded && (width < smallest_spiht_side || height < smallest_spiht_side || width > largest_spiht_side ||
                        height > largest_spiht_side)) {
    warn_box(window, "The image cannot be coded by %s: its sides must be 121 to 16368 pixels.", e.name);
    return 0;
  }
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(count);

  std::uint16_t mean = 0;
  std::optional<Work_Image> work;
  if (e.input == Input::less_mean) {
    Pipeline_Buffers.source_bits = view->high_bit;
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    work.emplace(count);
    mean = rounded_mean(*view, count);
    float* w = work->data();
    for (std::size_t i = 0; i < count; ++i)
      w[i] = static_cast<float>((view->pixels16 ? view->pixels16[i] : view->pixels8[i]) - static_cast<int>(mean));
  }

  const bool sixteen_bit = view->pixels16 != nullptr;
  if (sixteen_bit) Codec_Buffers.peak_bits = view->high_bit;
  Result_Buffer result(count, sixteen_bit);
  if (!result.allocated()) {
    message_box(window, "Compression Error", nullptr);
    return 0;
  }

  if (e.input == Input::spiht_e) {
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    Processing_Options.levels = static_cast<std::uint8_t>(spiht_e_level_count(width, height));
  }
  if (dialog_box(resources::dialog(e.dialog), window, e.procedure) <= 0) return 0;

  Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
  set_cursor(Cursor::wait);
  const auto rows = static_cast<std::uint16_t>(height);
  const int done = e.driver ? e.driver(window, rows, view->pixels8, view->pixels16)
                            : run_mbwt(window, rows, view->pixels8, view->pixels16, mean);
  set_cursor(Cursor::arrow);
  if (done == 1) {
    open_reconstruction(window, *view, width, height);
    result.check_taken();
  } else {
    message_box(window, "Compression Error", nullptr);
  }
  return 0;
}

}  // namespace

Lresult on_compression_command(Window window, Wparam wparam, Lparam) {
  for (const Experiment& e : experiments)
    if (wparam == static_cast<Wparam>(e.command)) return run_experiment(window, e);
  return 0;
}
