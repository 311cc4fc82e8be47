/*
 * Turns the float wavelet coefficients in the work image into integer indices and back, with one
 * of five scalar quantisers chosen by number. Each quantiser writes the index as a float into the
 * work image and, all but the rounding one, as a byte-plane entry in the level map, with
 * magnitudes over 127 escaped into separate bit files. The bit files are opened for output before
 * quantising and for input before dequantising. A dequantiser must visit positions in the order
 * its quantiser did, since the escape flags are read as one sequential stream. CTSUQ goes band by
 * band through ctsuq_walk, coarsest first, so each band can consult parents that are already
 * quantised.
 */
#include "experiments/mbwt_quantisers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "coding/bit_file.h"
#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

Mbwt_Quantiser_State_Record Mbwt_Quantiser_State;

namespace {
// Whether the three files are open for output (their last byte is completed on close).
bool bit_files_for_output = false;
// Whether the dequantisers take their indices from the work image.
bool indices_in_work_image = false;

// A whole positive magnitude, clipped to what the byte plane carries.
int clipped_magnitude(double m) {
  // Counts each clip into Mbwt_Quantiser_State.clipped; callers pass only whole magnitudes of 1 or
  // more.
  if (m > mbwt_largest_magnitude) {
    ++Mbwt_Quantiser_State.clipped;
    return mbwt_largest_magnitude;
  }
  return static_cast<int>(m);
}
}  // namespace

void mbwt_open_bit_files_for_output() {
  Mbwt_Quantiser_State.escape_flags = bitfile_open_output(mbwt_flags_file);
  Mbwt_Quantiser_State.spare_bits = bitfile_open_output(mbwt_spare_file);
  Mbwt_Quantiser_State.escape_words = bitfile_open_output(mbwt_words_file);
  // Only output opening resets the escape marker and the clip count; input opening leaves both as
  // the encoder left them.
  Mbwt_Quantiser_State.escapes_written = 0;
  Mbwt_Quantiser_State.clipped = 0;
  bit_files_for_output = true;
}

void mbwt_open_bit_files_for_input() {
  Mbwt_Quantiser_State.escape_flags = bitfile_open_input(mbwt_flags_file);
  Mbwt_Quantiser_State.spare_bits = bitfile_open_input(mbwt_spare_file);
  Mbwt_Quantiser_State.escape_words = bitfile_open_input(mbwt_words_file);
  bit_files_for_output = false;
}

void mbwt_close_bit_files() {
  for (Bit_File** file :
       {&Mbwt_Quantiser_State.escape_flags, &Mbwt_Quantiser_State.spare_bits, &Mbwt_Quantiser_State.escape_words}) {
    // Files never opened, or already closed, are skipped, and each pointer is cleared so a second
    // close does nothing.
    if (!*file) continue;
    // The mode recorded by the last open decides whether the files are closed as output or as
    // input.
    if (bit_files_for_output)
      bitfile_close_output(*file);
    else
      bitfile_close_input(*file);
    *file = nullptr;
  }
}

void mbwt_remove_bit_files() {
  std::remove(mbwt_flags_file);
  std::remove(mbwt_spare_file);
  std::remove(mbwt_words_file);
}

void mbwt_write_entry(std::uint8_t* byte, std::int32_t q) {
  // The magnitude is clipped again here, so an index from any source fits; magnitudes of 127 or
  // less take one byte with the sign in bit 7 and a 0 escape flag.
  const std::uint32_t m = static_cast<std::uint32_t>(std::min<std::int64_t>(std::llabs(q), mbwt_largest_magnitude));
  if (m <= 127) {
    *byte = static_cast<std::uint8_t>(q < 0 ? (m | 0x80) : m);
    bitfile_put_bit(Mbwt_Quantiser_State.escape_flags, 0);
    return;
  }
  *byte = static_cast<std::uint8_t>(m & 0x7F);
  bitfile_put_bit(Mbwt_Quantiser_State.escape_flags, 1);
  bitfile_put_bits(Mbwt_Quantiser_State.escape_words, (q < 0 ? 0x200u : 0u) | (m >> 7), 10);
  // Marks that at least one escape was written in this run; it is not a count.
  Mbwt_Quantiser_State.escapes_written = 1;
}

