/*
 * Builds and inverts a multilevel hexagonal lifting transform. Each level splits the padded image
 * into four coset bands, predicts cosets 1 .. 3 from coset 0 through rings of taps and keeps the
 * residuals as details, then adds an update from the three details to coset 0 to form the low band
 * that feeds the next level. plan_level turns tap offsets into folded band indexes once per level.
 * The inverse rebuilds the same plans, undoes update then predict, and merges cosets from the
 * coarsest level down. The transform keeps a pointer to the filter set, so the set must outlive
 * it.
 */
#include "transforms/hex_transform.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// The result lies in 0 .. modulus - 1 for negative values too: positive_mod(-3, 4) is 1.
int positive_mod(int value, int modulus) { return ((value % modulus) + modulus) % modulus; }

// Offsets of the three tap geometries (see the header comment for lattice units).
bool in_geometry_a(int dx, int dy) {
  // Here dy is a multiple of 4, so dy / 4 is exact and & 1 gives its parity for negative rows too;
  // ring 0 is (-2, 0) and (2, 0) with squared length 4, and ring 1 is (0, -4) and (0, 4).
  if (positive_mod(dy, 4) != 0) return false;
  bool even_row = ((dy / 4) & 1) == 0;
  return positive_mod(dx, 4) == (even_row ? 2 : 0);
}

bool in_geometry_b(int dx, int dy) {
  // Rows at dy = 2 take dx = 3 mod 4 and rows at dy = -2 take dx = 1 mod 4, so ring 0 is (-1, 2)
  // and (1, -2) with squared length 5; geometry c mirrors these to (1, 2) and (-1, -2).
  if (positive_mod(dy, 4) != 2) return false;
  bool even_row = (((dy - 2) / 4) & 1) == 0;
  return positive_mod(dx, 4) == (even_row ? 3 : 1);
}

bool in_geometry_c(int dx, int dy) { return in_geometry_b(-dx, dy); }

// The `count` nearest rings of a geometry: ring k holds the offsets of the k-th smallest
// squared length. The search square grows until `count` rings are known to be complete.
template <typename Geometry>
std::vector<Hex_Tap_Ring> build_rings(int count, Geometry in_geometry) {
  std::vector<Hex_Tap_Ring> rings;
  if (count <= 0) return rings;
  for (long long bound = 8;; bound *= 2) {
    std::map<long long, std::vector<std::pair<int, int>>> by_length;
    for (int dy = static_cast<int>(-bound); dy <= bound; ++dy)
      for (int dx = static_cast<int>(-bound); dx <= bound; ++dx)
        if (in_geometry(dx, dy)) by_length[1LL * dx * dx + 1LL * dy * dy].emplace_back(dx, dy);
    // Rings with a squared length up to bound² lie wholly inside the square.
    std::size_t complete = 0;
    // Any offset with squared length at most bound² has |dx| and |dy| at most bound. The map is
    // sorted, so once `count` such lengths exist, the first `count` entries are all complete.
    for (const auto& [length, taps] : by_length)
      if (length <= bound * bound) ++complete;
    // Too few complete rings: retry with the bound doubled.
    if (complete < static_cast<std::size_t>(count)) continue;
    for (const auto& [length, taps] : by_length) {
      if (static_cast<int>(rings.size()) == count) break;
      Hex_Tap_Ring ring;
      for (const auto& [dx, dy] : taps) {
        ring.x_offsets.push_back(dx);
        ring.y_offsets.push_back(dy);
      }
      ring.tap_count = static_cast<int>(taps.size());
      ring.radius = static_cast<float>(std::sqrt(static_cast<double>(length)));
      rings.push_back(std::move(ring));
    }
    return rings;
  }
}

// Precomputed band indexes of one ring's taps for every band position: one position
// mapping and fold per tap, as the steps need them at each level.
struct Ring_Indexes {
  int tap_count = 0;
  std::vector<int> index;  // positions x taps
};

Ring_Indexes ring_indexes(const Hex_Tap_Ring& ring, int coset, int a, int b) {
  Ring_Indexes result;
  result.tap_count = ring.tap_count;
  // There is one index per (position, tap), with positions in row-major band order, the order
  // add_ring_term walks them.
  result.index.resize(static_cast<std::size_t>(a) * b * ring.tap_count);
  std::size_t n = 0;
  for (int y = 0; y < b; ++y)
    for (int x = 0; x < a; ++x) {
      Hex_Band_Position p = hex_coset_position(coset, x, y);
      for (int t = 0; t < ring.tap_count; ++t) {
        // The tap is anchored at the lattice position of the output coset, offset, mapped back to
        // band coordinates and folded, so taps past the band edge read mirrored samples.
        Hex_Band_Position q = hex_lattice_to_band(p.x + ring.x_offsets[t], p.y + ring.y_offsets[t]);
        q = hex_fold_position(q, a, b);
        result.index[n++] = q.y * a + q.x;
      }
    }
  return result;
}

