/*
 * Splits a subband coefficient byte plane (bit 7 sign, low seven bits magnitude) into six streams
 * steered by a zero-tree class map, and rebuilds it from them. Coding binds the plane in
 * Pipeline_Buffers to a class map and the band layout; build_map classifies from the finest level
 * up, then the encoder walks LL, the detail levels from coarsest to level 1, and finally the
 * finest level. compress_streams packs the streams into the coded file. The decoder reads the
 * uncompressed streams in the same order, so every parent's class exists before its children are
 * reached, and it runs only after an encode in the same process.
 */
#include "experiments/copez.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "coding/bit_file.h"
#include "coding/context_coder.h"
#include "coding/ppm.h"
#include "experiments/codec_state.h"
#include "experiments/mbwt_quantisers.h"
#include "experiments/mbwt_streams.h"
#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

namespace {

// Per-position classes. in_tree marks a descendant of a root or leaf, which no stream codes;
// not_decoded is only the decoder's starting value.
enum : std::uint8_t {
  isolated_zero = 0,
  significant = 1,
  tree_root = 2,
  in_tree = 3,
  significant_leaf = 4,  // non-zero, every child a root
  not_decoded = 5,
};

// Indexes the context weights and divisors, so the order matters.
enum Band_Kind { band_hl = 0, band_lh = 1, band_hh = 2 };

// The six stream files (the header lists them as copez_stream_files), the coded output and the
// decoder's context dump.
constexpr char ll_file[] = "daneLL.dat";
constexpr char sr_file[] = "daneSR.dat";
constexpr char context_file[] = "context.dat";
constexpr char map_file[] = "mapaZN.dat";
constexpr char sign_file[] = "znaki.dat";
constexpr char finest_file[] = "daneDO.dat";
constexpr char coded_file[] = "comp.qrn";
constexpr char decoder_context_file[] = "buf.dat";

// Set by the encoder once it wrote the six streams; the decoder deletes them only then.
bool streams_written = false;

// Half-open rectangle: x0 <= x < x1, y0 <= y < y1.
struct Band {
  int x0, y0, x1, y1;
  Band_Kind kind;
};

// The map and the byte plane of one coding, with the band layout.
struct Coding {
  // s.lw[i] and s.lh[i] give the low band's size at level i; level 0 is the finest and L - 1 the
  // coarsest.
  Mbwt_Band_Sizes s;
  int W = 0, H = 0, L = 0;
  std::uint8_t* plane = nullptr;
  std::vector<std::uint8_t> map;

