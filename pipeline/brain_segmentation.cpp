#include "pipeline/brain_segmentation.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/pixel_lists.h"
#include "pipeline/processing_options.h"
#include "transforms/transform_threads.h"

Mask_Statistics mask_statistics(const std::uint16_t* source, const std::uint8_t* mask, std::size_t n,
                                int smallest_start) {
  // Fixed blocks on the transform threads, merged after: whole numbers, any order.
  constexpr std::size_t block = 16384;
  Mask_Statistics start;
  start.smallest = smallest_start;
  std::vector<Mask_Statistics> parts((n + block - 1) / block, start);
  parallel_blocks(n, block, [&](std::size_t first, std::size_t end) {
    Mask_Statistics& s = parts[first / block];
    for (std::size_t i = first; i < end; ++i) {
      if (mask[i] != 1) continue;
      const int v = source[i];
      ++s.count;
      s.sum += v;
      if (v > s.largest) s.largest = v;
      if (v < s.smallest) s.smallest = v;
    }
  });
  Mask_Statistics s = start;
  for (const Mask_Statistics& p : parts) {
    s.count += p.count;
    s.sum += p.sum;
    s.largest = std::max(s.largest, p.largest);
    s.smallest = std::min(s.smallest, p.smallest);
  }
  return s;
}

void brain_segment_threshold(const std::uint16_t* source, std::uint8_t* mask, int& mean, int& count, int width,
                             int height) {
  const int reference = Pipeline_Buffers.reference_level;
  const int low = Processing_Options.brain_low_threshold;
  const int high = Processing_Options.brain_high_threshold;
  std::uint8_t* out = Pipeline_Buffers.output_image;
  std::int64_t sum = 0, n = 0;
  // Each pixel stands alone and the sums are whole numbers: along rows.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t i = std::size_t(y) * width + x;
      if (mask[i] != 1) continue;
      const int s = source[i];
      if (s < reference + low || s > reference + high) {
        mask[i] = 0;
        continue;
      }
      ++n;
      sum += s;
      // Equal thresholds leave no span to stretch: the preview is 0.
      if (out) out[i] = std::uint8_t(high == low ? 0 : (s - reference - low) * 255 / (high - low));
    }
  count = int(n);
  mean = n ? int(sum / n) : 0;
}

void brain_mask_raytrace(const std::uint16_t* source, std::uint8_t* mask, int width, int height) {
  const std::size_t n = std::size_t(width) * height;
  int largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max<int>(largest, source[i]);
  const int skull = int(std::trunc(float(largest) / Processing_Options.brain_trace + 0.5f));
  const int band = Processing_Options.brain_low_threshold;
  auto at = [&](int x, int y) { return std::size_t(y) * width + x; };

  for (int x = 0; x < width; ++x) {
    bool after_skull = false, in_band = false;
    int run = 0;
    for (int y = 0; y < height; ++y) {
      const std::size_t i = at(x, y);
      if (source[i] > skull) {
        after_skull = true, run = 0, in_band = false;
        mask[i] = 0;
      } else if (!after_skull) {
        mask[i] = 0;
      } else if (in_band) {
        mask[i] = 1;
      } else if (++run > band) {
        in_band = true;
        mask[i] = 1;
      } else {
        mask[i] = 2;
      }
    }
    after_skull = false;
    int k = 0;
    for (int y = height - 1; y >= 0; --y) {
      const std::size_t i = at(x, y);
      if (source[i] > skull) {
        after_skull = true;
        mask[i] = 0;
      } else if (!after_skull) {
        mask[i] = 0;
      } else if (++k > band) {
        break;
      } else {
        mask[i] = 2;
      }
    }
  }
  for (int y = 0; y < height; ++y) {
    int j = 0;
    for (int x = 0; x < width; ++x) {
      const std::size_t i = at(x, y);
      if (mask[i] == 0) continue;
      if (++j > band) break;
      mask[i] = 2;
    }
    j = 0;
    for (int x = width - 1; x >= 0; --x) {
      const std::size_t i = at(x, y);
      if (mask[i] == 0) continue;
      if (++j > band) break;
      mask[i] = 2;
    }
  }
}

