/*
 * Holds the older MBWT driver, variants of the CTSUQ band quantiser, band bit allocation and a few
 * helpers, all working on the shared work image and byte plane. The older run goes through its
 * steps in a fixed order: forward layouts, division and rounding, SPIHT encoding, size
 * measurement, decoding, inverse layouts, reconstruction and report. Mbwt_Variant_State ties the
 * pieces together: the low-band copy variant fills ll_copy, which ll_copy_mode reads, and the
 * allocators fill band_bits.
 */
#include "experiments/mbwt_variants.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "coding/spiht_header.h"
#include "experiments/codec_run.h"
#include "experiments/codec_state.h"
#include "experiments/mbwt_experiment.h"
#include "experiments/results_report.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"
#include "transforms/int_lifting_2d.h"

Mbwt_Variant_State_Record Mbwt_Variant_State;

namespace {

constexpr char allocation_file[] = "bud.bb";

float quality() { return Codec_Settings.quality_factor; }
// Row-major index into the work image and level map, with stride Pipeline_Buffers.width.
std::size_t at(int x, int y) { return static_cast<std::size_t>(y) * Pipeline_Buffers.width + x; }

// Always returns false, so a check can return its result directly after showing the message.
bool refuse(platform::Window owner, const char* text) {
  platform::message_box(owner, text, "MBWT", platform::Box_Buttons::ok, platform::Box_Icon::warning);
  return false;
}

bool old_run_acceptable(platform::Window owner, std::uint16_t rows, float divisor) {
  const int width = Pipeline_Buffers.width;
  if (!Pipeline_Buffers.work_image || width == 0 || rows == 0 || Pipeline_Buffers.pixel_count <= 0)
    return refuse(owner, "No image to code");
  // Every coefficient is divided by this value, so a zero or a non-finite divisor is refused
  // before any work is done.
  if (!std::isfinite(divisor) || divisor == 0.0f) return refuse(owner, "Test factor 3 + 1 must not be 0");
  if (!mbwt_spiht_coding_fits(width, rows, mbwt_effective_levels()))
    return refuse(owner, "The spiht coding needs sides of at least 128 and at most as many levels as they allow");
  return true;
}

// The float wavelet of the run, also in Codec_Buffers.wavelet. The inverse layouts
// delete it on the float path; on any other way out it is deleted here.
class Old_Run_Wavelet final {
 public:
  Old_Run_Wavelet() {
    // A filter bank is made only on the float path and only when the selection reports success
    // with a pointer; it is also published through Codec_Buffers.wavelet for the layouts to use.
    if (Processing_Options.reversible == 0 && select_codec_filter_bank(&made_) != 0 && made_)
      Codec_Buffers.wavelet = made_;
  }
  ~Old_Run_Wavelet() {
    // The global is cleared before the delete, so no dangling pointer is left in Codec_Buffers.
    if (made_ && Codec_Buffers.wavelet == made_) Codec_Buffers.wavelet = nullptr;
    delete made_;
  }
  Filter_Bank_Wavelet* get() const { return made_; }
  // The inverse layouts have deleted it.
  void handed_over() {
    // Called after the inverse layouts have deleted the wavelet; dropping our pointer keeps the
    // destructor from deleting it a second time.
    if (Codec_Buffers.wavelet == made_) Codec_Buffers.wavelet = nullptr;
    made_ = nullptr;
  }
  Old_Run_Wavelet(const Old_Run_Wavelet&) = delete;
  Old_Run_Wavelet& operator=(const Old_Run_Wavelet&) = delete;

 private:
  Filter_Bank_Wavelet* made_ = nullptr;
};

}  // namespace

