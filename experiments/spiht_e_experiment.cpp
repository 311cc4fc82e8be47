/*
 * Runs the SPIHT_E experiment and its options dialog. The dialog procedure fills the controls from
 * Processing_Options and Codec_Settings and changes the reversible flag and kernel name at once as
 * the user clicks. On OK it passes the entries to spiht_e_dialog_ok, which checks them, and then
 * to store_spiht_e_dialog_choice, which writes them back; Cancel restores what was changed at
 * once. run_spiht_experimental codes the image either on the reversible path (a padded 16-bit work
 * image, integer wavelet and integer SPIHT, measured by int_reconstruct) or through the arithmetic
 * SPIHT coder, and then shows the RESULTS report.
 */
#include "experiments/spiht_e_experiment.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "coding/spiht_coders.h"
#include "experiments/codec_dialog_text.h"
#include "experiments/codec_run.h"
#include "experiments/codec_state.h"
#include "experiments/results_report.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "resources/resources.h"
#include "subband/int_wavelet2d.h"
#include "subband/subband_image.h"
#include "transforms/filter_bank_catalogue.h"

namespace {

// Lengths passed when reading the bit-rate text, a test-factor text and a filter name.
constexpr std::size_t rate_chars = 7;
constexpr std::size_t factor_chars = 7;
constexpr std::size_t filter_name_chars = 9;
// The largest side spiht_e_padded_side accepts; the reversible path refuses larger images.
constexpr int largest_side = 16368;
constexpr int adaptive_lifting_filter = 24;  // "21/11ad"
// The decomposition radio that disables the levels edit.
constexpr int fbi_radio = 1073;

// The decomposition radios for which the additional-levels edit is enabled.
bool uses_additional_levels(int radio) { return radio == 1066 || radio == 1068 || radio == 1071 || radio == 1163; }

void show_level_edits(platform::Window dialog, int radio) {
  using namespace platform;
  enable_window(dialog_item(dialog, spiht_e_levels_edit), radio != fbi_radio);
  enable_window(dialog_item(dialog, spiht_e_additional_levels_edit), uses_additional_levels(radio));
}

void show_reversible_lists(platform::Window dialog, bool reversible) {
  using namespace platform;
  enable_window(dialog_item(dialog, spiht_e_irreversible_list), !reversible);
  enable_window(dialog_item(dialog, spiht_e_reversible_list), reversible);
}

void enable_adaptive_edits(platform::Window dialog, bool enable) {
  for (int id : spiht_e_adaptive_edits) platform::enable_window(platform::dialog_item(dialog, id), enable);
}

// Selects the item whose text equals name exactly. When no item matches, the selection is left as
// it was.
void select_exact(platform::Window dialog, int id, const std::string& name) {
  const int n = platform::combo_count(dialog, id);
  for (int i = 0; i < n; ++i)
    if (platform::combo_item_text(dialog, id, i) == name) {
      platform::combo_set_selection(dialog, id, i);
      return;
    }
}

// Returns the first checked decomposition radio, or 0 when none is checked. 0 matches no radio, so
// spiht_e_dialog_ok then leaves the decomposition unset and the stored one stays unchanged.
int checked_radio(platform::Window dialog) {
  for (int id : spiht_e_decomposition_radios)
    if (platform::is_button_checked(dialog, id) == 1) return id;
  return 0;
}

// What the dialog's controls change at once, kept while it is open so that Cancel
// can give it back (the dialog is modal: one at a time).
struct Opening_State {
  std::int32_t reversible = 0;
  std::string kernel_name;
};
// Written at msg_init_dialog and read only by Cancel.
Opening_State opening_state;

// The reversible path's work image, kept between runs so that a large image is not
// touched fresh every time; Codec_Buffers.work_image16 points at it only during a run.
std::vector<std::int16_t> work_storage;

// Returns the 1-based position of name in names, so that 0 can mean not found.
template <std::size_t N>
int position_in(const std::array<const char*, N>& names, const std::string& name) {
  for (std::size_t i = 0; i < N; ++i)
    if (name == names[i]) return static_cast<int>(i) + 1;
  return 0;
}

void refuse(platform::Window owner, const char* text) { platform::message_box(owner, text, "SPIHT_E"); }

}  // namespace

