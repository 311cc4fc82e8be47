/*
 * Region_Grower grows one region at a time from a seed, keeping a ring queue and a visited volume
 * between growths. start checks the seed, reallocates when the volume size changes, and resets the
 * queue and the window. Each growth marks and pushes the seed, then calls its step function until
 * the queue is empty. Only voxels with low < value < high are admitted, but the seed itself is
 * never tested. grow_3d marks its region in visited, while the slice growths write into
 * volume.labels; grow_slice_mean also sums the voxels it adds and appends their mean to a text
 * file.
 */
#include "volume/region_grower.h"

#include <cstdio>

#include "volume/volume_filters.h"

// When the ring is full it doubles, unwinding the entries into order. Example: capacity 4, head 2
// and count 4 hold entries in slots 2, 3, 0, 1. These move to slots 0 to 3 of an 8-slot ring, and
// the new entry goes to slot 4.
void Region_Grower::push(int x, int y, int z) {
  if (static_cast<std::uint32_t>(queue_count) == capacity) {
    // A front wider than one slice (possible in 3-D): enlarge the ring, keeping the
    // waiting entries in their order, so that no entry is overwritten.
    std::vector<Queue_Entry> larger(capacity * 2u);
    for (std::uint32_t k = 0; k < capacity; ++k) larger[k] = queue[(queue_head + k) % capacity];
    queue.swap(larger);
    queue_head = 0;
    capacity *= 2u;
  }
  // The write slot follows head + count modulo capacity, and queue_tail records the slot last
  // written.
  const std::uint32_t slot = (queue_head + static_cast<std::uint32_t>(queue_count)) % capacity;
  queue[slot] = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), static_cast<std::int16_t>(z)};
  queue_tail = slot;
  ++queue_count;
}

// This call requires queue_count > 0; every caller checks before calling.
Queue_Entry Region_Grower::take() {
  Queue_Entry e = queue[queue_head];
  queue_head = queue_head + 1 == capacity ? 0 : queue_head + 1;
  --queue_count;
  return e;
}

bool Region_Grower::start(const Volume_3D& volume, int x, int y, int z, int new_low, int new_high,
                          bool needs_visited) {
  // For an empty volume or a seed outside it, the call returns false and the growth writes
  // nothing.
  if (volume.voxels.empty() || x < 0 || y < 0 || z < 0 || x >= volume.width || y >= volume.height ||
      z >= volume.slices)
    return false;
  const bool other_size = allocated && (size_x != volume.width || size_y != volume.height || size_z != volume.slices);
  if (other_size) release();  // a grower serves one size at a time; start afresh for another
  size_x = static_cast<std::int16_t>(volume.width);
  size_y = static_cast<std::int16_t>(volume.height);
  size_z = static_cast<std::int16_t>(volume.slices);
  slice = static_cast<std::int16_t>(z);
  if (!allocated) {
    // The first ring holds one slice's worth of entries, and push enlarges it when needed.
    capacity = static_cast<std::uint32_t>(volume.width) * volume.height;
    queue.assign(capacity, Queue_Entry{});
    allocated = 1;
  }
  // The visited volume is made on the first growth that needs it, whichever ran before.
  if (needs_visited && visited.empty()) visited = alloc_byte_volume(volume.width, volume.height, volume.slices);
  low = new_low;
  high = new_high;
  // Clearing count and head discards any entries left from an earlier growth. The capacity is
  // kept, including any doubling.
  queue_count = 0;
  queue_head = 0;
  return true;
}

void Region_Grower::grow_3d(const Volume_3D& volume, int x, int y, int z, int new_low, int new_high,
                            std::int8_t in_plane_only, std::uint8_t filter, std::uint8_t block_outside) {
  if (!start(volume, x, y, z, new_low, new_high, true)) return;
  // Voxels labelled label_outside start at -1, which visit never enters because it needs 0. This
  // relies on labels and visited being laid out element for element alike.
  const bool block = block_outside != 0 && !volume.labels.empty();
  if (block) {
    const std::int8_t* labels = volume.labels.data();
    std::int8_t* v = visited.data();
    for (std::size_t k = 0; k < visited.size(); ++k) v[k] = labels[k] == label_outside ? -1 : 0;
  } else {
    visited.fill(0);
  }
  // The seed is marked before it is pushed, so no neighbour can queue it again.
  visited(x, y, z) = 1;
  push(x, y, z);
  while (queue_count > 0) grow_step_3d(volume, in_plane_only != 0);
  if (filter != 0 && in_plane_only == 0) majority_filter_3d(volume, visited);
}

