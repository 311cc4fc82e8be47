#include "pipeline/histogram_stage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "transforms/transform_threads.h"

void equalize_output_in_mask(int height, const std::uint8_t* mask) {
  std::uint8_t* out = Pipeline_Buffers.output_image;
  if (!out || !mask || height <= 0) return;
  const std::size_t n = std::size_t(Pipeline_Buffers.width) * std::size_t(height);
  // Counts in fixed blocks of pixels on the transform threads, then summed:
  // whole numbers, so the order does not matter; the mapping reads each pixel alone.
  constexpr std::size_t block = 16384;
  std::vector<std::array<std::uint32_t, 256>> counts((n + block - 1) / block);
  parallel_blocks(n, block, [&](std::size_t first, std::size_t end) {
    auto& c = counts[first / block];
    c.fill(0);
    for (std::size_t i = first; i < end; ++i)
      if (mask[i] != 0) ++c[out[i]];
  });
  std::uint64_t histogram[256] = {};
  std::uint64_t total = 0;
  for (const auto& c : counts)
    for (int g = 0; g < 256; ++g) histogram[g] += c[std::size_t(g)], total += c[std::size_t(g)];
  if (total == 0) return;
  std::uint8_t table[256];
  std::uint64_t cumulative = 0;
  for (int g = 0; g < 256; ++g) {
    cumulative += histogram[g];
    table[g] = std::uint8_t(std::trunc(255.0 * double(cumulative) / double(total) + 0.5));
  }
  parallel_blocks(n, block, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i)
      if (mask[i] != 0) out[i] = table[out[i]];
  });
}

std::uint32_t clahe_clip_limit(float clip, unsigned region_pixels, unsigned bins) {
  std::uint32_t limit = 1u << 14;
  if (clip > 0.0f) {
    const double l = std::trunc(double(clip) * double(region_pixels) / double(bins));
    limit = l < 1.0 ? 1u : (l > 4.0e9 ? 4000000000u : std::uint32_t(l));
  }
  // A limit below the mean count per bin leaves excess that no bin can take and
  // the redistribution would never end; such a limit is raised to that mean.
  const std::uint32_t mean_per_bin = (region_pixels + bins - 1) / bins;
  return std::max(limit, mean_per_bin);
}