// Both lookups first pass the text through cut_text with filter_name_chars, so a list entry and a
// stored name compare at the same length.
int codec_filter_position(const std::string& text) {
  return position_in(Filter_Bank_Catalogue.codec_names, cut_text(text, filter_name_chars));
}

int lifting_filter_position(const std::string& text) {
  return position_in(Filter_Bank_Catalogue.lifting_names, cut_text(text, filter_name_chars));
}

// Checks the entries in order and returns nothing at the first failure: additional levels over
// 255, an unreadable bit rate, levels outside 1..12, a bit rate out of range, a filter not in its
// catalogue, or an unreadable test factor. Each text is read with the current setting passed in as
// its fallback.
std::optional<Spiht_E_Dialog_Choice> spiht_e_dialog_ok(const Spiht_E_Dialog_Entries& e,
                                                       const Codec_Settings_Record& current) {
  Spiht_E_Dialog_Choice c;
  // The additional levels are kept in 8 bits: a larger count cannot be stored.
  if (e.additional_levels > 255) return std::nullopt;
  const std::optional<float> rate = read_real_text(e.bit_rate, rate_chars, current.bit_rate);
  if (!rate) return std::nullopt;
  if (e.levels < 1 || e.levels > 12 || !bit_rate_in_range(*rate)) return std::nullopt;
  c.levels = static_cast<std::uint8_t>(e.levels);
  c.additional_levels = static_cast<std::uint8_t>(e.additional_levels);
  c.bit_rate = *rate;

  // The list is picked by the reversible setting the boxes keep in Processing_Options, not by the
  // box read at OK. The name must be found in that list's catalogue, and its 1-based position
  // becomes the filter type.
  c.reversible_list = e.reversible_setting;
  c.kernel_name = cut_text(c.reversible_list ? e.reversible_filter : e.irreversible_filter, filter_name_chars);
  const int position =
      c.reversible_list ? lifting_filter_position(c.kernel_name) : codec_filter_position(c.kernel_name);
  if (position == 0) return std::nullopt;
  c.filter_type = static_cast<std::uint8_t>(position);

  const float factors[4] = {current.test_factor1, current.test_factor2, current.test_factor3, current.test_factor4};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<float> f = read_real_text(e.test_factors[i], factor_chars, factors[i]);
    if (!f) return std::nullopt;
    c.test_factors[i] = *f;
  }
  // An id that matches no radio leaves decomposition empty.
  for (std::size_t i = 0; i < spiht_e_decomposition_radios.size(); ++i)
    if (spiht_e_decomposition_radios[i] == e.decomposition_radio) {
      c.decomposition = static_cast<std::uint8_t>(i);
      c.decomposition_radio = e.decomposition_radio;
    }
  c.adaptive = e.adaptive;
  c.lossless = e.lossless_box;
  c.reversible = e.reversible_box;
  return c;
}

