/*
 * Runs the MBWT experiment and handles its two settings dialogs. run_mbwt checks the settings,
 * puts a zeroed byte plane in Pipeline_Buffers.level_map, transforms, quantises, codes with one of
 * five codings, decodes, dequantises, inverts the transform, measures and reports. After the
 * forward transform, the borrowed plane, the bit files and the filter bank are released on both
 * the refusal and the normal path. Mbwt_Spiht_Indices copies the float indices into a padded
 * 16-bit pyramid that the SPIHT coder reaches through Codec_Buffers. Dialogs 109 and 121 share the
 * parsing of levels, quality and filter name.
 */
#include "experiments/mbwt_experiment.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "coding/spiht_coders.h"
#include "experiments/codec_run.h"
#include "experiments/codec_state.h"
#include "experiments/copez.h"
#include "experiments/map_scan.h"
#include "experiments/mbwt_quantisers.h"
#include "experiments/mbwt_streams.h"
#include "experiments/results_report.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "subband/subband_image.h"
#include "transforms/codec_decomposition.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

// Values match Codec_Settings.mbwt_coding and the coding radios' order; the map-scan types are
// coding - 1.
enum Coding : int { coding_copez = 0, coding_normal = 1, coding_peano = 2, coding_zerotree = 3, coding_spiht = 4 };
// Coefficient method 4, set by quantiser radio 1056.
constexpr int quantiser_new = 4;

}  // namespace

// Decompositions 4, 6 and 7 add the extra levels. Example: levels 3, decomposition 6, additional 2
// gives 5.
int mbwt_effective_levels() {
  const int d = Processing_Options.decomposition;
  const bool mixed = d == 4 || d == 6 || d == 7;
  return Processing_Options.levels + (mixed ? Codec_Settings.additional_levels : 0);
}

// Sides above 16368 are refused first. The padded sides must be at least 128, and levels may not
// exceed the smaller of the counts subband_side_levels gives for them.
bool mbwt_spiht_coding_fits(int width, int rows, int levels) {
  if (width > 16368 || rows > 16368) return false;
  const int pw = subband_padded_side(width), ph = subband_padded_side(rows);
  return pw >= 128 && ph >= 128 && levels <= std::min(subband_side_levels(pw, 3), subband_side_levels(ph, 3));
}

// The pyramid is zeroed, then filled row by row with stride pw, so the padding stays 0. The clamp
// keeps the int16 cast in range; run_mbwt refuses beforehand any run that it would change.
// Codec_Buffers.work_image16 then points into pyramid_, so this object must outlive the coder's
// use.
void Mbwt_Spiht_Indices::encode(std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16,
                                float bit_rate) {
  const int width = Pipeline_Buffers.width;
  const int pw = subband_padded_side(width), ph = subband_padded_side(rows);
  pyramid_.assign(static_cast<std::size_t>(pw) * ph, 0);
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) {
      const float v = Pipeline_Buffers.work_image[static_cast<std::size_t>(y) * width + x];
      pyramid_[static_cast<std::size_t>(y) * pw + x] =
          static_cast<std::int16_t>(std::clamp(v, -float(largest_index), float(largest_index)));
    }
  Codec_Buffers.original8 = pixels8;
  Codec_Buffers.original16 = pixels16;
  Codec_Settings.bit_rate = bit_rate;
  Codec_Buffers.work_image16 = pyramid_.data();
  Codec_Buffers.work_stride = static_cast<std::uint16_t>(pw);
  // Processing_Options.levels holds the pyramid's level count between the transforms.
  spiht_encode_int_precomputed(rows, pixels16 ? 0 : 1);
}

// The negated test also counts NaN as out of range.
std::int64_t Mbwt_Spiht_Indices::out_of_range(std::uint16_t rows) {
  const std::size_t n = static_cast<std::size_t>(Pipeline_Buffers.width) * rows;
  std::int64_t count = 0;
  for (std::size_t i = 0; i < n; ++i)
    count += !(std::fabs(Pipeline_Buffers.work_image[i]) <= static_cast<float>(largest_index));
  return count;
}

