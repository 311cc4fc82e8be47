#include "pipeline/stroke_segmentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/pixel_lists.h"
#include "pipeline/processing_options.h"
#include "transforms/transform_threads.h"

namespace {

void exclude(std::uint8_t* mask, std::size_t i) {
  mask[i] = 2;
  if (Pipeline_Buffers.work_image) Pipeline_Buffers.work_image[i] = 0.0f;
  if (Pipeline_Buffers.output_image) Pipeline_Buffers.output_image[i] = 255;
}

// A float taken as a 32-bit integer and then as a signed 16-bit value.
std::int16_t to_int16(double v) {
  if (!(v == v)) return 0;
  v = std::clamp(v, double(std::numeric_limits<std::int32_t>::min()), double(std::numeric_limits<std::int32_t>::max()));
  return std::int16_t(std::int32_t(v));
}

inline std::int8_t as_signed(std::uint8_t v) { return std::int8_t(v); }

// The linear map of sample - R - stroke_low_limit onto 0..255 over `divisor`; pixels mapped
// outside are excluded, the kept ones lose `kept_offset` from the work image.
void linear_threshold(const std::uint16_t* source, std::uint8_t* mask, float divisor, float kept_offset, int width,
                      int height) {
  const int reference = Pipeline_Buffers.reference_level;
  const int low = Processing_Options.stroke_low_limit;
  float* work = Pipeline_Buffers.work_image;
  std::uint8_t* out = Pipeline_Buffers.output_image;
  for (int x = 0; x < width; ++x)
    for (int y = 0; y < height; ++y) {
      const std::size_t i = std::size_t(y) * width + x;
      if (mask[i] != 1) {
        if (work) work[i] = 0.0f;
        continue;
      }
      // A zero divisor leaves no span to map onto: nothing can be judged, so nothing is
      // excluded.
      if (divisor == 0.0f) {
        if (out) out[i] = 0;
        if (work) work[i] -= kept_offset;
        continue;
      }
      const std::int16_t d = std::int16_t(int(source[i]) - reference - low);
      const std::int16_t v = to_int16(std::trunc(float(d * 255) / divisor));
      if (v < 0 || v > 255) {
        exclude(mask, i);
        continue;
      }
      if (out) out[i] = std::uint8_t(v);
      if (work) work[i] -= kept_offset;
    }
}

}  // namespace

void stroke_segment_linear(const std::uint16_t* source, std::uint8_t* mask, int mean, int width, int height) {
  // A brain mean exactly `stroke_flexible` above water gives the zero divisor.
  const float divisor = float(mean - Pipeline_Buffers.reference_level) - Processing_Options.stroke_flexible;
  linear_threshold(source, mask, divisor, 0.0f, width, height);
}

void stroke_segment_limits(const std::uint16_t* source, std::uint8_t* mask, int value, int width, int height) {
  const int divisor = value + Processing_Options.stroke_high_limit - Pipeline_Buffers.reference_level -
                      Processing_Options.stroke_low_limit;
  linear_threshold(source, mask, float(divisor), float(value), width, height);
}

namespace {

// Memory of the nonlinear method, kept between slices (per thread): fresh pages
// cost more than the passes made over them.
struct Nonlinear_Scratch {
  std::vector<std::uint8_t> entry, flipped, kind, zero_at_visit, before;
  std::vector<int> queue, check, removed;
  std::vector<std::vector<int>> found;  // per block of rows
};

Nonlinear_Scratch& nonlinear_scratch() {
  thread_local Nonlinear_Scratch scratch;
  return scratch;
}

std::uint8_t* sized(std::vector<std::uint8_t>& buffer, std::size_t n) {
  if (buffer.size() < n) buffer.resize(n);
  return buffer.data();
}

// out[x * height + y] = value(y * width + x): a width x height image turned so
// that its columns become rows, in tiles that stay in the cache; rows of tiles
// on the transform threads (each element is written once, from its own input).
template <typename Value>
void transpose_tiles(int width, int height, std::uint8_t* out, Value value) {
  constexpr int tile = 32;
  parallel_for((height + tile - 1) / tile, [&](int band) {
    const int y0 = band * tile, y1 = std::min(height, y0 + tile);
    for (int x0 = 0; x0 < width; x0 += tile) {
      const int x1 = std::min(width, x0 + tile);
      for (int x = x0; x < x1; ++x)
        for (int y = y0; y < y1; ++y) out[std::size_t(x) * height + y] = value(std::size_t(y) * width + x);
    }
  });
}

}  // namespace