std::int32_t mbwt_read_entry(std::uint8_t byte, int* sign) {
  // Each call consumes one flag, so entries must be read in the order they were written; a
  // negative flag means the flag file ran out.
  const int flag = bitfile_get_bit(Mbwt_Quantiser_State.escape_flags);
  if (flag < 0) coding_fatal_error("< MBWT > %s ends before the byte plane\n", mbwt_flags_file);
  std::int32_t q;
  if (flag == 1) {
    const std::uint32_t w = bitfile_get_bits(Mbwt_Quantiser_State.escape_words, 10);
    if (Mbwt_Quantiser_State.escape_words->ended)
      coding_fatal_error("< MBWT > %s misses an escape word\n", mbwt_words_file);
    // Word 0x202 shifted by 7 is 0x10100; with byte 44 it gives 0x1012C, whose bit 0x10000 is the
    // sign and whose low 16 bits are 300, so q = -300.
    const std::uint32_t v = (w << 7) | byte;
    q = (v & 0x10000) ? -static_cast<std::int32_t>(v & 0xFFFF) : static_cast<std::int32_t>(v & 0xFFFF);
  } else {
    q = (byte & 0x80) ? -static_cast<std::int32_t>(byte & 0x7F) : byte;
  }
  *sign = q < 0 ? -1 : (q > 0 ? 1 : 0);
  return q;
}

Mbwt_Band_Sizes mbwt_band_sizes(int width, int height, int levels) {
  Mbwt_Band_Sizes s;
  // Each level splits the current low band into a low part of half rounded up and a high part of
  // half rounded down: width 10 over two levels gives lw 5, 3 and hw 5, 2.
  s.levels = std::clamp(levels, 0, Mbwt_Band_Sizes::max_levels);
  s.width = width;
  s.height = height;
  int w = width, h = height;
  for (int k = 0; k < s.levels; ++k) {
    s.lw[k] = (w + 1) / 2;
    s.hw[k] = w / 2;
    s.lh[k] = (h + 1) / 2;
    s.hh[k] = h / 2;
    w = s.lw[k];
    h = s.lh[k];
  }
  return s;
}

bool mbwt_sizes_fit(int width, int height, int levels) {
  // More than 30 levels is refused so 1 << levels stays within an int; 3 levels need both sides
  // divisible by 8, so 512 x 256 passes and 500 x 256 fails.
  if (levels < 0 || levels > 30 || width <= 0 || height <= 0) return false;
  const int unit = 1 << levels;
  return width % unit == 0 && height % unit == 0;
}

int deadzone_quantize(float x, float step, float deadzone) {
  const float a = std::fabs(x);
  if (!(a >= deadzone)) return 0;  // also NaN
  // Clipped before the conversion: the byte plane carries 16 magnitude bits.
  const double m = std::floor((a - deadzone) / step) + 1.0;
  const int q = m > 0.0 ? clipped_magnitude(m) : 0;
  return x < 0 ? -q : q;
}

float deadzone_dequantize(int q, int sign, float step, float deadzone) {
  return deadzone_dequantize_float(static_cast<float>(q), sign, step, deadzone);
}

float deadzone_dequantize_float(float q, int sign, float step, float deadzone) {
  // Sign 0 gives 0 whatever q is; otherwise q is the signed index and the result is the middle of
  // its interval: step 10, deadzone 8, q = 2 covers [18, 28) and gives 23, q = -2 gives -23.
  if (sign == 0) return 0.0f;
  if (sign == 1) return deadzone + step * (q - 0.5f);
  return step * (q + 0.5f) - deadzone;
}

// With b = 3, as the CTSUQ quantiser calls it, s runs from 0 to 6 and the weight falls from 1 at s
// = 0 through 0.25 at s = 3 to 0 at s = 6.
float ctsuq_context_weight(int s, unsigned char b) {
  const float d = static_cast<float>(s - 2 * b);
  const float n = static_cast<float>(2 * b);
  return std::fabs((d * d) / (n * n));
}

