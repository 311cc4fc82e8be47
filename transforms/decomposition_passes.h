// Separable decomposition structures as an ordered list of passes over
// rectangular regions of a row-major image. The forward transform runs the
// passes in order with a forward line operation; the inverse runs the same
// list backwards with the inverse operation, which undoes it exactly for any
// structure. Serves the codec structures, the integer layouts and the plain
// 2-D DWT of the work image.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

struct Decomposition_Pass {
  bool along_rows;  // true: each row of the region is one line; false: each column
  int x0, y0, width, height;
};

// The two families of structure definitions differ in three places: the
// codec structures halve "dyadic" regions rounding up and run the extra
// "uniform+standard" levels over every row and column, the integer layouts
// halve rounding down, keep those extra levels inside the uniform low block
// and know structure 8 ("FBI").
enum class Structure_Family { codec, integer_layouts };

struct Decomposition_Plan {
  std::vector<Decomposition_Pass> passes;
  bool known = true;     // false: a structure number that transforms nothing
  int added_levels = 0;  // A for the structures that add levels, else 0
};

// Structure numbers: 0 dyadic, 1 mallat wide, 2 standard, 3 uniform,
// 4 uniform+mallat, 5 quincunx, 6 uniform+standard, 7 uniform+wide_dyadic,
// 8 FBI (integer layouts only). A block size that halves to 0 ends the levels
// there; blocks are clipped to the image, so no size reads outside it.
Decomposition_Plan plan_decomposition(int structure, int width, int height, int levels, int additional_levels,
                                      Structure_Family family);

// The dyadic (Mallat) plan: each level splits the low band left by the one
// before, halving with or without rounding up.
Decomposition_Plan plan_dyadic(int width, int height, int levels, bool round_up);

// Runs the passes on `image` (row stride `stride`) with `line_op(float* line,
// int n)` transforming n contiguous samples in place; columns go through
// `column_line`, which must hold the longest column. Forward runs the list in
// order, inverse backwards.
template <typename Line_Op>
void run_decomposition(const Decomposition_Plan& plan, float* image, int stride, bool inverse, float* column_line,
                       Line_Op&& line_op) {
  const std::size_t count = plan.passes.size();
  for (std::size_t i = 0; i < count; ++i) {
    const Decomposition_Pass& p = plan.passes[inverse ? count - 1 - i : i];
    if (p.width <= 0 || p.height <= 0) continue;
    if (p.along_rows) {
      for (int y = p.y0; y < p.y0 + p.height; ++y)
        line_op(image + static_cast<std::ptrdiff_t>(y) * stride + p.x0, p.width);
    } else {
      for (int x = p.x0; x < p.x0 + p.width; ++x) {
        float* column = image + static_cast<std::ptrdiff_t>(p.y0) * stride + x;
        for (int k = 0; k < p.height; ++k) column_line[k] = column[static_cast<std::ptrdiff_t>(k) * stride];
        line_op(column_line, p.height);
        for (int k = 0; k < p.height; ++k) column[static_cast<std::ptrdiff_t>(k) * stride] = column_line[k];
      }
    }
  }
}

#include <functional>
#include <memory>

class Filter_Bank_Wavelet;

// Lines per piece when the lines of a pass are shared among threads; fixed, so
// the cut never depends on the thread count.
constexpr int line_block = 32;

// A wavelet with the same filters and extension as `wavelet` and scratch of
// its own, for work on another thread.
std::unique_ptr<Filter_Bank_Wavelet> wavelet_twin(const Filter_Bank_Wavelet& wavelet);

// block(first, end) over lines [0, lines) cut into line_block pieces, run in
// parallel on the transform threads. Lines of two samples or fewer make the
// wavelet warn: their blocks run in order on this thread, so the warnings come
// as they did.
void for_line_blocks(int lines, int line_length, const std::function<void(int first, int end)>& block);

// The passes with one level of forward_1d (or inverse_1d) of `wavelet` per
// line, with the object's own extension. `longest` is the longest column.
void run_wavelet_decomposition(const Decomposition_Plan& plan, float* image, int stride, int longest, bool inverse,
                               Filter_Bank_Wavelet& wavelet);

// Level map of a dyadic decomposition: level k (1 finest) in the region it
// split minus the next region, levels + 1 in the final low band.
void fill_dyadic_level_map(std::uint8_t* level_map, int width, int height, int levels, bool round_up);