void brain_segment_raytrace(const std::uint16_t* source, std::uint8_t* mask, int& mean, int& count, int width,
                            int height, int& largest, int& smallest) {
  brain_mask_raytrace(source, mask, width, height);
  const std::size_t n = std::size_t(width) * height;
  const Mask_Statistics s = mask_statistics(source, mask, n);
  if (std::uint8_t* out = Pipeline_Buffers.output_image)
    for (std::size_t i = 0; i < n; ++i)
      out[i] = mask[i] == 1 ? std::uint8_t(stretch_to_byte(source[i], s.smallest, s.largest)) : 0;
  count = int(s.count);
  mean = s.mean();
  largest = s.largest;
  smallest = s.smallest;
}

namespace {

// Finds the first seed window (y outer, x inner) whose pixels all qualify.
// Rows are read downwards keeping, per column, the run of qualifying pixels
// that ends in the current row; a window ends in that row where `side`
// neighbouring columns all hold runs of `side`. Windows are met in the order
// of their centres, so the first found is the first in that order.
template <typename Qualifies>
bool find_seed_window(int width, int height, int half, std::vector<int>& up, Qualifies qualifies, int& seed_x,
                      int& seed_y) {
  if (half < 0) return false;
  const int side = 2 * half + 1;
  up.assign(std::size_t(std::max(width, 0)), 0);
  for (int y = 0; y < height; ++y) {
    int across = 0;  // neighbouring columns, up to x, whose runs reach side
    for (int x = 0; x < width; ++x) {
      int& run = up[std::size_t(x)];
      run = qualifies(std::size_t(y) * width + x) ? run + 1 : 0;
      across = run >= side ? across + 1 : 0;
      if (across >= side) {
        seed_x = x - half, seed_y = y - half;
        return true;
      }
    }
  }
  return false;
}

// Pixels queued as x and y in one number (images are at most 65535 wide and
// high), so that taking one out needs no division.
int packed(int x, int y) { return int(std::uint32_t(y) << 16 | std::uint32_t(x)); }
std::pair<int, int> unpacked(int p) { return {int(std::uint32_t(p) & 0xffffu), int(std::uint32_t(p) >> 16)}; }

// A byte image kept per thread between slices: fresh pages cost more than the
// fill that clears it.
std::vector<std::uint8_t>& kept_bytes(std::size_t n) {
  thread_local std::vector<std::uint8_t> bytes;
  if (bytes.size() != n) bytes.assign(n, 0);
  return bytes;
}

}  // namespace