int run_mbwt_old(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16,
                 std::uint16_t mean) {
  const float divisor = Codec_Settings.test_factor3 + 1.0f;
  if (!old_run_acceptable(owner, rows, divisor)) return 0;
  const int width = Pipeline_Buffers.width;
  const std::size_t count = static_cast<std::size_t>(width) * rows;
  // The layouts get the longer side as their line length, cast to 16 bits.
  const auto line_length = static_cast<std::uint16_t>(std::max<int>(width, rows));

  // The mixed structures raise the level count between the transforms; no way out leaves it raised.
  struct Levels_Guard {
    std::uint8_t levels = Processing_Options.levels;
    ~Levels_Guard() { Processing_Options.levels = levels; }
  } levels_guard;
  const std::uint32_t t0 = platform::tick_count_ms();
  Old_Run_Wavelet wavelet;
  int_wavelet_forward_layouts(rows, line_length, wavelet.get());
  float* image = Pipeline_Buffers.work_image;
  for (std::size_t i = 0; i < count; ++i) {
    // Rounds half away from zero: 2.5 becomes trunc(3.0) = 3, -2.5 becomes -3 and 2.4 becomes 2.
    const float v = image[i] / divisor;
    image[i] = std::trunc(v >= 0.0f ? v + 0.5f : v - 0.5f);
  }
  Mbwt_Spiht_Indices spiht;
  spiht.encode(rows, pixels8, pixels16, Codec_Settings.bit_rate);
  const std::uint32_t t1 = platform::tick_count_ms();
  // The size is taken right after encoding; a negative size ends the run with 0 and shows no
  // report.
  const long long output_size = coded_file_size(spiht_file_name);
  if (output_size < 0) return 0;

  // Decoding multiplies the indices back by the same divisor that was used for the division.
  spiht.decode_into_work_image(rows, divisor);
  int_wavelet_inverse_layouts(rows, line_length, wavelet.get());
  // Only on the float path have the inverse layouts deleted the filter bank.
  if (Processing_Options.reversible == 0) wavelet.handed_over();
  float sse = 0.0f;
  std::uint16_t max_error = 0;
  mbwt_reconstruct(pixels8, pixels16, rows, &sse, &max_error, mean);
  const std::uint32_t t2 = platform::tick_count_ms();

  // For 16-bit images the peak value comes from the bit depth: 12 peak bits give 4095.
  if (pixels16) Codec_Buffers.max_sample = static_cast<float>(std::ldexp(1.0, Codec_Buffers.peak_bits) - 1.0);
  const Results_Figures figures = run_figures(
      mbwt_old_report_head(Processing_Options.kernel_name, Processing_Options.levels), t0, t1, t2, pixels16 != nullptr,
      rows, output_size, sse / static_cast<float>(Pipeline_Buffers.pixel_count), max_error);
  show_results_report(owner, results_report_text(Experiment_Kind::mbwt_old, figures));
  return 1;
}

void quantise_ctsuq_band_ll_copy(int x0, int y0, int w, int h, int band, unsigned char level) {
  // The copy is refreshed only by the call with level 0 and a non-empty band; calls at any other
  // level leave the previous copy as it was.
  if (level == 0 && w > 0 && h > 0) {
    auto& s = Mbwt_Variant_State;
    s.ll_width = static_cast<std::uint16_t>(w);
    s.ll_height = static_cast<std::uint16_t>(h);
    s.ll_copy.assign(static_cast<std::size_t>(w) * h, 0);
    const float half = quality() / 2;
    for (int yr = 0; yr < h; ++yr)
      for (int xr = 0; xr < w; ++xr) {
        const float c = Pipeline_Buffers.work_image[at(x0 + xr, y0 + yr)];
        // Dead zone of half a step: with D = 8, c = 3.9 is stored as 0, while c = -4.2 rounds to
        // -4.
        const float kept = std::fabs(c) < half ? 0.0f : c;
        s.ll_copy[static_cast<std::size_t>(yr) * w + xr] =
            static_cast<int>(std::clamp(std::round(kept), -2.0e9f, 2.0e9f));  // std::round: halves away from zero
      }
  }
  quantise_ctsuq_band(x0, y0, w, h, band, level);
}