// Writes the checked choice into the two settings stores. The name also becomes the remembered
// name for the list it came from, so the dialog reselects it next time.
void store_spiht_e_dialog_choice(const Spiht_E_Dialog_Choice& c) {
  Processing_Options.levels = c.levels;
  Codec_Settings.additional_levels = c.additional_levels;
  Codec_Settings.bit_rate = c.bit_rate;
  Processing_Options.kernel_name = c.kernel_name;
  Processing_Options.filter_type = c.filter_type;
  if (c.reversible_list)
    Codec_Settings.spiht_reversible_filter_name = c.kernel_name;
  else
    Codec_Settings.spiht_irreversible_filter_name = c.kernel_name;
  Codec_Settings.test_factor1 = c.test_factors[0];
  Codec_Settings.test_factor2 = c.test_factors[1];
  Codec_Settings.test_factor3 = c.test_factors[2];
  Codec_Settings.test_factor4 = c.test_factors[3];
  // Only when a radio was checked; otherwise the stored decomposition stays.
  if (c.decomposition) {
    Processing_Options.decomposition = *c.decomposition;
    Processing_Options.decomposition_radio = c.decomposition_radio;
  }
  Codec_Settings.adaptive_a1 = c.adaptive[0];
  Codec_Settings.adaptive_b1 = c.adaptive[1];
  Codec_Settings.adaptive_c1 = c.adaptive[2];
  Codec_Settings.adaptive_p1 = c.adaptive[3];
  Codec_Settings.adaptive_a2 = c.adaptive[4];
  Codec_Settings.adaptive_b2 = c.adaptive[5];
  Codec_Settings.adaptive_c2 = c.adaptive[6];
  Codec_Settings.adaptive_p2 = c.adaptive[7];
  Codec_Settings.spiht_lossless = c.lossless ? 1 : 0;
  Processing_Options.reversible = c.reversible ? 1 : 0;
}

