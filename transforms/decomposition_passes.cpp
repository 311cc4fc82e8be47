#include "transforms/decomposition_passes.h"

#include "transforms/filter_bank.h"
#include "transforms/filter_bank_wavelet.h"
#include "transforms/transform_threads.h"

namespace {

class Plan_Builder {
 public:
  Plan_Builder(int width, int height) : width_(width), height_(height) {}

  void rows(int x0, int y0, int w, int h) { add(true, x0, y0, w, h); }
  void columns(int x0, int y0, int w, int h) { add(false, x0, y0, w, h); }
  void split(int x0, int y0, int w, int h) {
    rows(x0, y0, w, h);
    columns(x0, y0, w, h);
  }

  // Every block of c x n split at each of `levels` levels, c and n halved after
  // each. Leaves c and n at the sizes the next level would use.
  void uniform(int& c, int& n, int levels) {
    for (int level = 0; level < levels; ++level) {
      if (c <= 0 || n <= 0) return;
      for (int x0 = 0; x0 < width_; x0 += c) {
        for (int y0 = 0; y0 < height_; y0 += n) split(x0, y0, c, n);
      }
      c /= 2;
      n /= 2;
    }
  }

  // "mallat wide" inside the region a x b with blocks of c x n: the low block
  // is split both ways, the blocks below it along rows, those to its right
  // along columns; from the second level on the region shrinks to the low
  // quadrant of the level before.
  void wide(int a, int b, int c, int n, int levels) {
    for (int i = 0; i < levels; ++i) {
      if (c <= 0 || n <= 0) return;
      for (int x0 = 0; x0 < a; x0 += c) {
        for (int y0 = 0; y0 < b; y0 += n) {
          if (x0 == 0) rows(x0, y0, c, n);
          if (y0 == 0) columns(x0, y0, c, n);
        }
      }
      if (i > 0) {
        a -= c;
        b -= n;
      }
      c /= 2;
      n /= 2;
    }
  }

  Decomposition_Plan plan;

 private:
  void add(bool along_rows, int x0, int y0, int w, int h) {
    // Clip to the image: sizes outside a structure's contract never reach past it.
    w = std::min(w, width_ - x0);
    h = std::min(h, height_ - y0);
    if (w <= 0 || h <= 0) return;
    plan.passes.push_back({along_rows, x0, y0, w, h});
  }

  int width_;
  int height_;
};

}  // namespace

Decomposition_Plan plan_dyadic(int width, int height, int levels, bool round_up) {
  Plan_Builder b(width, height);
  int w = width, h = height;
  for (int level = 0; level < levels; ++level) {
    b.split(0, 0, w, h);
    w = round_up ? (w + 1) / 2 : w / 2;
    h = round_up ? (h + 1) / 2 : h / 2;
  }
  return std::move(b.plan);
}

Decomposition_Plan plan_decomposition(int structure, int width, int height, int levels, int additional_levels,
                                      Structure_Family family) {
  const bool codec = family == Structure_Family::codec;
  const int L = levels;
  const int A = additional_levels;
  Plan_Builder b(width, height);
  int c = width, n = height;
  switch (structure) {
    case 0:
      return plan_dyadic(width, height, L, codec);
    case 1:
      b.wide(width, height, width, height, L);
      break;
    case 2:
      for (int level = 0; level < L; ++level, c /= 2) b.rows(0, 0, c, height);
      for (int level = 0; level < L; ++level, n /= 2) b.columns(0, 0, width, n);
      break;
    case 3:
      b.uniform(c, n, L);
      break;
    case 4:
      b.uniform(c, n, L);
      for (int a = 0; a < A; ++a, c /= 2, n /= 2) b.split(0, 0, c, n);
      b.plan.added_levels = A;
      break;
    case 5:
      for (int level = 0; level < L; ++level, c /= 2, n /= 2) {
        b.rows(0, 0, c, n);
        b.columns(0, 0, c / 2, n);
      }
      break;
    case 6: {
      b.uniform(c, n, L);
      const int low_width = c, low_height = n;
      for (int a = 0; a < A; ++a, c /= 2) b.rows(0, 0, c, codec ? height : low_height);
      for (int a = 0; a < A; ++a, n /= 2) b.columns(0, 0, codec ? width : low_width, n);
      b.plan.added_levels = A;
      break;
    }
    case 7:
      b.uniform(c, n, L);
      b.wide(c, n, c, n, A);
      b.plan.added_levels = A;
      break;
    case 8: {
      if (codec) {
        b.plan.known = false;
        break;
      }
      // "FBI": a fixed five-level pattern, independent of the level count.
      const int w1 = width >> 1, h1 = height >> 1, w2 = width >> 2, h2 = height >> 2;
      const int w3 = width >> 3, h3 = height >> 3, w4 = width >> 4, h4 = height >> 4;
      b.split(0, 0, width, height);
      b.split(0, 0, w1, h1);
      b.split(0, h1, w1, h1);
      b.split(w1, 0, w1, h1);
      b.split(0, 0, w2, h2);
      b.split(0, h2, w2, h2);
      b.split(w2, 0, w2, h2);
      for (int x0 = 0; x0 < w2 && w3 > 0; x0 += w3) {
        for (int y0 = 0; y0 < h2 && h3 > 0; y0 += h3) b.split(x0, y0, w3, h3);
      }
      b.split(0, 0, w4, h4);
      break;
    }
    default:
      b.plan.known = false;
      break;
  }
  return std::move(b.plan);
}