void quantise_ctsuq_band_tf2(int x0, int y0, int w, int h, int band, unsigned char level) {
  // The rule's fields are, in order, state2_boundary, weight_factor, state2_factor and predicted.
  quantise_ctsuq_band_rule({0.7f, Codec_Settings.test_factor2 + 0.3f, 2.0f, false}, x0, y0, w, h, band, level);
}

void quantise_ctsuq_band_new(int x0, int y0, int w, int h, int band, unsigned char level) {
  quantise_ctsuq_band_rule({0.7f, Codec_Settings.test_factor1 + 0.3f, 1.4f, false}, x0, y0, w, h, band, level);
}

void quantise_ctsuq_band_predicted(int x0, int y0, int w, int h, int band, unsigned char level) {
  quantise_ctsuq_band_rule({1.0f, 0.3f, 2.0f, true}, x0, y0, w, h, band, level);
}

void dequantise_ctsuq_band_v2(int x0, int y0, int w, int h, int band, unsigned char level) {
  // Every level except 0 goes to the plain CTSUQ dequantiser; only level 0 is rebuilt with a dead
  // zone of D / 2.
  if (level != 0) {
    dequantise_ctsuq_band(x0, y0, w, h, band, level);
    return;
  }
  const float d = quality();
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      int sign = 0;
      const int q = mbwt_read_entry(Pipeline_Buffers.level_map[at(x, y)], &sign);
      Pipeline_Buffers.work_image[at(x, y)] = deadzone_dequantize(q, sign, d, d / 2);
    }
}

void quantise_ctsuq_new(std::uint16_t rows) { ctsuq_walk(rows, quantise_ctsuq_band_new); }

void quantise_deadzone_utq_tf2(std::uint16_t rows) {
  quantise_deadzone_utq_zone(rows, Codec_Settings.test_factor2 + 0.8f);
}