platform::Lresult spiht_exp_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                     platform::Lparam) {
  using namespace platform;
  switch (message) {
    case msg_init_dialog: {
      // Taken before any control is touched, so Cancel can restore these values.
      opening_state = {Processing_Options.reversible, Processing_Options.kernel_name};
      set_item_uint(dialog, spiht_e_levels_edit, Processing_Options.levels);
      set_item_uint(dialog, spiht_e_additional_levels_edit, Codec_Settings.additional_levels);
      set_item_text(dialog, spiht_e_bit_rate_edit, real_text(Codec_Settings.bit_rate));
      for (const char* name : Filter_Bank_Catalogue.codec_names)
        combo_add_string(dialog, spiht_e_irreversible_list, name);
      select_exact(dialog, spiht_e_irreversible_list, Codec_Settings.spiht_irreversible_filter_name);
      for (const char* name : Filter_Bank_Catalogue.lifting_names)
        combo_add_string(dialog, spiht_e_reversible_list, name);
      select_exact(dialog, spiht_e_reversible_list, Codec_Settings.spiht_reversible_filter_name);

      const int radio = Processing_Options.decomposition_radio;
      for (int id : spiht_e_decomposition_radios) check_button(dialog, id, id == radio ? 1 : 0);
      show_level_edits(dialog, radio);

      const bool reversible = Processing_Options.reversible != 0;
      const bool lossless = Codec_Settings.spiht_lossless != 0;
      check_button(dialog, spiht_e_reversible_box, reversible ? 1 : 0);
      check_button(dialog, spiht_e_lossless_box, lossless ? 1 : 0);
      // Either box being on means the reversible list is the one in use.
      show_reversible_lists(dialog, reversible || lossless);

      const float factors[4] = {Codec_Settings.test_factor1, Codec_Settings.test_factor2, Codec_Settings.test_factor3,
                                Codec_Settings.test_factor4};
      for (std::size_t i = 0; i < 4; ++i) set_item_text(dialog, spiht_e_test_factor_edits[i], real_text(factors[i]));
      Codec_Buffers.precomputed_coder_ran = 0;
      const std::int32_t adaptive[8] = {Codec_Settings.adaptive_a1, Codec_Settings.adaptive_b1,
                                        Codec_Settings.adaptive_c1, Codec_Settings.adaptive_p1,
                                        Codec_Settings.adaptive_a2, Codec_Settings.adaptive_b2,
                                        Codec_Settings.adaptive_c2, Codec_Settings.adaptive_p2};
      for (std::size_t i = 0; i < 8; ++i) set_item_int(dialog, spiht_e_adaptive_edits[i], adaptive[i]);
      // The adaptive edits are enabled only when the remembered reversible filter is the adaptive
      // lifting filter.
      enable_adaptive_edits(
          dialog, lifting_filter_position(Codec_Settings.spiht_reversible_filter_name) == adaptive_lifting_filter);
      return 1;
    }
    case msg_command: {
      const int id = static_cast<int>(low_word(wparam));
      // The radios are kept exclusive here by hand: the clicked one is checked, the others are
      // cleared, and the level edits follow the clicked one.
      if (std::find(spiht_e_decomposition_radios.begin(), spiht_e_decomposition_radios.end(), id) !=
          spiht_e_decomposition_radios.end()) {
        for (int r : spiht_e_decomposition_radios) check_button(dialog, r, r == id ? 1 : 0);
        show_level_edits(dialog, id);
        return 1;
      }
      switch (id) {
        // Lossless forces reversible. While lossless is on, the reversible box is checked and
        // greyed; when lossless is cleared, the box is unchecked and enabled again. The reversible
        // setting changes at once either way.
        case spiht_e_lossless_box: {
          const bool lossless = is_button_checked(dialog, spiht_e_lossless_box) == 1;
          show_reversible_lists(dialog, lossless);
          check_button(dialog, spiht_e_reversible_box, lossless ? 1 : 0);
          enable_window(dialog_item(dialog, spiht_e_reversible_box), !lossless);
          Processing_Options.reversible = lossless ? 1 : 0;
          return 1;
        }
        case spiht_e_reversible_box: {
          const bool reversible = is_button_checked(dialog, spiht_e_reversible_box) == 1;
          show_reversible_lists(dialog, reversible);
          Processing_Options.reversible = reversible ? 1 : 0;
          return 1;
        }
        // A name not in the lifting catalogue leaves the kernel name and the adaptive edits as
        // they were.
        case spiht_e_reversible_list: {
          const std::string text = cut_text(combo_text(dialog, spiht_e_reversible_list), filter_name_chars);
          if (const int position = lifting_filter_position(text)) {
            Processing_Options.kernel_name = text;
            enable_adaptive_edits(dialog, position == adaptive_lifting_filter);
          }
          return 1;
        }
        case id_ok: {
          Spiht_E_Dialog_Entries e;
          e.levels = get_item_uint(dialog, spiht_e_levels_edit);
          e.additional_levels = get_item_uint(dialog, spiht_e_additional_levels_edit);
          e.bit_rate = get_item_text(dialog, spiht_e_bit_rate_edit);
          e.irreversible_filter = combo_text(dialog, spiht_e_irreversible_list);
          e.reversible_filter = combo_text(dialog, spiht_e_reversible_list);
          e.reversible_setting = Processing_Options.reversible != 0;
          e.reversible_box = is_button_checked(dialog, spiht_e_reversible_box) == 1;
          e.lossless_box = is_button_checked(dialog, spiht_e_lossless_box) == 1;
          for (std::size_t i = 0; i < 4; ++i) e.test_factors[i] = get_item_text(dialog, spiht_e_test_factor_edits[i]);
          e.decomposition_radio = checked_radio(dialog);
          for (std::size_t i = 0; i < 8; ++i) e.adaptive[i] = get_item_int(dialog, spiht_e_adaptive_edits[i]);
          // On a refused entry the dialog stays open with no message, so the user can correct it.
          if (const auto choice = spiht_e_dialog_ok(e, Codec_Settings)) {
            store_spiht_e_dialog_choice(*choice);
            end_dialog(dialog, 1);
          }
          return 1;
        }
        case id_cancel:
          // As every option dialog: Cancel gives back what the controls changed at once.
          Processing_Options.reversible = opening_state.reversible;
          Processing_Options.kernel_name = opening_state.kernel_name;
          end_dialog(dialog, 0);
          return 1;
      }
      // Other commands are left unhandled.
      return 0;
    }
  }
  return 0;
}

