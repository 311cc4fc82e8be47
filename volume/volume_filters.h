// Neighbourhood filters of the volume analysis: medians, the 5 x 5 kernel filter over
// slices and the n x n x n kernel. Every filter reads a private copy of its input and
// writes in place; points whose neighbourhood does not fit keep their values.
#pragma once

#include <array>
#include <cstdint>

#include "volume/volume_3d.h"

// floor(value + 0.5): 3 for 2.5, -2 for -2.5.
std::int32_t round_half_up(double value);

using Kernel_5x5 = std::array<std::int32_t, 25>;  // row r (x offset r - 2), column c (y offset c - 2)

// The kernels the edge pipelines and the midline search use.
extern const Kernel_5x5 kernel_laplacian_8;
extern const Kernel_5x5 kernel_log_16;
extern const Kernel_5x5 kernel_diff_x;
extern const Kernel_5x5 kernel_diff_y;
extern const Kernel_5x5 kernel_prewitt_x;
extern const Kernel_5x5 kernel_prewitt_x_neg;
extern const Kernel_5x5 kernel_prewitt_y;
extern const Kernel_5x5 kernel_prewitt_y_neg;
extern const Kernel_5x5 kernel_line_x5;

class Kernel_Filter_5x5 final {
 public:
  std::int32_t weights[5][5] = {};

  void set_kernel(const std::int32_t* row_major_25);
  void set_kernel(const Kernel_5x5& kernel) { set_kernel(kernel.data()); }
  // Filters every slice of the voxels; the result is the weighted sum divided by the
  // sum of the weights (not divided when they sum to 0), rounded half up.
  void apply_to_volume(Volume_3D& volume) const;
  // The same on one slice array, leaving points whose mask is -1.
  void apply_masked(int width, int height, Int_Slice& array, const Byte_Slice& mask) const;
};

class Kernel_Filter_Cubic final {
 public:
  std::uint32_t size = 0;
  Int_Volume weights;  // [n][n][n], set by the caller after set_size

  void set_size(std::uint32_t n);
  void release();
  // Interior voxels become the (unnormalised) weighted sum of their n x n x n
  // neighbourhood. For an even n the neighbourhood reaches one further on the high side;
  // only voxels whose whole neighbourhood lies inside are changed.
  void apply(Volume_3D& volume) const;
};

// Post-filters of volumes and region masks. The outermost columns and rows of every
// slice never change.
int compare_voxel_values(const int* a, const int* b);
void median_filter_slices(Volume_3D& volume);
// 3 x 3 x 3 median; the first and the last slice get the 3 x 3 median of their own plane.
void median_filter_3d(Volume_3D& volume);
// Majority of 27 (14 set) on a mask; voxels of -1 are left alone and count as set.
// A volume of one slice votes 5 of 9 in its plane. The first slice counts its own plane
// for the missing one below, the last slice likewise for the missing one above.
void majority_filter_3d(const Volume_3D& volume, Byte_Volume& mask);
// Majority of 9 (5 set) in every slice.
void majority_filter_slices(const Volume_3D& volume, Byte_Volume& mask);