void Region_Grower::grow_step_3d(const Volume_3D& volume, bool in_plane_only) {
  if (queue_count == 0) return;
  const Queue_Entry e = take();
  const int x = e.x, y = e.y, z = e.z;
  // A voxel is marked before it is pushed, so each voxel enters the queue at most once.
  auto visit = [&](int nx, int ny, int nz) {
    std::int8_t& v = visited(nx, ny, nz);
    const std::int32_t value = volume.voxels(nx, ny, nz);
    if (v == 0 && low < value && value < high) {
      v = 1;
      push(nx, ny, nz);
    }
  };
  if (x + 1 < volume.width) visit(x + 1, y, z);
  if (x > 0) visit(x - 1, y, z);
  if (y + 1 < volume.height) visit(x, y + 1, z);
  if (y > 0) visit(x, y - 1, z);
  // When in_plane_only is set, the growth never leaves the seed's slice.
  if (!in_plane_only) {
    if (z + 1 < volume.slices) visit(x, y, z + 1);
    if (z > 0) visit(x, y, z - 1);
  }
}

namespace {

// Offsets in the order the slice growths examine them: 4 neighbours, then the diagonals.
constexpr int neighbour_dx[8] = {1, -1, 0, 0, -1, 1, -1, 1};
constexpr int neighbour_dy[8] = {0, 0, 1, -1, -1, -1, 1, 1};

}  // namespace

void Region_Grower::grow_slice(Volume_3D& volume, int x, int y, int z, int new_low, int new_high, std::int8_t label) {
  if (!start(volume, x, y, z, new_low, new_high, false)) return;
  // The seed takes the label whatever its value.
  volume.ensure_labels()(x, y, z) = label;
  push(x, y, z);
  while (queue_count > 0) grow_slice_step(volume, label);
}

void Region_Grower::grow_slice_mean(Volume_3D& volume, int x, int y, int z, int new_low, int new_high,
                                    std::int8_t label) {
  if (!start(volume, x, y, z, new_low, new_high, false)) return;
  added_count = 0;
  added_sum = 0;
  volume.ensure_labels()(x, y, z) = label;
  push(x, y, z);
  while (queue_count > 0) grow_slice_mean_step(volume, label);
  // The integer division truncates, so a sum of 1000 over 3 voxels gives 333. A zero sum gives 0,
  // which includes the case where no voxel was added, so the count is never used as a divisor when
  // it is 0.
  added_mean = added_sum != 0 ? static_cast<std::int32_t>(added_sum / added_count) : 0;
  // If the file cannot be opened, nothing is written and the growth still counts as done.
  if (std::FILE* f = std::fopen(mean_file_name, "a")) {
    std::fprintf(f, "wartosc srednia: %d \n", static_cast<int>(added_mean));
    std::fclose(f);
  }
}

void Region_Grower::grow_slice_step(Volume_3D& volume, std::int8_t label) { slice_step(volume, label, 4, false); }

void Region_Grower::grow_slice_mean_step(Volume_3D& volume, std::int8_t label) { slice_step(volume, label, 8, true); }

// With 4 neighbours only the axis offsets are used; with 8 the diagonals are added. A voxel
// already carrying this label, or label_blocked, is skipped, and other labels are overwritten. The
// label is written before the push, so each voxel is queued at most once.
void Region_Grower::slice_step(Volume_3D& volume, std::int8_t label, int neighbours, bool sum_added) {
  if (queue_count == 0) return;
  const Queue_Entry e = take();
  for (int k = 0; k < neighbours; ++k) {
    const int nx = e.x + neighbour_dx[k], ny = e.y + neighbour_dy[k];
    if (nx < 0 || ny < 0 || nx >= volume.width || ny >= volume.height) continue;
    std::int8_t& l = volume.labels(nx, ny, e.z);
    const std::int32_t value = volume.voxels(nx, ny, e.z);
    if (l != label && l != label_blocked && low < value && value < high) {
      l = label;
      if (sum_added) {
        added_sum += value;
        ++added_count;
      }
      push(nx, ny, e.z);
    }
  }
}

// After release, the next start allocates a fresh ring and, when needed, a fresh visited volume.
void Region_Grower::release() {
  free_byte_volume(visited);
  std::vector<Queue_Entry>().swap(queue);
  capacity = 0;
  queue_count = 0;
  queue_head = 0;
  allocated = 0;
}