namespace {

float quality() { return Codec_Settings.quality_factor; }
float* image() { return Pipeline_Buffers.work_image; }
std::uint8_t* plane() { return Pipeline_Buffers.level_map; }
// Band coordinates are absolute image positions; the row stride is the full image width, for the
// work image and the level map alike.
std::size_t at(int x, int y) { return static_cast<std::size_t>(y) * Pipeline_Buffers.width + x; }

// Rounding half away from zero, clipped to the byte plane's range.
int round_index(float x, float step) {
  const double r = static_cast<double>(x) / step;
  // Ratios at or beyond the largest magnitude go through clipping instead of the float path, which
  // keeps the int conversion in range.
  if (!(std::fabs(r) < mbwt_largest_magnitude)) {
    if (!(r < 0 || r > 0)) return 0;  // NaN
    const int m = clipped_magnitude(std::trunc(std::fabs(r) + 0.5));
    return r < 0 ? -m : m;
  }
  // Half away from zero: x = -7.5 with step 5 gives -1.5 - 0.5 = -2.
  const float v = x >= 0 ? x / step + 0.5f : x / step - 0.5f;
  return static_cast<int>(std::trunc(v));
}

template <typename Quantise>
void quantise_rows(std::uint16_t rows, Quantise quantise) {
  const int w = Pipeline_Buffers.width;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are visited top to bottom, which fixes the order in which the escape flags are
      // written.
      const int q = quantise(image()[at(x, y)]);
      image()[at(x, y)] = static_cast<float>(q);
      mbwt_write_entry(&plane()[at(x, y)], q);
    }
}

// The index of (x, y) for a dequantiser, which then overwrites that position.
int entry_at(int x, int y, int* sign) {
  // Plane entries also consume escape flags and words, so this path must follow the quantiser's
  // order; with indices_in_work_image set no bit file is touched.
  if (!indices_in_work_image) return mbwt_read_entry(plane()[at(x, y)], sign);
  const int q = static_cast<int>(image()[at(x, y)]);
  *sign = q < 0 ? -1 : (q > 0 ? 1 : 0);
  return q;
}

template <typename Dequantise>
void dequantise_rows(std::uint16_t rows, Dequantise dequantise) {
  const int w = Pipeline_Buffers.width;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < w; ++x) {
      int sign = 0;
      const int q = entry_at(x, y, &sign);
      image()[at(x, y)] = dequantise(q, sign);
    }
}

}  // namespace

// The CTSUQ walk: low band, then per level from the coarsest its HL, LH and HH.
void ctsuq_walk(std::uint16_t rows, Ctsuq_Band_Function band_function) {
  // Bands are numbered 0 for the low band, then 3n - 2, 3n - 1 and 3n for the HL, LH and HH bands
  // of detail level n, n = 1 being the coarsest: with 3 levels, 0, then 1 to 3, 4 to 6 and 7 to 9.
  const Mbwt_Band_Sizes s = mbwt_band_sizes(Pipeline_Buffers.width, rows, Processing_Options.levels);
  const int L = s.levels;
  band_function(0, 0, s.low_width(L - 1), s.low_height(L - 1), 0, 0);
  for (int i = L - 1; i >= 0; --i) {
    const int n = L - i;
    const auto level = static_cast<unsigned char>(n);
    band_function(s.lw[i], 0, s.hw[i], s.lh[i], 3 * n - 2, level);
    band_function(0, s.lh[i], s.lw[i], s.hh[i], 3 * n - 1, level);
    band_function(s.lw[i], s.lh[i], s.hw[i], s.hh[i], 3 * n, level);
  }
}

void quantise_utq(std::uint16_t rows) {
  const float d = quality();
  quantise_rows(rows, [d](float x) { return round_index(x, d); });
}

void quantise_threshold_utq(std::uint16_t rows) {
  const float d = quality();
  // Magnitudes under t become 0 before rounding: with test factor 0 and d = 10, t is 6.6, so 6
  // becomes 0 though it would round to 1.
  const float t = d * (Codec_Settings.test_factor1 + 0.66f);
  quantise_rows(rows, [d, t](float x) { return std::fabs(x) < t ? 0 : round_index(x, d); });
}

void dequantise_utq(std::uint16_t rows) {
  const float d = quality();
  dequantise_rows(rows, [d](int q, int) { return static_cast<float>(q) * d; });
}

// The dequantiser recomputes the zone from test_factor1, so that setting must not change between
// quantising and dequantising.
void quantise_deadzone_utq(std::uint16_t rows) { quantise_deadzone_utq_zone(rows, Codec_Settings.test_factor1 + 0.8f); }

void quantise_deadzone_utq_zone(std::uint16_t rows, float zone_factor) {
  const float d = quality();
  const float zone = d * zone_factor;
  quantise_rows(rows, [d, zone](float x) { return deadzone_quantize(x, d, zone); });
}

