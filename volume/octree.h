// Piecewise-constant smoothing of a volume: boxes split into octants until each is
// homogeneous (standard deviation at most a threshold) or one voxel.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "volume/volume_3d.h"

struct Octree_Box {
  std::int16_t x0 = 0, y0 = 0, z0 = 0;  // lower corner, inclusive
  std::int16_t x1 = 0, y1 = 0, z1 = 0;  // upper corner, exclusive
  float mean = 0.0f;
  float stddev = 0.0f;
  std::uint8_t leaf = 0;
  // Slot = (upper x half) + 2 (upper y half) + 4 (upper z half); null where no child.
  std::array<std::unique_ptr<Octree_Box>, 8> children;
};

void octree_split(const Int_Volume& voxels, Octree_Box& box, float threshold);
// Leaves write their mean, truncated toward zero, into every voxel of their box.
void octree_fill_means(Int_Volume& voxels, const Octree_Box& box);
// Leaves write the index of the last range (low <= mean <= high) that holds their mean.
void octree_label_leaves(Byte_Volume& labels, const Octree_Box& box, const std::pair<float, float>* ranges, int count);
void octree_free(std::unique_ptr<Octree_Box>& box);