int grow_seed_regions(const std::uint16_t* source, std::uint8_t* mask, int width, int height, int reference, int low,
                      int high, const Seed_Growth& growth, int& search, int& seeds) {
  const std::size_t n = std::size_t(width) * height;
  std::fill(mask, mask + n, std::uint8_t(0));
  const int half = growth.window_size / 2;
  auto in_window = [&](std::size_t i) {
    const int s = source[i];
    return s >= reference + low && s <= reference + high;
  };
  const int upper = std::int16_t(std::int32_t(std::trunc(reference + high * growth.second_growth_factor)));
  std::vector<int> queue, runs;
  std::vector<std::vector<int>> lists;
  std::vector<std::uint8_t>& reached = kept_bytes(n);  // centres of the region
  int regions = 0;

  while (search == 1) {
    search = 0;
    int sx = 0, sy = 0;
    if (!find_seed_window(
            width, height, half, runs, [&](std::size_t i) { return mask[i] != 1 && in_window(i); }, sx, sy))
      break;
    for (int y = sy - half; y <= sy + half; ++y)
      for (int x = sx - half; x <= sx + half; ++x) mask[std::size_t(y) * width + x] = 1;
    ++seeds;
    search = 1;
    ++regions;

    // First growth: the closure of the region over qualifying 8-neighbours of
    // centres that keep the margin from the edges. The centres that end up in
    // the region are those joined, through centres that are in the region or
    // qualify, to a centre already in it: they are found by filling runs along
    // rows. Every qualifying pixel beside one of them then joins.
    const int m = growth.first_growth_margin;
    auto is_centre = [&](int x, int y) { return x >= m && x < width - m && y >= m && y < height - m; };
    auto open = [&](int x, int y) {
      const std::size_t i = std::size_t(y) * width + x;
      return is_centre(x, y) && !reached[i] && (mask[i] == 1 || in_window(i));
    };
    std::fill(reached.begin(), reached.end(), std::uint8_t(0));
    // The lists that start each growth are read off the mask by blocks of rows
    // on the transform threads, in the order one pass would give.
    collect_by_rows(0, height - 1, lists, queue, [&](int first, int last, std::vector<int>& list) {
      for (int y = first; y <= last; ++y)
        for (int x = 0; x < width; ++x)
          if (mask[std::size_t(y) * width + x] == 1 && is_centre(x, y)) list.push_back(packed(x, y));
    });
    while (!queue.empty()) {
      const auto [px, py] = unpacked(queue.back());
      queue.pop_back();
      if (!open(px, py)) continue;
      int l = px, r = px;
      while (l - 1 >= 0 && open(l - 1, py)) --l;
      while (r + 1 < width && open(r + 1, py)) ++r;
      std::fill(reached.begin() + std::ptrdiff_t(std::size_t(py) * width + l),
                reached.begin() + std::ptrdiff_t(std::size_t(py) * width + r + 1), std::uint8_t(1));
      for (const int ny : {py - 1, py + 1}) {
        if (ny < 0 || ny >= height) continue;
        bool in_run = false;  // one start per run of open pixels
        for (int nx = std::max(l - 1, 0); nx <= std::min(r + 1, width - 1); ++nx) {
          const bool o = open(nx, ny);
          if (o && !in_run) queue.push_back(packed(nx, ny));
          in_run = o;
        }
      }
    }
    // Each pixel reads the centres reached around it and writes only itself:
    // blocks of rows on the transform threads.
    parallel_blocks(std::size_t(height), 32, [&](std::size_t first, std::size_t end) {
      for (int y = int(first); y < int(end); ++y)
        for (int x = 0; x < width; ++x) {
          const std::size_t i = std::size_t(y) * width + x;
          if (mask[i] == 1 || !in_window(i)) continue;
          bool beside = false;
          for (int qy = std::max(y - 1, 0); qy <= std::min(y + 1, height - 1) && !beside; ++qy)
            for (int qx = std::max(x - 1, 0); qx <= std::min(x + 1, width - 1); ++qx)
              if (reached[std::size_t(qy) * width + qx]) {
                beside = true;
                break;
              }
          if (beside) mask[i] = 1;
        }
    });

    // Second growth: samples just above the window join where more than
    // neighbour_count of their 3 x 3 block already belong.
    auto candidate = [&](int x, int y) {
      if (x < 1 || y < 1 || x >= width - 1 || y >= height - 1) return false;
      const std::size_t i = std::size_t(y) * width + x;
      const int s = source[i];
      return mask[i] != 1 && s > reference + high && s < upper;
    };
    auto joins = [&](int x, int y) {
      int c = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) c += mask[std::size_t(y + dy) * width + x + dx] == 1;
      return c > growth.neighbour_count;
    };
    collect_by_rows(1, height - 2, lists, queue, [&](int first, int last, std::vector<int>& list) {
      for (int y = first; y <= last; ++y)
        for (int x = 1; x < width - 1; ++x)
          if (candidate(x, y)) list.push_back(packed(x, y));
    });
    while (!queue.empty()) {
      const auto [px, py] = unpacked(queue.back());
      queue.pop_back();
      if (!candidate(px, py) || !joins(px, py)) continue;
      mask[std::size_t(py) * width + px] = 1;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
          if ((dx || dy) && candidate(px + dx, py + dy)) queue.push_back(packed(px + dx, py + dy));
    }
  }
  return regions;
}

int brain_segment_threshold_fill(const std::uint16_t* source, std::uint8_t* mask, int& mean, int& count, int width,
                                 int height, int& search, int neighbour_count, int window_size, int reference,
                                 int& seeds, int& regions, int& largest, int& smallest) {
  Seed_Growth growth;
  growth.neighbour_count = neighbour_count;
  growth.window_size = window_size;
  seeds = 0;
  regions = grow_seed_regions(source, mask, width, height, reference, Processing_Options.brain_low_threshold,
                              Processing_Options.brain_high_threshold, growth, search, seeds);
  const std::size_t n = std::size_t(width) * height;
  const Mask_Statistics s = mask_statistics(source, mask, n);
  if (std::uint8_t* out = Pipeline_Buffers.output_image) {
    const Byte_Stretch stretch(s.smallest, s.largest, std::size_t(s.count));
    parallel_blocks(n, 16384, [&](std::size_t first, std::size_t end) {
      for (std::size_t i = first; i < end; ++i)
        if (mask[i] == 1) out[i] = stretch(source[i]);
    });
  }
  count = int(s.count);
  mean = s.mean();
  largest = s.largest;
  smallest = s.smallest;
  return 1;
}