void stroke_segment_nonlinear(const std::uint16_t* source, std::uint8_t* mask, int mean, int width, int height, int c,
                              int n) {
  if (width < 3 || height < 3) return;
  const int reference = Pipeline_Buffers.reference_level;
  const int f = Processing_Options.stroke_low_limit + mean - reference - 30;
  const int g = reference + f;
  const int lo = reference - 20;
  const std::size_t count = std::size_t(width) * height;
  auto at = [&](int x, int y) { return std::size_t(y) * width + x; };
  auto inner = [&](int x, int y) { return x >= 1 && y >= 1 && x <= width - 2 && y <= height - 2; };
  Nonlinear_Scratch& scratch = nonlinear_scratch();

  std::uint8_t* const entry = sized(scratch.entry, count);
  std::copy(mask, mask + count, entry);

  // Each inner pixel is judged on the source around it and on its own mask
  // value only, so rows go in blocks on the transform threads. Only a brain
  // pixel can leave the brain here, and the 3 x 3 counts and sums only matter
  // for one whose sample lies in lo .. g + 10.
  parallel_blocks(std::size_t(height - 2), 32, [&](std::size_t first, std::size_t end) {
    for (int y = 1 + int(first); y <= int(end); ++y)
      for (int x = 1; x <= width - 2; ++x) {
        const std::size_t i = at(x, y);
        if (mask[i] != 1) continue;
        const int p = source[i];
        std::int16_t s = std::int16_t(p);
        if (p >= lo && p <= g + 10) {
          int l = 0, k = 0, h = 0;  // pixels >= reference, pixels in span, capped values
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
              const int q = source[at(x + dx, y + dy)];
              const bool in_span = q >= lo && q <= g;
              l += q >= reference;
              k += in_span;
              h += in_span && q >= reference ? reference : q;
            }
          if (l <= 1) s = std::int16_t(h / 9);
          if (p <= g && l > 1) s = std::int16_t(reference - k + 1);
        }
        if (s >= std::int16_t(lo) && s <= std::int16_t(g)) mask[i] = 0;
      }
  });

  // The next two passes change the mask as they go, column after column and
  // down each column. They run on the mask turned so that columns are rows:
  // the same steps in the same order, over memory read in sequence.
  {
    const int rows = width, length = height;  // of the turned image
    std::uint8_t* const t = sized(scratch.flipped, count);
    std::uint8_t* const kind = sized(scratch.kind, count);
    constexpr std::uint8_t spreads = 1, dim = 2;  // source <= g + 10; reference + c < source < g
    transpose_tiles(width, height, t, [&](std::size_t i) { return mask[i]; });
    transpose_tiles(width, height, kind, [&](std::size_t i) {
      const int v = source[i];
      return std::uint8_t((v <= g + 10 ? spreads : 0) | (v > reference + c && v < g ? dim : 0));
    });
    auto turned = [&](int r, int k) { return std::size_t(r) * length + k; };

    // A zero pixel clears its spreading neighbours; a pixel cleared before its
    // turn clears in its turn. Whether a pixel is zero at its turn depends only
    // on the pixels visited before it: the one above it in its column and the
    // three beside it in the column before. That is worked out first, along
    // each turned row; then every spreading pixel next to one of those zeros is
    // cleared, which is what the clearing in place leaves.
    std::uint8_t* const z = sized(scratch.zero_at_visit, count);
    std::fill(z, z + length, std::uint8_t(0));
    std::fill(z + turned(rows - 1, 0), z + count, std::uint8_t(0));
    for (int r = 1; r <= rows - 2; ++r) {
      std::uint8_t* zr = z + turned(r, 0);
      const std::uint8_t* zp = z + turned(r - 1, 0);
      const std::uint8_t* tr = t + turned(r, 0);
      const std::uint8_t* kr = kind + turned(r, 0);
      zr[0] = 0;
      zr[length - 1] = 0;
      for (int k = 1; k <= length - 2; ++k)
        zr[k] = std::uint8_t(tr[k] == 0) | (std::uint8_t(kr[k] & spreads) & (zp[k - 1] | zp[k] | zp[k + 1]));
      for (int k = 1; k <= length - 2; ++k) zr[k] |= std::uint8_t(kr[k] & spreads) & zr[k - 1];
    }
    // Zeros at the turns lie inside the border: the first and last pixel of a
    // row look at their one neighbour along it.
    parallel_blocks(std::size_t(rows), 32, [&](std::size_t first, std::size_t end) {
      for (int r = int(first); r < int(end); ++r) {
        const std::uint8_t* zp = z + turned(std::max(r - 1, 0), 0);
        const std::uint8_t* zr = z + turned(r, 0);
        const std::uint8_t* zn = z + turned(std::min(r + 1, rows - 1), 0);
        std::uint8_t* tr = t + turned(r, 0);
        const std::uint8_t* kr = kind + turned(r, 0);
        for (int k = 1; k <= length - 2; ++k) {
          const std::uint8_t near =
              zp[k - 1] | zp[k] | zp[k + 1] | zr[k - 1] | zr[k] | zr[k + 1] | zn[k - 1] | zn[k] | zn[k + 1];
          tr[k] = (near & kr[k] & spreads) ? std::uint8_t(0) : tr[k];
        }
        for (const int k : {0, length - 1}) {
          const int beside = k == 0 ? 1 : length - 2;
          if ((zp[beside] | zr[beside] | zn[beside]) & kr[k] & spreads) tr[k] = 0;
        }
      }
    });

    for (int r = 1; r <= rows - 2; ++r)
      for (int k = 1; k <= length - 2; ++k) {
        const std::size_t i = turned(r, k);
        if (!(kind[i] & dim) || t[i] != 1) continue;
        int zeros = 0;
        for (int dr = -1; dr <= 1; ++dr)
          for (int dk = -1; dk <= 1; ++dk) zeros += t[turned(r + dr, k + dk)] == 0;
        if (zeros >= n) t[i] = 0;
      }
    transpose_tiles(length, rows, mask, [&](std::size_t i) { return t[i]; });
  }

  auto zeros_around = [&](const std::uint8_t* m, int x, int y) {
    int z = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) z += m[at(x + dx, y + dy)] == 0;
    return z;
  };

  // Growth of the removed area to its closure: zero pixels whose centre lies in
  // rows and columns 3 .. size - 4 clear their qualifying neighbours. The
  // closure does not depend on the order, so it starts from the qualifying
  // pixels that touch such a zero rather than from every zero.
  {
    auto centre = [&](int x, int y) { return x >= 3 && y >= 3 && x <= width - 4 && y <= height - 4; };
    auto grows = [&](std::size_t i) {
      const int v = source[i];
      return mask[i] == 1 && v >= reference + c && v <= g + 10;
    };
    // The starting pixels are found on the mask as it stands (rows in blocks on
    // the transform threads), then cleared, then grown from.
    std::vector<int>& start = scratch.check;
    collect_by_rows(2, height - 3, scratch.found, start, [&](int first, int last, std::vector<int>& list) {
      for (int y = first; y <= last; ++y)
        for (int x = 2; x <= width - 3; ++x) {
          const std::size_t q = at(x, y);
          if (!grows(q)) continue;
          bool touches = false;
          for (int dy = -1; dy <= 1 && !touches; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
              if ((dx || dy) && mask[at(x + dx, y + dy)] == 0 && centre(x + dx, y + dy)) {
                touches = true;
                break;
              }
          if (touches) list.push_back(int(q));
        }
    });
    std::vector<int>& queue = scratch.queue;
    queue.clear();
    for (int q : start) {
      mask[q] = 0;
      if (centre(q % width, q / width)) queue.push_back(q);
    }
    while (!queue.empty()) {
      const int p = queue.back();
      queue.pop_back();
      const int px = p % width, py = p / width;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const std::size_t q = at(px + dx, py + dy);
          if (!grows(q)) continue;
          mask[q] = 0;
          if (centre(px + dx, py + dy)) queue.push_back(int(q));
        }
    }
  }

  // Erosion: each pass reads the mask as it was before the pass; only pixels next
  // to a removal of the previous pass can fall in the next one. The first pass
  // looks at every inner pixel.
  {
    int removed_total = 1;
    std::uint8_t* const before = sized(scratch.before, count);
    std::copy(mask, mask + count, before);
    std::vector<int>& check = scratch.check;
    std::vector<int>& removed = scratch.removed;
    // The first pass reads only the mask before it: rows in blocks on the
    // transform threads.
    collect_by_rows(1, height - 2, scratch.found, removed, [&](int first, int last, std::vector<int>& list) {
      for (int y = first; y <= last; ++y)
        for (int x = 1; x <= width - 2; ++x) {
          const std::size_t p = at(x, y);
          if (before[p] == 1 && zeros_around(before, x, y) > 3) list.push_back(int(p));
        }
    });
    for (int p : removed) mask[p] = 0;
    removed_total += int(removed.size());
    for (int p : removed) before[p] = 0;
    while (removed_total <= 100 && !removed.empty()) {
      check.clear();
      for (int p : removed) {
        const int px = p % width, py = p / width;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if (inner(px + dx, py + dy)) check.push_back(int(at(px + dx, py + dy)));
      }
      std::sort(check.begin(), check.end());
      check.erase(std::unique(check.begin(), check.end()), check.end());
      removed.clear();
      for (int p : check) {
        const int px = p % width, py = p / width;
        if (before[p] == 1 && zeros_around(before, px, py) > 3) {
          mask[p] = 0;
          removed.push_back(p);
          ++removed_total;
        }
      }
      for (int p : removed) before[p] = 0;
    }
  }

  // Each pixel on its own: blocks on the transform threads.
  parallel_blocks(count, 16384, [&](std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i)
      if (mask[i] == 0 && entry[i] == 1) exclude(mask, i);
  });
}

