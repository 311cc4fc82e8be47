/*
 * Runs one processing job described by a "key=value;..." command string. The options are reset to
 * fixed defaults, the command's keys overwrite them, the input image is loaded into Current_Image,
 * run through the processing chain, and the result is saved to the output path. Each failure is
 * shown in a message box and ends the run after freeing what was loaded. filter_number_map turns a
 * user filter number into the chain's number through one of two tables, chosen by the reversible
 * option. run_study_commands drives a window through open, run and save by sending it menu
 * commands.
 */
#include "shell/batch_runner.h"

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "shell/option_dialogs.h"
#include "shell/run_support.h"
#include "shell/shell_state.h"
#include "transforms/hex_filter_set.h"

using namespace platform;

namespace {

// 40086 and 40106 are the command numbers of the menus' "&Run_..." and "S&ave_Study" items.
enum : int { command_open_study_folder = 40117, command_run = 40086, command_save_study = 40106 };

// With the reversible option off, filter_number_map returns entry n - 1 for n from 1 to 59: n = 1
// gives 13.
constexpr std::array<std::uint8_t, 59> codec_filters = {
    13, 12, 50, 35, 48, 45, 46, 47, 14, 15, 58, 59, 56, 57, 23, 24, 54, 25, 26, 27, 51, 6,  7,  8, 9,  10, 11, 53, 3, 4,
    5,  37, 52, 44, 55, 22, 1,  38, 39, 40, 34, 28, 29, 30, 31, 32, 33, 49, 41, 42, 43, 36, 16, 2, 17, 18, 19, 20, 21};

// Used instead when the reversible option is on, for n from 1 to 24: n = 1 gives 15.
constexpr std::array<std::uint8_t, 24> lifting_filters = {15, 8, 9, 19, 18, 17, 20, 23, 16, 21, 24, 22,
                                                          5,  6, 4, 11, 7,  12, 1,  2,  13, 14, 10, 3};

// A decimal integer at the start of the text (blanks and a sign allowed), 0 without one;
// kept within the int range.
int leading_number(const std::string& text) {
  std::size_t i = text.find_first_not_of(" \t");
  // Empty or all-blank text gives 0; "  -12x" skips the blanks, reads the sign and stops at 'x',
  // giving -12, and "abc" gives 0.
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  long long value = 0;
  // Capping the running value at INT_MAX + 1 keeps the long long from overflowing on long digit
  // runs and still lets a minus sign reach INT_MIN exactly: "99999999999" gives INT_MAX and
  // "-99999999999" INT_MIN.
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
  value = negative ? -value : value;
  return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// Only the first letter counts: "yes", "Y" and "yep" are yes; empty or anything else is no.
bool is_yes(const std::string& value) { return !value.empty() && (value[0] == 'Y' || value[0] == 'y'); }

// plain_filter keeps the Wavff number before mapping, and has_out records that out= appeared even
// when its value is empty.
struct Batch {
  std::string in, out;
  int plain_filter = 0;
  bool has_out = false;
};

// Only these fields are reset; others, such as stroke_segmentation, keep what an earlier run or
// Experiment=1 left.
void reset_batch_options() {
  auto& o = Processing_Options;
  o.reversible = 0, o.hexagonal = 0, o.filter_type = 1, o.levels = 6, o.decomposition = 1;
  o.coefficient_method = 0, o.contrast_level_low = 4, o.contrast_level_high = 6, o.nonlinearity = 0.5f;
  o.stroke_flexible = 3.0f, o.outer_roi = 13, o.adaptive_histogram = 0, o.adaptive_hist_correction = 0;
  o.brain_segmentation = 1, o.brain_method = 2;
}

void apply_key(Batch& batch, const std::string& key, const std::string& value) {
  auto& o = Processing_Options;
  const int number = leading_number(value);
  // The cast wraps modulo 256, so Levels=300 stores 44.
  const auto byte = static_cast<std::uint8_t>(number);
  if (key == "in") {
    batch.in = value;
  } else if (key == "out") {
    batch.out = value;
    batch.has_out = true;
  } else if (key == "Reversible") {
    const char c = value.empty() ? '\0' : value[0];
    // At most one of reversible and hexagonal ends up set: 'Y' or 'y' sets reversible, 'H' or 'h'
    // sets hexagonal, anything else clears both.
    o.reversible = c == 'Y' || c == 'y';
    o.hexagonal = c == 'H' || c == 'h';
  } else if (key == "Wavff") {
    // The table depends on reversible at the moment this key is read: with Reversible=Y earlier in
    // the command Wavff=1 gives 15, otherwise 13.
    o.filter_type = static_cast<std::uint8_t>(filter_number_map(0, number));
    batch.plain_filter = number;
  } else if (key == "Dyadic") {
    // Dyadic=Y sets decomposition 0; any other value sets 1.
    o.decomposition = is_yes(value) ? 0 : 1;
  } else if (key == "Levels") {
    o.levels = byte;
  } else if (key == "EnhLevL") {
    o.contrast_level_low = byte;
  } else if (key == "EnhLevH") {
    o.contrast_level_high = byte;
  } else if (key == "NonLinear") {
    o.nonlinearity = static_cast<float>(std::strtod(value.c_str(), nullptr));
  } else if (key == "HistEq") {
    // HistEq=Y sets adaptive_histogram to 0; any other value sets 1.
    o.adaptive_histogram = is_yes(value) ? 0 : 1;
  } else if (key == "AdptHistEq") {
    o.adaptive_hist_correction = is_yes(value) ? 1 : 0;
  } else if (key == "OuterROI") {
    o.outer_roi = byte;
  } else if (key == "Experiment" && number == 1) {
    o.filter_type = 1, o.levels = 6, o.decomposition = 1, o.brain_segmentation = 1, o.stroke_segmentation = 0;
    o.brain_high_threshold = 46, o.brain_low_threshold = 8, o.brain_method = 2, o.stroke_method = 0;
    o.denoise_power = 0.7f, o.denoise_method = 0, o.contrast_method = 7;
  }
}

// Every '=' makes a pair: the key back to the ';' before it, the value on to the next ';'.
Batch parse(const std::string& command) {
  Batch batch;
  for (std::size_t eq = command.find('='); eq != std::string::npos; eq = command.find('=', eq + 1)) {
    // For "in=a.dcm;out=b.bmp" the first '=' has no ';' before it, so the key is "in" and the
    // value runs to the ';'; keys are neither trimmed nor case-folded, and unknown keys are
    // ignored.
    const std::size_t semicolon = command.rfind(';', eq);
    const std::size_t key_start = semicolon == std::string::npos ? 0 : semicolon + 1;
    // With no ';' after the value, find returns npos and min cuts the end to the string's size.
    const std::size_t value_end = std::min(command.find(';', eq + 1), command.size());
    apply_key(batch, command.substr(key_start, eq - key_start), command.substr(eq + 1, value_end - eq - 1));
  }
  return batch;
}

void error_box(const std::string& text, const char* caption = "ERR") {
  message_box(Window{}, text, caption, Box_Buttons::ok, Box_Icon::none);
}

// Releases what the load left in Current_Image: nobody takes it over here.
void release_loaded_image() {
  // pixels8 may point into the DIB's own bits, so it is freed only when it does not; those bits
  // are read before dib is reset.
  const std::uint8_t* dib_bits = Current_Image.dib ? Current_Image.dib->bits() : nullptr;
  std::free(Current_Image.pixels16);
  if (Current_Image.pixels8 != dib_bits) std::free(Current_Image.pixels8);
  Current_Image.pixels16 = nullptr;
  Current_Image.pixels8 = nullptr;
  Current_Image.dib.reset();
  Current_Image.dib_bits = nullptr;
}

}  // namespace

// Numbers outside the chosen table pass through unchanged: with reversible off, n = 0 or n = 60
// returns n.
int filter_number_map(int, int n) {
  if (Processing_Options.reversible) return n >= 1 && n <= 24 ? lifting_filters[static_cast<std::size_t>(n - 1)] : n;
  return n >= 1 && n <= 59 ? codec_filters[static_cast<std::size_t>(n - 1)] : n;
}

void run_batch_command(const std::string& command) {
  // Resetting first makes every command start from the same defaults for those fields, whatever
  // the previous command set.
  reset_batch_options();
  Batch batch = parse(command);
  auto& o = Processing_Options;
  // In a hexagonal run the unmapped Wavff number replaces the mapped one and later selects an
  // entry of the hex set list.
  if (o.hexagonal) o.filter_type = static_cast<std::uint8_t>(batch.plain_filter);
  // out= given with an empty value counts as missing.
  if (!batch.has_out || batch.out.empty()) {
    error_box("No output file (out=) in the command: " + command);
    return;
  }
  // Only the last '*' in the output path is replaced, by platform::file_stem of the input path.
  if (const std::size_t star = batch.out.rfind('*'); star != std::string::npos)
    batch.out.replace(star, 1, platform::file_stem(batch.in));

  // Cleared first so that a flag left by an earlier load cannot pass the check below.
  Current_Image.loaded = 0;
  if (!open_image_file(batch.in.c_str()) || !Current_Image.loaded) {
    error_box(batch.in);
    return;
  }
  // The sign of the stored size is dropped, and the sample count is multiplied in size_t.
  const int width = std::abs(Current_Image.width), height = std::abs(Current_Image.height);
  const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (o.hexagonal) {
    const std::string folder = options_program_folder();
    if (!hex_set_list_rebuild(folder)) {
      error_box("Can't read file!!!", join_path(folder, hex_list_file_name).c_str());
      release_loaded_image();
      return;
    }
    // Wavff counts from 1: Wavff=1 names paths[0], and it may not exceed the number of listed
    // sets.
    if (batch.plain_filter < 1 || batch.plain_filter > static_cast<int>(Hex_Set_List.paths.size())) {
      error_box("Wavff=" + std::to_string(batch.plain_filter) + " names no filter set of " + hex_list_file_name);
      release_loaded_image();
      return;
    }
    o.kernel_name = Hex_Set_List.paths[static_cast<std::size_t>(batch.plain_filter - 1)];
  }

  // An 8-bit image has no 16-bit samples: the chain runs on its 8-bit ones.
  Slice_View view;
  std::vector<std::uint16_t> widened;
  std::vector<std::uint8_t> scratch;
  view.pixels8 = Current_Image.pixels8;
  view.dib = Current_Image.dib.get();
  view.width = static_cast<std::int16_t>(width);
  view.height = static_cast<std::int16_t>(height);
  view.high_bit = Current_Image.high_bit;
  view.pixel_offset =
      image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept, Current_Image.dicom_sign_offset);
  // compact_display runs before view.pixels16 is assigned, so it sees only the 8-bit data, the DIB
  // and the pixel offset.
  const std::uint8_t* display = compact_display(view, scratch);
  view.pixels16 = Current_Image.pixels16;
  if (!view.pixels16 && display) {
    // An 8-bit image gets n 16-bit samples copied from display, so display must hold at least
    // width times height bytes.
    widened.assign(display, display + n);
    view.pixels16 = widened.data();
  }
  // allocate_outputs is tried last, so it is never reached for an empty image or one without
  // samples.
  if (!view.pixels16 || n == 0 || !allocate_outputs(n)) {
    error_box(batch.in);
    release_loaded_image();
    return;
  }
  std::vector<float> work;
  set_run_inputs(work, view);
  // The chain runs without a window, as error_box does, and leaves its result in
  // Pipeline_Buffers.output_image for the save below.
  process_image(Window{}, static_cast<std::uint16_t>(height), display, view.pixels16, 0, 1);
  // An output that cannot be written is told like the runner's other failures.
  if (!save_image_file(batch.out.c_str(), Pipeline_Buffers.output_image, nullptr, width, height, Current_Image.high_bit))
    error_box(batch.out);
  // The chain's mask of this image is not kept.
  delete[] Pipeline_Buffers.roi_mask;
  // Nulling the pointers after the delete keeps a later run from freeing or using this run's mask
  // and work data.
  Pipeline_Buffers.roi_mask = nullptr;
  Pipeline_Buffers.work_image = nullptr;
  release_outputs();
  release_loaded_image();
}

// Stores the folder, then sends the open-study-folder, run and save-study commands in that order
// and returns what the save command returns.
Lresult run_study_commands(const std::string& folder, Window window) {
  Study_State.study_folder = folder;
  send_message(window, msg_command, make_wparam(command_open_study_folder, 0), 0);
  send_message(window, msg_command, make_wparam(command_run, 0), 0);
  return send_message(window, msg_command, make_wparam(command_save_study, 0), 0);
}
