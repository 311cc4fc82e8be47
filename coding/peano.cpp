/*
 * Codes an image pixel by pixel along a recursive space-filling walk. A curve of each orientation
 * is four sub-curves joined by three moves, following the rules table; at the lowest level each
 * sub-curve is a three-move piece over a 2x2 cell. Peano_Scan walks from the top-left pixel and
 * codes each pixel inside the image as bits to a Bit_File, or decodes it back. It steps over whole
 * sub-curves whose bounding box misses the image, using extents precomputed per level and
 * orientation. code_image turns the mode into direction, bit count and top-bit choice, and opens
 * and closes the files around one run.
 */
#include "coding/peano.h"

#include <array>
#include <cstdio>

#include "coding/bit_file.h"
#include "pipeline/pipeline_buffers.h"

namespace {

enum class Move { right, down, left, up };
enum Orientation { A, B, C, D };

struct Curve_Rule {
  std::array<Move, 3> piece;
  std::array<Orientation, 4> parts;
  std::array<Move, 3> joins;
};

// Example at level 1 with A: from (0,0) the D piece visits (0,1), (1,1), (1,0), the join moves
// right to (2,0), and the walk fills the 4x4 square, ending at (0,3).
constexpr std::array<Curve_Rule, 4> rules{{
    {{Move::right, Move::down, Move::left}, {D, A, A, C}, {Move::right, Move::down, Move::left}},
    {{Move::left, Move::up, Move::right}, {C, B, B, D}, {Move::left, Move::up, Move::right}},
    {{Move::up, Move::left, Move::down}, {B, C, C, A}, {Move::up, Move::left, Move::down}},
    {{Move::down, Move::right, Move::up}, {A, D, D, B}, {Move::down, Move::right, Move::up}},
}};

// Offsets (relative to its start) of a curve's end and of its bounding square, so that a
// sub-curve lying wholly outside the image is stepped over in one go.
struct Curve_Extent {
  long end_x = 0, end_y = 0;
  long min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

constexpr int deepest_level = 16;

// The scan over 8- or 16-bit pixels: n bits of each pixel (1..8, or 1..16 for the 16-bit
// twin), residuals modulo 2^8 or 2^16.
template <typename Pixel>
class Peano_Scan final {
 public:
  static constexpr int pixel_bits = 8 * static_cast<int>(sizeof(Pixel));

  Peano_Scan(Pixel* pixels, int width, int height, int bits, bool top_bits, bool encoding)
      : pixels_(pixels), width_(width), height_(height), bits_(bits), top_bits_(top_bits), encoding_(encoding) {
    // Levels are measured upward because measure reads the level below from extents_; this static
    // table is shared by every scan of the same Pixel type and refilled with the same values on
    // each construction.
    for (int level = 1; level <= deepest_level; ++level)
      for (int o = A; o <= D; ++o) extents_[level][o] = measure(static_cast<Orientation>(o), level);
  }

  void run(Bit_File* bit_file, std::FILE* raw, int level, int predict) {
    bit_file_ = bit_file;
    raw_ = raw;
    x_ = y_ = 0;
    if (bits_ >= 1 && bits_ <= pixel_bits) {
      if (encoding_) {
        // Pixel (0,0) is the walk's start and is never reached by step, so run codes it here in
        // bits_ bits.
        reference_ = coded_value(pixels_[0]);
        bitfile_put_bits(bit_file_, reference_, bits_);
      } else {
        reference_ = static_cast<Pixel>(bitfile_get_bits(bit_file_, bits_));
        store(pixels_[0], reference_);
      }
    }
    predict_ = predict != 0;
    // With prediction the residuals start from 0 and each coded pixel becomes the next reference;
    // without it every residual is taken against the first pixel's value.
    if (predict_) reference_ = 0;
    curve(level % 2 ? A : D, level);
  }

 private:
  // Repeats the moves of curve without touching pixels, recording the end offset and the bounding
  // box from the start. Below level 2 each part is walked move by move; above it the cached
  // sub-extent is shifted to the current end.
  static Curve_Extent measure(Orientation o, int level) {
    Curve_Extent e;
    auto add_move = [&](Move m) {
      step_offset(m, e.end_x, e.end_y);
      widen(e, e.end_x, e.end_y);
    };
    const Curve_Rule& rule = rules[o];
    for (int part = 0; part < 4; ++part) {
      if (level < 2) {
        for (Move m : rules[rule.parts[part]].piece) add_move(m);
      } else {
        const Curve_Extent& sub = extents_cache(rule.parts[part], level - 1);
        widen(e, e.end_x + sub.min_x, e.end_y + sub.min_y);
        widen(e, e.end_x + sub.max_x, e.end_y + sub.max_y);
        e.end_x += sub.end_x;
        e.end_y += sub.end_y;
      }
      if (part < 3) add_move(rule.joins[part]);
    }
    return e;
  }

  static const Curve_Extent& extents_cache(Orientation o, int level) { return extents_[level][o]; }

  static void widen(Curve_Extent& e, long x, long y) {
    if (x < e.min_x) e.min_x = x;
    if (y < e.min_y) e.min_y = y;
    if (x > e.max_x) e.max_x = x;
    if (y > e.max_y) e.max_y = y;
  }