void fill_dyadic_level_map(std::uint8_t* level_map, int width, int height, int levels, bool round_up) {
  if (level_map == nullptr) return;
  auto fill = [&](int w, int h, int value) {
    for (int y = 0; y < h; ++y) {
      std::fill_n(level_map + static_cast<std::ptrdiff_t>(y) * width, w, static_cast<std::uint8_t>(value));
    }
  };
  int w = width, h = height;
  for (int k = 1; k <= levels; ++k) {
    fill(w, h, k);
    w = round_up ? (w + 1) / 2 : w / 2;
    h = round_up ? (h + 1) / 2 : h / 2;
  }
  fill(w, h, levels + 1);
}

namespace {

// Points `twin` at the filters, extension and margin of `wavelet`.
void take_filters(Filter_Bank_Wavelet& twin, const Filter_Bank_Wavelet& wavelet) {
  twin.analysis_low = wavelet.analysis_low;
  twin.analysis_high = wavelet.analysis_high;
  twin.synthesis_low = wavelet.synthesis_low;
  twin.synthesis_high = wavelet.synthesis_high;
  twin.extension = wavelet.extension;
  twin.margin = wavelet.margin;
}

}  // namespace

std::unique_ptr<Filter_Bank_Wavelet> wavelet_twin(const Filter_Bank_Wavelet& wavelet) {
  static const float unit_tap = 1.0f;
  static const Filter_Bank unit(Filter_Bank::kind_orthogonal, &unit_tap, 1, 0, nullptr, 0, 0);
  auto twin = std::make_unique<Filter_Bank_Wavelet>(unit);
  take_filters(*twin, wavelet);
  return twin;
}

void for_line_blocks(int lines, int line_length, const std::function<void(int first, int end)>& block) {
  const int blocks = (lines + line_block - 1) / line_block;
  if (line_length <= 2) {
    for (int k = 0; k < blocks; ++k) block(k * line_block, std::min(lines, (k + 1) * line_block));
    return;
  }
  parallel_blocks(std::size_t(std::max(lines, 0)), line_block,
                  [&](std::size_t first, std::size_t end) { block(int(first), int(end)); });
}

namespace {

// A wavelet with the filters of `wavelet`, kept per thread so that its scratch
// is grown once and not allocated for every block of lines.
Filter_Bank_Wavelet& thread_twin(const Filter_Bank_Wavelet& wavelet) {
  thread_local std::unique_ptr<Filter_Bank_Wavelet> twin;
  if (twin)
    take_filters(*twin, wavelet);
  else
    twin = wavelet_twin(wavelet);
  return *twin;
}

}  // namespace

void run_wavelet_decomposition(const Decomposition_Plan& plan, float* image, int stride, int /*longest*/, bool inverse,
                               Filter_Bank_Wavelet& wavelet) {
  auto line_op = [inverse](Filter_Bank_Wavelet& w, float* line, int n) {
    if (inverse) {
      w.inverse_1d(line, line, n, 1, -1);
    } else {
      w.forward_1d(line, line, n, 1, -1);
    }
  };
  const std::size_t count = plan.passes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Decomposition_Pass& p = plan.passes[inverse ? count - 1 - i : i];
    if (p.width <= 0 || p.height <= 0) continue;
    // The lines of a pass are independent: blocks of them run in parallel,
    // each with its own scratch, and every line gets the same arithmetic.
    for_line_blocks(p.along_rows ? p.height : p.width, p.along_rows ? p.width : p.height, [&](int first, int end) {
      Filter_Bank_Wavelet& own = thread_twin(wavelet);
      if (p.along_rows) {
        for (int y = p.y0 + first; y < p.y0 + end; ++y)
          line_op(own, image + static_cast<std::ptrdiff_t>(y) * stride + p.x0, p.width);
        return;
      }
      // The block's columns are gathered row by row into contiguous lines and
      // put back the same way: whole rows of the block per cache line instead
      // of one sample per line of the image.
      const int columns = end - first, n = p.height;
      // Lines a whole number of cache lines apart plus one, so that the
      // block's lines do not fall into the same few cache sets.
      const std::ptrdiff_t spacing = (n + 15) / 16 * 16 + 16;
      thread_local std::vector<float> lines;
      if (lines.size() < static_cast<std::size_t>(columns * spacing))
        lines.resize(static_cast<std::size_t>(columns * spacing));
      float* const block = lines.data();
      for (int k = 0; k < n; ++k) {
        const float* row = image + static_cast<std::ptrdiff_t>(p.y0 + k) * stride + p.x0 + first;
        for (int c = 0; c < columns; ++c) block[c * spacing + k] = row[c];
      }
      for (int c = 0; c < columns; ++c) line_op(own, block + c * spacing, n);
      for (int k = 0; k < n; ++k) {
        float* row = image + static_cast<std::ptrdiff_t>(p.y0 + k) * stride + p.x0 + first;
        for (int c = 0; c < columns; ++c) row[c] = block[c * spacing + k];
      }
    });
  }
}