// Clears the shared pointer only while it still names this pyramid, so a buffer set later by other
// code is left alone.
Mbwt_Spiht_Indices::~Mbwt_Spiht_Indices() {
  if (!pyramid_.empty() && Codec_Buffers.work_image16 == pyramid_.data()) {
    Codec_Buffers.work_image16 = nullptr;
    Codec_Buffers.work_stride = 0;
  }
}

void Mbwt_Spiht_Indices::decode() {
  spiht_decode_int_precomputed();
  // The buffer is this run's: no later run may find it.
  Codec_Buffers.work_image16 = nullptr;
  Codec_Buffers.work_stride = 0;
}

// Reads back pyramid_ with the padded stride pw and scales each index; run_mbwt passes 1.0.
void Mbwt_Spiht_Indices::decode_into_work_image(std::uint16_t rows, float scale) {
  decode();
  const int width = Pipeline_Buffers.width;
  const std::size_t pw = static_cast<std::size_t>(subband_padded_side(width));
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x)
      Pipeline_Buffers.work_image[static_cast<std::size_t>(y) * width + x] =
          static_cast<float>(pyramid_[y * pw + x]) * scale;
}

namespace {

// Refusals of run_mbwt: a message, then the study window's "Compression Error".
bool refuse(platform::Window owner, const char* format, int a = 0, int b = 0, int c = 0) {
  // Every format gets three ints; snprintf ignores those it does not use. The result is always
  // false, so callers can return it directly.
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  platform::message_box(owner, text, "MBWT", platform::Box_Buttons::ok, platform::Box_Icon::warning);
  return false;
}

// Checks in order: an image exists, the quality is positive, the sides split into the effective
// levels, quantiser "new" is paired with the spiht coding, and the spiht sizes fit.
bool run_acceptable(platform::Window owner, std::uint16_t rows) {
  const int width = Pipeline_Buffers.width;
  if (!Pipeline_Buffers.work_image || width == 0 || rows == 0) return refuse(owner, "No image to code");
  // The negated comparison also refuses NaN.
  if (!(Codec_Settings.quality_factor > 0.0f)) return refuse(owner, "The quality factor must be above 0");
  const int levels = mbwt_effective_levels();
  if (levels < 1 || !mbwt_sizes_fit(width, rows, levels))
    return refuse(owner, "The image of %d x %d cannot be split into %d levels: its sides must be multiples of 2^levels",
                  width, rows, levels);
  // "new" leaves its indices in the work image only: a coding of the byte plane would report
  // a file that cannot give the reconstruction shown.
  if (Processing_Options.coefficient_method == quantiser_new && Codec_Settings.mbwt_coding <= coding_zerotree)
    return refuse(owner,
                  "The quantiser \"new\" writes no coefficient byte plane, so the codings COPEZ, normal, Peano normal "
                  "and Zerotree normal would code none of its indices: choose the coding \"spiht\" with it");
  // Uses the effective levels, including any extra levels of a mixed decomposition.
  if (Codec_Settings.mbwt_coding == coding_spiht && !mbwt_spiht_coding_fits(width, rows, levels))
    return refuse(owner, "The spiht coding needs sides of at least 128 and at most as many levels as they allow");
  return true;
}

}  // namespace