int run_spiht_e_dialog(platform::Window owner) {
  // Returns 1 after OK and 0 after Cancel, the values the procedure ends the dialog with.
  return static_cast<int>(platform::dialog_box(resources::dialog(120), owner, spiht_exp_dlg_proc));
}

// Returns 0 for a side outside 1..16368; callers take 0 as a refusal.
int spiht_e_padded_side(int side) {
  if (side < 1 || side > largest_side) return 0;
  return subband_padded_side(side);
}

// The levels available on both padded sides, the smaller of the two counts; 0 when either side is
// out of range.
int spiht_e_level_count(int width, int rows) {
  const int w = spiht_e_padded_side(width), h = spiht_e_padded_side(rows);
  if (w == 0 || h == 0) return 0;
  return std::min(subband_side_levels(w, 3), subband_side_levels(h, 3));
}

// Fills the padding of the reversible work image. First rows rows..padded_rows−1 within the
// image's width are filled, each from the row above. Then columns width..stride−1 are filled over
// all padded rows, each from the column to its left, so the padded rows are extended too. Each new
// sample is the integer mean of its two or three nearest samples in the row or column before it.
// Example: a row above of 10, 20, 30 gives 15, 20, 25.
void extend_to_padded_size(std::uint16_t rows, std::uint16_t padded_rows) {
  std::int16_t* image = Codec_Buffers.work_image16;
  const std::ptrdiff_t stride = Codec_Buffers.work_stride;
  const int w = Pipeline_Buffers.width;
  const int h = rows, H = padded_rows;
  // Nothing is done without a work image or with sizes that would index outside it.
  if (!image || w < 1 || w > stride || h < 1 || h > H) return;
  auto at = [&](int r, int c) -> std::int16_t& { return image[r * stride + c]; };
  auto mean2 = [](int a, int b) { return static_cast<std::int16_t>((a + b) / 2); };
  auto mean3 = [](int a, int b, int c) { return static_cast<std::int16_t>((a + b + c) / 3); };
  for (int r = h; r < H; ++r) {
    if (w == 1) {  // a single column has no neighbour to take a mean with
      at(r, 0) = at(r - 1, 0);
      continue;
    }
    at(r, 0) = mean2(at(r - 1, 0), at(r - 1, 1));
    at(r, w - 1) = mean2(at(r - 1, w - 1), at(r - 1, w - 2));
    for (int c = w - 2; c >= 1; --c) at(r, c) = mean3(at(r - 1, c - 1), at(r - 1, c), at(r - 1, c + 1));
  }
  for (int c = w; c < stride; ++c) {
    if (H == 1) {
      at(0, c) = at(0, c - 1);
      continue;
    }
    at(0, c) = mean2(at(0, c - 1), at(1, c - 1));
    at(H - 1, c) = mean2(at(H - 1, c - 1), at(H - 2, c - 1));
    for (int r = H - 2; r >= 1; --r) at(r, c) = mean3(at(r - 1, c - 1), at(r, c - 1), at(r + 1, c - 1));
  }
}

