/*
 * Times volume_region_grow over a 40 slice series whose files are one-byte placeholders in a
 * temporary folder. The read_slice callback ignores their contents and draws each slice of an
 * ellipsoid phantom from the number in its name. Each iteration first deletes the slot files 1 to
 * 5 with timing paused, then grows from the middle slice.
 */
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "volume/series_growth.h"

namespace {

// The whole series growth over a 512 x 512 x 40 head phantom. The slice files exist (the
// series is listed from the folder) but the reader draws each slice in memory.
void BM_SeriesRegionGrow(benchmark::State& state) {
  const int w = 512, h = 512, s = 40, offset = 1024;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "kestrova_series_bench";
  std::filesystem::create_directories(dir);
  // Names are zero padded to two digits: z = 0 gives ct_01.raw, z = 39 gives ct_40.raw.
  auto name = [&](int z) { return (dir / ("ct_" + std::string(z + 1 < 10 ? "0" : "") + std::to_string(z + 1) + ".raw")).string(); };
  for (int z = 0; z < s; ++z) std::ofstream(name(z)) << "x";
  Series_Access access;
  access.cache_folder = dir.string() + "/";
  access.read_slice = [&](const std::string& path, int width, int height, std::vector<std::uint16_t>& pixels) {
    // The last underscore is the one in the file name, and stoi stops at the dot: ct_07.raw gives
    // 7, so z = 6.
    const int z = std::stoi(path.substr(path.rfind('_') + 1)) - 1;
    pixels.resize(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const double dx = (x - 256) / 200.0, dy = (y - 256) / 230.0, dz = (z - 20) / 19.0;
        const double lx = (x - 300) / 40.0, ly = (y - 200) / 40.0, lz = (z - 20) / 10.0;
        int value = -1000;
        if (dx * dx + dy * dy + dz * dz <= 1.0) value = (lx * lx + ly * ly + lz * lz <= 1.0) ? 20 : 40;
        // Stored as offset + value, so air at -1000 becomes 24 and brain at 40 becomes 1064.
        pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint16_t>(offset + value);
      }
    return true;
  };
  access.report = [](const std::string&) {};
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h);
  // name(20), ct_21.raw, the middle slice.
  const std::string requested = name(s / 2);
  for (auto _ : state) {
    state.PauseTiming();
    for (int slot = 1; slot <= 5; ++slot) std::filesystem::remove(rgv_slot_path(dir.string(), slot));
    state.ResumeTiming();
    volume_region_grow(w, h, nullptr, mask.data(), offset, 0, 60, requested.c_str(), access);
    benchmark::DoNotOptimize(mask.data());
  }
  std::filesystem::remove_all(dir);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w) * h * s);
}
BENCHMARK(BM_SeriesRegionGrow)->Unit(benchmark::kMillisecond);

}  // namespace
