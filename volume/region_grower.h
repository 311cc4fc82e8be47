// Breadth-first region growing from one seed through the voxels strictly inside an
// intensity window, with a first-in first-out ring of pending voxels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "volume/volume_3d.h"

struct Queue_Entry {
  std::int16_t x = 0, y = 0, z = 0;
};

class Region_Grower final {
 public:
  // grow_3d: 0 free, 1 in the region, -1 (255) blocked.
  Byte_Volume visited;
  std::int32_t queue_count = 0;
  std::uint32_t queue_head = 0;
  std::uint32_t queue_tail = 0;
  std::int32_t high = 0;
  std::int32_t low = 0;
  std::uint32_t capacity = 0;
  std::int32_t added_count = 0;
  std::int64_t added_sum = 0;  // wide: a slice of 16-bit values overflows 32 bits
  std::int32_t added_mean = 0;
  std::int16_t slice = 0;
  std::int16_t size_x = 0, size_y = 0, size_z = 0;
  std::vector<Queue_Entry> queue;
  std::uint8_t allocated = 0;

  // Name of the text file grow_slice_mean appends its mean to, in the current folder.
  static constexpr const char* mean_file_name = "wartosci_srednich.txt";

  // Grows into `visited` through 4 in-plane neighbours, and the two of the adjacent
  // slices unless in_plane_only. With block_outside, voxels labelled -1 start blocked;
  // with filter (and not in plane only), the result gets the 3-D majority vote.
  void grow_3d(const Volume_3D& volume, int x, int y, int z, int low, int high, std::int8_t in_plane_only,
               std::uint8_t filter, std::uint8_t block_outside);
  // Grows in slice z through 4 neighbours, writing `label` into the volume's labels.
  void grow_slice(Volume_3D& volume, int x, int y, int z, int low, int high, std::int8_t label);
  // As grow_slice through 8 neighbours; appends the mean of the added voxels (the seed
  // not counted) to mean_file_name.
  void grow_slice_mean(Volume_3D& volume, int x, int y, int z, int low, int high, std::int8_t label);

  // One take-and-expand step of each growth.
  void grow_step_3d(const Volume_3D& volume, bool in_plane_only);
  void grow_slice_step(Volume_3D& volume, std::int8_t label);
  void grow_slice_mean_step(Volume_3D& volume, std::int8_t label);

  void release();

 private:
  bool start(const Volume_3D& volume, int x, int y, int z, int low, int high, bool needs_visited);
  void push(int x, int y, int z);
  void slice_step(Volume_3D& volume, std::int8_t label, int neighbours, bool sum_added);
  Queue_Entry take();
};
