// The slice cache stores and reloads one 512 x 512 work image per slice and preset.
#include <benchmark/benchmark.h>

#include <vector>

#include "pipeline/pipeline_buffers.h"

static void BM_SliceCacheStoreLoad(benchmark::State& state) {
  Slice_Cache cache;
  std::vector<float> image(512 * 512, 1.0f), out(512 * 512);
  for (auto _ : state) {
    cache.store(7, image.data(), 512, 512);
    benchmark::DoNotOptimize(cache.load(7, out.data(), 512, 512));
  }
}
BENCHMARK(BM_SliceCacheStoreLoad);