// Adds the mean back, rounds by trunc(v + 0.5) and clamps to 0..top. Example: mean 128 and
// coefficient -3.6 give trunc(124.9) = 124. Loop order does not change the sums. Output is written
// only where a buffer exists, and the maximum error is capped at 65535.
void mbwt_reconstruct(const std::uint8_t* pixels8, const std::uint16_t* pixels16, std::uint16_t rows, float* sse_out,
                      std::uint16_t* max_error_out, std::uint16_t mean) {
  const int width = Pipeline_Buffers.width;
  // The clamp is the coded image's own top: Codec_Buffers.max_sample may still be another window's.
  const double top = pixels16 ? coded_image_top(pixels16, static_cast<std::size_t>(width) * rows) : 255.0;
  double sse = 0.0;
  int max_error = 0;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < rows; ++y) {
      const std::size_t i = static_cast<std::size_t>(y) * width + x;
      double v = std::trunc(mean + static_cast<double>(Pipeline_Buffers.work_image[i]) + 0.5);
      if (!(v >= 0.0)) v = 0.0;  // also NaN
      if (v > top) v = top;
      const int value = static_cast<int>(v);
      int error;
      if (pixels16) {
        if (Pipeline_Buffers.output_image16) Pipeline_Buffers.output_image16[i] = static_cast<std::uint16_t>(value);
        error = std::abs(value - pixels16[i]);
      } else {
        if (Pipeline_Buffers.output_image) Pipeline_Buffers.output_image[i] = static_cast<std::uint8_t>(value);
        error = std::abs(value - pixels8[i]);
      }
      sse += static_cast<double>(error) * error;
      max_error = std::max(max_error, error);
    }
  *sse_out = static_cast<float>(sse);
  *max_error_out = static_cast<std::uint16_t>(std::min(max_error, 65535));
  // The output buffer of the other depth is set to null, so later code finds only the one just
  // written.
  if (pixels16)
    Pipeline_Buffers.output_image = nullptr;
  else
    Pipeline_Buffers.output_image16 = nullptr;
}