void dequantise_deadzone_utq(std::uint16_t rows) {
  const float d = quality();
  const float zone = d * (Codec_Settings.test_factor1 + 0.8f);
  dequantise_rows(rows, [d, zone](int q, int sign) { return deadzone_dequantize(q, sign, d, zone); });
}

void quantise_round(std::uint16_t rows) {
  const std::size_t n = static_cast<std::size_t>(Pipeline_Buffers.width) * rows;
  // Step 1 with deadzone 0.5 rounds half away from zero (2.3 gives 2, 2.5 gives 3); no byte-plane
  // entries are written, and dequantising leaves these indices as the values.
  for (std::size_t i = 0; i < n; ++i) image()[i] = static_cast<float>(deadzone_quantize(image()[i], 1.0f, 0.5f));
}

void dequantise_round(std::uint16_t) {}

void quantise_ctsuq_band(int x0, int y0, int w, int h, int band, unsigned char level) {
  quantise_ctsuq_band_rule(Ctsuq_Band_Rule{}, x0, y0, w, h, band, level);
}

namespace {

// The prediction of a detail coefficient's magnitude from its upper, left and
// second-upper neighbours (as they were before quantisation) and half its
// parent (its index taken back to coefficient units), weighted per band kind.
float predicted_magnitude(const std::vector<float>& band_values, int w, int xr, int yr, int band, float parent_half) {
  struct Weights {
    float upper, left, parent_half, second_upper;
  };
  static constexpr Weights right{0.05f, 0.46f, 0.15f, 0.25f}, below{0.3f, 0.21f, 0.2f, 0.0f},
      diagonal{0.19f, 0.26f, 0.24f, 0.0f};
  const Weights& k = band % 3 == 1 ? right : (band % 3 == 2 ? below : diagonal);
  auto magnitude = [&](int x, int y) {
    return x < 0 || y < 0 ? 0.0f : std::fabs(band_values[static_cast<std::size_t>(y) * w + x]);
  };
  return k.upper * magnitude(xr, yr - 1) + k.left * magnitude(xr - 1, yr) + k.parent_half * parent_half +
         k.second_upper * magnitude(xr, yr - 2);
}

}  // namespace

void quantise_ctsuq_band_rule(const Ctsuq_Band_Rule& rule, int x0, int y0, int w, int h, int band,
                              unsigned char level) {
  if (w <= 0 || h <= 0) return;
  const float d = quality();
  float* img = image();
  // States with a border of two cells of state 0 on every side.
  const int gw = w + 4;
  std::vector<std::uint8_t> state(static_cast<std::size_t>(gw) * (h + 4), 0);
  auto cell = [&](int xr, int yr) -> std::uint8_t& { return state[static_cast<std::size_t>(yr + 2) * gw + xr + 2]; };

  // For detail bands a first pass zeroes magnitudes under d / 2 and gives each cell an initial
  // state, so cells the main loop has not reached yet still supply a context.
  if (level > 0) {
    for (int yr = 0; yr < h; ++yr)
      for (int xr = 0; xr < w; ++xr) {
        float& c = img[at(x0 + xr, y0 + yr)];
        if (std::fabs(c) < d / 2) c = 0.0f;
        const float a = std::fabs(c);
        cell(xr, yr) = c == 0.0f ? 0 : (a < rule.state2_boundary * d ? 1 : 2);
      }
  }
  // The predicted rule compares with the neighbours as they were before this band's quantisation.
  std::vector<float> band_values;
  if (rule.predicted && level > 0) {
    band_values.resize(static_cast<std::size_t>(w) * h);
    for (int yr = 0; yr < h; ++yr)
      for (int xr = 0; xr < w; ++xr) band_values[static_cast<std::size_t>(yr) * w + xr] = img[at(x0 + xr, y0 + yr)];
  }
  for (int y = y0; y < y0 + h; ++y) {
    const int yr = y - y0;
    // yv and xh pick the other row and column of the cell's 2 x 2 block by parity; a partner
    // outside the band lands in the zero border.
    const int yv = (y % 2 == 0) ? yr + 1 : yr - 1;
    for (int xr = 0; xr < w; ++xr) {
      const int x = x0 + xr;
      float& c = img[at(x, y)];
      float t, g, f;
      if (level > 0) {
        const int xh = (xr % 2 == 0) ? xr + 1 : xr - 1;
        // s sums the three other cells of the block, 0 to 6; cells already visited hold the state
        // this loop set, later ones the state of the first pass.
        const int s = cell(xh, yr) + cell(xr, yv) + cell(xh, yv);
        const float u = rule.weight_factor * ctsuq_context_weight(s, 3);
        float l;
        // The parent is, for bands 1 to 3, the low-band value at the same relative position,
        // otherwise the value at half the image coordinates; the walk has already turned it into
        // an index.
        if (band == 1)
          l = std::fabs(img[at(xr, y)]);
        else if (band <= 3)
          l = std::fabs(img[at(xr, y - y0)]);
        else
          l = std::fabs(img[at((x0 + xr) / 2, y / 2)]);
        const float parent = l;
        // Indices are whole, so l is 0 for a zero parent and 1 otherwise; a zero parent raises the
        // threshold by 0.15 d.
        l = std::min(l, 1.0f);
        // With d = 10, u = 0.25 and a nonzero parent, t = 7.5.
        t = d * (u + 0.5f + 0.15f * (1.0f - l));
        if (rule.predicted) {
          // A zero coefficient has no relative prediction error: it stays 0 whatever the threshold.
          const float p = predicted_magnitude(band_values, w, xr, yr, band, parent * d / 2);
          t = c == 0.0f ? std::numeric_limits<float>::infinity()
                        : t * (Codec_Settings.test_factor1 * std::fabs((std::fabs(c) - p) / c) + 1.0f);
        }
        // Significant detail coefficients use step 1.16 d and deadzone 0.58 d: d = 10, c = 30
        // gives floor(24.2 / 11.6) + 1 = 3.
        g = 1.16f * d;
        f = g / 2;
      } else {
        // The low band rounds to the nearest multiple of d.
        t = d / 2;
        g = d;
        f = d / 2;
      }
      const float a = std::fabs(c);
      int q = 0;
      if (a < t) {
        cell(xr, yr) = 0;
      } else {
        // A significant cell's state is 2 above state2_factor times the threshold, else 1; an
        // insignificant one is 0 for the neighbours still to come.
        cell(xr, yr) = a > rule.state2_factor * t ? 2 : 1;
        q = deadzone_quantize(c, g, f);
      }
      c = static_cast<float>(q);
      mbwt_write_entry(&plane()[at(x, y)], q);
    }
  }
}