  // The map starts as in_tree. build_map then assigns every position, and parents re-mark their
  // children.
  Coding(int width, int height, int levels)
      : s(mbwt_band_sizes(width, height, levels)),
        W(width),
        H(height),
        L(s.levels),
        plane(Pipeline_Buffers.level_map),
        map(static_cast<std::size_t>(width) * height, in_tree) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < W && y < H; }
  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * W + x; }
  std::uint8_t byte(int x, int y) const { return plane[at(x, y)]; }
  // Bit 7 is the sign; the encoder stores it separately from the magnitude.
  int magnitude(int x, int y) const { return plane[at(x, y)] & 0x7F; }
  bool zero(int x, int y) const { return magnitude(x, y) == 0; }
  std::uint8_t cls(int x, int y) const { return map[at(x, y)]; }
  // Outside the image a child counts as a root: nothing there is coded.
  std::uint8_t child_class(int x, int y) const { return inside(x, y) ? map[at(x, y)] : std::uint8_t{tree_root}; }
  void mark(int x, int y, std::uint8_t c) {
    if (inside(x, y)) map[at(x, y)] = c;
  }
  // True when the subtree is not closed off, that is, the position is neither a root nor a leaf.
  bool has_significant_descendants(int x, int y) const {
    const std::uint8_t c = cls(x, y);
    return c == isolated_zero || c == significant;
  }

  // At level i, HL lies right of the low band, LH below it and HH diagonal to it. With a 4x4 low
  // band inside an 8x8 one, HL spans x 4..7 and y 0..3.
  Band detail(int i, Band_Kind kind) const {
    const int lw = s.lw[i], lh = s.lh[i], lw_up = s.low_width(i - 1), lh_up = s.low_height(i - 1);
    switch (kind) {
      case band_hl:
        return {lw, 0, lw_up, lh, kind};
      case band_lh:
        return {0, lh, lw, lh_up, kind};
      default:
        return {lw, lh, lw_up, lh_up, kind};
    }
  }
  int ll_width() const { return s.lw[L - 1]; }
  int ll_height() const { return s.lh[L - 1]; }

  // Children are the 2x2 block at doubled coordinates, one level finer. Level 0 has none.
  void mark_children(int i, int x, int y, std::uint8_t c) {
    if (i <= 0) return;
    mark(2 * x, 2 * y, c);
    mark(2 * x, 2 * y + 1, c);
    mark(2 * x + 1, 2 * y, c);
    mark(2 * x + 1, 2 * y + 1, c);
  }
  bool children_all_roots(int x, int y) const {
    return child_class(2 * x, 2 * y) == tree_root && child_class(2 * x, 2 * y + 1) == tree_root &&
           child_class(2 * x + 1, 2 * y) == tree_root && child_class(2 * x + 1, 2 * y + 1) == tree_root;
  }
  // An LL position has one child in each of the three coarsest detail bands, at the same offset,
  // not four.
  void mark_ll_children(int x, int y, std::uint8_t c) {
    mark(x + ll_width(), y, c);
    mark(x, y + ll_height(), c);
    mark(x + ll_width(), y + ll_height(), c);
  }
  bool ll_children_all_roots(int x, int y) const {
    return child_class(x + ll_width(), y) == tree_root && child_class(x, y + ll_height()) == tree_root &&
           child_class(x + ll_width(), y + ll_height()) == tree_root;
  }

  // LL prediction: at least half of the present left and up neighbours are isolated zeros.
  bool ll_predicted(int x, int y) const {
    // Only left and up are used, because both come earlier in column order on either side.
    // Example: left isolated zero and up not gives 2*1 >= 2, so predicted. At (0,0) there are no
    // neighbours, so it is never predicted.
    int present = 0, zeros = 0;
    if (x > 0) ++present, zeros += cls(x - 1, y) == isolated_zero;
    if (y > 0) ++present, zeros += cls(x, y - 1) == isolated_zero;
    return present > 0 && 2 * zeros >= present;
  }

  // Uses only the left and upper neighbours in the band and the parent (x/2, y/2) one level
  // coarser, all coded before this position, so the decoder gets the same value. Example for HL:
  // left 10, up 4, parent 8 (halved to 4), up2 0 gives 4.3, which rounds to 4; 4/1.1 then rounds
  // to 4.
  std::uint8_t context(const Band& b, int x, int y) const {
    static constexpr double weights[3][4] = {{0.15, 0.6, 0.1, 0.2}, {0.49, 0.46, 0.15, 0.0}, {0.48, 0.5, 0.02, 0.0}};
    static constexpr double divisors[3] = {1.1, 1.3, 1.3};
    const int left = x > b.x0 ? magnitude(x - 1, y) : 0;
    const int up = y > b.y0 ? magnitude(x, y - 1) : 0;
    const int up2 = y > b.y0 + 1 ? magnitude(x, y - 2) : 0;
    const int par = magnitude(x / 2, y / 2) / 2;
    const double* w = weights[b.kind];
    const double sum = w[0] * left + w[1] * up + w[2] * par + w[3] * up2;
    const double value = std::trunc(std::trunc(sum + 0.5) / divisors[b.kind] + 0.5);
    return static_cast<std::uint8_t>(value);
  }

  // More than half of the present prediction neighbours have significant descendants.
  int prediction_flag(const Band& b, int i, int x, int y) const {
    // Every neighbour counted lies earlier in the traversal or on a coarser level. With none
    // present the flag is 0.
    int present = 0, hits = 0;
    auto count = [&](int nx, int ny) { ++present, hits += has_significant_descendants(nx, ny); };
    if (x > b.x0) count(x - 1, y);
    if (y > b.y0) count(x, y - 1);
    if (b.kind == band_hl && y > b.y0 + 1) count(x, y - 2);
    if (y < b.y1 - 1 && x > b.x0) count(x - 1, y + 1);
    if (b.kind == band_hh && y > b.y0 + 1 && x > b.x0) count(x, y - 2);
    // At the coarsest level the parent is the LL position at the same offset, matching
    // mark_ll_children; below it the parent is at half the coordinates.
    const int px = i == L - 1 ? x - b.x0 : x / 2;
    const int py = i == L - 1 ? y - b.y0 : y / 2;
    if (x < b.x1 - 2) count(px + 1, py);
    if (b.kind == band_hh && y < b.y1 - 2) count(px, py + 1);
    return 2 * hits > present ? 1 : 0;
  }

  // HL takes the left neighbour's sign bit, the other bands the upper one's; at the band's first
  // column or row it is 0.
  int reference_sign(const Band& b, int x, int y) const {
    if (b.kind == band_hl) return x > b.x0 ? byte(x - 1, y) >> 7 : 0;
    return y > b.y0 ? byte(x, y - 1) >> 7 : 0;
  }

  void build_map() {
    // First the finest level: every position outside the level-0 low band becomes tree_root if
    // zero, otherwise significant.
    const int lw0 = s.lw[0], lh0 = s.lh[0];
    for (int y = 0; y < H; ++y)
      for (int x = y < lh0 ? lw0 : 0; x < W; ++x) map[at(x, y)] = zero(x, y) ? tree_root : significant;
    // Coarser levels go in increasing order, so each parent sees its children's final classes and
    // a chain of roots collapses upward. Children of a new root or leaf become in_tree.
    for (int i = 1; i < L; ++i) {
      const int lw = s.lw[i], lh = s.lh[i], lw_up = s.low_width(i - 1), lh_up = s.low_height(i - 1);
      auto classify = [&](int x, int y) {
        if (children_all_roots(x, y)) {
          map[at(x, y)] = zero(x, y) ? tree_root : significant_leaf;
          mark_children(i, x, y, in_tree);
        } else {
          map[at(x, y)] = zero(x, y) ? isolated_zero : significant;
        }
      };
      for (int y = 0; y < lh; ++y)
        for (int x = lw; x < lw_up; ++x) classify(x, y);
      for (int y = lh; y < lh_up; ++y)
        for (int x = 0; x < lw_up; ++x) classify(x, y);
    }
    // LL last: a non-zero value is always significant, even when all its children are roots.
    for (int y = 0; y < ll_height(); ++y)
      for (int x = 0; x < ll_width(); ++x) {
        if (!zero(x, y)) {
          map[at(x, y)] = significant;
        } else if (ll_children_all_roots(x, y)) {
          map[at(x, y)] = tree_root;
          mark_ll_children(x, y, in_tree);
        } else {
          map[at(x, y)] = isolated_zero;
        }
      }
  }
};

