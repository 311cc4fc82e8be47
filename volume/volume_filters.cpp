/*
 * Implements the neighbourhood filters declared in volume_filters.h: slice and volume medians,
 * masked slice medians, the 5 x 5 and n x n x n kernel filters and majority votes on masks. Each
 * filter first copies its input and reads neighbours only from that copy, so values written
 * earlier in a pass never feed later points. Kernel filters share kernel_value and kernel_factor
 * for the weighted sum and its divisor. Majority filters share majority_vote, which takes a
 * function choosing the three planes counted for each slice.
 */
#include "volume/volume_filters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The middle element of the window in ascending order (what a full sort would give).
template <std::size_t N>
std::int32_t median_of(std::array<std::int32_t, N>& window) {
  // Only partially orders the window, which the caller loses. The median index is 4 for 9 values,
  // 3 for 7 and 13 for 27; every caller passes an odd count.
  std::nth_element(window.begin(), window.begin() + N / 2, window.end());
  return window[N / 2];
}

// 3 x 3 median of slice z of `source` at (x, y).
std::int32_t median_3x3_at(const Int_Volume& source, int x, int y, int z) {
  // The order of the nine values does not matter, since only the median is taken.
  std::array<std::int32_t, 9> w;
  int n = 0;
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy) w[n++] = source(x + dx, y + dy, z);
  return median_of(w);
}

constexpr Kernel_5x5 make_kernel(std::array<std::int32_t, 25> k) { return k; }

}  // namespace

std::int32_t round_half_up(double value) { return static_cast<std::int32_t>(std::floor(value + 0.5)); }

// clang-format off
const Kernel_5x5 kernel_laplacian_8 = make_kernel({0, 0, 0, 0, 0,  0, -1, -1, -1, 0,  0, -1, 8, -1, 0,  0, -1, -1, -1, 0,  0, 0, 0, 0, 0});
// Sums to 0 (16 minus 16), as kernel_laplacian_8 (8 minus 8) and the difference and Prewitt
// kernels do, so kernel_factor gives 1 and the filter returns the raw weighted sum.
const Kernel_5x5 kernel_log_16 = make_kernel({0, 0, -1, 0, 0,  0, -1, -2, -1, 0,  -1, -2, 16, -2, -1,  0, -1, -2, -1, 0,  0, 0, -1, 0, 0});
const Kernel_5x5 kernel_diff_x = make_kernel({0, 0, 0, 0, 0,  0, 0, -1, 0, 0,  0, 0, 1, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0});
const Kernel_5x5 kernel_diff_y = make_kernel({0, 0, 0, 0, 0,  0, 0, 0, 0, 0,  0, -1, 1, 0, 0,  0, 0, 0, 0, 0,  0, 0, 0, 0, 0});
const Kernel_5x5 kernel_prewitt_x = make_kernel({0, 0, 0, 0, 0,  0, -1, -1, -1, 0,  0, 0, 0, 0, 0,  0, 1, 1, 1, 0,  0, 0, 0, 0, 0});
const Kernel_5x5 kernel_prewitt_x_neg = make_kernel({0, 0, 0, 0, 0,  0, 1, 1, 1, 0,  0, 0, 0, 0, 0,  0, -1, -1, -1, 0,  0, 0, 0, 0, 0});
const Kernel_5x5 kernel_prewitt_y = make_kernel({0, 0, 0, 0, 0,  0, -1, 0, 1, 0,  0, -1, 0, 1, 0,  0, -1, 0, 1, 0,  0, 0, 0, 0, 0});
const Kernel_5x5 kernel_prewitt_y_neg = make_kernel({0, 0, 0, 0, 0,  0, 1, 0, -1, 0,  0, 1, 0, -1, 0,  0, 1, 0, -1, 0,  0, 0, 0, 0, 0});
// Sums to 5, so the filter gives the rounded mean of the points x - 2 .. x + 2 of the same column;
// for 10, 11, 12, 13, 15 that is 61 / 5 = 12.2, giving 12.
const Kernel_5x5 kernel_line_x5 = make_kernel({0, 0, 1, 0, 0,  0, 0, 1, 0, 0,  0, 0, 1, 0, 0,  0, 0, 1, 0, 0,  0, 0, 1, 0, 0});
// clang-format on

