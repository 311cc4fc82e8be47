// Compiled-in defaults of the process-wide records, row by row.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

namespace {

// A field's value as a number or a text, so one table holds every field.
struct Value {
  // Every arithmetic field is stored as a double, so an int 6 and a double 6.0 compare equal.
  // Float fields, however, become double(float); that is why their expected values are written as
  // double(0.7f) and the like rather than 0.7, whose double differs.
  std::variant<double, std::string> v;
  // The constraint lets only arithmetic types take the number branch, so bool, int, float and
  // double all become numbers. Pointers fail it, which is why the buffer rows compare
  // double(pointer != nullptr) instead of the pointer.
  template <typename T>
    requires std::is_arithmetic_v<T>
  Value(T x) : v(double(x)) {}
  // Text enters only through this constructor, which is why the table spells text defaults as
  // S(...).
  Value(std::string x) : v(std::move(x)) {}
  // The defaulted comparison checks the alternative before the value. A number never equals a
  // text, so a field compared against the wrong kind of row fails even when both look empty or
  // zero.
  bool operator==(const Value&) const = default;
  // Lets EXPECT_EQ print both sides on failure. Text is quoted so that padded names such as "S+P
  // " show their trailing spaces.
  friend std::ostream& operator<<(std::ostream& os, const Value& x) {
    // get_if yields null when the variant holds text, which then takes the quoted branch.
    if (auto* d = std::get_if<double>(&x.v)) return os << *d;
    return os << '"' << std::get<std::string>(x.v) << '"';
  }
};

// One comparison per field. `field` is only streamed into the failure message; `actual` is copied
// from the record when the row is built, so later changes to the record do not affect it.
struct Row {
  const char* field;
  Value actual;
  Value expected;
};

// Both reset calls come before the table is built, because each row copies its field at
// construction. Values left by earlier tests in the same process would otherwise show up as wrong
// defaults.
TEST(SharedRecords, StartWithTheirDefaults) {
  reset_processing_options();
  reset_codec_state();
  // These are references into the process-wide records, so each row below reads the live value
  // right after the resets.
  const auto& p = Processing_Options;
  const auto& s = Codec_Settings;
  const auto& b = Codec_Buffers;
  const auto& c = Image_Comparison;
  using S = std::string;
  // Expected values are the compiled-in defaults as written, including the radio identifiers and
  // padded names, taken as given. Numbers are written as int, double or double(float) to match
  // what the Value constructor produces from each field's own type.
  const std::vector<Row> rows = {
      {"multiscale_on", p.multiscale_on, 1},
      {"kernel_kind", p.kernel_kind, 1},
      {"decomposition", p.decomposition, 1},
      {"uwt", p.uwt, 0},
      {"reversible", p.reversible, 0},
      {"hexagonal", p.hexagonal, 0},
      {"kernel_2d", p.kernel_2d, 0},
      {"levels", p.levels, 6},
      {"filter_type", p.filter_type, 1},
      {"kernel_name", p.kernel_name, S("")},
      {"filter_choice_orthogonal", p.filter_choice_orthogonal, 3},
      {"filter_choice_biorthogonal", p.filter_choice_biorthogonal, 1},
      {"filter_choice_experimental", p.filter_choice_experimental, 1},
      {"filter_choice_integer", p.filter_choice_integer, 11},
      {"filter_choice_reversible", p.filter_choice_reversible, 4},
      {"filter_choice_irreversible", p.filter_choice_irreversible, 55},
      {"filter_choice_predecomposition", p.filter_choice_predecomposition, 1},
      {"curvelet_angles", p.curvelet_angles, 8},
      {"all_scales_curvelets", p.all_scales_curvelets, 0},
      {"curvelet_threshold", p.curvelet_threshold, 1.0},
      {"curvelet_mode", p.curvelet_mode, 0},
      {"predecomposition", p.predecomposition, 0},
      {"predecomposition_kernel", p.predecomposition_kernel, 1},
      {"predecomposition_name", p.predecomposition_name, S("")},
      {"predecomposition_levels", p.predecomposition_levels, 6},
      {"predecomposition_angles", p.predecomposition_angles, 8},
      {"predecomposition_threshold", p.predecomposition_threshold, 1.0},
      {"predecomposition_ac", p.predecomposition_ac, 0},
      {"use_slice_cache", p.use_slice_cache, 0},
      {"segmentation_on", p.segmentation_on, 1},
      {"brain_segmentation", p.brain_segmentation, 1},
      {"stroke_segmentation", p.stroke_segmentation, 1},
      {"brain_method", p.brain_method, 0},
      {"stroke_method", p.stroke_method, 0},
      {"brain_low_threshold", p.brain_low_threshold, -20},
      {"brain_high_threshold", p.brain_high_threshold, 50},
      {"brain_trace", p.brain_trace, double(1.7f)},
      {"stroke_low_limit", p.stroke_low_limit, 10},
      {"stroke_high_limit", p.stroke_high_limit, 13},
      {"stroke_flexible", p.stroke_flexible, 3.0},
      {"region_growing_high_limit", p.region_growing_high_limit, double(0.7f)},
      {"region_growing_low_limit", p.region_growing_low_limit, 8.0},
      {"gmm_classes", p.gmm_classes, 4},
      {"denoise_method", p.denoise_method, 0},
      {"denoise_level_low", p.denoise_level_low, 1},
      {"denoise_level_high", p.denoise_level_high, 6},
      {"denoise_context_size", p.denoise_context_size, 2},
      {"denoise_power", p.denoise_power, 0.5},
      {"denoise_threshold", p.denoise_threshold, double(0.4f)},
      {"denoise_flexibility", p.denoise_flexibility, double(0.6f)},
      {"denoise_ll_band", p.denoise_ll_band, 0},
      {"denoise_difference_view", p.denoise_difference_view, 0},
      {"contrast_method", p.contrast_method, 7},
      {"contrast_level_low", p.contrast_level_low, 4},
      {"contrast_level_high", p.contrast_level_high, 6},
      {"contrast_context_size", p.contrast_context_size, 2},
      {"contrast_power", p.contrast_power, 1.0},
      {"contrast_range1", p.contrast_range1, double(0.1f)},
      {"contrast_range2", p.contrast_range2, double(0.9f)},
      {"contrast_range3", p.contrast_range3, 0.5},
      {"contrast_power2", p.contrast_power2, 0.5},
      {"contrast_flexibility", p.contrast_flexibility, 0.5},
      {"contrast_ll_band", p.contrast_ll_band, 0},
      {"contrast_difference_view", p.contrast_difference_view, 0},
      {"coefficient_method", p.coefficient_method, 0},
      {"nonlinearity", p.nonlinearity, 0.5},
      {"extra_context_size", p.extra_context_size, 4},
      {"extra_dynamics_in", p.extra_dynamics_in, 4096},
      {"extra_dynamics_out", p.extra_dynamics_out, 1000},
      {"extra_contrast_clip", p.extra_contrast_clip, 30.0},
      {"extra_interpolation", p.extra_interpolation, 1.0},
      {"extra_flexibility", p.extra_flexibility, double(0.9f)},
      {"extra_include_ll", p.extra_include_ll, 1},
      {"extra_difference_view", p.extra_difference_view, 0},
      {"adaptive_hist_correction", p.adaptive_hist_correction, 0},
      {"outer_roi", p.outer_roi, 13},
      {"decomposition_radio", p.decomposition_radio, 1062},
      {"histogram_equalization", p.histogram_equalization, 1},
      {"adaptive_histogram", p.adaptive_histogram, 0},
      {"clahe_regions", p.clahe_regions, 4},
      {"clahe_dynamics_in", p.clahe_dynamics_in, 256},
      {"clahe_bins", p.clahe_bins, 256},
      {"clahe_clip", p.clahe_clip, 30.0},
      {"visual_interpolation", p.visual_interpolation, 0.0},
      {"visual_flexibility", p.visual_flexibility, 0.0},
      {"kernel_radio", p.kernel_radio, 1100},
      {"family_radio", p.family_radio, 1105},
      {"kernel_2d_radio", p.kernel_2d_radio, 1109},
      {"brain_method_radio", p.brain_method_radio, 1171},
      {"stroke_method_radio", p.stroke_method_radio, 1119},
      {"denoise_method_radio", p.denoise_method_radio, 1052},
      {"contrast_method_radio", p.contrast_method_radio, 1067},
      {"curvelet_mode_radio", p.curvelet_mode_radio, 1184},
      {"coefficient_method_radio", p.coefficient_method_radio, 1052},
      {"adaptive_histogram_radio", p.adaptive_histogram_radio, 1052},
      {"monitor_preset_radio", p.monitor_preset_radio, 1052},

      {"Codec_Settings.bit_rate", s.bit_rate, 0.5},
      {"Codec_Settings.test_factor1", s.test_factor1, 0.0},
      {"Codec_Settings.test_factor2", s.test_factor2, double(1.2f)},
      {"Codec_Settings.test_factor3", s.test_factor3, 16.0},
      {"Codec_Settings.test_factor4", s.test_factor4, 128.0},
      {"Codec_Settings.test_factor5", s.test_factor5, double(1.7f)},
      {"Codec_Settings.spiht_lossless", s.spiht_lossless, 0},
      {"Codec_Settings.spiht_binary", s.spiht_binary, 0},
      {"Codec_Settings.additional_levels", s.additional_levels, 1},
      {"Codec_Settings.adaptive_a1", s.adaptive_a1, -1},
      {"Codec_Settings.adaptive_b1", s.adaptive_b1, 8},
      {"Codec_Settings.adaptive_c1", s.adaptive_c1, -39},
      {"Codec_Settings.adaptive_p1", s.adaptive_p1, 64},
      {"Codec_Settings.adaptive_a2", s.adaptive_a2, 1},
      {"Codec_Settings.adaptive_b2", s.adaptive_b2, -8},
      {"Codec_Settings.adaptive_c2", s.adaptive_c2, 39},
      {"Codec_Settings.adaptive_p2", s.adaptive_p2, 128},
      {"Codec_Settings.spiht_irreversible_filter_name", s.spiht_irreversible_filter_name, S("Antonini ")},
      {"Codec_Settings.spiht_reversible_filter_name", s.spiht_reversible_filter_name, S("S+P      ")},
      {"Codec_Settings.quality_factor", s.quality_factor, double(0.6f)},
      {"Codec_Settings.mbwt_coding", s.mbwt_coding, 0},
      {"Codec_Settings.bit_coder_order", s.bit_coder_order, 5},
      {"Codec_Settings.coder_order", s.coder_order, 6},
      {"Codec_Settings.mbwt_quantiser_radio", s.mbwt_quantiser_radio, 1052},
      {"Codec_Settings.mbwt_coding_radio", s.mbwt_coding_radio, 1057},
      {"Codec_Settings.mbwt_filter_name", s.mbwt_filter_name, S("Coif22_14")},
      {"Codec_Settings.mbwt_exp_filter_name", s.mbwt_exp_filter_name, S("F28_28   ")},
      {"Codec_Settings.jpeg2000_layers", s.jpeg2000_layers, 1},
      {"Codec_Settings.jpeg2000_block_width", s.jpeg2000_block_width, 64},
      {"Codec_Settings.jpeg2000_block_height", s.jpeg2000_block_height, 64},
      {"Codec_Settings.jpeg2000_tiles", s.jpeg2000_tiles, 0},
      {"Codec_Settings.jpeg2000_tile_width", s.jpeg2000_tile_width, 128},
      {"Codec_Settings.jpeg2000_tile_height", s.jpeg2000_tile_height, 128},
      {"Codec_Settings.jpeg2000_gsq_step", s.jpeg2000_gsq_step, 0.0},
      {"Codec_Settings.jpeg2000_decoding_rate", s.jpeg2000_decoding_rate, 0.5},
      {"Codec_Settings.jpeg2000_quantisation", s.jpeg2000_quantisation, 0},
      {"Codec_Settings.jpeg2000_progression", s.jpeg2000_progression, 0},
      {"Codec_Settings.jpeg2000_decomposition_radio", s.jpeg2000_decomposition_radio, 1089},
      {"Codec_Settings.jpeg2000_quantisation_radio", s.jpeg2000_quantisation_radio, 1077},
      {"Codec_Settings.jpeg2000_progression_radio", s.jpeg2000_progression_radio, 1081},
      {"Codec_Settings.jpeg2000_real_kernel_name", s.jpeg2000_real_kernel_name, S("Antonini ")},
      {"Codec_Settings.jpeg2000_integer_kernel_name", s.jpeg2000_integer_kernel_name, S("5/3-Trans")},
      {"Codec_Settings.jpeg2000_kernels_folder", s.jpeg2000_kernels_folder, S("C:\\Bralt\\QUARN\\kernels")},
      {"Codec_Settings.jpegls_loss", s.jpegls_loss, 0},
      {"Codec_Settings.jpegls_reset", s.jpegls_reset, 64},
      {"Codec_Settings.jpegls_thresholds", s.jpegls_thresholds, 0},
      {"Codec_Settings.jpegls_ta", s.jpegls_ta, 3},
      {"Codec_Settings.jpegls_tb", s.jpegls_tb, 7},
      {"Codec_Settings.jpegls_tc", s.jpegls_tc, 21},

      {"Codec_Buffers.original8", double(b.original8 != nullptr), 0},
      {"Codec_Buffers.original16", double(b.original16 != nullptr), 0},
      {"Codec_Buffers.wavelet", double(b.wavelet != nullptr), 0},
      {"Codec_Buffers.work_image16", double(b.work_image16 != nullptr), 0},
      {"Codec_Buffers.work_stride", b.work_stride, 0},
      {"Codec_Buffers.precomputed", b.precomputed, 0},
      {"Codec_Buffers.compare_after_decoding", b.compare_after_decoding, 0},
      {"Codec_Buffers.output_byte_limit", b.output_byte_limit, 0},
      {"Codec_Buffers.max_sample", b.max_sample, 0.0},
      {"Codec_Buffers.peak_bits", b.peak_bits, 0},
      {"Codec_Buffers.input_path", b.input_path, S("")},
      {"Codec_Buffers.precomputed_coder_ran", b.precomputed_coder_ran, 0},
      {"Image_Comparison.roi_width", c.roi_width, 0},
      {"Image_Comparison.reference_height", c.reference_height, 0},
      {"Image_Comparison.pqs", c.pqs, 0.0},
      {"Image_Comparison.vqm", c.vqm, 0.0},
      {"Image_Comparison.vam_scale", c.vam_scale, 1.0},
      {"Image_Comparison.vam_scale_v6", c.vam_scale_v6, 1.0},
  };
  // EXPECT_EQ does not stop the loop, so every mismatching field is reported by name in one run
  // rather than only the first.
  for (const Row& r : rows) EXPECT_EQ(r.actual, r.expected) << r.field;
}

// The cache's contract as shown here: in-range indices only, with an exact width and height match
// on load. A stored entry is replaced by a store of another size, and release_all leaves no entry
// behind.
TEST(SliceCache, RefusesIndicesOutsideAndImagesOfAnotherSize) {
  Slice_Cache cache;
  std::vector<float> image(4 * 3, 2.5f), out(4 * 3, 0.0f);
  // Index 99 is accepted while 100 and -1 are refused below, so the range tested here ends at 99
  // and starts at 0 or above.
  EXPECT_TRUE(cache.store(99, image.data(), 4, 3));
  EXPECT_FALSE(cache.store(100, image.data(), 4, 3));
  EXPECT_FALSE(cache.store(-1, image.data(), 4, 3));
  EXPECT_FALSE(cache.load(100, out.data(), 4, 3));
  // A 3 x 4 request has the same 12 samples as the stored 4 x 3 image but is refused, so load
  // checks width and height separately, not just the sample count.
  EXPECT_FALSE(cache.load(99, out.data(), 3, 4));  // same count, other shape
  // Index 98 was never stored, so loading it fails even though its size matches.
  EXPECT_FALSE(cache.load(98, out.data(), 4, 3));  // empty entry
  // ASSERT rather than EXPECT, so the comparison below is not made against an unfilled buffer.
  ASSERT_TRUE(cache.load(99, out.data(), 4, 3));
  EXPECT_EQ(out, image);
  std::vector<float> larger(8 * 8, 1.0f), out_large(8 * 8, 0.0f);
  // The second store succeeds although an entry of another size already sits at 99. The load that
  // follows at 8 x 8 shows the new image replaced the old one.
  EXPECT_TRUE(cache.store(99, larger.data(), 8, 8));  // a slice of another size replaces the entry
  ASSERT_TRUE(cache.load(99, out_large.data(), 8, 8));
  EXPECT_EQ(out_large, larger);
  cache.release_all();
  // After release_all, index 99 no longer reports an entry, even at the size it was last stored
  // with.
  EXPECT_FALSE(cache.has(99, 8, 8));
}

}  // namespace