// out[pos] += weight * mean of source over the ring's taps at pos.
void add_ring_term(const Ring_Indexes& ring, float weight, const std::vector<float>& source, std::vector<float>& out) {
  const int taps = ring.tap_count;
  const float count = static_cast<float>(taps);
  const int* index = ring.index.data();
  for (std::size_t pos = 0; pos < out.size(); ++pos, index += taps) {
    float sum = 0.0f;
    for (int t = 0; t < taps; ++t) sum += source[index[t]];
    // The mean is used rather than the sum, so a ring's weight does not depend on how many taps it
    // has.
    out[pos] += weight * (sum / count);
  }
}

// Tap indexes of the six steps for one band size.
struct Level_Plan {
  std::array<std::vector<Ring_Indexes>, 3> predict;
  std::array<std::vector<Ring_Indexes>, 3> update;
};

Level_Plan plan_level(const Hex_Transform& t, int a, int b) {
  Level_Plan plan;
  for (int k = 0; k < 3; ++k) {
    // Ring r of step k is weighted by list entry r; this holds because forward_from_floats built
    // exactly as many rings as the list has weights. Both the predict and the update rings of step
    // k are anchored at coset k + 1.
    for (const Hex_Tap_Ring& ring : t.tap_rings[hex_predict1_rings + k])
      plan.predict[k].push_back(ring_indexes(ring, k + 1, a, b));
    for (const Hex_Tap_Ring& ring : t.tap_rings[hex_update1_rings + k])
      plan.update[k].push_back(ring_indexes(ring, k + 1, a, b));
  }
  return plan;
}

std::vector<float> predict(const Level_Plan& plan, const Hex_Filter_Set& set, int k, const std::vector<float>& c0) {
  std::vector<float> p(c0.size(), 0.0f);
  for (std::size_t r = 0; r < plan.predict[k].size(); ++r) add_ring_term(plan.predict[k][r], set.predict[k][r], c0, p);
  return p;
}

std::vector<float> update_term(const Level_Plan& plan, const Hex_Filter_Set& set, const Hex_Level& level) {
  std::vector<float> u(level.detail1.size(), 0.0f);
  const std::vector<float>* details[3] = {&level.detail1, &level.detail2, &level.detail3};
  for (int k = 0; k < 3; ++k)
    for (std::size_t r = 0; r < plan.update[k].size(); ++r)
      add_ring_term(plan.update[k][r], set.update[k][r], *details[k], u);
  return u;
}

// Each 2 x 2 block holds one sample of each coset: row 2m gives cosets 0 and 1 (which is which
// depends on column + m), and row 2m + 1 gives 2 and 3; e.g. (0,0) is 0, (1,0) is 1, (1,1) is 2,
// (0,1) is 3, (0,2) is 1.
int coset_of(int column, int row) {
  int h = row / 2;
  bool odd_sum = ((column + h) & 1) != 0;
  if ((row & 1) == 0) return odd_sum ? 1 : 0;
  return odd_sum ? 2 : 3;
}

// Splits a 2a x 2b image into its four a x b coset bands.
void split_cosets(const std::vector<float>& image, int a, int b, std::array<std::vector<float>, 4>& cosets) {
  for (auto& c : cosets) c.assign(static_cast<std::size_t>(a) * b, 0.0f);
  const int w = 2 * a;
  // Every block writes once into index (i/2) * a + j/2 of each coset, so split and merge are exact
  // inverses.
  for (int i = 0; i < 2 * b; ++i)
    for (int j = 0; j < w; ++j)
      cosets[coset_of(j, i)][static_cast<std::size_t>(i / 2) * a + j / 2] = image[static_cast<std::size_t>(i) * w + j];
}

std::vector<float> merge_cosets(const std::array<const std::vector<float>*, 4>& cosets, int a, int b) {
  const int w = 2 * a;
  std::vector<float> image(static_cast<std::size_t>(w) * 2 * b);
  for (int i = 0; i < 2 * b; ++i)
    for (int j = 0; j < w; ++j)
      image[static_cast<std::size_t>(i) * w + j] = (*cosets[coset_of(j, i)])[static_cast<std::size_t>(i / 2) * a + j / 2];
  return image;
}