void stroke_row_fill(std::uint8_t* image, int width, int height, std::uint8_t seed, std::uint8_t label,
                     bool (*fillable)(std::uint8_t)) {
  const std::size_t count = std::size_t(width) * height;
  auto open = [&](std::uint8_t v) { return v == seed || fillable(v); };
  std::size_t pos = 0;
  for (;;) {
    while (pos < count && image[pos] != seed) ++pos;
    if (pos >= count) return;
    const int y = int(pos / width), x = int(pos % width);
    std::uint8_t* row = image + std::size_t(y) * width;
    int l = x, r = x;
    while (l - 1 >= 1 && open(row[l - 1])) --l;
    while (r + 1 <= width - 1 && open(row[r + 1])) ++r;
    for (int i = l; i <= r; ++i) row[i] = label;
    if (y >= 2)
      for (int i = l; i <= r; ++i)
        if (fillable(row[i - width])) {
          row[i - width] = seed;
          pos = std::min(pos, std::size_t(y - 1) * width + i);
        }
    if (y <= height - 3)
      for (int i = l; i <= r; ++i)
        if (fillable(row[i + width])) row[i + width] = seed;
  }
}

namespace {

// The scratch image of the study window when it allocated one, else our own.
struct Scratch {
  std::vector<std::uint8_t> own;
  std::uint8_t* p;
  Scratch(std::uint8_t* shared, std::size_t n) : p(shared) {
    if (!p) {
      own.assign(n, 0);
      p = own.data();
    }
  }
  std::uint8_t& operator[](std::size_t i) { return p[i]; }
};

}  // namespace