// Measures the decoded work image against the source and stores it as the output image. Each
// decoded sample is first clamped to the source's range: 0..255 for 8 bits, or 0 to the top
// coded_image_top gives for the source for 16 bits. The output pointer of the other depth is
// cleared, so only the written result is seen.
void int_reconstruct(const std::uint8_t* pixels8, const std::uint16_t* pixels16, std::uint16_t rows,
                     float* squared_error_sum, std::uint16_t* max_error) {
  const std::int16_t* image = Codec_Buffers.work_image16;
  const std::size_t stride = Codec_Buffers.work_stride;
  const std::size_t width = Pipeline_Buffers.width;
  // Summed in double and only then narrowed to float, so small errors still count on a large
  // image.
  double sum = 0.0;
  int largest = 0;
  if (pixels16) {
    const int top = coded_image_top(pixels16, width * rows);
    for (std::size_t x = 0; x < width; ++x)
      for (std::size_t y = 0; y < rows; ++y) {
        const int d = std::clamp<int>(image[y * stride + x], 0, top);
        const int e = std::abs(d - static_cast<int>(pixels16[x + y * width]));
        if (Pipeline_Buffers.output_image16)
          Pipeline_Buffers.output_image16[x + y * width] = static_cast<std::uint16_t>(d);
        sum += static_cast<double>(e) * e;
        largest = std::max(largest, e);
      }
    Pipeline_Buffers.output_image = nullptr;
  } else {
    for (std::size_t x = 0; x < width; ++x)
      for (std::size_t y = 0; y < rows; ++y) {
        const int d = std::clamp<int>(image[y * stride + x], 0, 255);
        const int e = std::abs(d - static_cast<int>(pixels8[x + y * width]));
        if (Pipeline_Buffers.output_image) Pipeline_Buffers.output_image[x + y * width] = static_cast<std::uint8_t>(d);
        sum += static_cast<double>(e) * e;
        largest = std::max(largest, e);
      }
    Pipeline_Buffers.output_image16 = nullptr;
  }
  *squared_error_sum = static_cast<float>(sum);
  *max_error = static_cast<std::uint16_t>(largest);
}

// Zero-fills count samples and points Codec_Buffers.work_image16 at them, so count must cover
// work_stride x rows. Lossless SPIHT_E sets the stored bit rate to the sample depth, 8 or 16.
// Samples are copied row by row into the stride layout, leaving the padding at zero for
// extend_to_padded_size.
Spiht_E_Work_Image::Spiht_E_Work_Image(std::size_t count, std::uint16_t rows, const std::uint8_t* pixels8,
                                       const std::uint16_t* pixels16) {
  work_storage.assign(count, 0);
  Codec_Buffers.work_image16 = work_storage.data();
  if (Codec_Settings.spiht_lossless) Codec_Settings.bit_rate = pixels16 ? 16.0f : 8.0f;
  const std::size_t width = Pipeline_Buffers.width;
  const std::size_t stride = Codec_Buffers.work_stride;
  for (std::size_t y = 0; y < rows; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t source = y * width + x;
      work_storage[y * stride + x] = static_cast<std::int16_t>(pixels16 ? pixels16[source] : pixels8[source]);
    }
}

// Only the pointer is cleared and the storage stays for the next run. As a destructor, it also
// runs when a run returns early.
Spiht_E_Work_Image::~Spiht_E_Work_Image() { Codec_Buffers.work_image16 = nullptr; }

// 8-bit images always pass. A 16-bit sample of 32768 or more would not fit a signed 16-bit value,
// so such an image is refused with a message.
bool spiht_e_samples_fit(platform::Window owner, const std::uint16_t* pixels16, std::size_t count) {
  if (!pixels16 || std::none_of(pixels16, pixels16 + count, [](std::uint16_t v) { return v >= 32768; })) return true;
  refuse(owner, "SPIHT_E reversible: samples of 32768 or more do not fit the 16-bit work image.");
  return false;
}

// For 16-bit images the maximum sample becomes 2^peak_bits − 1 when the shift fits; peak_bits 12
// gives 4095. The MSE is the squared-error sum over pixel_count, and the report's parameters are
// test factors 1 and 2.
Results_Figures spiht_e_figures(std::uint32_t t0, std::uint32_t t1, std::uint32_t t2, bool sixteen_bit,
                                std::uint16_t rows, long long output_size, float squared_error_sum,
                                std::uint16_t max_error) {
  if (sixteen_bit)
    Codec_Buffers.max_sample = Codec_Buffers.peak_bits <= 31 ? static_cast<float>((1LL << Codec_Buffers.peak_bits) - 1)
                                                             : Codec_Buffers.max_sample;
  Results_Figures figures = run_figures(
      spiht_e_report_head(Processing_Options.kernel_name, Processing_Options.levels), t0, t1, t2, sixteen_bit, rows,
      output_size, squared_error_sum / static_cast<float>(Pipeline_Buffers.pixel_count), max_error);
  figures.parameter0 = Codec_Settings.test_factor1;
  figures.parameter1 = Codec_Settings.test_factor2;
  return figures;
}

