#include "volume/series_growth.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "pipeline/processing_options.h"
#include "tests/support/test_support.h"
#include "tests/volume/volume_phantoms.h"

namespace {

namespace fs = std::filesystem;

void touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

TEST(VolumeSeries, ListsTheFilesOfASeries) {
  test_support::Temp_Dir dir;
  for (int n = 0; n <= 12; ++n) touch(dir.file("scan_" + std::string(n < 10 ? "00" : "0") + std::to_string(n) + ".dcm"));
  touch(dir.file("scan_0013.dcm"));
  touch(dir.file("other_001.dcm"));
  std::vector<std::string> names;
  series_file_list(dir.file("scan_007.dcm"), names, 150);
  ASSERT_EQ(names.size(), 12u);  // 001 .. 012: number 0 and the four-digit file are not listed
  EXPECT_EQ(names.front(), dir.file("scan_001.dcm"));
  EXPECT_EQ(names.back(), dir.file("scan_012.dcm"));
  series_file_list(dir.file("scan_7.dcm"), names, 150);  // numbers without leading zeros: none here
  EXPECT_TRUE(names.empty());
}

// A series of 16-bit raw slices (little-endian, x + y * width) of a head phantom, with the
// reader that the tests hand to the series growth, counting its reads.
struct Raw_Series {
  test_support::Temp_Dir dir;
  volume_phantoms::Head head{64, 60, 12, 40, 26, 6, 4};
  int offset = 1024;
  int reads = 0;
  std::map<std::string, bool> unreadable;

  Raw_Series() {
    for (int z = 0; z < head.s; ++z) {
      std::ofstream out(name(z), std::ios::binary);
      for (int y = 0; y < head.h; ++y)
        for (int x = 0; x < head.w; ++x) {
          const bool inside = head.in_head(x, y, z);
          const std::uint16_t v = static_cast<std::uint16_t>(offset + (inside ? head.value(x, y, z) : -1000));
          out.put(static_cast<char>(v & 0xff)).put(static_cast<char>(v >> 8));
        }
    }
  }
  std::string name(int z) const { return dir.file("ct_" + std::string(z + 1 < 10 ? "0" : "") + std::to_string(z + 1) + ".raw"); }
  Series_Access access(std::vector<std::string>* reports = nullptr) {
    Series_Access a;
    a.cache_folder = dir.path().string() + "/";
    a.read_slice = [this](const std::string& path, int w, int h, std::vector<std::uint16_t>& pixels) {
      ++reads;
      if (unreadable.count(path)) return false;
      std::ifstream in(path, std::ios::binary);
      pixels.resize(static_cast<std::size_t>(w) * h);
      for (auto& p : pixels) {
        const int lo = in.get(), hi = in.get();
        if (!in) return false;
        p = static_cast<std::uint16_t>(lo | hi << 8);
      }
      return true;
    };
    a.report = [reports](const std::string& message) {
      if (reports) reports->push_back(message);
    };
    return a;
  }
};

TEST(VolumeSeries, GrowsTheHeadAndCachesTheResult) {
  Raw_Series series;
  const int w = series.head.w, h = series.head.h;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 9);
  ASSERT_TRUE(volume_region_grow(w, h, nullptr, mask.data(), series.offset, 0, 60, series.name(6).c_str(), series.access()));
  EXPECT_EQ(series.reads, 12);
  // The middle slice: the whole head, lesion included, nothing outside.
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) wrong += mask[static_cast<std::size_t>(y) * w + x] != (series.head.in_head(x, y, 6) ? 1 : 0);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(mask[static_cast<std::size_t>(series.head.ly) * w + series.head.lx], 1);

  // Another slice of the same series and window comes from the cache: nothing is read.
  std::vector<std::uint8_t> other(mask.size(), 9);
  ASSERT_TRUE(volume_region_grow(w, h, nullptr, other.data(), series.offset, 0, 60, series.name(5).c_str(), series.access()));
  EXPECT_EQ(series.reads, 12);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (series.head.in_head(x, y, 5)) {
        EXPECT_EQ(other[y * w + x], 1);
      }

  // Another offset is another result: grown again.
  ASSERT_TRUE(volume_region_grow(w, h, nullptr, other.data(), series.offset - 1, 0, 60, series.name(5).c_str(),
                                 series.access()));
  EXPECT_EQ(series.reads, 24);

  // A damaged slot is a miss, never read past its end.
  const std::string slot1 = rgv_slot_path(series.dir.path().string(), 1);
  fs::resize_file(slot1, fs::file_size(slot1) / 2);
  ASSERT_TRUE(volume_region_grow(w, h, nullptr, other.data(), series.offset, 0, 60, series.name(5).c_str(), series.access()));
  EXPECT_EQ(series.reads, 36);
}