int run_mbwt(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16,
             std::uint16_t mean) {
  if (!run_acceptable(owner, rows)) return 0;
  const int width = Pipeline_Buffers.width;

  // The byte plane of this run, cleared: quantiser "new" writes none.
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(width) * rows, 0);
  // let_go puts the caller's plane back.
  std::uint8_t* const saved_plane = Pipeline_Buffers.level_map;
  Pipeline_Buffers.level_map = plane.data();
  // Kept so that the spiht refusal, which skips the inverse transform, can put the level count
  // back.
  const std::uint8_t levels_before = Processing_Options.levels;

  // Compression time covers transform, quantisation and coding.
  const std::uint32_t t0 = platform::tick_count_ms();
  Filter_Bank_Wavelet* wavelet = nullptr;
  // The run owns the filter bank it gets and deletes it in let_go.
  select_codec_filter_bank(&wavelet);
  mbwt_dwt2d_forward(rows, wavelet);
  // What the run borrowed or made, given back at its end or on a refusal.
  const auto let_go = [&] {
    Pipeline_Buffers.level_map = saved_plane;
    mbwt_remove_bit_files();
    delete wavelet;
  };

  // The quantiser writes the bit files that the non-spiht decoding reopens; let_go removes them.
  mbwt_open_bit_files_for_output();
  mbwt_quantise(Processing_Options.coefficient_method, rows);
  mbwt_close_bit_files();
  // Read right after quantising, before coding can change the state.
  const std::int64_t clipped = Mbwt_Quantiser_State.clipped;

  const int coding = Codec_Settings.mbwt_coding;
  if (coding == coding_spiht) {
    // The 16-bit pyramid would clamp these: the file could not give the image back.
    const std::int64_t beyond = Mbwt_Spiht_Indices::out_of_range(rows);
    if (beyond > 0) {
      let_go();
      Processing_Options.levels = levels_before;
      return refuse(owner,
                    "%d quantisation indices exceed %d in magnitude, more than the spiht coding can code: choose "
                    "fewer levels or a larger quality factor",
                    static_cast<int>(std::min<std::int64_t>(beyond, 2147483647)), Mbwt_Spiht_Indices::largest_index);
    }
  }
  int basic_size = 0;
  // Declared outside the switch so that its pyramid stays alive until decoding.
  Mbwt_Spiht_Indices spiht;
  switch (coding) {
    case coding_copez:
      copez_encode(mean, &basic_size, rows);
      break;
    case coding_normal:
    case coding_peano:
    case coding_zerotree:
      // Normal, Peano normal and Zerotree normal become types 0, 1 and 2.
      mapscan_encode(rows, &basic_size, static_cast<std::uint8_t>(coding - 1));
      break;
    case coding_spiht:
      spiht.encode(rows, pixels8, pixels16, 16.0f);
      break;
    default:
      break;
  }
  const std::uint32_t compression_ms = platform::tick_count_ms() - t0;
  const bool mapscan = coding >= coding_normal && coding <= coding_zerotree;
  // Map-scan codings write "comp1.zzz", the others "comp.qrn"; a negative size reports as 0.
  const long size = mbwt_file_size(mapscan ? "comp1.zzz" : "comp.qrn");
  const std::int64_t output_size = size < 0 ? 0 : size;

  const std::uint32_t t1 = platform::tick_count_ms();
  switch (coding) {
    case coding_copez:
      copez_decode(mean, &basic_size, rows);
      break;
    case coding_normal:
    case coding_peano:
    case coding_zerotree:
      mapscan_decode(rows, static_cast<std::uint8_t>(coding - 1));
      break;
    case coding_spiht:
      // The image is rebuilt from the indices the decoder gave back, never from the plane still held here.
      spiht.decode_into_work_image(rows, 1.0f);
      break;
    default:
      break;
  }
  // The spiht indices are dequantised in the work image; the other codings reread the bit files.
  if (coding == coding_spiht) {
    mbwt_dequantise_indices(Processing_Options.coefficient_method, rows);
  } else {
    mbwt_open_bit_files_for_input();
    mbwt_dequantise(Processing_Options.coefficient_method, rows);
    mbwt_close_bit_files();
  }
  mbwt_dwt2d_inverse(rows, wavelet);
  const std::uint32_t decompression_ms = platform::tick_count_ms() - t1;

  float sse = 0.0f;
  std::uint16_t max_error = 0;
  mbwt_reconstruct(pixels8, pixels16, rows, &sse, &max_error, mean);
  let_go();

  Results_Figures f;
  f.head = mbwt_report_head(Processing_Options.kernel_name, Processing_Options.levels, Codec_Settings.quality_factor);
  f.compression_ms = compression_ms;
  f.decompression_ms = decompression_ms;
  f.sixteen_bit = pixels16 != nullptr;
  // Example: peak_bits 12 gives a top sample of 4095.
  if (pixels16) Codec_Buffers.max_sample = static_cast<float>(std::ldexp(1.0, Codec_Buffers.peak_bits) - 1.0);
  f.peak_bits = Codec_Buffers.peak_bits;
  f.pixel_count = Pipeline_Buffers.pixel_count;
  f.width = Pipeline_Buffers.width;
  f.rows = rows;
  f.output_size = output_size;
  // The spiht coding has no size before escapes, so its whole size is used.
  f.basic_size = coding == coding_spiht ? output_size : basic_size;
  // A zero pixel count gives an error of 0 rather than a division by zero.
  f.mse = Pipeline_Buffers.pixel_count > 0 ? sse / static_cast<float>(Pipeline_Buffers.pixel_count) : 0.0;
  f.max_error = max_error;
  f.clipped = clipped;
  show_results_report(owner, results_report_text(Experiment_Kind::mbwt, f));
  return 1;
}

// ---------------------------------------------------------------------------
// Dialogs 109 and 121.

