// Dark-region seeding and front growth in one slice: candidates of a masked slice,
// seed searches that accept a seed only where enough candidates gather, a breadth-first
// probe, and the growth of a front with a fixed or an adaptive intensity window.
#pragma once

#include <cstdint>
#include <vector>

#include "volume/region_grower.h"
#include "volume/volume_3d.h"

// State codes in Volume_3D::states.
inline constexpr std::int8_t state_front_done = 1;
inline constexpr std::int8_t state_front = 2;
inline constexpr std::int8_t state_reached = 4;
inline constexpr std::int8_t state_candidate = 5;
inline constexpr std::int8_t state_seed = 11;
inline constexpr std::int8_t state_accepted = 16;
inline constexpr std::int8_t state_probe_free = 99;
inline constexpr std::int8_t state_probe_reached = 101;

// out[x + width * y] = 5 for the dark pixels of the mask (mask 1), 0 elsewhere, against
// the mask's mean and Processing_Options.stroke_flexible. When the mean minus the offset
// equals that value the quotient is undefined and nothing is marked.
void mark_dark_candidates(int width, int height, const std::uint16_t* pixels, const std::uint8_t* mask,
                          std::int32_t* out, std::int32_t offset, std::int16_t shift);

struct Volume_Position {
  std::int16_t x = 0, y = 0, z = 0;
};

class Front_Probe final {
 public:
  std::int32_t queue_count = 0;
  std::uint32_t queue_head = 0;
  std::uint32_t queue_tail = 0;
  std::uint32_t capacity = 0;
  std::vector<Queue_Entry> queue;

  // Breadth first through state-99 voxels of the seed's slice; 0 with the voxel of the
  // tail slot once that slot is 5 or more, -1 (position unchanged) when none is left.
  int probe(Volume_3D& volume, std::int16_t& x, std::int16_t& y, std::int16_t& z);
  void probe_step(Volume_3D& volume);
};

// The three searches answer 0 with the accepted seed in (x, y, z), or -1. Voxels that a
// step reaches become state 4 and are expanded in the order of a scan of slice 0 (x
// outermost), whose last voxel is never examined.
class Seed_Search final {
 public:
  int find_seed_by_size(Volume_3D& volume, int width, int height, std::int16_t& x, std::int16_t& y, std::int16_t& z);
  int find_seed_by_stats(Volume_3D& volume, int width, int height, std::int16_t& x, std::int16_t& y, std::int16_t& z);
  int find_seed_homogeneous(Volume_3D& volume, int width, int height, std::int16_t& x, std::int16_t& y,
                            std::int16_t& z);

  // Steps on one seed; 0 once the search's count is reached.
  int mark_neighbours(Volume_3D& volume, Volume_Position seed, std::int8_t code);
  int grow_neighbours(Volume_3D& volume, Volume_Position seed, std::int8_t code);
  int grow_homogeneous(Volume_3D& volume, Volume_Position seed, std::int8_t code);
  double add_to_statistics(Volume_3D& volume, int x, int y, int z);
  double trial_mean(Volume_3D& volume, int x, int y, int z);

 private:
  std::vector<Volume_Position>* reached_ = nullptr;  // voxels the running search turned to state 4
};

class Region_Front final {
 public:
  double bound_a = 0.0;  // fixed window: lower bound; adaptive: factor of sd below the mean
  double bound_b = 0.0;  // fixed window: upper bound; adaptive: factor of sd above the mean

  // Expand every state-2 voxel of slice 0, in scan order, until none is left.
  void grow_fixed(Volume_3D& volume, int width, int height);
  void grow_adaptive(Volume_3D& volume, int width, int height);

  void grow_fixed_step(std::int8_t label, Volume_3D& volume, double a, double b, int x, int y, int z);
  void grow_adaptive_step(std::int8_t label, Volume_3D& volume, double a, double b, int x, int y, int z);
  void add_to_statistics(Volume_3D& volume, int x, int y, int z);

 private:
  std::vector<Volume_Position>* fronted_ = nullptr;  // voxels the running growth turned to state 2
};