void Volume_3D::median_slices_3x3() {
  // A one-slice buffer: each slice is copied whole before it is filtered, so its medians see only
  // unfiltered values.
  Int_Volume copy(width, height, 1);
  for (int z = 0; z < slices; ++z) {
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) copy(x, y, 0) = voxels(x, y, z);
    // Columns 0 and width - 1 and rows 0 and height - 1 are skipped; a slice narrower than 3 is
    // left unchanged.
    for (int x = 1; x + 1 < width; ++x)
      for (int y = 1; y + 1 < height; ++y) voxels(x, y, z) = median_3x3_at(copy, x, y, 0);
  }
}

namespace {

// A slice array and its mask must cover the extents they are filtered over.
bool covers(const Int_Slice& array, const Byte_Slice& mask, int width, int height) {
  // Larger arrays are accepted; only the part [0, width) x [0, height) is read or written.
  return array.width() >= width && array.height() >= height && mask.width() >= width && mask.height() >= height;
}

}  // namespace

void Volume_3D::median_3x3_masked(Int_Slice& array, const Byte_Slice& mask) const {
  // A slice array or mask too small for the volume's extents leaves the array unchanged, without
  // any signal to the caller.
  if (!covers(array, mask, width, height)) return;
  const Int_Slice copy = array;
  for (int x = 1; x + 1 < width; ++x)
    for (int y = 1; y + 1 < height; ++y) {
      // Points marked -1 keep their values but still enter their neighbours' windows, because the
      // window reads the unmasked copy.
      if (mask(x, y) == -1) continue;
      std::array<std::int32_t, 9> w;
      int n = 0;
      for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) w[n++] = copy(x + dx, y + dy);
      array(x, y) = median_of(w);
    }
}

void Volume_3D::median_row7_masked(Int_Slice& array, const Byte_Slice& mask) const {
  if (!covers(array, mask, width, height)) return;
  const Int_Slice copy = array;
  for (int x = 1; x + 1 < width; ++x)
    for (int y = 3; y <= height - 4; ++y) {
      if (mask(x, y) == -1) continue;
      std::array<std::int32_t, 7> w;
      for (int d = -3; d <= 3; ++d) w[d + 3] = copy(x, y + d);
      array(x, y) = median_of(w);
    }
}

void Volume_3D::median_6_neighbours() {
  const Int_Volume copy = voxels;
  for (int x = 1; x + 1 < width; ++x)
    for (int y = 1; y + 1 < height; ++y)
      for (int z = 1; z + 1 < slices; ++z) {
        // The centre and its six face neighbours; voxels on any face of the volume, or every voxel
        // when slices is below 3, keep their values.
        std::array<std::int32_t, 7> w = {copy(x, y, z),     copy(x - 1, y, z), copy(x + 1, y, z), copy(x, y - 1, z),
                                         copy(x, y + 1, z), copy(x, y, z - 1), copy(x, y, z + 1)};
        voxels(x, y, z) = median_of(w);
      }
}

// The pointer must reach 25 values; element r * 5 + c goes to row r (x offset r - 2), column c (y
// offset c - 2).
void Kernel_Filter_5x5::set_kernel(const std::int32_t* row_major_25) {
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) weights[r][c] = row_major_25[r * 5 + c];
}

namespace {

// One filtered value at (x, y) of a [width][height] source read through `at`.
template <typename Source>
std::int32_t kernel_value(const std::int32_t (&weights)[5][5], double factor, int x, int y, Source at) {
  std::int64_t a = 0;  // wide: no overflow for any weights and voxel values
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) a += static_cast<std::int64_t>(weights[r][c]) * at(x + r - 2, y + c - 2);
  // The wide sum is scaled by factor and rounded half up, so a zero-sum kernel yields the sum
  // itself.
  return round_half_up(static_cast<double>(a) * factor);
}