template <typename Visit>
void column_by_column(const Band& b, Visit visit) {
  for (int x = b.x0; x < b.x1; ++x)
    for (int y = b.y0; y < b.y1; ++y) visit(x, y);
}

template <typename Visit>
void row_by_row(const Band& b, Visit visit) {
  for (int y = b.y0; y < b.y1; ++y)
    for (int x = b.x0; x < b.x1; ++x) visit(x, y);
}

// The finest level's order: HL by columns, LH by rows, HH by columns.
template <typename Visit>
void finest_level(const Coding& c, Visit visit) {
  column_by_column(c.detail(0, band_hl), visit);
  row_by_row(c.detail(0, band_lh), visit);
  column_by_column(c.detail(0, band_hh), visit);
}

std::FILE* open_or_fatal(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  if (!file) coding_fatal_error("< COPEZ > cannot open %s\n", path);
  return file;
}

// The streams are packed in a fixed order: LL (truncating the file), SR with the context stream as
// PPM side data starting at its second byte, signs, map codes, finest.
void compress_streams() {
  const std::uint8_t order = Codec_Settings.coder_order;
  {
    std::FILE* in = open_or_fatal(ll_file, "rb");
    std::FILE* out = open_or_fatal(coded_file, "w+b");
    hcc_encode_file(in, out, order);
    std::fclose(in);
    std::fclose(out);
  }
  {
    std::FILE* in = open_or_fatal(sr_file, "rb");
    std::FILE* side = open_or_fatal(context_file, "rb");
    std::fseek(side, 1, SEEK_SET);
    Bit_File* out = bitfile_open_append(coded_file);
    ppm_compress_with_side_file(in, out, side, 1);
    bitfile_close_output(out);
    std::fclose(side);
    std::fclose(in);
  }
  {
    std::FILE* in = open_or_fatal(sign_file, "rb");
    std::FILE* out = open_or_fatal(coded_file, "a+b");
    hcc_encode_file(in, out, order);
    std::fclose(in);
    std::fclose(out);
  }
  for (const char* name : {map_file, finest_file}) {
    std::FILE* in = open_or_fatal(name, "rb");
    Bit_File* out = bitfile_open_append(coded_file);
    ppm_compress_file(in, out, order);
    bitfile_close_output(out);
    std::fclose(in);
  }
}

