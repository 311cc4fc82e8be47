// Voxel volumes of a CT slice series and the byte volumes derived from them.
//
// Every volume is indexed [x][y][z] (x along a row, y along a column, z over the slices)
// and held in one contiguous block with z innermost, so loops with z innermost run
// through memory in order. Shared label values: -1 outside the object, -5 blocked,
// -2 front region, 3 midline.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

template <typename T>
class Volume_Array final {
 public:
  Volume_Array() = default;
  Volume_Array(int size_x, int size_y, int size_z, T value = T{})
      : size_x_(size_x), size_y_(size_y), size_z_(size_z),
        data_(static_cast<std::size_t>(size_x) * size_y * size_z, value) {}

  T& operator()(int x, int y, int z) { return data_[index(x, y, z)]; }
  const T& operator()(int x, int y, int z) const { return data_[index(x, y, z)]; }

  bool empty() const { return data_.empty(); }
  int size_x() const { return size_x_; }
  int size_y() const { return size_y_; }
  int size_z() const { return size_z_; }
  std::size_t size() const { return data_.size(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  void fill(T value) { std::fill(data_.begin(), data_.end(), value); }
  void release() {
    std::vector<T>().swap(data_);
    size_x_ = size_y_ = size_z_ = 0;
  }
  bool same_shape(const Volume_Array& other) const {
    return size_x_ == other.size_x_ && size_y_ == other.size_y_ && size_z_ == other.size_z_;
  }

 private:
  std::size_t index(int x, int y, int z) const {
    return (static_cast<std::size_t>(x) * size_y_ + static_cast<std::size_t>(y)) * size_z_ + static_cast<std::size_t>(z);
  }
  int size_x_ = 0, size_y_ = 0, size_z_ = 0;
  std::vector<T> data_;
};

using Int_Volume = Volume_Array<std::int32_t>;
using Byte_Volume = Volume_Array<std::int8_t>;

// One slice as an array [width][height]: a volume one slice thick.
template <typename T>
class Slice_Array final {
 public:
  Slice_Array() = default;
  Slice_Array(int width, int height, T value = T{})
      : width_(width), height_(height), data_(static_cast<std::size_t>(width) * height, value) {}
  T& operator()(int x, int y) { return data_[static_cast<std::size_t>(x) * height_ + y]; }
  const T& operator()(int x, int y) const { return data_[static_cast<std::size_t>(x) * height_ + y]; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  int width_ = 0, height_ = 0;
  std::vector<T> data_;
};

using Int_Slice = Slice_Array<std::int32_t>;
using Byte_Slice = Slice_Array<std::int8_t>;

inline constexpr std::int8_t label_outside = -1;
inline constexpr std::int8_t label_front = -2;
inline constexpr std::int8_t label_blocked = -5;
inline constexpr std::int8_t label_midline = 3;

// Largest extent: loops of the volume operations count with 16-bit indexes.
inline constexpr int volume_max_extent = 32767;

// Allocation and release of the three-dimensional arrays. Elements start at 0.
Int_Volume alloc_int_volume(int size_x, int size_y, int size_z);
void free_int_volume(Int_Volume& volume);
Byte_Volume alloc_byte_volume(int size_x, int size_y, int size_z);
void free_byte_volume(Byte_Volume& volume);

class Volume_3D final {
 public:
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t slices = 0;
  Int_Volume voxels;
  std::int32_t min_value = 0;
  std::int32_t max_value = 0;
  float scale_x = 1.0f, scale_y = 1.0f, scale_z = 1.0f;
  std::vector<std::int32_t> histogram;  // bin b counts the voxels of value min_value + b
  std::int32_t histogram_min_count = 0;
  std::int32_t histogram_max_count = 0;
  Byte_Volume labels;
  Byte_Volume edge_labels;
  std::int8_t valley_count = 0;
  std::int32_t region_count = 0;
  std::int32_t seed_count = 0;
  std::int32_t region_sum = 0;
  double region_mean = 0.0;
  std::int32_t first_count = 0;
  double region_stddev = 0.0;
  double region_sum_squares = 0.0;
  std::int32_t trial_sum = 0;
  double trial_mean = 0.0;
  double trial_sum_squares = 0.0;
  Byte_Volume states;
  Byte_Volume marks;
  std::uint8_t class_count = 0;
  std::vector<std::int32_t> smoothed_histogram;

  Volume_3D() = default;
  Volume_3D(const Volume_3D&) = delete;
  Volume_3D& operator=(const Volume_3D&) = delete;

  // Sets the extents and allocates zeroed voxels; every derived array is released.
  // False (nothing changed) when an extent is 0 or above volume_max_extent.
  bool allocate(int width, int height, int slices);

  // Value range, histogram and its smallest and largest bin counts. A volume without
  // voxels gets the range 0 .. 0 and an empty histogram.
  Volume_3D& compute_histogram();

  // A byte volume of the volume's extents, made when empty. New label volumes start at
  // -1 (outside), the others at 0.
  Byte_Volume& ensure_labels();
  Byte_Volume& ensure_edge_labels();
  Byte_Volume& ensure_states();
  Byte_Volume& ensure_marks();

  // Median filters (see volume_filters.h for the kernels).
  void median_slices_3x3();
  void median_3x3_masked(Int_Slice& array, const Byte_Slice& mask) const;
  void median_row7_masked(Int_Slice& array, const Byte_Slice& mask) const;
  void median_6_neighbours();

  // Intensity classes into `labels`: 0 for value 0 and 1, 2, ... between the thresholds
  // found at the valleys of the smoothed histogram; or the nearest of k centres (1 .. 10).
  void classify_by_valleys();
  void classify_kmeans(int k);

  // Every voxel becomes the mean (truncated) of its homogeneous octree box.
  void octree_smooth(float threshold);

  // The head's midline in slice z (background labelled -1) as label 3; an earlier
  // midline of the slice is cleared first. half_width bounds the recentring walk,
  // repeats is the number of refinements. A slice without outline or without both
  // ends gets no midline.
  void find_midline(int z, int half_width, int repeats);

  // Edge pipelines writing `edge_labels`: the two-valued contour map (voxels become the
  // contour response), the Laplacian-of-Gaussian magnitude in seven bands of 25 (voxels
  // become the magnitude), and the midline traced through slices 8 .. slices - 2
  // (1 strong edge, 3 midline; voxels unchanged).
  void edge_contours();
  void laplacian_bands();
  void trace_midline();
};