void stroke_segment_adaptive(const std::uint16_t* source, std::uint8_t* mask, int mean, int width, int height) {
  if (width < 8 || height < 8) return;
  const int reference = Pipeline_Buffers.reference_level;
  const int depth = mean - reference - 30;  // D
  const std::size_t count = std::size_t(width) * height;
  auto at = [&](int x, int y) { return std::size_t(y) * width + x; };
  Scratch s1(Pipeline_Buffers.stroke_scratch1, count), s2(Pipeline_Buffers.stroke_scratch2, count),
      s3(Pipeline_Buffers.stroke_scratch3, count), s4(Pipeline_Buffers.stroke_scratch4, count),
      s5(Pipeline_Buffers.stroke_scratch5, count);
  std::vector<std::int16_t> local(count, 0);    // I
  std::vector<std::uint8_t> counter(count, 0);  // C

  // 1. Local means.
  for (int y = 3; y <= height - 4; ++y)
    for (int x = 3; x <= width - 4; ++x) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const std::size_t q = at(x + dx, y + dy);
          const int v = source[q];
          sum += mask[q] != 1 ? mean : (v < mean - 20 ? reference : v);
        }
      local[at(x, y)] = std::int16_t(sum / 9);
    }

  // 2. Sorted 9 x 9 windows of the local means.
  std::fill(s1.p, s1.p + count, std::uint8_t(0));
  // The sorts read only the local means and the mask, so the rows take them in
  // parallel, each noting its windows; the windows then mark the counters and
  // s1 in raster order on this thread, as one loop would.
  struct Window {
    std::int16_t limit;  // counters at or below it rise; kept_none: no count
    std::int16_t mean;
  };
  constexpr std::int16_t kept_none = std::numeric_limits<std::int16_t>::min();
  const int first_y = 9, last_y = height - 10, first_x = 9, last_x = width - 10;
  const int span = last_x - first_x + 1;
  thread_local std::vector<Window> windows;  // kept: fresh pages cost more than the sorts
  if (last_y >= first_y && span > 0) {
    windows.resize(std::size_t(last_y - first_y + 1) * std::size_t(span));
    Window* const slots = windows.data();  // this thread's buffer, not each worker's own
    parallel_for(last_y - first_y + 1, [&](int r) {
      const int y = first_y + r;
      std::array<std::int16_t, 81> sorted{};
      for (int x = first_x; x <= last_x; ++x) {
        if (mask[at(x, y)] != 1) continue;
        int k = 0, sum = 0;
        for (int dy = -4; dy <= 4; ++dy)
          for (int dx = -4; dx <= 4; ++dx) {
            sorted[k++] = local[at(x + dx, y + dy)];
            sum += local[at(x + dx, y + dy)];
          }
        std::sort(sorted.begin(), sorted.end());
        const int top = sorted[80];
        int j = 0;
        while (j < 81 && sorted[j] <= top - 15) ++j;
        slots[std::size_t(r) * std::size_t(span) + std::size_t(x - first_x)] = {
            j > 0 && j < 81 ? sorted[std::size_t(j)] : kept_none, std::int16_t(sum / 81)};
      }
    });
  }
  for (int y = first_y; y <= last_y; ++y)
    for (int x = first_x; x <= last_x; ++x) {
      if (mask[at(x, y)] != 1) continue;
      const Window w = windows[std::size_t(y - first_y) * std::size_t(span) + std::size_t(x - first_x)];
      const int window_mean = w.mean;
      if (w.limit != kept_none) {
        const std::int16_t bound = to_int16(std::trunc(reference + (window_mean - reference) * 0.8));
        const std::int16_t m16 = std::int16_t(mean);
        for (int dy = -4; dy <= 4; ++dy)
          for (int dx = -4; dx <= 4; ++dx) {
            const std::size_t q = at(x + dx, y + dy);
            if (local[q] <= w.limit && local[q] <= m16 && local[q] <= bound) ++counter[q];
          }
      }
      if (window_mean < reference + depth + 18)
        for (int dy = -4; dy <= 4; ++dy)
          for (int dx = -4; dx <= 4; ++dx) {
            const std::size_t q = at(x + dx, y + dy);
            if (source[q] < window_mean + 4) s1[q] = 83;
          }
    }

  // 3. Candidates.
  for (std::size_t i = 0; i < count; ++i)
    s1[i] = mask[i] == 1 && (s1[i] == 83 || as_signed(counter[i]) > 0.7 * 82) ? 83 : 0;

  // 4. Holes enclosed by candidates become candidates.
  std::copy(s1.p, s1.p + count, s2.p);
  s2[0] = 1;
  stroke_row_fill(s2.p, width, height, 1, 2, [](std::uint8_t v) { return v == 0; });
  for (std::size_t i = 0; i < count; ++i)
    if (s2[i] == 0) s2[i] = 83;

  // 5. Growth of candidates, run by run.
  auto joinable = [&](std::size_t i) {
    const int c = as_signed(counter[i]);
    return s2[i] == 83 || (c >= 11 && c <= 81);
  };
  {
    std::size_t pos = std::size_t(width) + 1;
    for (;;) {
      while (pos < count) {
        const int py = int(pos / width), px = int(pos % width);
        if (py > height - 2) {
          pos = count;
          break;
        }
        if (px >= 1 && px <= width - 2 && s2[pos] == 83) break;
        ++pos;
      }
      if (pos >= count) break;
      const int y = int(pos / width), x = int(pos % width);
      int l = x, r = x;
      while (l - 1 >= 0 && joinable(at(l - 1, y))) --l;
      while (r + 1 <= width - 1 && joinable(at(r + 1, y))) ++r;
      if (r > l) {
        for (int i = l; i <= r; ++i) {
          s2[at(i, y)] = 93;
          counter[at(i, y)] = 255;
        }
        for (int i = l; i <= r; ++i)
          for (int ny : {y - 1, y + 1}) {
            if (ny < 0 || ny >= height) continue;
            const std::size_t q = at(i, ny);
            if (!joinable(q)) continue;
            s2[q] = 83;
            counter[q] = 255;
            if (ny >= 1) pos = std::min(pos, q);
          }
      } else {
        s2[pos] = 84;
        counter[pos] = 255;
      }
    }
  }

  // 6. Background from the top-left corner; enclosed background joins the regions.
  s2[0] = 3;
  stroke_row_fill(s2.p, width, height, 3, 4, [](std::uint8_t v) { return v <= 2; });
  for (std::size_t i = 0; i < count; ++i)
    if (s2[i] == 2) s2[i] = 93;
  std::fill(s4.p, s4.p + count, std::uint8_t(0));
  std::copy(s2.p, s2.p + count, s3.p);

  // 7. Connected components of 93, each judged by its size value and brightness.
  {
    const int lo = 3, hix = width - 4, hiy = height - 4;
    std::vector<std::size_t> pixels, stack;
    std::int64_t size_value = 0, sum = 0;
    bool have_component = false;
    auto judge = [&] {
      if (!have_component) return;
      if (size_value < 50 || sum / size_value > reference + depth + 20)
        for (std::size_t q : pixels) {
          s4[q] = 4;
          s3[q] = 1;
        }
    };
    auto open = [&](std::size_t q) { return s3[q] == 93 || s4[q] == 1; };
    for (int y = lo; y <= hiy; ++y)
      for (int x = lo; x <= hix; ++x) {
        if (s3[at(x, y)] != 93) continue;
        judge();
        have_component = true;
        pixels.clear();
        size_value = 0, sum = 0;
        stack.assign(1, at(x, y));
        s4[at(x, y)] = 1, s3[at(x, y)] = 0;
        while (!stack.empty()) {
          const std::size_t p = stack.back();
          stack.pop_back();
          if (s4[p] != 1) continue;
          const int py = int(p / width), px = int(p % width);
          int l = px, r = px;
          while (l - 1 >= lo && open(at(l - 1, py))) --l;
          while (r + 1 <= hix && open(at(r + 1, py))) ++r;
          const int length = r - l + 1;
          for (int i = l; i <= r; ++i) {
            const std::size_t q = at(i, py);
            s4[q] = 2, s3[q] = 0;
            pixels.push_back(q);
            size_value += length - 1;
            sum += source[q];
          }
          for (int i = l; i <= r; ++i)
            for (int ny : {py - 1, py + 1}) {
              if (ny < lo || ny > hiy) continue;
              const std::size_t q = at(i, ny);
              if (s3[q] != 93) continue;
              s4[q] = 1, s3[q] = 0;
              stack.push_back(q);
            }
        }
      }
    // The last component is judged as well (see the notes on this method).
    judge();
  }

  // 8. Dilation of the accepted regions.
  for (int pass = 0; pass < 4; ++pass) {
    std::copy(s4.p, s4.p + count, s5.p);
    bool changed = false;
    for (int y = 3; y <= height - 4; ++y)
      for (int x = 3; x <= width - 4; ++x) {
        if (s5[at(x, y)] == 2) continue;
        int twos = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) twos += s5[at(x + dx, y + dy)] == 2;
        if (twos > 3) {
          s4[at(x, y)] = 2;
          changed = true;
        }
      }
    if (!changed) break;
  }

  for (std::size_t i = 0; i < count; ++i)
    if (mask[i] == 1 && s4[i] == 2) exclude(mask, i);
}
