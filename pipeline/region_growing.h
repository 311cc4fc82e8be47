// Region-growing segmentation of one slice or of a slice stack: regions of
// samples in a window around the water level are seeded on a grid, flooded,
// merged into the largest one by their contacts, hole-filled and, in mode 5,
// marked with their border (2) and low-density areas (4) on top of the region (1).
#pragma once

#include <cstdint>
#include <vector>

struct Region_Grow_Volume {
  const std::uint16_t* samples;  // voxel (x, y, z) at x + y * width + z * width * height
  int width, height, slices;
  int reference;
};

// The chain's entry: window choice c 0 takes low and high as given; otherwise
// the window comes from the histogram (width 6c + 60). Output: one byte per voxel.
void region_grow_segment(const std::uint16_t* samples, int width, int height, int slices, int reference,
                         int window_choice, int low, int high, std::uint8_t* output);

struct Region_Grow_Parameters {
  int histogram_window = 0;
  int low = 0, high = 0;
  int depth_limit = 10200;
  int mode = 5;
  int in_plane_limit = 5;
  int between_slice_limit = 100;
  int grid_step_xy = 32;
  int grid_step_z = 1;
  float low_density_factor = 0.5f;
  int low_density_size = 35;
};

void region_grow_core(const Region_Grow_Volume& volume, const Region_Grow_Parameters& p, std::uint8_t* output);

// Breadth-first fill in slice z over 4-neighbours that lie in the window
// (low <= sample - reference <= high) and carry no label; returns the voxels labelled.
std::int64_t flood_fill_region(int x, int y, int z, std::uint16_t label, const Region_Grow_Volume& volume, int low,
                               int high, std::uint16_t* labels);

// False outside the volume; else stores the voxel index and tells whether it lies in the window.
bool in_grow_window(int x, int y, int z, const Region_Grow_Volume& volume, int low, int high, std::size_t& index);

// Window from the histogram: the second peak above the first, width wide.
void histogram_window(const Region_Grow_Volume& volume, int window_width, int& low, int& high);

// Labels the seed when it lies in the window, then fills from each of its 4 in-plane
// neighbours, or its 6 spatial neighbours when in_plane_only is 0 (each fill stays in its
// neighbour's slice). Returns the voxels labelled; 0 when the seed is outside the window.
std::int64_t grow_from_neighbours(int x, int y, int z, std::uint16_t label, const Region_Grow_Volume& volume, int low,
                                  int high, std::uint16_t* labels, int in_plane_only);

// Every inner voxel of each slice of a byte volume becomes the median of its 5-voxel cross
// (itself and its 4 in-plane neighbours), taken from the slice as it was before the pass.
void median_filter_cross(std::uint8_t* volume, int width, int height, int slices);

// Sorts n bytes in ascending order.
void sort_bytes(std::uint8_t* bytes, int n);
