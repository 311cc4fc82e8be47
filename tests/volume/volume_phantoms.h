// Synthetic volumes of the volume analysis tests.
#pragma once

#include <cstdint>
#include <functional>
#include <random>

#include "volume/volume_3d.h"

namespace volume_phantoms {

// A volume filled from value(x, y, z).
inline void fill(Volume_3D& v, int w, int h, int s, const std::function<std::int32_t(int, int, int)>& value) {
  v.allocate(w, h, s);
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      for (int z = 0; z < s; ++z) v.voxels(x, y, z) = value(x, y, z);
}

// Inside the ellipsoid with centre (cx, cy, cz) and half axes (ax, ay, az).
inline bool in_ellipsoid(int x, int y, int z, double cx, double cy, double cz, double ax, double ay, double az) {
  const double dx = (x - cx) / ax, dy = (y - cy) / ay, dz = (z - cz) / az;
  return dx * dx + dy * dy + dz * dz <= 1.0;
}

// A head: air (0) around an ellipsoid of brain (40), with a darker spherical lesion (20)
// of radius r at (lx, ly, lz).
struct Head {
  int w, h, s;
  int lx, ly, lz, r;
  bool in_head(int x, int y, int z) const {
    return in_ellipsoid(x, y, z, w / 2.0, h / 2.0, s / 2.0, w * 0.4, h * 0.45, s * 0.45);
  }
  bool in_lesion(int x, int y, int z) const { return in_ellipsoid(x, y, z, lx, ly, lz, r, r, r) && in_head(x, y, z); }
  std::int32_t value(int x, int y, int z) const { return in_lesion(x, y, z) ? 20 : (in_head(x, y, z) ? 40 : 0); }
  void build(Volume_3D& v) const {
    fill(v, w, h, s, [this](int x, int y, int z) { return value(x, y, z); });
  }
};

// Adds uniform noise in -amplitude .. amplitude with a fixed seed.
inline void add_noise(Volume_3D& v, int amplitude, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> noise(-amplitude, amplitude);
  std::int32_t* p = v.voxels.data();
  for (std::size_t k = 0; k < v.voxels.size(); ++k) p[k] += noise(random);
}

}  // namespace volume_phantoms