TEST(VolumeSeries, SixthResultReplacesTheOldestSlot) {
  Raw_Series series;
  const int w = series.head.w, h = series.head.h;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h);
  const std::string folder = series.dir.path().string();
  for (int high = 60; high < 65; ++high)
    ASSERT_TRUE(volume_region_grow(w, h, nullptr, mask.data(), series.offset, 0, high, series.name(6).c_str(), series.access()));
  for (int slot = 1; slot <= 5; ++slot) EXPECT_TRUE(fs::exists(rgv_slot_path(folder, slot)));
  // Slot 3 is made the oldest.
  const auto now = fs::last_write_time(rgv_slot_path(folder, 1));
  for (int slot = 1; slot <= 5; ++slot)
    fs::last_write_time(rgv_slot_path(folder, slot), now - std::chrono::hours(slot == 3 ? 2 : 1));
  ASSERT_TRUE(volume_region_grow(w, h, nullptr, mask.data(), series.offset, 0, 70, series.name(6).c_str(), series.access()));
  Rgv_Request request;
  request.folder = folder;
  request.width = w;
  request.height = h;
  request.offset = series.offset;
  request.low = 0;
  series_file_list(series.name(0), request.names, 150);
  request.high = 70;
  EXPECT_EQ(rgv_slot_matches(rgv_slot_path(folder, 3), mask.data(), 6, request), 1);
  request.high = 62;  // the third result is gone, the others stay
  EXPECT_EQ(rgv_cache_lookup(mask.data(), 6, request), 0);
  request.high = 61;
  EXPECT_EQ(rgv_cache_lookup(mask.data(), 6, request), 1);
}

TEST(VolumeSeries, RefusesUnreadableSeriesAndForeignNames) {
  Raw_Series series;
  const int w = series.head.w, h = series.head.h;
  std::vector<std::string> reports;
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * h, 7);
  series.unreadable[series.name(3)] = true;
  EXPECT_FALSE(volume_region_grow(w, h, nullptr, mask.data(), series.offset, 0, 60, series.name(6).c_str(),
                                  series.access(&reports)));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_NE(reports[0].find(series.name(3)), std::string::npos);
  EXPECT_EQ(mask[0], 7);  // untouched
  EXPECT_FALSE(fs::exists(rgv_slot_path(series.dir.path().string(), 1)));

  const std::string stranger = series.dir.file("ct_99.raw");
  touch(stranger);
  EXPECT_FALSE(volume_region_grow(w, h, nullptr, mask.data(), series.offset, 0, 60, stranger.c_str(), series.access(&reports)));
  EXPECT_EQ(reports.size(), 2u);
}

TEST(VolumeSeries, SingleImageGrowth) {
  // A head (40) with a darker lesion (20) at (40, 26) in air, one slice.
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(64) * 60);
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 64; ++x) {
      const double dx = (x - 32) / 25.0, dy = (y - 30) / 27.0;
      const bool head = dx * dx + dy * dy <= 1.0;
      const bool lesion = (x - 40) * (x - 40) + (y - 26) * (y - 26) <= 16;
      pixels[y * 64 + x] = static_cast<std::uint16_t>(1024 + (!head ? -1000 : (lesion ? 20 : 40)));
    }
  std::vector<std::uint8_t> mask(pixels.size());
  ASSERT_TRUE(volume_region_grow(64, 60, pixels.data(), mask.data(), 1024, 1, 60, nullptr, Series_Access{}));
  // The smoothed head, lesion included, away from its blurred rim.
  EXPECT_EQ(mask[30 * 64 + 32], 1);
  EXPECT_EQ(mask[26 * 64 + 40], 1);
  EXPECT_EQ(mask[30 * 64 + 60], 0);
}