namespace {

// Level weight of a band in the walk's numbering: the finest level's bands 1/4,
// each coarser level a quarter of that, the low band as the coarsest level.
double band_weight(int band, int levels) {
  // With 3 levels, band 0 and bands 1 to 3 get 2^-6 = 1/64, bands 4 to 6 get 1/16 and bands 7 to 9
  // (the finest level) get 1/4.
  const int from_coarsest = band == 0 ? 1 : (band + 2) / 3;
  return std::ldexp(1.0, -2 * (levels - from_coarsest + 1));
}

// Allocations of the bands marked active (the others 0); a band gets a negative
// value when the rule asks for one.
void allocate(const int* statistics, int bands, const double* weights, const bool* active, double* allocation) {
  double weight_sum = 0.0, log_sum = 0.0;
  for (int b = 0; b < bands; ++b)
    if (active[b]) {
      weight_sum += weights[b];
      // Only active bands are summed here, and an active band always has a positive statistic, so
      // log2 is never taken of 0.
      log_sum += weights[b] * std::log2(static_cast<double>(statistics[b]));
    }
  // When no band is active the mean is taken as 0.
  const double log_mean = weight_sum > 0.0 ? log_sum / weight_sum : 0.0;
  for (int b = 0; b < bands; ++b)
    allocation[b] = active[b] ? quality() + 0.5 * (std::log2(static_cast<double>(statistics[b])) - log_mean) : 0.0;
}

// The scaled allocations into the table and "bud.bb".
void store_allocations(const double* allocation, int bands) {
  auto& s = Mbwt_Variant_State;
  std::fill(std::begin(s.band_bits), std::end(s.band_bits), 0);
  // The largest value is taken over every band, inactive zeros included; when it is not above 0,
  // every entry is stored as 0.
  const double largest = *std::max_element(allocation, allocation + bands);
  std::FILE* file = std::fopen(allocation_file, "wb");
  for (int b = 0; b < bands; ++b) {
    const double a = std::max(0.0, allocation[b]);
    // Scaled so the largest allocation becomes 255: with a largest value of 3, an allocation of
    // 1.5 gives lround(127.5) = 128.
    s.band_bits[b] = largest > 0.0 ? static_cast<int>(std::lround(a / largest * 255.0)) : 0;
    // Zero entries are skipped, so the file holds only the non-zero bytes; if the file cannot be
    // opened, only the table is filled.
    if (file && s.band_bits[b] != 0) std::fputc(s.band_bits[b], file);
  }
  if (file) std::fclose(file);
}

// With drop_negative, a band that gets a negative allocation leaves the mean and the
// rest are allocated again; each round drops a band, so it ends within the band count.
// The 3L + 1 bands, L at most 9: what the 30-entry tables hold.
int allocation_band_count() {
  // Levels are clamped to 0..9, since (30 - 1) / 3 = 9, which gives between 1 and 28 bands.
  return 3 * std::clamp<int>(Processing_Options.levels, 0, (Mbwt_Variant_State_Record::band_count - 1) / 3) + 1;
}

void allocate_bands(const int* statistics, double weight_reduction, bool drop_negative) {
  constexpr int most = Mbwt_Variant_State_Record::band_count;
  const int bands = allocation_band_count();
  const int levels = (bands - 1) / 3;
  double weights[most];
  bool active[most];
  double allocation[most];
  for (int b = 0; b < bands; ++b) {
    weights[b] = band_weight(b, levels) - weight_reduction;
    // A band takes part only with a positive statistic and a weight that stays above 0 after the
    // reduction.
    active[b] = statistics[b] > 0 && weights[b] > 0.0;
  }
  // Without drop_negative this runs once; with it, every further round needs at least one band
  // dropped, so the number of rounds is bounded by the band count.
  for (bool dropped = true; dropped;) {
    allocate(statistics, bands, weights, active, allocation);
    dropped = false;
    for (int b = 0; drop_negative && b < bands; ++b)
      if (active[b] && allocation[b] < 0.0) {
        active[b] = false;
        dropped = true;
      }
  }
  store_allocations(allocation, bands);
}

}  // namespace

int allocate_band_bits(const int* band_statistics) {
  allocate_bands(band_statistics, 0.0, false);
  // The largest statistic is taken over the same clamped band count that the allocation used.
  return *std::max_element(band_statistics, band_statistics + allocation_band_count());
}

void allocate_band_bits_iterative(const int* band_statistics) {
  allocate_bands(band_statistics, Codec_Settings.test_factor1, true);
}

int ll_copy_mode(int width, int height) {
  const auto& s = Mbwt_Variant_State;
  // Both sides are clamped to the stored copy, so a negative or oversized request reads no more
  // than it holds; an empty area gives a mode of 0.
  const int w = std::min<int>(std::max(width, 0), s.ll_width);
  const int h = std::min<int>(std::max(height, 0), s.ll_height);
  std::map<int, int> counts;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ++counts[s.ll_copy[static_cast<std::size_t>(y) * s.ll_width + x]];
  int mode = 0, most = 0;
  for (const auto& [value, n] : counts)
    if (n > most) {
      mode = value;
      most = n;
    }
  return mode;
}

// The doubling is done in 64 bits and then narrowed to int.
int copez_double(int a) { return static_cast<int>(2LL * a); }

float ctsuq_neighbour_activity(float v0, float v1, float v2, float v3, float v4, float, float, float, float, float) {
  int non_zero = 0;
  for (float v : {v0, v1, v2, v3, v4}) non_zero += v != 0.0f;
  // Only the first five values count: 3 non-zero values give |(-2)^3| / 125 = 0.064, none gives 1
  // and all five give 0.
  const float d = static_cast<float>(non_zero - 5);
  return std::fabs(d * d * d) / 125.0f;
}