namespace {

// Unsigned decimal number with blanks around it; nullopt for anything else.
bool parse_unsigned(const std::string& text, unsigned long* value) {
  // Leading blanks are skipped and the first character must be a digit, so signs are refused; only
  // blanks may follow. strtoul gives ULONG_MAX on overflow, which parse_byte then refuses.
  std::size_t i = text.find_first_not_of(" \t");
  if (i == std::string::npos) return false;
  char* end = nullptr;
  if (text[i] < '0' || text[i] > '9') return false;
  const unsigned long v = std::strtoul(text.c_str() + i, &end, 10);
  for (const char* p = end; *p; ++p)
    if (*p != ' ' && *p != '\t') return false;
  *value = v;
  return true;
}

// An 8-bit entry: an unreadable text reads 0; above 255 it is refused rather
// than wrapped into another value.
bool parse_byte(const std::string& text, std::uint8_t* value) {
  unsigned long v = 0;
  // Example: "300" is refused, "abc" gives 0, which read_common refuses for levels.
  if (!parse_unsigned(text, &v)) v = 0;
  if (v > 255) return false;
  *value = static_cast<std::uint8_t>(v);
  return true;
}

// A real of at most 7 characters read with "%f": empty or blank fails, a text
// without a number keeps the current value.
bool parse_real(const std::string& text, float current, float* value) {
  // Example: "0.25abc" reads 0.25, "x" keeps the current value, "12345678" is cut to "1234567".
  // sscanf gives EOF for an empty or all-blank text.
  const std::string cut = text.substr(0, 7);
  if (cut.empty()) return false;
  float v = 0.0f;
  const int n = std::sscanf(cut.c_str(), "%f", &v);
  if (n == EOF) return false;
  *value = n == 1 ? v : current;
  return true;
}

// Position of the filter name in the codec list, -1 when it is none of them.
int codec_filter_index(const std::string& text) {
  // The same 9-character cut read_dialog applies, then an exact match.
  const std::string cut = text.substr(0, 9);
  const auto& names = Filter_Bank_Catalogue.codec_names;
  for (int k = 0; k < Filter_Bank_Catalogue.codec_name_count; ++k)
    if (cut == names[static_cast<std::size_t>(k)]) return k;
  return -1;
}

struct Common_Entries {
  std::uint8_t levels = 0;
  float quality = 0.0f;
  int filter = -1;
  std::string filter_name;
};

// Dialog 109 allows qualities up to 500, dialog 121 up to 2000; levels must be 1 to 10.
bool read_common(const Mbwt_Dialog_Entries& e, float highest_quality, Common_Entries* out) {
  if (!parse_byte(e.levels, &out->levels)) return false;
  if (!parse_real(e.quality, Codec_Settings.quality_factor, &out->quality)) return false;
  // A step of 0 or below would be divided by in every quantiser.
  if (out->levels < 1 || out->levels > 10 || !(out->quality > 0.0f) || out->quality > highest_quality) return false;
  out->filter = codec_filter_index(e.filter);
  if (out->filter < 0) return false;
  out->filter_name = e.filter.substr(0, 9);
  return true;
}

void store_common(const Common_Entries& c) {
  Processing_Options.levels = c.levels;
  Codec_Settings.quality_factor = c.quality;
  // filter_type is 1-based: the first codec name gives 1.
  Processing_Options.filter_type = static_cast<std::uint8_t>(c.filter + 1);
  Processing_Options.kernel_name = c.filter_name;
}

// A radio outside 1062..1067 is remembered, but the decomposition keeps its value.
void store_decomposition(int radio) {
  if (radio >= 1062 && radio <= 1067) Processing_Options.decomposition = static_cast<std::uint8_t>(radio - 1062);
  Processing_Options.decomposition_radio = radio;
}

// In Coding order, so index k is the mbwt_coding value; 1073 breaks the run of ids.
constexpr int coding_radios[] = {1057, 1058, 1059, 1060, 1073};

// Six decimals: 0.5 shows as "0.500000".
std::string format_real(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return text;
}

// -1 searches the whole list for the remembered name.
void fill_filter_combo(platform::Window dialog, const std::string& remembered) {
  for (int k = 0; k < Filter_Bank_Catalogue.codec_name_count; ++k)
    platform::combo_add_string(dialog, 1033, Filter_Bank_Catalogue.codec_names[static_cast<std::size_t>(k)]);
  platform::combo_select_string(dialog, 1033, -1, remembered);
}

Mbwt_Dialog_Entries read_dialog(platform::Window dialog) {
  Mbwt_Dialog_Entries e;
  e.levels = platform::get_item_text(dialog, 1072);
  e.quality = platform::get_item_text(dialog, 1068, 8);
  e.filter = platform::combo_text(dialog, 1033).substr(0, 9);
  return e;
}

// Radios remembered while a dialog is open.
int open_decomposition_radio = 1062;
// Set from the settings when dialog 121 opens, so a cancelled choice does not carry over.
int open_quantiser_radio = 1052;
int open_coding_radio = 1057;

// The ids are not contiguous, so each button is set on its own rather than by range.
void show_coding_radio(platform::Window dialog, int chosen) {
  for (int id : coding_radios) platform::check_button(dialog, id, id == chosen ? 1 : 0);
}

}  // namespace