void forward_level(const Hex_Transform& t, const std::vector<float>& input, Hex_Level& level) {
  const int a = level.band_width, b = level.band_height;
  const Level_Plan plan = plan_level(t, a, b);
  std::array<std::vector<float>, 4> c;
  split_cosets(input, a, b, c);
  std::vector<float>* details[3] = {&level.detail1, &level.detail2, &level.detail3};
  for (int k = 0; k < 3; ++k) {
    std::vector<float> p = predict(plan, *t.set, k, c[0]);
    std::vector<float>& d = *details[k];
    d.resize(p.size());
    for (std::size_t n = 0; n < p.size(); ++n) d[n] = c[k + 1][n] - p[n];
  }
  // update_term reads the details just stored in level, so it must follow the predict loop.
  std::vector<float> u = update_term(plan, *t.set, level);
  level.low.resize(u.size());
  for (std::size_t n = 0; n < u.size(); ++n) level.low[n] = c[0][n] + u[n];
}

std::vector<float> inverse_level(const Hex_Transform& t, const Hex_Level& level, const std::vector<float>& low) {
  const int a = level.band_width, b = level.band_height;
  const Level_Plan plan = plan_level(t, a, b);
  // Undo in reverse order: the update depends only on the details, so coset 0 comes back first,
  // and only then can the predictions be rebuilt from it.
  std::vector<float> u = update_term(plan, *t.set, level);
  std::vector<float> c0(u.size());
  for (std::size_t n = 0; n < u.size(); ++n) c0[n] = low[n] - u[n];
  const std::vector<float>* details[3] = {&level.detail1, &level.detail2, &level.detail3};
  std::array<std::vector<float>, 3> c;
  for (int k = 0; k < 3; ++k) {
    std::vector<float> p = predict(plan, *t.set, k, c0);
    c[k].resize(p.size());
    for (std::size_t n = 0; n < p.size(); ++n) c[k][n] = (*details[k])[n] + p[n];
  }
  return merge_cosets({&c0, &c[0], &c[1], &c[2]}, a, b);
}

std::unique_ptr<Hex_Transform> forward_from_floats(int width, int height, const float* image, int levels,
                                                   const Hex_Filter_Set& set) {
  if (!hex_size_supported(width, height, levels)) return nullptr;
  auto t = std::make_unique<Hex_Transform>();
  t->width = width;
  t->height = height;
  t->levels = levels;
  t->set = &set;
  // Predict steps 1, 2, 3 use geometries a, b, c, and every update step uses geometry a.
  t->tap_rings[hex_predict1_rings] = hex_tap_rings_a(set.predict_size(0));
  t->tap_rings[hex_predict2_rings] = hex_tap_rings_b(set.predict_size(1));
  t->tap_rings[hex_predict3_rings] = hex_tap_rings_c(set.predict_size(2));
  for (int k = 0; k < 3; ++k) t->tap_rings[hex_update1_rings + k] = hex_tap_rings_a(set.update_size(k));
  // E.g. width 100 with 3 levels pads to 104, and the bands then halve to 52, 26 and 13.
  t->padded_width = hex_pad_size(width, levels);
  t->padded_height = hex_pad_size(height, levels);
  hex_min_max_float(image, width * height, t->float_minimum, t->float_maximum);

  std::vector<float> input = hex_extend_image(image, width, height, t->padded_width, t->padded_height);
  int a = t->padded_width, b = t->padded_height;
  t->level_records.resize(static_cast<std::size_t>(levels));
  for (int index = 0; index < levels; ++index) {
    a /= 2;
    b /= 2;
    // level_records[0] is the finest level and the last is the coarsest.
    Hex_Level& level = t->level_records[static_cast<std::size_t>(index)];
    level.band_width = a;
    level.band_height = b;
    level.level_index = index;
    forward_level(*t, input, level);
    // The low band feeds the next level; only the coarsest keeps its own.
    input = std::move(level.low);
    // clear puts the moved-from vector in a known empty state.
    level.low.clear();
  }
  t->level_records.back().low = std::move(input);
  return t;
}