TEST(VolumeSeries, BoxFilterAndPeaks) {
  // The filter writes back at once: later windows see filtered values.
  int image[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};  // 4 x 3
  const double weights[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  box_filter_2d(4, 3, image, 3, 3, weights);
  EXPECT_EQ(image[1 * 4 + 1], 81);
  EXPECT_EQ(image[1 * 4 + 2], 81 + 8 * 9);  // includes the filtered left neighbour
  EXPECT_EQ(image[0], 0);

  const int values[] = {1, 5, 3, 5, 2, 4};  // 3 x 2
  int x = -1, y = -1;
  EXPECT_EQ(find_peak_position(values, 3, 2, &x, &y, 0), 5);
  EXPECT_EQ(x, 0);  // the last 5 in raster order: (0, 1)
  EXPECT_EQ(y, 1);
  EXPECT_EQ(find_peak_position(values, 3, 2, &x, &y, 1), 4);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(find_peak_position(values, 3, 2, &x, &y, 2), 3);
  EXPECT_EQ(find_peak_position(values, 3, 2, &x, &y, 9), 5);  // fewer distinct values: the largest
}

// The copy filter reads only unchanged values and leaves the frame as it was.
TEST(VolumeSeries, BoxFilterFromACopy) {
  int image[] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};  // 4 x 3
  const double ones[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  box_filter_2d_copy(4, 3, image, 3, 3, ones);
  EXPECT_EQ(std::vector<int>(image, image + 12), (std::vector<int>{9, 9, 9, 9, 9, 81, 81, 9, 9, 9, 9, 9}));

  // Means of 1/9 truncate toward zero: 46 / 9 = 5.1 and -46 / 9 = -5.1.
  int ramp[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  int negative[] = {-1, -2, -3, -4, -5, -6, -7, -8, -10};
  std::vector<double> ninths(9, 1.0 / 9.0);
  box_filter_2d_copy(3, 3, ramp, 3, 3, ninths.data());
  box_filter_2d_copy(3, 3, negative, 3, 3, ninths.data());
  EXPECT_EQ(std::vector<int>(ramp, ramp + 9), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 10}));
  EXPECT_EQ(std::vector<int>(negative, negative + 9), (std::vector<int>{-1, -2, -3, -4, -5, -6, -7, -8, -10}));

  // Away from the frame both filters agree on a window that sees no filtered value.
  std::vector<int> a(7 * 5), b;
  for (std::size_t k = 0; k < a.size(); ++k) a[k] = int(k * 37 % 101);
  b = a;
  const std::vector<double> weights(25, 1.0 / 25.0);
  box_filter_2d(7, 5, a.data(), 5, 5, weights.data());
  box_filter_2d_copy(7, 5, b.data(), 5, 5, weights.data());
  EXPECT_EQ(a[2 * 7 + 2], b[2 * 7 + 2]);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[6], 6 * 37 % 101);
}

// A head of 40 with a lesion of 20 in "air" of 150 (outside the tissue values 0 .. 99), so
// the tissue peak is the head. The window is offset + low .. offset + high (strict) over
// the smoothed pixels, which keep their offset: the in-place smoothing leaves 22 at the
// lesion's centre, inside 15 .. 60 and outside 25 .. 60.
TEST(VolumeSeries, SliceGrowthFromTheTissuePeak) {
  const int w = 64, h = 60;
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double dx = (x - 32) / 25.0, dy = (y - 30) / 27.0;
      const bool head = dx * dx + dy * dy <= 1.0;
      const bool lesion = (x - 40) * (x - 40) + (y - 26) * (y - 26) <= 16;
      pixels[static_cast<std::size_t>(y) * w + x] = std::uint16_t(!head ? 150 : (lesion ? 20 : 40));
    }
  struct Case {
    int offset, low, high;
    int lesion;
  };
  for (const Case c : {Case{5, 10, 55, 1}, Case{20, 5, 40, 0}}) {
    SCOPED_TRACE(c.offset);
    std::vector<std::uint8_t> mask(pixels.size(), 9);
    region_grow_slice(w, h, pixels.data(), mask.data(), c.offset, c.low, c.high);
    EXPECT_EQ(mask[30 * w + 32], 1);
    EXPECT_EQ(mask[26 * w + 40], c.lesion);
    EXPECT_EQ(mask[30 * w + 62], 0);  // air
    EXPECT_EQ(mask[0], 0);            // the smoothing's frame
    for (auto m : mask) ASSERT_LE(m, 1);
  }
}

