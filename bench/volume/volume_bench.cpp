/*
 * Times 3D region growing and a 3D median filter on a synthetic 512 x 512 x 40 volume that each
 * benchmark builds once and reuses in every iteration.
 */
#include <benchmark/benchmark.h>

#include "volume/region_grower.h"
#include "volume/volume_filters.h"

namespace {

// A 512 x 512 x 40 head phantom: brain (40) in air, a darker lesion (20), light noise.
void build_phantom(Volume_3D& v) {
  const int w = 512, h = 512, s = 40;
  v.allocate(w, h, s);
  std::uint32_t noise = 12345;
  for (int x = 0; x < w; ++x)
    for (int y = 0; y < h; ++y)
      for (int z = 0; z < s; ++z) {
        const double dx = (x - 256) / 200.0, dy = (y - 256) / 230.0, dz = (z - 20) / 19.0;
        const double lx = (x - 300) / 40.0, ly = (y - 200) / 40.0, lz = (z - 20) / 10.0;
        int value = 0;
        if (dx * dx + dy * dy + dz * dz <= 1.0) value = (lx * lx + ly * ly + lz * lz <= 1.0) ? 20 : 40;
        // A fixed-seed linear congruential step per voxel in x, y, z order; its top 3 bits give 0
        // to 7, so the added noise runs from -4 to 3.
        noise = noise * 1664525u + 1013904223u;
        v.voxels(x, y, z) = value + static_cast<int>(noise >> 29) - 4;
      }
}

void BM_RegionGrow3dWithMajority(benchmark::State& state) {
  Volume_3D v;
  build_phantom(v);
  // The same grower and volume serve every iteration.
  Region_Grower g;
  for (auto _ : state) {
    g.grow_3d(v, 256, 256, 20, 30, 50, 0, 1, 0);
    benchmark::DoNotOptimize(g.visited.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.voxels.size()));
}
BENCHMARK(BM_RegionGrow3dWithMajority)->Unit(benchmark::kMillisecond);

void BM_MedianFilter3d(benchmark::State& state) {
  Volume_3D v;
  build_phantom(v);
  for (auto _ : state) {
    median_filter_3d(v);
    benchmark::DoNotOptimize(v.voxels.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(v.voxels.size()));
}
BENCHMARK(BM_MedianFilter3d)->Unit(benchmark::kMillisecond);

}  // namespace
