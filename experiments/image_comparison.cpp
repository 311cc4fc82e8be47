/*
 * Compares a test image with the float reference in Pipeline_Buffers.work_image and turns the
 * result into quality measures and a report. compare_images gathers the error sums over the region
 * of interest into Image_Comparison. derive_comparison_measures reads those sums and the picture
 * quality factors back out of Image_Comparison, and comparison_report formats the result.
 * measure_comparison runs the whole chain. Before measuring, it uses Common_Scale to put both
 * images on one sample scale. Common_Scale does this by pointing the shared work image and clamp
 * at its own buffers for the length of the measure and restoring them afterwards.
 */
#include "experiments/image_comparison.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "experiments/codec_state.h"
#include "experiments/pqs.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/dialog.h"

void compare_images(const std::uint8_t* test8, const std::uint16_t* test16, std::uint16_t /*rows*/,
                    float* squared_error_sum, std::uint16_t* max_error, std::uint16_t offset) {
  // All five sums are zeroed first, so an empty region or missing buffers leave zeros behind
  // rather than values from an earlier comparison.
  Image_Comparison_Record& c = Image_Comparison;
  c.abs_error_sum = c.reference_square_sum = c.cross_sum = c.reference_sum = c.chi_square_sum = 0.0;
  double squares = 0.0;
  int largest = 0;
  const float* w = Pipeline_Buffers.work_image;
  const std::size_t stride = Pipeline_Buffers.width;
  // A region that reaches past the image is cut to it rather than read beyond it.
  const int x_end = std::min<int>(c.roi_x + c.roi_width, Pipeline_Buffers.width);
  const int y_end = std::min<int>(c.roi_y + c.roi_height, c.reference_height);
  const bool wide = test16 != nullptr;
  // The 16-bit path clamps at the shared Codec_Buffers.max_sample, which measure_comparison's
  // Common_Scale sets to the reference's top for the length of the measure.
  const int ceiling = wide ? static_cast<int>(Codec_Buffers.max_sample) : 255;
  // Without a work image or test samples, the walk is skipped and both outputs come out 0.
  if (w && (wide || test8)) {
    // The x loop is outer, so the walk goes column by column; both images share one row-major
    // layout with stride Pipeline_Buffers.width.
    for (int x = c.roi_x; x < x_end; ++x) {
      for (int y = c.roi_y; y < y_end; ++y) {
        const std::size_t i = static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * stride;
        // Rounds by adding 0.5 and truncating toward zero, e.g. 12.6 becomes 13. A small negative
        // such as -0.7 truncates to 0, and the clamp below keeps any lower value at 0.
        int l = static_cast<int>(w[i] + static_cast<float>(offset) + 0.5f);
        if (l > ceiling)
          l = ceiling;
        else if (l < 0)
          l = 0;
        const int t = wide ? test16[i] : test8[i];
        const int d = std::abs(l - t);
        if (d > largest) largest = d;
        const double dd = static_cast<double>(d) * d;
        squares += dd;
        // The reference value plus one is the divisor, so a black reference sample (l = 0) still
        // divides by 1.
        c.chi_square_sum += dd / (l + 1.0);
        c.abs_error_sum += d;
        c.reference_square_sum += static_cast<double>(l) * l;
        c.cross_sum += static_cast<double>(t) * l;
        c.reference_sum += l;
      }
    }
  }
  if (wide)
    Pipeline_Buffers.output_image = nullptr;
  else
    Pipeline_Buffers.output_image16 = nullptr;
  *squared_error_sum = static_cast<float>(squares);
  *max_error = static_cast<std::uint16_t>(largest);
}

namespace {

// Edit control ids indexed like roi_field: x, y, width, height.
constexpr int roi_edits[4] = {1139, 1138, 1140, 1141};

// Index 3 and any other value beyond 2 give roi_height.
std::uint16_t& roi_field(int k) {
  switch (k) {
    case 0:
      return Image_Comparison.roi_x;
    case 1:
      return Image_Comparison.roi_y;
    case 2:
      return Image_Comparison.roi_width;
    default:
      return Image_Comparison.roi_height;
  }
}

}  // namespace