// The front wrappers label the region -2 in slice 0: the fixed window strictly between
// its bounds, around a blocked voxel; a second region adds to the first. The adaptive
// window follows the region's mean and spread, from the spread a seed search left.
TEST(VolumeSeries, FrontGrowthFixedAndAdaptive) {
  const int w = 10, h = 8;
  auto build = [&](Volume_3D& v) {
    volume_phantoms::fill(v, w, h, 1, [](int x, int y, int) {
      if (x >= 1 && x <= 4 && y >= 1 && y <= 4) return (x + y) % 2 ? 52 : 48;
      if (x >= 6 && x <= 8 && y >= 5 && y <= 6) return 55;
      return 90;
    });
    v.ensure_states();
  };
  auto in_first = [](int x, int y) { return x >= 1 && x <= 4 && y >= 1 && y <= 4; };
  auto in_second = [](int x, int y) { return x >= 6 && x <= 8 && y >= 5 && y <= 6; };

  Volume_3D fixed;
  build(fixed);
  fixed.ensure_labels();
  for (std::size_t k = 0; k < fixed.labels.size(); ++k) fixed.labels.data()[k] = label_outside;
  fixed.labels(3, 3, 0) = label_blocked;
  fixed.seed_count = 7;
  grow_fixed_front(fixed, 40, 60, 2, 2, 0, w, h);
  EXPECT_EQ(fixed.seed_count, 0);
  grow_fixed_front(fixed, 54, 56, 7, 5, 0, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int expected = x == 3 && y == 3                      ? label_blocked
                           : (in_first(x, y) || in_second(x, y)) ? label_front
                                                                 : label_outside;
      EXPECT_EQ(fixed.labels(x, y, 0), expected) << x << "," << y;
    }

  Volume_3D adaptive;
  build(adaptive);
  adaptive.region_stddev = 2.0;
  grow_adaptive_front(adaptive, 3.0, 3.0, 2, 2, 0, w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      EXPECT_EQ(adaptive.labels(x, y, 0), in_first(x, y) ? label_front : label_outside) << x << "," << y;
  EXPECT_EQ(adaptive.region_count, 0);
  EXPECT_EQ(adaptive.region_sum, 0);
  EXPECT_EQ(adaptive.region_mean, 0.0);
  EXPECT_EQ(adaptive.region_stddev, 0.0);

  // Without any spread to start from, the window is empty: only the seed joins.
  Volume_3D still;
  build(still);
  grow_adaptive_front(still, 3.0, 3.0, 2, 2, 0, w, h);
  int grown = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) grown += still.labels(x, y, 0) == label_front;
  EXPECT_EQ(grown, 1);
  EXPECT_EQ(still.labels(2, 2, 0), label_front);
}

TEST(VolumeSeries, DarkRegionGrowths) {
  // A slice of 100 with a dark patch of 60 inside a region mask.
  const int w = 48, h = 40;
  std::vector<std::uint16_t> pixels(static_cast<std::size_t>(w) * h, 100);
  std::vector<std::uint8_t> region(pixels.size(), 0), result(pixels.size(), 0);
  for (int y = 4; y < 36; ++y)
    for (int x = 4; x < 44; ++x) region[y * w + x] = 1;
  for (int y = 12; y < 24; ++y)
    for (int x = 14; x < 28; ++x) pixels[y * w + x] = 60;
  reset_processing_options();
  region_grow_dark_fixed(w, h, pixels.data(), region.data(), 90, 40, 5, result.data(), 0);
  EXPECT_EQ(result[18 * w + 20], 2);
  EXPECT_EQ(result[30 * w + 40], 1);
  find_dark_seed(w, h, pixels.data(), region.data(), 90, 0, 0, result.data(), 0);
  int seeds = 0;
  for (std::uint8_t r : result) seeds += r == 2;
  EXPECT_GE(seeds, 1);
  region_grow_dark_stats(w, h, pixels.data(), region.data(), 90, 3.0, 3.0, result.data(), 0);
  EXPECT_EQ(result[18 * w + 20], 2);
  // A perfectly even seed region has no spread: the front keeps to its seed, in the patch.
  region_grow_dark_homogeneous(w, h, pixels.data(), region.data(), 90, 1.0, 1.0, result.data(), 0);
  int grown = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (result[y * w + x] == 2) {
        ++grown;
        EXPECT_TRUE(x >= 12 && x < 30 && y >= 10 && y < 26) << x << "," << y;
      }
  EXPECT_GE(grown, 1);
}

}  // namespace

