// The "SPIHT_E" experiment: dialog 120 "SPIHT_experimental" and its run. With
// Processing_Options.reversible set the slice goes into a padded 16-bit work image
// (borders filled by extend_to_padded_size), is turned into an integer lifting
// pyramid in place and coded by the integer SPIHT coder from those coefficients;
// otherwise the arithmetic SPIHT coder codes it with a filter-bank wavelet.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "experiments/results_report.h"
#include "platform/window.h"

struct Codec_Settings_Record;

// Controls of dialog 120.
enum Spiht_E_Dialog_Control : int {
  spiht_e_levels_edit = 1055,
  spiht_e_additional_levels_edit = 1056,
  spiht_e_bit_rate_edit = 1057,
  spiht_e_irreversible_list = 1033,
  spiht_e_reversible_list = 1034,
  spiht_e_reversible_box = 1046,
  spiht_e_lossless_box = 1048,
};
// The decomposition radios in the order of their layouts 0..9.
inline constexpr std::array<int, 10> spiht_e_decomposition_radios{1062, 1063, 1064, 1065, 1066,
                                                                  1067, 1068, 1071, 1073, 1163};
// Test factors 1..4 and the eight "Adaptive FB" integers (a_1, b_1, c_1, p_1, a_2, b_2, c_2, p_2).
inline constexpr std::array<int, 4> spiht_e_test_factor_edits{1058, 1059, 1075, 1061};
inline constexpr std::array<int, 8> spiht_e_adaptive_edits{1159, 1160, 1161, 1162, 1167, 1168, 1169, 1170};

// What the dialog holds when OK is pressed.
struct Spiht_E_Dialog_Entries {
  std::uint32_t levels = 0;  // as the edits read as unsigned numbers (0 for no number)
  std::uint32_t additional_levels = 0;
  std::string bit_rate;
  std::string irreversible_filter;  // texts of lists 1033 and 1034
  std::string reversible_filter;
  bool reversible_setting = false;  // Processing_Options.reversible when OK is pressed
  bool reversible_box = false;      // "REVERSIBLE WAVELETS"
  bool lossless_box = false;        // "Lossless"
  std::array<std::string, 4> test_factors;
  int decomposition_radio = 0;  // the checked radio; 0 when none of the group is
  std::array<std::int32_t, 8> adaptive{};
};

// What an accepted OK stores.
struct Spiht_E_Dialog_Choice {
  std::uint8_t levels = 0;
  std::uint8_t additional_levels = 0;
  float bit_rate = 0.0f;
  bool reversible_list = false;  // the name came from list 1034 (else 1033)
  std::string kernel_name;
  std::uint8_t filter_type = 0;
  std::array<float, 4> test_factors{};
  std::optional<std::uint8_t> decomposition;  // with its radio; none when no radio is checked
  int decomposition_radio = 0;
  std::array<std::int32_t, 8> adaptive{};
  bool lossless = false;
  bool reversible = false;
};

// Position 1.. of the name among the 59 codec filters or the 24 lifting filters
// (the text cut to 9 characters); 0 when it is not there.
int codec_filter_position(const std::string& text);
int lifting_filter_position(const std::string& text);

// OK's tests in their order: empty when refused (the dialog stays open).
// `current` supplies what texts without a number leave.
std::optional<Spiht_E_Dialog_Choice> spiht_e_dialog_ok(const Spiht_E_Dialog_Entries& entries,
                                                       const Codec_Settings_Record& current);
void store_spiht_e_dialog_choice(const Spiht_E_Dialog_Choice& choice);

platform::Lresult spiht_exp_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                     platform::Lparam lparam);
// Opens dialog 120 over the owner: 1 after a valid OK, 0 on Cancel (every
// setting then as it was when the dialog opened).
int run_spiht_e_dialog(platform::Window owner);

// Padded side of the work image: below 256 up to a multiple of 8, from 256 on to a
// multiple of 16; 0 for a side outside 1..16368, which the coders cannot hold.
int spiht_e_padded_side(int side);
// The level count the study window sets before dialog 120: over both padded sides,
// the smaller of min(trailing zero bits, bit length - 3). 0 for a refused size.
int spiht_e_level_count(int width, int rows);

// Fills the border of Codec_Buffers.work_image16 (image width Pipeline_Buffers.width,
// row stride Codec_Buffers.work_stride): rows `rows`..padded_rows-1, then the columns
// right of the image over all padded rows.
void extend_to_padded_size(std::uint16_t rows, std::uint16_t padded_rows);

// Turns the inverse-transformed work image into the reconstruction (the result
// buffer of the image's depth) and measures it against the source.
void int_reconstruct(const std::uint8_t* pixels8, const std::uint16_t* pixels16, std::uint16_t rows,
                     float* squared_error_sum, std::uint16_t* max_error);

// The reversible path's work image for the length of a run: `count` 16-bit values
// (storage kept between runs), the slice's samples copied in at row stride
// Codec_Buffers.work_stride (8-bit ones zero-extended), the rest 0.
// Codec_Buffers.work_image16 points at it until the object ends. With
// Codec_Settings.spiht_lossless set the rate becomes 8.0 or 16.0 by the depth.
class Spiht_E_Work_Image final {
 public:
  Spiht_E_Work_Image(std::size_t count, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16);
  ~Spiht_E_Work_Image();
  Spiht_E_Work_Image(const Spiht_E_Work_Image&) = delete;
  Spiht_E_Work_Image& operator=(const Spiht_E_Work_Image&) = delete;
};

// False (after a message) for a 16-bit slice with samples of 32768 or more, which
// the signed work image cannot hold.
bool spiht_e_samples_fit(platform::Window owner, const std::uint16_t* pixels16, std::size_t count);

// The figures of a SPIHT_E report from the run's tick counts and error sums; for a
// 16-bit image it first sets Codec_Buffers.max_sample to 2^peak bits - 1.
Results_Figures spiht_e_figures(std::uint32_t t0, std::uint32_t t1, std::uint32_t t2, bool sixteen_bit,
                                std::uint16_t rows, long long output_size, float squared_error_sum,
                                std::uint16_t max_error);

// 1 after the report; 0 when "comp.qrn" cannot be opened after encoding, or
// (with a message) when the image cannot be held by the reversible path.
int run_spiht_experimental(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                           const std::uint16_t* pixels16, std::uint16_t unused = 0);