double kernel_factor(const std::int32_t (&weights)[5][5]) {
  std::int64_t s = 0;
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) s += weights[r][c];
  // A zero sum means no division; a negative sum gives a negative factor.
  return s == 0 ? 1.0 : 1.0 / static_cast<double>(s);
}

}  // namespace

void Kernel_Filter_5x5::apply_to_volume(Volume_3D& volume) const {
  const double factor = kernel_factor(weights);
  Int_Slice copy(volume.width, volume.height);
  for (int z = 0; z < volume.slices; ++z) {
    for (int x = 0; x < volume.width; ++x)
      for (int y = 0; y < volume.height; ++y) copy(x, y) = volume.voxels(x, y, z);
    // The two outermost columns and rows of each slice keep their values.
    for (int x = 2; x + 2 < volume.width; ++x)
      for (int y = 2; y + 2 < volume.height; ++y)
        volume.voxels(x, y, z) = kernel_value(weights, factor, x, y, [&](int i, int j) { return copy(i, j); });
  }
}

// The extents come from the caller here, not from a volume.
void Kernel_Filter_5x5::apply_masked(int width, int height, Int_Slice& array, const Byte_Slice& mask) const {
  if (!covers(array, mask, width, height)) return;
  const double factor = kernel_factor(weights);
  const Int_Slice copy = array;
  for (int x = 2; x + 2 < width; ++x)
    for (int y = 2; y + 2 < height; ++y)
      if (mask(x, y) != -1) array(x, y) = kernel_value(weights, factor, x, y, [&](int i, int j) { return copy(i, j); });
}

// Weights start at 0; the caller fills them through weights(a, b, c) before apply.
void Kernel_Filter_Cubic::set_size(std::uint32_t n) {
  size = n;
  weights = Int_Volume(static_cast<int>(n), static_cast<int>(n), static_cast<int>(n));
}

// After release, size is 0, so apply returns without changing anything.
void Kernel_Filter_Cubic::release() {
  weights.release();
  size = 0;
}

void Kernel_Filter_Cubic::apply(Volume_3D& volume) const {
  const int n = static_cast<int>(size);
  // Nothing is done when no size is set or the weights do not hold n * n * n values.
  if (n < 1 || weights.size() != static_cast<std::size_t>(n) * n * n) return;
  // For n = 3, r = 1 and above = 1, so x runs while x + 1 < width; for n = 4, r = 1 and above = 2,
  // so x starts at 1 and runs while x + 2 < width.
  const int r = (n - 1) / 2;
  const int above = n - 1 - r;  // reach on the high side: r, or r + 1 for an even n
  const Int_Volume copy = volume.voxels;
  for (int x = r; x + above < volume.width; ++x)
    for (int y = r; y + above < volume.height; ++y)
      for (int z = r; z + above < volume.slices; ++z) {
        std::int64_t sum = 0;
        for (int a = 0; a < n; ++a)
          for (int b = 0; b < n; ++b)
            for (int c = 0; c < n; ++c)
              sum += static_cast<std::int64_t>(weights(a, b, c)) * copy(x + a - r, y + b - r, z + c - r);
        volume.voxels(x, y, z) = static_cast<std::int32_t>(sum);
      }
}

// Negative when *a is below *b, zero when equal, positive otherwise.
int compare_voxel_values(const int* a, const int* b) { return *a - *b; }

void median_filter_slices(Volume_3D& volume) { volume.median_slices_3x3(); }

void median_filter_3d(Volume_3D& volume) {
  const Int_Volume copy = volume.voxels;
  // With one slice, z = 0 is both first and last and takes the 3 x 3 path.
  const int last = volume.slices - 1;
  for (int x = 1; x + 1 < volume.width; ++x)
    for (int y = 1; y + 1 < volume.height; ++y)
      for (int z = 0; z <= last; ++z) {
        // End slices lack a plane on one side, so they take the median of their own plane.
        if (z == 0 || z == last) {
          volume.voxels(x, y, z) = median_3x3_at(copy, x, y, z);
          continue;
        }
        std::array<std::int32_t, 27> w;
        int n = 0;
        for (int dx = -1; dx <= 1; ++dx)
          for (int dy = -1; dy <= 1; ++dy)
            for (int dz = -1; dz <= 1; ++dz) w[n++] = copy(x + dx, y + dy, z + dz);
        volume.voxels(x, y, z) = median_of(w);
      }
}