namespace {

template <typename Pixel>
struct Clahe_Params {
  Pixel* image;
  unsigned x_res, y_res, min, max, regions_x, regions_y, bins;
};

// Grey value -> bin; values outside min..max map to the nearest end.
template <typename Pixel>
void clahe_make_lut(std::vector<std::uint16_t>& lut, unsigned min, unsigned max, unsigned bins, unsigned levels) {
  lut.assign(levels, 0);
  const unsigned bin_size = 1 + (max - min) / bins;
  for (unsigned v = 0; v < levels; ++v) {
    const unsigned clamped = std::clamp(v, min, max);
    lut[v] = std::uint16_t((clamped - min) / bin_size);
  }
}

template <typename Pixel>
void clahe_make_histogram(const Pixel* region, unsigned x_res, unsigned x_size, unsigned y_size,
                          std::uint32_t* histogram, unsigned bins, const std::vector<std::uint16_t>& lut) {
  std::fill(histogram, histogram + bins, 0u);
  for (unsigned y = 0; y < y_size; ++y) {
    const Pixel* row = region + std::size_t(y) * x_res;
    for (unsigned x = 0; x < x_size; ++x) {
      const unsigned v = std::min<unsigned>(row[x], unsigned(lut.size() - 1));
      ++histogram[lut[v]];
    }
  }
}

void clahe_clip_histogram(std::uint32_t* histogram, unsigned bins, std::uint32_t limit) {
  std::uint64_t excess = 0;
  for (unsigned b = 0; b < bins; ++b)
    if (histogram[b] > limit) excess += histogram[b] - limit;
  const std::uint64_t increment = excess / bins;
  const std::uint64_t upper = limit > increment ? limit - increment : 0;
  for (unsigned b = 0; b < bins; ++b) {
    if (histogram[b] > limit) {
      histogram[b] = limit;
    } else if (histogram[b] > upper) {
      excess -= histogram[b] - upper;
      histogram[b] = limit;
    } else {
      excess -= increment;
      histogram[b] += std::uint32_t(increment);
    }
  }
  while (excess > 0) {
    bool placed = false;
    for (unsigned start = 0; start < bins && excess > 0; ++start) {
      const std::uint64_t step = std::max<std::uint64_t>(1, bins / excess);
      for (std::uint64_t b = start; b < bins && excess > 0; b += step)
        if (histogram[b] < limit) {
          ++histogram[b];
          --excess;
          placed = true;
        }
    }
    if (!placed) break;  // every bin full: nothing more fits
  }
}

void clahe_map_histogram(std::uint32_t* histogram, unsigned min, unsigned max, unsigned bins, unsigned region_pixels) {
  const float scale = float(max - min) / float(region_pixels);
  std::uint64_t sum = 0;
  for (unsigned b = 0; b < bins; ++b) {
    sum += histogram[b];
    const float v = float(min) + float(sum) * scale;
    histogram[b] = v > float(max) ? max : std::uint32_t(v);
  }
}

// The rows of one block, each pixel the bilinear blend of the four maps
// around it: sum / area, with sum(r, c) = (h - r) ((w - c) lu + c ru) + r ((w - c) lb + c rb).
template <typename Pixel, typename Whole, typename Quotient>
void clahe_blend(Pixel* block, unsigned x_res, const std::uint32_t* lu, const std::uint32_t* ru,
                 const std::uint32_t* lb, const std::uint32_t* rb, unsigned w, unsigned h,
                 const std::vector<std::uint16_t>& lut, Quotient quotient) {
  const unsigned last = unsigned(lut.size() - 1);
  for (unsigned r = 0; r < h; ++r) {
    Pixel* row = block + std::size_t(r) * x_res;
    for (unsigned c = 0; c < w; ++c) {
      const unsigned b = lut[std::min<unsigned>(row[c], last)];
      const Whole top = Whole(w - c) * lu[b] + Whole(c) * ru[b];
      const Whole bottom = Whole(w - c) * lb[b] + Whole(c) * rb[b];
      row[c] = Pixel(quotient(Whole(h - r) * top + Whole(r) * bottom));
    }
  }
}

// Maps hold values up to `max`, so every sum is at most area * max.
template <typename Pixel>
void clahe_interpolate(Pixel* block, unsigned x_res, const std::uint32_t* lu, const std::uint32_t* ru,
                       const std::uint32_t* lb, const std::uint32_t* rb, unsigned w, unsigned h, unsigned max,
                       const std::vector<std::uint16_t>& lut) {
  const std::uint64_t area = std::uint64_t(w) * h;
  // Blocks of a power-of-two area whose sums fit in 32 bits (8-bit slices in
  // regions of even sides) take the quotient as a shift of 32-bit sums.
  if ((area & (area - 1)) == 0 && area * max <= 0xffffffffu) {
    const int shift = std::countr_zero(area);
    clahe_blend<Pixel, std::uint32_t>(block, x_res, lu, ru, lb, rb, w, h, lut,
                                      [shift](std::uint32_t sum) { return sum >> shift; });
    return;
  }
  // Otherwise the quotient is taken in double, much quicker than an integer
  // division and the same: the numerator stays below 2^53, and a quotient that is
  // not a whole number lies at least 1 / area below the next one, far more than its rounding.
  const double area_d = double(area);
  clahe_blend<Pixel, std::uint64_t>(block, x_res, lu, ru, lb, rb, w, h, lut, [area_d](std::uint64_t sum) {
    return std::int64_t(double(std::int64_t(sum)) / area_d);
  });
}

template <typename Pixel>
int clahe(Pixel* image, unsigned x_res, unsigned y_res, unsigned min, unsigned max, unsigned regions_x,
          unsigned regions_y, unsigned bins, float clip, unsigned levels) {
  if (regions_x > 16) return clahe_too_many_regions_x;
  if (regions_y > 16) return clahe_too_many_regions_y;
  if (regions_x == 0 || x_res % regions_x) return regions_x == 0 ? clahe_too_few_regions : clahe_width_not_multiple;
  if (regions_y == 0 || y_res % regions_y) return regions_y == 0 ? clahe_too_few_regions : clahe_height_not_multiple;
  if (max >= levels) return clahe_max_too_large;
  if (min >= max) return clahe_min_not_below_max;
  if (regions_x < 2 || regions_y < 2) return clahe_too_few_regions;
  if (clip == 1.0f) return 0;
  if (!image) return clahe_no_memory;
  if (bins == 0) bins = 128;

  std::vector<std::uint32_t> maps;
  std::vector<std::uint16_t> lut;
  try {
    maps.resize(std::size_t(regions_x) * regions_y * bins);
    clahe_make_lut<Pixel>(lut, min, max, bins, levels);
  } catch (const std::bad_alloc&) {
    return clahe_no_memory;
  }
  const unsigned x_size = x_res / regions_x, y_size = y_res / regions_y;
  const unsigned region_pixels = x_size * y_size;
  const std::uint32_t limit = clahe_clip_limit(clip, region_pixels, bins);

  for (unsigned ry = 0; ry < regions_y; ++ry)
    for (unsigned rx = 0; rx < regions_x; ++rx) {
      std::uint32_t* h = &maps[(std::size_t(ry) * regions_x + rx) * bins];
      clahe_make_histogram(image + std::size_t(ry) * y_size * x_res + std::size_t(rx) * x_size, x_res, x_size, y_size,
                           h, bins, lut);
      clahe_clip_histogram(h, bins, limit);
      clahe_map_histogram(h, min, max, bins, region_pixels);
    }

  auto map_of = [&](unsigned ry, unsigned rx) { return &maps[(std::size_t(ry) * regions_x + rx) * bins]; };
  Pixel* block_row = image;
  for (unsigned i = 0; i <= regions_y; ++i) {
    unsigned h, up, down;
    if (i == 0) {
      h = y_size / 2, up = 0, down = 0;
    } else if (i == regions_y) {
      h = y_size / 2, up = regions_y - 1, down = regions_y - 1;
    } else {
      h = y_size, up = i - 1, down = i;
    }
    Pixel* block = block_row;
    for (unsigned j = 0; j <= regions_x; ++j) {
      unsigned w, left, right;
      if (j == 0) {
        w = x_size / 2, left = 0, right = 0;
      } else if (j == regions_x) {
        w = x_size / 2, left = regions_x - 1, right = regions_x - 1;
      } else {
        w = x_size, left = j - 1, right = j;
      }
      if (w > 0 && h > 0)
        clahe_interpolate(block, x_res, map_of(up, left), map_of(up, right), map_of(down, left), map_of(down, right), w,
                          h, max, lut);
      block += w;
    }
    block_row += std::size_t(h) * x_res;
  }
  return 0;
}

}  // namespace

int clahe_u8(std::uint8_t* image, unsigned x_res, unsigned y_res, unsigned min, unsigned max, unsigned regions_x,
             unsigned regions_y, unsigned bins, float clip) {
  return clahe(image, x_res, y_res, min, max, regions_x, regions_y, bins, clip, 256);
}

int clahe_u16(std::uint16_t* image, unsigned x_res, unsigned y_res, unsigned min, unsigned max, unsigned regions_x,
              unsigned regions_y, unsigned bins, float clip) {
  return clahe(image, x_res, y_res, min, max, regions_x, regions_y, bins, clip, 4096);
}
