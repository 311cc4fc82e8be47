/*
 * Runs an integer lifting wavelet in place on the 16-bit plane Codec_Buffers.work_image16, whose
 * row stride is Codec_Buffers.work_stride, with the level count and layout taken from
 * Processing_Options. Each 1D pass copies one strided line into int scratch, applies the lifting
 * step chosen for the filter type, and writes low then high halves back. The forward transform
 * walks the levels from the full region inward, rows before columns; the inverse undoes the same
 * passes in exactly the reverse order. Both return false, changing nothing, when no step was ever
 * chosen, the layout is unknown, or the plane or stride is missing.
 */
#include "subband/int_wavelet2d.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/processing_options.h"
#include "subband/fatal_error.h"
#include "transforms/integer_lifting_steps.h"

namespace {

// The step each transform chose last: a filter type outside 1..24 keeps it.
Lifting_Forward_Wavelet2d chosen_forward = nullptr;
Lifting_Inverse_Wavelet2d chosen_inverse = nullptr;

enum Layout { dyadic = 0, wide_dyadic = 1, quincunx = 5 };

bool layout_known(int layout) { return layout == dyadic || layout == wide_dyadic || layout == quincunx; }

// Holds two int lines sized ten past the longest line it is built for; every pass reuses them, so
// one worker serves all rows and columns.
class Line_Worker {
 public:
  Line_Worker(std::int16_t* image, int length) : image_(image), in_(length + 10, 0), out_(length + 10, 0) {}

  // n samples from `start`, `step` elements apart.
  void forward(std::ptrdiff_t start, std::ptrdiff_t step, int n) {
    if (n <= 0) return;
    gather(start, step, n);
    // a is the low-half count: n = 7 gives a = 4 low outputs at out[0..4) and 3 high outputs from
    // out+4, with the odd flag 1.
    const int a = (n + 1) / 2;
    chosen_forward(a, in_.data(), out_.data(), out_.data() + a, n & 1);
    for (int i = 0; i < n; ++i) {
      const int v = out_[i];
      // Forward output that leaves the 16-bit range ends the process, while the inverse below
      // clamps its result into that range instead.
      if (v < -32768 || v > 32767)
        report_fatal("< int_wavelet2d_forward > coefficient does not fit 16 bits");
      image_[start + i * step] = static_cast<std::int16_t>(v);
    }
  }

  void inverse(std::ptrdiff_t start, std::ptrdiff_t step, int n) {
    if (n <= 0) return;
    gather(start, step, n);
    const int a = (n + 1) / 2;
    // The inverse reads the low half from in[0..a) and the high half from in+a, the order forward
    // wrote them back in.
    chosen_inverse(a, in_.data(), in_.data() + a, out_.data(), n & 1);
    for (int i = 0; i < n; ++i)
      image_[start + i * step] = static_cast<std::int16_t>(std::clamp(out_[i], -32768, 32767));
  }

 private:
  void gather(std::ptrdiff_t start, std::ptrdiff_t step, int n) {
    for (int i = 0; i < n; ++i) in_[i] = image_[start + i * step];
  }

  std::int16_t* image_;
  std::vector<int> in_;
  std::vector<int> out_;
};

struct Geometry {
  std::ptrdiff_t stride;
  std::vector<int> w;  // region width of level k
  std::vector<int> h;  // region height of level k
};

// Region sizes halve rounding up, starting from the stride, not line_length: stride 9, 7 rows and
// 3 levels give widths 9, 5, 3 and heights 7, 4, 2.
Geometry geometry(int rows, int levels) {
  Geometry g{Codec_Buffers.work_stride, {}, {}};
  int w = Codec_Buffers.work_stride, h = rows;
  for (int k = 0; k < levels; ++k) {
    g.w.push_back(w);
    g.h.push_back(h);
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  return g;
}

}  // namespace

bool int_wavelet2d_forward(std::uint16_t rows, std::uint16_t line_length) {
  const int type = Processing_Options.filter_type;
  if (auto step = lifting_filter_forward_wavelet2d(type)) chosen_forward = step;
  const int layout = Processing_Options.decomposition;
  if (!chosen_forward || !layout_known(layout) || !Codec_Buffers.work_image16 || Codec_Buffers.work_stride == 0)
    return false;

  const int levels = Processing_Options.levels;
  const Geometry g = geometry(rows, levels);
  // Scratch fits the longest of line_length, rows and stride, so every row (at most stride wide)
  // and every column (at most rows tall) fits.
  Line_Worker line(Codec_Buffers.work_image16, std::max({int{line_length}, int{rows}, int{Codec_Buffers.work_stride}}));
  const std::ptrdiff_t s = g.stride;

  for (int k = 0; k < levels; ++k) {
    const int w = g.w[k], h = g.h[k];
    for (int y = 0; y < h; ++y) line.forward(y * s, 1, w);
    // Quincunx runs the column pass only over the first (w+1)/2 columns, the low half the row pass
    // just produced.
    const int columns = layout == quincunx ? (w + 1) / 2 : w;
    for (int x = 0; x < columns; ++x) line.forward(x, s, h);
  }
  // For every level but the last, runs one more row pass over the top-right band (lh rows of hw
  // samples from column lw) and one more column pass over the bottom-left band (lw columns of hh
  // samples from row lh).
  if (layout == wide_dyadic) {
    for (int k = 0; k + 1 < levels; ++k) {
      const int lw = (g.w[k] + 1) / 2, hw = g.w[k] / 2, lh = (g.h[k] + 1) / 2, hh = g.h[k] / 2;
      for (int y = 0; y < lh; ++y) line.forward(y * s + lw, 1, hw);
      for (int x = 0; x < lw; ++x) line.forward(lh * s + x, s, hh);
    }
  }
  return true;
}

bool int_wavelet2d_inverse(std::uint16_t rows, std::uint16_t line_length) {
  const int type = Processing_Options.filter_type;
  if (auto step = lifting_filter_inverse_wavelet2d(type)) chosen_inverse = step;
  const int layout = Processing_Options.decomposition;
  if (!chosen_inverse || !layout_known(layout) || !Codec_Buffers.work_image16 || Codec_Buffers.work_stride == 0)
    return false;

  const int levels = Processing_Options.levels;
  const Geometry g = geometry(rows, levels);
  Line_Worker line(Codec_Buffers.work_image16, std::max({int{line_length}, int{rows}, int{Codec_Buffers.work_stride}}));
  const std::ptrdiff_t s = g.stride;

  // Undoes the extra wide passes first, from level levels-2 down, columns before rows, mirroring
  // their forward order; with fewer than two levels the loop is empty.
  if (layout == wide_dyadic) {
    for (int k = levels - 2; k >= 0; --k) {
      const int lw = (g.w[k] + 1) / 2, hw = g.w[k] / 2, lh = (g.h[k] + 1) / 2, hh = g.h[k] / 2;
      for (int x = 0; x < lw; ++x) line.inverse(lh * s + x, s, hh);
      for (int y = 0; y < lh; ++y) line.inverse(y * s + lw, 1, hw);
    }
  }
  // Levels run from the smallest region outward, and each level undoes its columns before its
  // rows.
  for (int k = levels - 1; k >= 0; --k) {
    const int w = g.w[k], h = g.h[k];
    const int columns = layout == quincunx ? (w + 1) / 2 : w;
    for (int x = 0; x < columns; ++x) line.inverse(x, s, h);
    for (int y = 0; y < h; ++y) line.inverse(y * s, 1, w);
  }
  return true;
}