platform::Lresult roi_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam, platform::Lparam) {
  using namespace platform;
  switch (message) {
    case msg_init_dialog:
      for (int k = 0; k < 4; ++k) set_item_uint(dialog, roi_edits[k], roi_field(k));
      return 1;
    case msg_command:
      switch (low_word(wparam)) {
        case id_ok: {
          for (int k = 0; k < 4; ++k)
            roi_field(k) = static_cast<std::uint16_t>(get_item_uint(dialog, roi_edits[k]) & 0xFFFFu);
          // The four fields are already written when this check runs; a region that does not fit
          // keeps the dialog open with those values stored.
          const Image_Comparison_Record& c = Image_Comparison;
          if (c.roi_x + c.roi_width <= Pipeline_Buffers.width && c.roi_y + c.roi_height <= c.reference_height)
            end_dialog(dialog, id_ok);
          return 1;
        }
        case id_cancel:
          end_dialog(dialog, id_cancel);
          return 1;
      }
      break;
  }
  return 0;
}

namespace {

// The top sample of a reference of that depth: 255 for 8-bit images, else 2^bits - 1.
long comparison_top(bool sixteen_bit, int significant_bits) {
  // The bit count is clamped to 1..16, so 12 bits gives 4095 and 20 bits gives 65535.
  return sixteen_bit ? (1L << std::clamp(significant_bits, 1, 16)) - 1 : 255;
}

}  // namespace

double comparison_peak_square(bool sixteen_bit, int significant_bits) {
  const double peak = static_cast<double>(comparison_top(sixteen_bit, significant_bits));
  return peak * peak;
}