// The crop of the padded reconstruction: odd rows averaged with their left neighbour,
// the first sample with the last of the padded row.
template <typename T, typename Average>
void crop_image(const std::vector<float>& r, int padded_width, int width, int height, T* out, Average average) {
  for (int i = 0; i < height; ++i) {
    const float* row = r.data() + static_cast<std::size_t>(i) * padded_width;
    T* o = out + static_cast<std::size_t>(i) * width;
    if ((i & 1) == 0) {
      for (int j = 0; j < width; ++j) o[j] = static_cast<T>(row[j]);
    } else {
      // The first odd-row sample pairs with the last sample of the padded row, not with a sample
      // of the crop.
      o[0] = average(row[0], row[padded_width - 1]);
      for (int j = 1; j < width; ++j) o[j] = average(row[j], row[j - 1]);
    }
  }
}

}  // namespace

int hex_pad_size(int side, int levels) {
  // Rounds up to a multiple of 2^levels so every level halves evenly.
  const long long step = 1LL << levels;
  return static_cast<int>((side + step - 1) / step * step);
}

bool hex_size_supported(int width, int height, int levels) {
  if (levels < 1 || levels > 30 || width < 1 || height < 1) return false;
  // E.g. 3 levels need both sides to be at least 4. This minimum also keeps the padded side at
  // most twice the side, so the mirror index in hex_extend_image stays at 0 or above.
  const long long smallest = 1LL << (levels - 1);
  return width >= smallest && height >= smallest;
}

std::vector<Hex_Tap_Ring> hex_tap_rings_a(int count) { return build_rings(count, in_geometry_a); }
std::vector<Hex_Tap_Ring> hex_tap_rings_b(int count) { return build_rings(count, in_geometry_b); }
std::vector<Hex_Tap_Ring> hex_tap_rings_c(int count) { return build_rings(count, in_geometry_c); }

Hex_Band_Position hex_lattice_to_band(int x, int y) {
  // For coset 0 with non-negative band_y the round trip is exact: lattice x = 4x + 2 * parity
  // gives r equal to that parity and returns x.
  const int band_y = y >> 2;  // floor division
  const int r = band_y % 2;   // sign of band_y
  return {(x - 2 * r) >> 2, band_y};
}

Hex_Band_Position hex_fold_position(Hex_Band_Position p, int band_width, int band_height) {
  auto fold = [](int c, int size) {
    while (c < 0 || c >= size) c = c < 0 ? -c : size - c;
    return c;
  };
  return {fold(p.x, band_width), fold(p.y, band_height)};
}

Hex_Band_Position hex_coset_position(int coset, int band_x, int band_y) {
  const int y_odd = band_y & 1, y_even = 1 - y_odd;
  switch (coset) {
    // Lattice units: cosets 0 and 1 share rows 4 * band_y and swap the 2-unit x shift with row
    // parity; cosets 2 and 3 sit on rows 4 * band_y + 2 at odd x.
    case 0: return {4 * band_x + 2 * y_odd, 4 * band_y};
    case 1: return {4 * band_x + 2 * y_even, 4 * band_y};
    case 2: return {4 * band_x + 2 * y_even + 1, 4 * band_y + 2};
    default: return {4 * band_x + 2 * y_odd + 1, 4 * band_y + 2};
  }
}

std::vector<float> hex_extend_image(const float* image, int width, int height, int padded_width, int padded_height) {
  std::vector<float> out(static_cast<std::size_t>(padded_width) * padded_height);
  // Odd rows are copied unshifted: forward and inverse then give each odd row averaged
  // with its left neighbour, as the crop undoes a half-sample shift.
  for (int i = 0; i < height; ++i) {
    const float* in = image + static_cast<std::size_t>(i) * width;
    float* row = out.data() + static_cast<std::size_t>(i) * padded_width;
    std::copy(in, in + width, row);
    // Half-sample mirror where column width repeats the last sample; e.g. width 5 padded to 8
    // fills columns 5, 6, 7 with in[4], in[3], in[2].
    for (int c = width; c < padded_width; ++c) row[c] = in[2 * width - 1 - c];
  }
  // Extra rows mirror whole padded rows the same way, so they already include the column padding.
  for (int i = height; i < padded_height; ++i)
    std::copy_n(out.data() + static_cast<std::size_t>(2 * height - 1 - i) * padded_width, padded_width,
                out.data() + static_cast<std::size_t>(i) * padded_width);
  return out;
}

void hex_min_max_float(const float* values, int n, float& minimum, float& maximum) {
  // n <= 0 leaves minimum and maximum untouched, so callers set them beforehand.
  if (n <= 0) return;
  auto [lo, hi] = std::minmax_element(values, values + n);
  minimum = *lo;
  maximum = *hi;
}