int run_spiht_experimental(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                           const std::uint16_t* pixels16, std::uint16_t) {
  const bool reversible = Processing_Options.reversible != 0;
  const int width = Pipeline_Buffers.width;
  const int padded_width = spiht_e_padded_side(width);
  const int padded_rows = spiht_e_padded_side(rows);
  // Only the reversible path has size and sample limits.
  if (reversible) {
    // The work image holds 16-bit values of at most 16368 x 16368: refuse what it cannot hold.
    if (padded_width == 0 || padded_rows == 0) {
      refuse(owner, "The image is too large for SPIHT_E: its sides must be 1 to 16368 pixels.");
      return 0;
    }
    if (!spiht_e_samples_fit(owner, pixels16, static_cast<std::size_t>(width) * rows)) return 0;
  }

  // The coders read the source samples through these pointers.
  Codec_Buffers.original8 = pixels8;
  Codec_Buffers.original16 = pixels16;
  const int eight_bit = pixels16 ? 0 : 1;
  const std::uint32_t t0 = platform::tick_count_ms();
  float squared_error_sum = 0.0f;
  std::uint16_t max_error = 0;
  long long output_size = -1;
  std::uint32_t t1 = 0;

  if (reversible) {
    // The padded width is the work image's stride for the whole run.
    Codec_Buffers.work_stride = static_cast<std::uint16_t>(padded_width);
    // The transform is given the longer padded side as its line length.
    const int line_length = std::max(padded_width, padded_rows);
    Spiht_E_Work_Image work(static_cast<std::size_t>(padded_width) * padded_rows, rows, pixels8, pixels16);
    extend_to_padded_size(rows, static_cast<std::uint16_t>(padded_rows));
    int_wavelet2d_forward(static_cast<std::uint16_t>(padded_rows), static_cast<std::uint16_t>(line_length));
    Codec_Buffers.precomputed = 1;
    // The integer decoder's own error figures are discarded, because the samples are compared only
    // after the inverse transform, in int_reconstruct.
    Codec_Buffers.compare_after_decoding = 0;
    spiht_encode_int(rows, eight_bit);
    t1 = platform::tick_count_ms();
    output_size = take_spiht_file_size();
    // A negative size ends the run with 0 and no report.
    if (output_size < 0) return 0;
    float unused_mse = 0.0f;
    std::uint16_t unused_max = 0;
    spiht_decode_int(&unused_mse, &unused_max);
    int_wavelet2d_inverse(static_cast<std::uint16_t>(padded_rows), static_cast<std::uint16_t>(line_length));
    int_reconstruct(pixels8, pixels16, rows, &squared_error_sum, &max_error);
  } else {
    Codec_Wavelet_Lease wavelet;
    Codec_Buffers.precomputed = 0;
    // On this path the decoder measures the error itself and fills the sums directly.
    Codec_Buffers.compare_after_decoding = 1;
    spiht_encode_ac(rows, eight_bit);
    t1 = platform::tick_count_ms();
    output_size = take_spiht_file_size();
    if (output_size < 0) return 0;
    spiht_decode_ac(&squared_error_sum, &max_error);
  }
  // t0 to t1 spans preparation and encoding. t1 to t2 spans decoding and, on the reversible path,
  // the inverse transform and the measurement.
  const std::uint32_t t2 = platform::tick_count_ms();

  Results_Figures figures =
      spiht_e_figures(t0, t1, t2, pixels16 != nullptr, rows, output_size, squared_error_sum, max_error);
  // The report uses the spiht_e layout on both paths.
  show_results_report(owner, results_report_text(Experiment_Kind::spiht_e, figures));
  return 1;
}