// Dialog 109 has no radios: the decomposition radio remembered at opening is stored again, and the
// quantiser, coding and coder orders are reset to fixed values.
bool mbwt_dialog_accept(const Mbwt_Dialog_Entries& entries) {
  Common_Entries c;
  if (!read_common(entries, 500.0f, &c)) return false;
  store_common(c);
  Codec_Settings.mbwt_filter_name = c.filter_name;
  Codec_Settings.bit_coder_order = 5;
  Codec_Settings.coder_order = 2;
  store_decomposition(entries.decomposition_radio);
  Processing_Options.coefficient_method = 0;
  Codec_Settings.mbwt_coding = 0;
  return true;
}

// Coder orders, common entries and all five factors are read before anything is stored, so a
// refusal changes no setting. A bit coder order of 0 is refused; a coder order of 0 is accepted.
bool mbwt_exp_dialog_accept(const Mbwt_Dialog_Entries& entries) {
  std::uint8_t bit_order = 0, order = 0;
  if (!parse_byte(entries.bit_coder_order, &bit_order) || !parse_byte(entries.coder_order, &order)) return false;
  Common_Entries c;
  if (!read_common(entries, 2000.0f, &c) || bit_order == 0) return false;
  const float* currents[5] = {&Codec_Settings.test_factor1, &Codec_Settings.test_factor2, &Codec_Settings.test_factor3,
                              &Codec_Settings.test_factor4, &Codec_Settings.test_factor5};
  float factors[5];
  for (int i = 0; i < 5; ++i)
    if (!parse_real(entries.test_factors[i], *currents[i], &factors[i])) return false;

  store_common(c);
  Codec_Settings.mbwt_exp_filter_name = c.filter_name;
  Codec_Settings.bit_coder_order = bit_order;
  Codec_Settings.coder_order = order;
  Codec_Settings.test_factor1 = factors[0];
  Codec_Settings.test_factor2 = factors[1];
  Codec_Settings.test_factor3 = factors[2];
  Codec_Settings.test_factor4 = factors[3];
  Codec_Settings.test_factor5 = factors[4];
  store_decomposition(entries.decomposition_radio);
  // A radio outside 1052..1056 keeps the method but is still remembered.
  if (entries.quantiser_radio >= 1052 && entries.quantiser_radio <= 1056)
    Processing_Options.coefficient_method = static_cast<std::uint8_t>(entries.quantiser_radio - 1052);
  Codec_Settings.mbwt_quantiser_radio = entries.quantiser_radio;
  // A coding radio outside the list leaves mbwt_coding as it was.
  for (int k = 0; k < 5; ++k)
    if (entries.coding_radio == coding_radios[k]) Codec_Settings.mbwt_coding = static_cast<std::uint8_t>(k);
  Codec_Settings.mbwt_coding_radio = entries.coding_radio;
  return true;
}

