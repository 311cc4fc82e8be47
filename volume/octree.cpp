/*
 * Smooths an integer volume into constant blocks. octree_split builds a tree of boxes from the
 * voxel values. For each box it computes the mean and the population standard deviation. Where the
 * deviation exceeds the threshold and the box holds more than one voxel, it recurses into up to
 * eight sub-boxes, and every other box becomes a leaf. octree_fill_means and octree_label_leaves
 * then walk only the leaves, writing either the mean or a range index over each leaf's voxels.
 * Volume_3D::octree_smooth runs split, fill and free in that order on a root box covering the
 * whole volume.
 */
#include "volume/octree.h"

#include <cmath>

// Two passes over the box: the first sums the values to get the mean, and the second sums squared
// deviations from that mean. The deviation divides by the voxel count, not the count minus one, so
// it is the population deviation.
void octree_split(const Int_Volume& voxels, Octree_Box& box, float threshold) {
  box.leaf = 0;
  double sum = 0.0;
  for (int x = box.x0; x < box.x1; ++x)
    for (int y = box.y0; y < box.y1; ++y)
      for (int z = box.z0; z < box.z1; ++z) sum += voxels(x, y, z);
  const double count = static_cast<double>(box.x1 - box.x0) * (box.y1 - box.y0) * (box.z1 - box.z0);
  const double mean = sum / count;
  box.mean = static_cast<float>(mean);
  double squares = 0.0;
  for (int x = box.x0; x < box.x1; ++x)
    for (int y = box.y0; y < box.y1; ++y)
      for (int z = box.z0; z < box.z1; ++z) {
        const double d = voxels(x, y, z) - mean;
        squares += d * d;
      }
  box.stddev = static_cast<float>(std::sqrt(squares / count));

  const int ex = box.x1 - box.x0, ey = box.y1 - box.y0, ez = box.z1 - box.z0;
  // The negated comparison also makes a leaf when either value is NaN. A deviation exactly equal
  // to the threshold stops the split, for example threshold 2.0 and stddev 2.0.
  if (!(threshold < box.stddev) || (ex == 1 && ey == 1 && ez == 1)) {
    box.leaf = 1;
    return;
  }
  // Each axis of extent 2 or more is halved (lower half the smaller); others stay whole.
  const int mx = box.x0 + ex / 2, my = box.y0 + ey / 2, mz = box.z0 + ez / 2;
  for (int slot = 0; slot < 8; ++slot) {
    const bool ux = slot & 1, uy = slot & 2, uz = slot & 4;
    // Upper-half slots on an axis that is not split would duplicate a lower slot, so they are
    // skipped. Example: extents (3, 1, 2) give mx = x0 + 1 and keep only the four slots with uy
    // clear, with x halves [x0, x0+1) and [x0+1, x0+3).
    if ((ux && ex < 2) || (uy && ey < 2) || (uz && ez < 2)) continue;
    auto child = std::make_unique<Octree_Box>();
    child->x0 = static_cast<std::int16_t>(ex < 2 ? box.x0 : (ux ? mx : box.x0));
    child->x1 = static_cast<std::int16_t>(ex < 2 ? box.x1 : (ux ? box.x1 : mx));
    child->y0 = static_cast<std::int16_t>(ey < 2 ? box.y0 : (uy ? my : box.y0));
    child->y1 = static_cast<std::int16_t>(ey < 2 ? box.y1 : (uy ? box.y1 : my));
    child->z0 = static_cast<std::int16_t>(ez < 2 ? box.z0 : (uz ? mz : box.z0));
    child->z1 = static_cast<std::int16_t>(ez < 2 ? box.z1 : (uz ? box.z1 : mz));
    // The child is fully built before ownership passes to its slot, so the finished tree owns each
    // box through exactly one unique_ptr.
    octree_split(voxels, *child, threshold);
    box.children[slot] = std::move(child);
  }
}

void octree_fill_means(Int_Volume& voxels, const Octree_Box& box) {
  if (box.leaf) {
    // For example, a mean of 2.7 writes 2 and a mean of -2.7 writes -2.
    const std::int32_t value = static_cast<std::int32_t>(box.mean);  // toward zero
    for (int x = box.x0; x < box.x1; ++x)
      for (int y = box.y0; y < box.y1; ++y)
        for (int z = box.z0; z < box.z1; ++z) voxels(x, y, z) = value;
    return;
  }
  for (const auto& child : box.children)
    if (child) octree_fill_means(voxels, *child);
}

void octree_label_leaves(Byte_Volume& labels, const Octree_Box& box, const std::pair<float, float>* ranges, int count) {
  if (box.leaf) {
    // Every range is tested, and later matches overwrite earlier ones. A leaf whose mean lies in
    // no range leaves its labels untouched.
    for (int i = 0; i < count; ++i) {
      if (!(ranges[i].first <= box.mean && box.mean <= ranges[i].second)) continue;
      for (int x = box.x0; x < box.x1; ++x)
        for (int y = box.y0; y < box.y1; ++y)
          for (int z = box.z0; z < box.z1; ++z) labels(x, y, z) = static_cast<std::int8_t>(i);
    }
    return;
  }
  for (const auto& child : box.children)
    if (child) octree_label_leaves(labels, *child, ranges, count);
}

// Resetting the root destroys the whole tree, because each box owns its children through
// unique_ptr.
void octree_free(std::unique_ptr<Octree_Box>& box) { box.reset(); }

void Volume_3D::octree_smooth(float threshold) {
  if (voxels.empty()) return;
  auto root = std::make_unique<Octree_Box>();
  root->x1 = static_cast<std::int16_t>(width);
  root->y1 = static_cast<std::int16_t>(height);
  root->z1 = static_cast<std::int16_t>(slices);
  // The split must finish reading the original voxels before the fill overwrites them, so the
  // order of these two calls matters.
  octree_split(voxels, *root, threshold);
  octree_fill_means(voxels, *root);
  octree_free(root);
}