void hex_min_max_int(const std::int32_t* values, int n, std::int32_t& minimum, std::int32_t& maximum) {
  if (n <= 0) return;
  auto [lo, hi] = std::minmax_element(values, values + n);
  minimum = *lo;
  maximum = *hi;
}

std::unique_ptr<Hex_Transform> hex_forward(int width, int height, const float* image, int levels,
                                           const Hex_Filter_Set& set) {
  return forward_from_floats(width, height, image, levels, set);
}

std::unique_ptr<Hex_Transform> hex_forward_int(int width, int height, const std::int32_t* image, int levels,
                                               const Hex_Filter_Set& set) {
  // Checked here too so that forward_from_floats cannot return null before t is used.
  if (!hex_size_supported(width, height, levels)) return nullptr;
  std::vector<float> as_float(image, image + static_cast<std::size_t>(width) * height);
  auto t = forward_from_floats(width, height, as_float.data(), levels, set);
  hex_min_max_int(image, width * height, t->integer_minimum, t->integer_maximum);
  return t;
}

bool hex_forward_u16(int width, int height, const std::uint16_t* image, int levels, const Hex_Filter_Set& set) {
  if (!hex_size_supported(width, height, levels)) return false;
  std::vector<std::int32_t> values(image, image + static_cast<std::size_t>(width) * height);
  auto t = hex_forward_int(width, height, values.data(), levels, set);
  t->hex_release();
  return true;
}

std::vector<float> Hex_Transform::reconstruct_padded() const {
  if (level_records.empty()) return {};
  // Inverts levels from the coarsest low band down to the finest, giving a padded_width x
  // padded_height image; the result is empty after hex_release.
  std::vector<float> current = level_records.back().low;
  for (int index = levels - 1; index >= 0; --index)
    current = inverse_level(*this, level_records[static_cast<std::size_t>(index)], current);
  return current;
}

void Hex_Transform::hex_inverse(float* output) const {
  std::vector<float> r = reconstruct_padded();
  if (r.empty()) return;
  crop_image(r, padded_width, width, height, output, [](float p, float q) { return (p + q) / 2.0f; });
  const int n = width * height;
  float m = output[0], big_m = output[0];
  hex_min_max_float(output, n, m, big_m);
  // Stretches the reconstruction's own range onto the input's; e.g. output 0 .. 2 and input 10 ..
  // 20 send 1 to 15.
  if (big_m > m) {
    for (int k = 0; k < n; ++k)
      output[k] = (float_maximum - float_minimum) * (output[k] - m) / (big_m - m) + float_minimum;
  } else {
    // Nothing to stretch: the middle of the input's range.
    std::fill(output, output + n, float_minimum + (float_maximum - float_minimum) / 2.0f);
  }
}

void Hex_Transform::hex_inverse_int(std::int32_t* output) const {
  std::vector<float> r = reconstruct_padded();
  if (r.empty()) return;
  crop_image(r, padded_width, width, height, output,
             [](float p, float q) { return static_cast<std::int32_t>((p + q) / 2.0f); });
  const int n = width * height;
  std::int32_t m = output[0], big_m = output[0];
  hex_min_max_int(output, n, m, big_m);
  // Double arithmetic keeps the range and products of large int32 values from overflowing; the
  // results are truncated toward zero.
  const double range = static_cast<double>(integer_maximum) - integer_minimum;
  if (big_m > m) {
    for (int k = 0; k < n; ++k)
      output[k] = static_cast<std::int32_t>(range * (static_cast<double>(output[k]) - m) / (static_cast<double>(big_m) - m) +
                                            integer_minimum);
  } else {
    std::fill(output, output + n, static_cast<std::int32_t>(integer_minimum + range / 2.0));
  }
}

void Hex_Transform::hex_inverse_u16(std::uint16_t* output) const {
  std::vector<std::int32_t> values(static_cast<std::size_t>(width) * height);
  hex_inverse_int(values.data());
  // Clamped to the uint16 range before the narrowing cast.
  for (std::size_t k = 0; k < values.size(); ++k)
    output[k] = static_cast<std::uint16_t>(std::clamp<std::int32_t>(values[k], 0, 65535));
}

void Hex_Transform::hex_release() {
  // Swapping with empty vectors frees their storage; hex_inverse and hex_inverse_int then leave
  // output unchanged.
  std::vector<Hex_Level>().swap(level_records);
  for (auto& rings : tap_rings) std::vector<Hex_Tap_Ring>().swap(rings);
}