namespace {

TEST(VolumeSeries, SlotsOfAnotherSizeOrDamagedAreMisses) {
  test_support::Temp_Dir dir;
  Volume_3D v;
  v.allocate(6, 5, 2);
  v.ensure_labels().fill(0);
  v.labels(1, 1, 1) = label_outside;
  Rgv_Request request;
  request.folder = dir.path().string();
  request.width = 6;
  request.height = 5;
  request.offset = 3;
  request.low = 1;
  request.high = 9;
  request.names = {"a_1.raw", "a_2.raw"};
  rgv_cache_store(v, request, 5);
  std::vector<std::uint8_t> mask(30, 7);
  ASSERT_EQ(rgv_cache_lookup(mask.data(), 1, request), 1);
  EXPECT_EQ(mask[1 * 6 + 1], 0);
  EXPECT_EQ(mask[0], 1);

  struct Case {
    const char* what;
    std::function<void(Rgv_Request&)> change;
  };
  const Case cases[] = {
      {"another width", [](Rgv_Request& r) { r.width = 5; }},
      {"another height", [](Rgv_Request& r) { r.height = 6; }},
      {"another offset", [](Rgv_Request& r) { r.offset = 4; }},
      {"another window", [](Rgv_Request& r) { r.low = 0; }},
      {"another file list", [](Rgv_Request& r) { r.names[1] = "a_3.raw"; }},
      {"a slice outside the list", [](Rgv_Request&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rgv_Request other = request;
    c.change(other);
    std::vector<std::uint8_t> untouched(30, 7);
    const int slice = std::string(c.what) == "a slice outside the list" ? 2 : 1;
    EXPECT_EQ(rgv_cache_lookup(untouched.data(), slice, other), 0);
    EXPECT_EQ(untouched[0], 7);
  }

  // A name record claiming a huge length, and a slot cut anywhere, are misses.
  const std::string slot = rgv_slot_path(request.folder, 1);
  std::string bytes;
  {
    std::ifstream in(slot, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string damaged = bytes;
  damaged[24] = '\xff';
  damaged[27] = '\x7f';
  std::ofstream(slot, std::ios::binary) << damaged;
  EXPECT_EQ(rgv_cache_lookup(mask.data(), 1, request), 0);
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
    std::ofstream(slot, std::ios::binary | std::ios::trunc) << bytes.substr(0, cut);
    ASSERT_EQ(rgv_cache_lookup(mask.data(), 1, request), 0) << cut;
  }
  std::ofstream(slot, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_EQ(rgv_cache_lookup(mask.data(), 1, request), 1);
}

}  // namespace

namespace {

// The program's own reader goes through the image loader: a 16-bit PGX series.
TEST(VolumeSeries, ProgramAccessReadsThroughTheImageLoader) {
  test_support::Temp_Dir dir;
  auto write_pgx = [&](const std::string& name, int w, int h, int base) {
    std::ofstream out(dir.file(name), std::ios::binary);
    out << "PG ML + 16 " << w << " " << h << "\n";
    for (int k = 0; k < w * h; ++k) {
      const int v = base + k;
      out.put(static_cast<char>(v >> 8)).put(static_cast<char>(v & 0xff));
    }
  };
  write_pgx("s_1.pgx", 8, 6, 1000);
  write_pgx("s_2.pgx", 5, 6, 2000);
  std::ofstream(dir.file("s_3.pgx")) << "not an image";
  const Series_Access access = series_access_of_program();
  EXPECT_FALSE(access.cache_folder.empty());
  std::vector<std::uint16_t> pixels;
  ASSERT_TRUE(access.read_slice(dir.file("s_1.pgx"), 8, 6, pixels));
  ASSERT_EQ(pixels.size(), 48u);
  EXPECT_EQ(pixels[0], 1000);
  EXPECT_EQ(pixels[47], 1047);
  EXPECT_FALSE(access.read_slice(dir.file("s_2.pgx"), 8, 6, pixels));  // another size
  EXPECT_FALSE(access.read_slice(dir.file("s_3.pgx"), 8, 6, pixels));  // not readable as an image
  EXPECT_FALSE(access.read_slice(dir.file("s_9.pgx"), 8, 6, pixels));  // missing
}

}  // namespace