// Also needs the byte plane to be allocated, since Coding reads it directly.
bool layout_fits(int width, int height, int levels) {
  return levels >= 1 && mbwt_sizes_fit(width, height, levels) && Pipeline_Buffers.level_map;
}

}  // namespace

// The exponent keeps about four significant digits. For example, 37.5 has floor 37, so e = 2 and
// the code is 3750; 0.5 gives e = 4 and 5000; 1234.6 gives e = 0 and 1235. Codes above 65535 are
// clipped.
std::uint16_t copez_quality_code(float quality, int* e_out) {
  const double k = std::floor(quality);
  const int e = k < 1 ? 4 : k < 10 ? 3 : k < 100 ? 2 : k < 1000 ? 1 : 0;
  double q = std::trunc(static_cast<double>(quality) * std::pow(10.0, e) + 0.5);
  if (!(q >= 0)) q = 0;  // negative or NaN: the dialogs refuse them
  if (q > 65535) q = 65535;
  *e_out = e;
  return static_cast<std::uint16_t>(q);
}

bool copez_encode(std::uint16_t mean, int* basic_size_out, std::uint16_t rows) {
  const int W = Pipeline_Buffers.width, H = rows;
  if (!layout_fits(W, H, Processing_Options.levels)) return false;
  // The coded file is opened for writing only by the first stream; this removal stops an older
  // copy surviving a failure.
  std::remove(coded_file);
  Coding c(W, H, Processing_Options.levels);
  c.build_map();

  int e = 0;
  const std::uint16_t Q = copez_quality_code(Codec_Settings.quality_factor, &e);
  // The setting is rounded to what the header carries, so encoder and decoder end up with the same
  // value.
  Codec_Settings.quality_factor = static_cast<float>(Q / std::pow(10.0, e));

  // Nine header bytes: the high bytes of W, H, mean and Q, then their low bytes, then e shifted
  // left with the raw-16-bit flag in bit 0.
  std::vector<std::uint8_t> ll = {static_cast<std::uint8_t>(W >> 8),
                                  static_cast<std::uint8_t>(H >> 8),
                                  static_cast<std::uint8_t>(mean >> 8),
                                  static_cast<std::uint8_t>(Q >> 8),
                                  static_cast<std::uint8_t>(W),
                                  static_cast<std::uint8_t>(H),
                                  static_cast<std::uint8_t>(mean),
                                  static_cast<std::uint8_t>(Q),
                                  static_cast<std::uint8_t>((e << 1) | (Current_Image.raw_16bit & 1))};
  column_by_column(Band{0, 0, c.ll_width(), c.ll_height(), band_hl}, [&](int x, int y) {
    const std::uint8_t cls = c.cls(x, y);
    // A significant value has a non-zero magnitude, so its byte is never 0x00 or 0x80; those two
    // codes stay free for the zero cases.
    if (cls == significant) {
      ll.push_back(c.byte(x, y));
    } else {
      const bool predicted = c.ll_predicted(x, y);
      const bool root = cls == tree_root;
      // 0x80 means the class agrees with the prediction: a root that was predicted, or an isolated
      // zero that was not.
      ll.push_back(predicted == root ? 0x80 : 0x00);
    }
  });

  std::vector<std::uint8_t> sr, contexts, map_codes, finest;
  Bit_File* signs = bitfile_open_output(sign_file);
  // Coarsest to level 1; level 0 has its own stream.
  for (int i = c.L - 1; i >= 1; --i)
    for (Band_Kind kind : {band_hl, band_lh, band_hh}) {
      const Band b = c.detail(i, kind);
      column_by_column(b, [&](int x, int y) {
        const std::uint8_t cls = c.cls(x, y);
        // Roots give magnitude 0, isolated zeros 0x80 and non-zero values 1..127, so the three
        // cases are never confused.
        if (cls != in_tree) sr.push_back(cls == isolated_zero ? 0x80 : static_cast<std::uint8_t>(c.magnitude(x, y)));
      });
      column_by_column(b, [&](int x, int y) {
        const std::uint8_t cls = c.cls(x, y);
        if (cls == in_tree) return;
        contexts.push_back(c.context(b, x, y));
        if (cls != significant && cls != significant_leaf) return;
        const int flag = c.prediction_flag(b, i, x, y);
        // The code is inverted between the two classes. The decoder reads m == 1 - flag as
        // significant and anything else as a leaf.
        map_codes.push_back(static_cast<std::uint8_t>(cls == significant_leaf ? flag : 1 - flag));
        // Sign bits are stored XOR the reference sign.
        bitfile_put_bit(signs, (c.byte(x, y) >> 7) ^ c.reference_sign(b, x, y));
      });
    }
  bitfile_close_output(signs);
  finest_level(c, [&](int x, int y) {
    // Finest-level positions that are not in a tree are stored as whole bytes, sign included.
    if (c.cls(x, y) != in_tree) finest.push_back(c.byte(x, y));
  });

  mbwt_write_file(ll_file, ll);
  mbwt_write_file(sr_file, sr);
  mbwt_write_file(context_file, contexts);
  mbwt_write_file(map_file, map_codes);
  mbwt_write_file(finest_file, finest);
  streams_written = true;

  compress_streams();
  *basic_size_out = static_cast<int>(mbwt_file_size(coded_file));
  // Escape streams are appended after the basic size has been measured, so they are not counted in
  // it.
  if (Mbwt_Quantiser_State.escapes_written == 1) mbwt_append_escape_streams(coded_file, Codec_Settings.coder_order);
  return true;
}