namespace {

// Empty for a zero or non-finite operand and for a quotient that overflows, so no measure is ever
// infinite or NaN.
std::optional<double> ratio(double numerator, double denominator) {
  if (denominator == 0.0 || !std::isfinite(numerator) || !std::isfinite(denominator)) return std::nullopt;
  const double r = numerator / denominator;
  if (!std::isfinite(r)) return std::nullopt;
  return r;
}

// A factor that came out non-finite counts as not measured.
std::optional<double> measured(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

Comparison_Measures derive_comparison_measures(double squared_error_sum, int max_error, std::int64_t pixel_count,
                                               double peak_square) {
  const Image_Comparison_Record& c = Image_Comparison;
  const double n = static_cast<double>(pixel_count);
  const double s = squared_error_sum;
  Comparison_Measures m;
  m.max_error = max_error;
  // Also decides whether PSNR is computed and whether the report shows its line; identical images
  // have no finite PSNR.
  m.errors = s != 0.0;
  if (pixel_count > 0) {
    m.mse = s / n;
    m.ad = c.abs_error_sum / n;
    m.chi_square = c.chi_square_sum / n;
    if (m.errors) {
      // PSNR = 10 log10(P n / S), e.g. 8-bit P = 65025, n = 100, S = 650.25 gives a ratio of 10000
      // and 40 dB.
      if (const auto r = ratio(peak_square * n, s)) m.psnr = 10.0 * std::log10(*r);
    }
  }
  // IF is 1 minus the squared error over the reference's energy. It is empty for an all-zero
  // reference.
  if (const auto r = ratio(s, c.reference_square_sum)) m.image_fidelity = 1.0 - *r;
  // CQ is the cross sum over the reference sum. It is empty when the reference sums to 0.
  m.correlation_quality = ratio(c.cross_sum, c.reference_sum);
  const double factors[5] = {c.pqs_factor1, c.pqs_factor2, c.pqs_factor3, c.pqs_factor4, c.pqs_factor5};
  for (int i = 0; i < 5; ++i) m.pqs_factor[i] = measured(factors[i]);
  m.pqs = measured(c.pqs);

  // The VQM weights are single-precision constants.
  const float f1 = m.pqs_factor[0] ? static_cast<float>(*m.pqs_factor[0]) : 0.0f;
  const float f4 = m.pqs_factor[3] ? static_cast<float>(*m.pqs_factor[3]) : 0.0f;
  const float f5 = m.pqs_factor[4] ? static_cast<float>(*m.pqs_factor[4]) : 0.0f;
  const float ad = m.ad ? static_cast<float>(*m.ad) : 0.0f;
  const float chi = m.chi_square ? static_cast<float>(*m.chi_square) : 0.0f;
  // VQM needs AD, chi-square and factors 1, 4 and 5. Each enters after narrowing to float, so the
  // result matches a single-precision computation.
  if (m.ad && m.chi_square && m.pqs_factor[0] && m.pqs_factor[3] && m.pqs_factor[4]) {
    const double vqm = -0.011878f * static_cast<double>(ad) + 0.001042f * static_cast<double>(max_error) +
                       0.640216f * static_cast<double>(f4) - 0.045676f * static_cast<double>(f5) +
                       18805.557f * static_cast<double>(f1) - 0.334955f * static_cast<double>(chi);
    m.vqm = static_cast<float>(vqm);
  }
  // The VAM components are always filled, with 0 standing in place of any measure that is missing.
  m.vam[0] = ad;
  m.vam[1] = static_cast<float>(max_error);
  m.vam[2] = f4;
  m.vam[3] = f5;
  m.vam[4] = f1;
  m.vam[5] = chi;
  return m;
}

void store_vam_components(const Comparison_Measures& m) {
  // An absent VQM is stored as 0.
  Image_Comparison.vqm = m.vqm.value_or(0.0f);
  Image_Comparison.vam_v1 = m.vam[0];
  Image_Comparison.vam_v2 = m.vam[1];
  Image_Comparison.vam_v3 = m.vam[2];
  Image_Comparison.vam_v4 = m.vam[3];
  Image_Comparison.vam_v5 = m.vam[4];
  Image_Comparison.vam_v6 = m.vam[5];
}

namespace {

// Each format holds one conversion, ending in f or d, and the formatted line must fit in 128
// characters.
void append(std::string& text, const char* format, const std::optional<double>& value) {
  char line[128];
  if (value) {
    std::snprintf(line, sizeof line, format, *value);
    text += line;
    return;
  }
  // The label of the line, then "not available" in place of the number.
  std::string f = format;
  const std::size_t at = f.find('%');
  // Keeps whatever follows the conversion, e.g. "\tAD:  %.3f\n" becomes "\tAD:  not available\n".
  std::string rest = f.substr(f.find_first_of("fd", at) + 1);
  text += f.substr(0, at) + "not available" + rest;
}

}  // namespace

std::string comparison_report(const Comparison_Measures& m, bool diagnostic_accuracy) {
  std::string text = "\tComparison of images !!!\n\n";
  if (!diagnostic_accuracy) {
    append(text, "\tMean Square Error:  %.3f\n", m.mse);
    char line[64];
    // Maximum error is always a number, 0 for an empty region, so it needs no "not available"
    // form.
    std::snprintf(line, sizeof line, "\tMaximum Error:  %d\n", m.max_error);
    text += line;
    if (m.errors) append(text, "\tPeak Signal to Noise Ratio: %.3f\n", m.psnr);
    append(text, "\tAD:  %.3f\n", m.ad);
    append(text, "\tIF:  %.3f\n", m.image_fidelity);
    append(text, "\tCQ:  %.3f\n", m.correlation_quality);
    append(text, "\tChi kwadrat:  %.3f\n\n", m.chi_square);
    const char* factor_lines[5] = {"\tPQS-factor1:  %.6f\n", "\tPQS-factor2:  %.6f\n", "\tPQS-factor3:  %.6f\n",
                                   "\tPQS-factor4:  %.6f\n", "\tPQS-factor5:  %.6f\n"};
    for (int i = 0; i < 5; ++i) append(text, factor_lines[i], m.pqs_factor[i]);
    append(text, "\tPQS:  %.3f\n\n", m.pqs);
  }
  std::optional<double> vqm;
  // VQM is held as a float; it is widened here so that one append serves every line.
  if (m.vqm) vqm = *m.vqm;
  append(text, "\tVQM:  %.3f\n", vqm);
  return text;
}

Comparison_Reference comparison_reference(const std::uint16_t* pixels16, std::size_t count, float sign_offset) {
  Comparison_Reference r;
  r.sign_offset = sign_offset;
  r.sixteen_bit = pixels16 != nullptr;
  if (!pixels16) return r;
  std::uint32_t bits_or = 0;
  // The OR of every sample has the same highest set bit as the largest sample, e.g. samples 3 and
  // 4 give 7 and so 3 bits.
  for (std::size_t i = 0; i < count; ++i) bits_or |= pixels16[i];
  // At least one bit, so an all-zero or empty reference still gets a top of 1.
  r.significant_bits = std::max(1, static_cast<int>(std::bit_width(bits_or)));
  return r;
}

namespace {

// The sign offset as the whole number it is; a value out of 16-bit range is none.
long whole_offset(float sign_offset) {
  // Rounds to the nearest whole number, e.g. -1023.6 gives -1024.
  if (!std::isfinite(sign_offset) || std::fabs(sign_offset) > 65535.0f) return 0;
  return std::lround(sign_offset);
}

// The pair on one scale for the length of a measure: the reference (work image) and the
// test samples raised by their distance from the lower of the two sign offsets, and the
// clamp of the 16-bit path at the reference's own top. Restores what it replaced.
class Common_Scale final {
 public:
  // Example: reference offset 0 and test offset -2048 give a floor of -2048. The reference is then
  // raised by 2048, the test by 0, and the clamp becomes top + 2048.
  Common_Scale(const Comparison_Reference& reference, const Comparison_Test_Image& test, std::size_t count) {
    const long ref_offset = whole_offset(reference.sign_offset), test_offset = whole_offset(test.sign_offset);
    const long floor = std::min(ref_offset, test_offset);
    const long ref_raise = ref_offset - floor, test_raise = test_offset - floor;
    top_ = comparison_top(reference.sixteen_bit, reference.significant_bits);
    // Any raise forces the 16-bit path, because a raised 8-bit sample may pass 255.
    wide_ = test.pixels16 || reference.sixteen_bit || ref_raise != 0 || test_raise != 0;
    test8_ = test.pixels8;
    test16_ = test.pixels16;
    // When the raised reference would pass 65535, nothing is swapped, and the destructor then has
    // nothing to restore.
    if (top_ + ref_raise > 65535) {
      fits_ = false;
      return;
    }
    if (ref_raise != 0) {
      // The raise goes on a private copy, so the caller's work image is never changed; the global
      // points at the copy until destruction.
      raised_reference_.assign(Pipeline_Buffers.work_image, Pipeline_Buffers.work_image + count);
      for (float& v : raised_reference_) v += static_cast<float>(ref_raise);
      saved_work_image_ = Pipeline_Buffers.work_image;
      Pipeline_Buffers.work_image = raised_reference_.data();
    }
    // A 16-bit copy of the test is built when it must be raised or when an 8-bit test must take
    // the 16-bit path.
    if (wide_ && (test_raise != 0 || !test.pixels16)) {
      raised_test_.resize(count);
      for (std::size_t i = 0; i < count; ++i) {
        const long t = (test.pixels16 ? test.pixels16[i] : test.pixels8[i]) + test_raise;
        // A sample above 65535 is stored at 65535 but marks the pair as not fitting, so
        // measure_comparison refuses it.
        if (t > 65535) fits_ = false;
        raised_test_[i] = static_cast<std::uint16_t>(std::min(t, 65535L));
      }
      test16_ = raised_test_.data();
    }
    if (wide_) {
      saved_max_sample_ = Codec_Buffers.max_sample;
      Codec_Buffers.max_sample = static_cast<float>(top_ + ref_raise);
      clamp_set_ = true;
    }
  }
  // Restores only what the constructor replaced, and so the object must outlive every use of the
  // swapped buffers.
  ~Common_Scale() {
    if (saved_work_image_) Pipeline_Buffers.work_image = saved_work_image_;
    if (clamp_set_) Codec_Buffers.max_sample = saved_max_sample_;
  }
  // A copy would restore the globals twice and could leave them pointing into freed vectors.
  Common_Scale(const Common_Scale&) = delete;
  Common_Scale& operator=(const Common_Scale&) = delete;

  bool fits() const { return fits_; }
  bool wide() const { return wide_; }
  const std::uint8_t* test8() const { return test8_; }
  // Null on the 8-bit path, which makes compare_images choose test8.
  const std::uint16_t* test16() const { return wide_ ? test16_ : nullptr; }

 private:
  bool fits_ = true;
  bool wide_ = false;
  long top_ = 255;
  const std::uint8_t* test8_ = nullptr;
  const std::uint16_t* test16_ = nullptr;
  std::vector<float> raised_reference_;
  std::vector<std::uint16_t> raised_test_;
  float* saved_work_image_ = nullptr;
  float saved_max_sample_ = 0.0f;
  bool clamp_set_ = false;
};

}  // namespace

std::optional<Comparison_Measures> measure_comparison(const Comparison_Reference& reference,
                                                      const Comparison_Test_Image& test, std::string* error) {
  const int reference_width = Pipeline_Buffers.width;
  const int reference_height = Image_Comparison.reference_height;
  // A missing work image or missing test samples get the same size message.
  if (test.width != reference_width || test.height != reference_height || !Pipeline_Buffers.work_image ||
      (!test.pixels8 && !test.pixels16)) {
    if (error) {
      char text[160];
      std::snprintf(text, sizeof text, "The test image (%d x %d) must have the size of the reference image (%d x %d)!",
                    test.width, test.height, reference_width, reference_height);
      *error = text;
    }
    return std::nullopt;
  }
  // Full-image sample count, used for building the raised copies; the measures use the region's
  // area below.
  const std::size_t count = static_cast<std::size_t>(test.width) * static_cast<std::size_t>(test.height);
  const Common_Scale scale(reference, test, count);
  if (!scale.fits()) {
    if (error) *error = "The values of the two images span more than 16 bits and cannot be compared!";
    return std::nullopt;
  }
  // Equal to the reference width after the check; the assignment keeps the stored width in step
  // with the test.
  Pipeline_Buffers.width = static_cast<std::uint16_t>(test.width);
  // n is the region's area, the divisor of MSE, AD and chi-square, computed in 64 bits before it
  // is narrowed for pixel_count.
  const std::int64_t n = static_cast<std::int64_t>(Image_Comparison.roi_width) * Image_Comparison.roi_height;
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(n);

  // Passes 2 when the pair is compared on the 16-bit scale, else 1. It runs while the scale's
  // swapped work image and clamp are in place.
  pqs_measure(scale.wide() ? 2 : 1, scale.test8(), scale.test16(), 0);
  float squares = 0.0f;
  std::uint16_t largest = 0;
  compare_images(scale.test8(), scale.test16(), static_cast<std::uint16_t>(test.height), &squares, &largest, 0);

  // The peak comes from the reference's own depth, not from the raised clamp of Common_Scale.
  Comparison_Measures m = derive_comparison_measures(
      squares, largest, n, comparison_peak_square(reference.sixteen_bit, reference.significant_bits));
  store_vam_components(m);
  return m;
}