namespace {

// Counts of set values of the copy over each voxel's 3 x 3 in-plane window, with the
// planes counted per slice given by `planes(z)` (three slice indexes, repeats allowed).
// Separable sums keep the vote linear in the volume's size.
template <typename Planes>
void majority_vote(Byte_Volume& mask, int width, int height, int slices, int threshold, Planes planes) {
  // A mask of any other shape is left unchanged.
  if (mask.size_x() != width || mask.size_y() != height || mask.size_z() != slices) return;
  const Byte_Volume copy = mask;
  // Set counts along z of the chosen planes, then along y, then along x.
  std::vector<std::uint8_t> along_z(static_cast<std::size_t>(width) * height * slices);
  // Same layout as Volume_Array, z innermost.
  auto at = [&](std::vector<std::uint8_t>& v, int x, int y, int z) -> std::uint8_t& {
    return v[(static_cast<std::size_t>(x) * height + y) * slices + z];
  };
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y)
      for (int z = 0; z < slices; ++z) {
        // Repeated indexes count a plane more than once, so each count is 0 .. 3.
        const std::array<int, 3> p = planes(z);
        std::uint8_t count = 0;
        // Any nonzero value, -1 included, counts as set.
        for (int q : p) count = static_cast<std::uint8_t>(count + (copy(x, y, q) != 0 ? 1 : 0));
        at(along_z, x, y, z) = count;
      }
  // Rows 0 and height - 1 stay 0 here but are never read, since the final pass reads only y in 1
  // .. height - 2.
  std::vector<std::uint8_t> along_y(along_z.size());
  for (int x = 0; x < width; ++x)
    for (int y = 1; y + 1 < height; ++y)
      for (int z = 0; z < slices; ++z)
        at(along_y, x, y, z) =
            static_cast<std::uint8_t>(at(along_z, x, y - 1, z) + at(along_z, x, y, z) + at(along_z, x, y + 1, z));
  for (int x = 1; x + 1 < width; ++x)
    for (int y = 1; y + 1 < height; ++y)
      for (int z = 0; z < slices; ++z) {
        if (copy(x, y, z) == -1) continue;
        // The sum of 3 x 3 column counts of 0 .. 3 each, at most 27.
        const int count = at(along_y, x - 1, y, z) + at(along_y, x, y, z) + at(along_y, x + 1, y, z);
        mask(x, y, z) = count >= threshold ? 1 : 0;
      }
}

}  // namespace

void majority_filter_3d(const Volume_3D& volume, Byte_Volume& mask) {
  const int slices = volume.slices;
  if (slices == 1) {
    // One plane counted three times: 5 of 9 becomes 15 of 27.
    majority_vote(mask, volume.width, volume.height, 1, 15, [](int) { return std::array<int, 3>{0, 0, 0}; });
    return;
  }
  // For slices = 5 the planes are {0, 0, 1} at z = 0, {1, 2, 3} at z = 2 and {3, 4, 4} at z = 4.
  // With 0 slices no voxel is voted.
  majority_vote(mask, volume.width, volume.height, slices, 14, [slices](int z) {
    return std::array<int, 3>{z > 0 ? z - 1 : z, z, z + 1 < slices ? z + 1 : z};
  });
}

void majority_filter_slices(const Volume_3D& volume, Byte_Volume& mask) {
  // Each plane is counted three times, so 15 of 27 equals 5 of 9 in the slice.
  majority_vote(mask, volume.width, volume.height, volume.slices, 15,
                [](int z) { return std::array<int, 3>{z, z, z}; });
}