bool copez_decode(std::uint16_t, int*, std::uint16_t rows) {
  // Without a preceding encode the stream files may be absent or stale.
  if (!streams_written) return false;
  const int W = Pipeline_Buffers.width, H = rows;
  if (!layout_fits(W, H, Processing_Options.levels)) return false;
  Coding c(W, H, Processing_Options.levels);
  // Classes are rebuilt as the streams are read; only a parent puts a child in a tree.
  std::fill(c.map.begin(), c.map.end(), not_decoded);

  Mbwt_Stream_Reader ll(ll_file), sr(sr_file), map_codes(map_file), signs(sign_file), finest(finest_file);
  std::uint8_t header[9];
  for (auto& h : header) h = ll.next();
  const int header_width = header[0] << 8 | header[4];
  const int header_height = header[1] << 8 | header[5];
  const int Q = header[3] << 8 | header[7];
  const int e = (header[8] >> 1) & 0x1F;
  // The byte plane was allocated for the caller's image: a header naming another
  // size would have the decoder write outside it.
  if (header_width != W || header_height != H)
    coding_fatal_error("< COPEZ > %s describes a %d x %d image, not %d x %d\n", ll_file, header_width, header_height, W,
                       H);
  // The width check above makes this write the caller's own width back.
  Pipeline_Buffers.width = static_cast<std::uint16_t>(header_width);
  Current_Image.raw_16bit = header[8] & 1;
  Codec_Settings.quality_factor = static_cast<float>(Q / std::pow(10.0, e));

  column_by_column(Band{0, 0, c.ll_width(), c.ll_height(), band_hl}, [&](int x, int y) {
    const std::uint8_t b = ll.next();
    std::uint8_t& byte = c.plane[c.at(x, y)];
    // 0x00 and 0x80 are the two zero codes of the LL stream; see the encoder.
    if (b == 0x00 || b == 0x80) {
      const bool predicted = c.ll_predicted(x, y);
      const bool root = (b == 0x80) == predicted;
      byte = 0;
      c.map[c.at(x, y)] = root ? tree_root : isolated_zero;
      if (root) c.mark_ll_children(x, y, in_tree);
    } else {
      byte = b;
      c.map[c.at(x, y)] = significant;
    }
  });
  std::vector<std::uint8_t> contexts;
  for (int i = c.L - 1; i >= 1; --i)
    for (Band_Kind kind : {band_hl, band_lh, band_hh}) {
      const Band b = c.detail(i, kind);
      column_by_column(b, [&](int x, int y) {
        std::uint8_t& byte = c.plane[c.at(x, y)];
        std::uint8_t& cls = c.map[c.at(x, y)];
        // A skipped position passes the mark on to its children, so the whole subtree below a root
        // or leaf is skipped.
        if (cls == in_tree) {
          byte = 0;
          c.mark_children(i, x, y, in_tree);
          return;
        }
        contexts.push_back(c.context(b, x, y));
        const std::uint8_t v = sr.next();
        // 0 is a root, 0x80 an isolated zero, and anything else a magnitude followed by a map code
        // and a sign bit.
        if (v == 0) {
          byte = 0;
          cls = tree_root;
          c.mark_children(i, x, y, in_tree);
        } else if (v == 0x80) {
          byte = 0;
          cls = isolated_zero;
        } else {
          byte = v;
          const int flag = c.prediction_flag(b, i, x, y);
          const int m = map_codes.next();
          if (m == 1 - flag) {
            cls = significant;
          } else {
            cls = significant_leaf;
            c.mark_children(i, x, y, in_tree);
          }
          const int s = signs.next_bit();
          // The sign bit is set when the stored bit differs from the reference sign, undoing the
          // encoder's XOR.
          if (s == 1 - c.reference_sign(b, x, y)) byte |= 0x80;
        }
      });
    }
  // Level 0 has no children to mark, so its class only decides between a stored byte and zero.
  finest_level(c, [&](int x, int y) { c.plane[c.at(x, y)] = c.cls(x, y) == in_tree ? 0 : finest.next(); });

  // These contexts are recomputed from the rebuilt plane, in the encoder's order.
  mbwt_write_file(decoder_context_file, contexts);
  for (const char* name : {ll_file, sr_file, finest_file, sign_file, context_file, map_file}) std::remove(name);
  streams_written = false;
  return true;
}