platform::Lresult mbwt_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam, platform::Lparam) {
  switch (message) {
    case platform::msg_init_dialog:
      platform::set_item_uint(dialog, 1072, Processing_Options.levels);
      platform::set_item_text(dialog, 1068, format_real(Codec_Settings.quality_factor));
      fill_filter_combo(dialog, Codec_Settings.mbwt_filter_name);
      open_decomposition_radio = Processing_Options.decomposition_radio;
      return 1;
    case platform::msg_command:
      switch (platform::low_word(wparam)) {
        case platform::id_ok: {
          Mbwt_Dialog_Entries e = read_dialog(dialog);
          e.decomposition_radio = open_decomposition_radio;
          if (mbwt_dialog_accept(e)) platform::end_dialog(dialog, 1);
          return 1;
        }
        case platform::id_cancel:
          platform::end_dialog(dialog, 0);
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

platform::Lresult mbwt_exp_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                    platform::Lparam) {
  // The five test factor edits, in the order of test_factor1..5.
  static constexpr int factor_ids[5] = {1069, 1070, 1038, 1039, 1040};
  switch (message) {
    case platform::msg_init_dialog: {
      platform::set_item_uint(dialog, 1072, Processing_Options.levels);
      platform::set_item_text(dialog, 1068, format_real(Codec_Settings.quality_factor));
      const float factors[5] = {Codec_Settings.test_factor1, Codec_Settings.test_factor2, Codec_Settings.test_factor3,
                                Codec_Settings.test_factor4, Codec_Settings.test_factor5};
      for (int i = 0; i < 5; ++i) platform::set_item_text(dialog, factor_ids[i], format_real(factors[i]));
      platform::set_item_uint(dialog, 1041, Codec_Settings.bit_coder_order);
      platform::set_item_uint(dialog, 1042, Codec_Settings.coder_order);
      fill_filter_combo(dialog, Codec_Settings.mbwt_exp_filter_name);
      open_decomposition_radio = Processing_Options.decomposition_radio;
      open_quantiser_radio = Codec_Settings.mbwt_quantiser_radio;
      open_coding_radio = Codec_Settings.mbwt_coding_radio;
      platform::check_radio_button(dialog, 1062, 1067, open_decomposition_radio);
      platform::check_radio_button(dialog, 1052, 1056, open_quantiser_radio);
      show_coding_radio(dialog, open_coding_radio);
      platform::set_focus(platform::dialog_item(dialog, open_decomposition_radio));
      // Returns 0 so the focus just set on the decomposition radio stays.
      return 0;
    }
    case platform::msg_command: {
      const int id = static_cast<int>(platform::low_word(wparam));
      // The radios are handled here: each click is remembered and checked within its group.
      if (id >= 1062 && id <= 1067) {
        open_decomposition_radio = id;
        platform::check_radio_button(dialog, 1062, 1067, id);
        return 1;
      }
      if (id >= 1052 && id <= 1056) {
        open_quantiser_radio = id;
        platform::check_radio_button(dialog, 1052, 1056, id);
        return 1;
      }
      if (std::find(std::begin(coding_radios), std::end(coding_radios), id) != std::end(coding_radios)) {
        open_coding_radio = id;
        show_coding_radio(dialog, id);
        return 1;
      }
      if (id == platform::id_ok) {
        Mbwt_Dialog_Entries e = read_dialog(dialog);
        e.bit_coder_order = platform::get_item_text(dialog, 1041);
        e.coder_order = platform::get_item_text(dialog, 1042);
        for (int i = 0; i < 5; ++i) e.test_factors[i] = platform::get_item_text(dialog, factor_ids[i], 8);
        e.decomposition_radio = open_decomposition_radio;
        e.quantiser_radio = open_quantiser_radio;
        e.coding_radio = open_coding_radio;
        if (mbwt_exp_dialog_accept(e)) platform::end_dialog(dialog, 1);
        return 1;
      }
      if (id == platform::id_cancel) {
        platform::end_dialog(dialog, 0);
        return 1;
      }
      return 0;
    }
    default:
      return 0;
  }
}