  static void step_offset(Move m, long& x, long& y) {
    switch (m) {
      case Move::right:
        ++x;
        break;
      case Move::down:
        ++y;
        break;
      case Move::left:
        --x;
        break;
      case Move::up:
        --y;
        break;
    }
  }

  void curve(Orientation o, int level) {
    const Curve_Extent& e = extents_[level][o];
    // A sub-curve whose box lies wholly outside the image is skipped by jumping to its end, so an
    // image much smaller than the curve's square costs little.
    if (x_ + e.max_x < 0 || y_ + e.max_y < 0 || x_ + e.min_x >= width_ || y_ + e.min_y >= height_) {
      x_ += e.end_x;
      y_ += e.end_y;
      return;
    }
    const Curve_Rule& rule = rules[o];
    for (int part = 0; part < 4; ++part) {
      if (level < 2) {
        for (Move m : rules[rule.parts[part]].piece) step(m);
      } else {
        curve(rule.parts[part], level - 1);
      }
      if (part < 3) step(rule.joins[part]);
    }
  }

  void step(Move m) {
    step_offset(m, x_, y_);
    // The position advances even when it lies outside the image or the bit count is outside
    // 1..pixel_bits, but the pixel is then left alone.
    if (x_ < 0 || y_ < 0 || x_ >= width_ || y_ >= height_ || bits_ < 1 || bits_ > pixel_bits) return;
    Pixel& pixel = pixels_[x_ + y_ * static_cast<long>(width_)];
    if (encoding_) {
      const Pixel v = coded_value(pixel);
      // The residual wraps in Pixel: for 8 bits, v = 5 against reference 7 gives 254, of which the
      // low bits_ are written; the raw byte is 5 - 7 + 128 = 126.
      bitfile_put_bits(bit_file_, static_cast<Pixel>(v - reference_), bits_);
      std::putc(static_cast<std::uint8_t>(v - reference_ + 128), raw_);
      if (predict_) reference_ = v;
    } else {
      const auto v = static_cast<Pixel>(bitfile_get_bits(bit_file_, bits_) + reference_);
      store(pixel, v);
      if (predict_) reference_ = v;
    }
  }

  // With top_bits the coded value is the pixel's top bits_ bits: 0xB4 with 3 bits gives 5.
  Pixel coded_value(Pixel pixel) const { return top_bits_ ? static_cast<Pixel>(pixel >> (pixel_bits - bits_)) : pixel; }

  // Top bits are ORed into place, keeping the bits already below them.
  void store(Pixel& pixel, Pixel v) const {
    if (top_bits_)
      pixel = static_cast<Pixel>(pixel | (v << (pixel_bits - bits_)));
    else
      pixel = v;
  }

  static inline std::array<std::array<Curve_Extent, 4>, deepest_level + 1> extents_{};

  Pixel* pixels_;
  long width_, height_;
  int bits_;
  bool top_bits_;
  bool encoding_;
  bool predict_ = false;
  Pixel reference_ = 0;
  long x_ = 0, y_ = 0;
  Bit_File* bit_file_ = nullptr;
  std::FILE* raw_ = nullptr;
};

}  // namespace

int peano_level(int side) {
  // Starts at 3 (a 16-pixel square) and rises while the square is smaller than side, up to 15.
  // Example: side 100 stops at 6, a 128-pixel square.
  int level = 3;
  while (level < deepest_level - 1 && (1L << (level + 1)) < side) ++level;
  return level;
}

namespace {

template <typename Pixel>
void code_image(int mode, Pixel* pixels, int predict, std::uint16_t rows) {
  const int width = Pipeline_Buffers.width;
  const int height = rows;
  const int side = width > height ? width : height;
  const bool encoding = mode > 0;
  std::FILE* raw = nullptr;
  if (encoding) {
    raw = std::fopen("pean.raw", "w+b");
    if (!raw) coding_fatal_error("< Peano > cannot open pean.raw\n");
  }
  bool top_bits = false;
  // Example: mode 23 encodes the top 3 bits and -23 decodes them; mode 0 codes nothing and opens
  // no file.
  if (mode > 20) {
    mode -= 20;
    top_bits = true;
  } else if (mode < -20) {
    mode += 20;
    top_bits = true;
  }
  if (mode == 0) return;
  const int bits = mode > 0 ? mode : -mode;
  Bit_File* bit_file = encoding ? bitfile_open_output("buf.bbb") : bitfile_open_input("buf.bbb");
  Peano_Scan<Pixel> scan(pixels, width, height, bits, top_bits, encoding);
  scan.run(bit_file, raw, peano_level(side), predict);
  if (encoding) {
    bitfile_close_output(bit_file);
    std::fclose(raw);
  } else {
    bitfile_close_input(bit_file);
  }
}

}  // namespace

void peano_code_image(int mode, std::uint8_t* pixels, int predict, std::uint16_t rows) {
  code_image(mode, pixels, predict, rows);
}

void peano_code_image16(int mode, std::uint16_t* pixels, int predict, std::uint16_t rows) {
  code_image(mode, pixels, predict, rows);
}
