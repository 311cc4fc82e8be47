/*
 * Allocation and derived data of Volume_3D. allocate checks and sets the extents, drops every
 * derived volume and histogram, and creates the voxel grid. compute_histogram bins the voxels
 * between their minimum and maximum and records the extreme bin counts. The ensure_ methods create
 * a label, edge, state or mark volume on first use or when its size no longer matches the extents.
 */
#include "volume/volume_3d.h"

#include <limits>

Int_Volume alloc_int_volume(int size_x, int size_y, int size_z) { return Int_Volume(size_x, size_y, size_z); }
void free_int_volume(Int_Volume& volume) { volume.release(); }
Byte_Volume alloc_byte_volume(int size_x, int size_y, int size_z) { return Byte_Volume(size_x, size_y, size_z); }
void free_byte_volume(Byte_Volume& volume) { volume.release(); }

bool Volume_3D::allocate(int new_width, int new_height, int new_slices) {
  // Each extent must lie in 1 .. volume_max_extent; on failure the volume keeps its old contents
  // and extents.
  for (int extent : {new_width, new_height, new_slices})
    if (extent < 1 || extent > volume_max_extent) return false;
  // Everything derived depends on the extents.
  labels.release();
  edge_labels.release();
  states.release();
  marks.release();
  histogram.clear();
  smoothed_histogram.clear();
  width = static_cast<std::uint16_t>(new_width);
  height = static_cast<std::uint16_t>(new_height);
  slices = static_cast<std::uint16_t>(new_slices);
  voxels = alloc_int_volume(width, height, slices);
  return true;
}

Volume_3D& Volume_3D::compute_histogram() {
  // Sentinels: min starts at the largest int32 and max at its negation, so the first voxel
  // replaces both.
  min_value = std::numeric_limits<std::int32_t>::max();
  histogram_min_count = std::numeric_limits<std::int32_t>::max();
  max_value = -std::numeric_limits<std::int32_t>::max();
  histogram_max_count = -std::numeric_limits<std::int32_t>::max();
  histogram.clear();
  // An empty voxel grid gives zero bounds and counts and an empty histogram.
  if (voxels.empty()) {
    min_value = max_value = 0;
    histogram_min_count = histogram_max_count = 0;
    return *this;
  }
  const std::int32_t* v = voxels.data();
  const std::size_t n = voxels.size();
  for (std::size_t k = 0; k < n; ++k) {
    if (v[k] > max_value) max_value = v[k];
    if (v[k] < min_value) min_value = v[k];
  }
  // One bin per value from min to max, sized in 64 bits: voxels -1000 .. 3000 give 4001 bins,
  // value v in bin v - min.
  histogram.assign(static_cast<std::size_t>(static_cast<std::int64_t>(max_value) - min_value + 1), 0);
  for (std::size_t k = 0; k < n; ++k) ++histogram[static_cast<std::size_t>(static_cast<std::int64_t>(v[k]) - min_value)];
  for (std::int32_t count : histogram) {
    if (count > histogram_max_count) histogram_max_count = count;
    if (count < histogram_min_count) histogram_min_count = count;
  }
  return *this;
}

namespace {

// Recreates the volume filled with `start` when it is empty or its size differs from the owner's;
// a matching volume comes back with its contents kept.
Byte_Volume& ensure(Byte_Volume& volume, const Volume_3D& owner, std::int8_t start) {
  if (volume.empty() || volume.size_x() != owner.width || volume.size_y() != owner.height ||
      volume.size_z() != owner.slices)
    volume = Byte_Volume(owner.width, owner.height, owner.slices, start);
  return volume;
}

}  // namespace

// Labels start as label_outside, the other three volumes as 0.
Byte_Volume& Volume_3D::ensure_labels() { return ensure(labels, *this, label_outside); }
Byte_Volume& Volume_3D::ensure_edge_labels() { return ensure(edge_labels, *this, 0); }
Byte_Volume& Volume_3D::ensure_states() { return ensure(states, *this, 0); }
Byte_Volume& Volume_3D::ensure_marks() { return ensure(marks, *this, 0); }