// Thresholds only decide which indices become 0, and zeros are stored like any index, so
// dequantising needs no states: level 0 multiplies by d, detail bands take the deadzone midpoint
// with step 1.16 d.
void dequantise_ctsuq_band(int x0, int y0, int w, int h, int, unsigned char level) {
  const float d = quality();
  for (int y = y0; y < y0 + h; ++y)
    for (int x = x0; x < x0 + w; ++x) {
      int sign = 0;
      const int q = entry_at(x, y, &sign);
      image()[at(x, y)] =
          level == 0 ? static_cast<float>(q) * d : deadzone_dequantize(q, sign, 1.16f * d, d * 1.0299999999999998f / 2);
    }
}

void quantise_ctsuq(std::uint16_t rows) { ctsuq_walk(rows, quantise_ctsuq_band); }
void dequantise_ctsuq(std::uint16_t rows) { ctsuq_walk(rows, dequantise_ctsuq_band); }

// Methods 0 to 4 select CTSUQ, UTQ, threshold UTQ, deadzone UTQ and rounding; any other number
// leaves the work image as it is.
void mbwt_quantise(int method, std::uint16_t rows) {
  switch (method) {
    case 0:
      quantise_ctsuq(rows);
      break;
    case 1:
      quantise_utq(rows);
      break;
    case 2:
      quantise_threshold_utq(rows);
      break;
    case 3:
      quantise_deadzone_utq(rows);
      break;
    case 4:
      quantise_round(rows);
      break;
    default:
      break;
  }
}

// Methods 1 and 2 share the UTQ reconstruction; method 4 and unknown methods change nothing.
void mbwt_dequantise(int method, std::uint16_t rows) {
  switch (method) {
    case 0:
      dequantise_ctsuq(rows);
      break;
    case 1:
    case 2:
      dequantise_utq(rows);
      break;
    case 3:
      dequantise_deadzone_utq(rows);
      break;
    default:
      break;
  }
}

// Lets a dequantiser take the indices already in the work image instead of the byte plane and bit
// files; the flag is cleared again afterwards.
void mbwt_dequantise_indices(int method, std::uint16_t rows) {
  indices_in_work_image = true;
  mbwt_dequantise(method, rows);
  indices_in_work_image = false;
}
