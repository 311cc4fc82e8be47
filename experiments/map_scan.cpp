/*
 * Turns the quantised coefficient byte plane into a byte file for the PPM coder and rebuilds the
 * plane from it. Both directions walk the plane in the same scan order, so the decoder reads bytes
 * in the order they were written. For type 2 the encoder builds a zero-tree class map in
 * Mapscan_Map and writes only the bytes of positions outside trees. The decoder uses only the
 * map's low-band mode and finds tree membership again from the bytes it reads. Files pass by fixed
 * names: the scan bytes in "buf.bbb", the PPM output in "comp1.zzz".
 */
#include "experiments/map_scan.h"

#include <array>
#include <cstdio>

#include "coding/bit_file.h"
#include "coding/peano.h"
#include "coding/ppm.h"
#include "experiments/codec_state.h"
#include "experiments/mbwt_quantisers.h"
#include "experiments/mbwt_streams.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

// Written by type 2 encoding; the decoder needs low_band_mode from it and clears classes.
Mapscan_Map_Record Mapscan_Map;

namespace {

constexpr char scan_file[] = "buf.bbb";
// run_mbwt measures the coded size under the same literal name, so a rename must be made in both
// places.
constexpr char coded_file[] = "comp1.zzz";

// Values stored in Mapscan_Map.classes; in_tree positions are the ones the type 2 scan leaves out.
enum : std::uint8_t { isolated_zero = 0, coded = 1, tree_root = 2, in_tree = 3 };
// Lets the decoder tell the low band, the levels whose positions have 2 x 2 children, and the
// finest level, whose positions have none.
enum Region { low_band, detail, finest };

// W and H are the full plane, L the level count; at() is row-major with stride W.
struct Layout {
  int W, H, L;
  int low_w, low_h;  // W >> L, H >> L
  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * W + x; }
};

// The scan of types 0 and 2: the low band and coarsest HL row by row, the coarsest
// LH and HH column by column, then each finer level's HL by rows, LH and HH by columns.
template <typename Visit>
void scan(const Layout& g, Visit visit) {
  // R and D start at twice the coarsest band's height and width, so the first block is the low
  // band. Example: W 64, H 32, L 3 gives D 16, R 8; the low band is 8 x 4, the coarsest HL x
  // 8..15, y 0..3; k 1 covers x 16..31 and k 2 x 32..63. Every position is visited once.
  int R = g.H >> (g.L - 1), D = g.W >> (g.L - 1);
  // With one level the coarsest detail bands are also the finest, so they are marked as having no
  // children.
  const Region coarsest = g.L == 1 ? finest : detail;
  for (int y = 0; y < R / 2; ++y)
    for (int x = 0; x < D / 2; ++x) visit(x, y, low_band);
  for (int y = 0; y < R / 2; ++y)
    for (int x = D / 2; x < D; ++x) visit(x, y, coarsest);
  for (int x = 0; x < D / 2; ++x)
    for (int y = R / 2; y < R; ++y) visit(x, y, coarsest);
  for (int x = D / 2; x < D; ++x)
    for (int y = R / 2; y < R; ++y) visit(x, y, coarsest);
  for (int k = 1; k < g.L; ++k) {
    const Region region = k == g.L - 1 ? finest : detail;
    for (int y = 0; y < R; ++y)
      for (int x = D; x < 2 * D; ++x) visit(x, y, region);
    for (int x = 0; x < D; ++x)
      for (int y = R; y < 2 * R; ++y) visit(x, y, region);
    for (int x = D; x < 2 * D; ++x)
      for (int y = R; y < 2 * R; ++y) visit(x, y, region);
    R *= 2;
    D *= 2;
  }
}

// The 2 x 2 block at double coordinates in the next finer band of the same orientation; only valid
// for positions below the finest level.
std::array<std::size_t, 4> detail_children(const Layout& g, int x, int y) {
  return {g.at(2 * x, 2 * y), g.at(2 * x + 1, 2 * y), g.at(2 * x, 2 * y + 1), g.at(2 * x + 1, 2 * y + 1)};
}

// A low-band position's children sit at the same place in the three coarsest detail bands.
std::array<std::size_t, 3> low_children(const Layout& g, int x, int y) {
  return {g.at(x + g.low_w, y), g.at(x, y + g.low_h), g.at(x + g.low_w, y + g.low_h)};
}

// A "zero" whose children are all roots becomes a root and takes them into its
// tree; another zero is isolated; anything else is coded.
template <std::size_t N>
void classify_position(std::vector<std::uint8_t>& map, std::size_t i, bool zero,
                       const std::array<std::size_t, N>& children) {
  // Children must be classified first, so callers go from finest to coarsest. A zero becomes a
  // root only if all its children are roots, and they then become in_tree while their own children
  // stay in_tree, so a whole tree hangs off one root. Example: four root children make a root; one
  // coded child makes an isolated zero.
  if (!zero) {
    map[i] = coded;
    return;
  }
  bool roots = true;
  for (std::size_t c : children) roots = roots && map[c] == tree_root;
  map[i] = roots ? tree_root : isolated_zero;
  if (roots)
    for (std::size_t c : children) map[c] = in_tree;
}

void build_map(const Layout& g, const std::uint8_t* plane, std::vector<std::uint8_t>& map) {
  // The finest level is marked first: a zero becomes a provisional root that a parent may take in,
  // anything else is coded. For the top half x starts at D/2 to skip the coarser bands.
  int R = g.H, D = g.W;
  for (int y = 0; y < R; ++y)
    for (int x = y < R / 2 ? D / 2 : 0; x < D; ++x) map[g.at(x, y)] = plane[g.at(x, y)] == 0 ? tree_root : coded;
  R /= 2;
  D /= 2;
  auto classify = [&](int x, int y) {
    classify_position(map, g.at(x, y), plane[g.at(x, y)] == 0, detail_children(g, x, y));
  };
  // L - 1 passes up to the coarsest detail bands; with one level there are none. The low band is
  // handled last since its children are three positions, not a 2 x 2 block.
  for (int k = 1; k < g.L; ++k) {
    for (int y = 0; y < R / 2; ++y)
      for (int x = D / 2; x < D; ++x) classify(x, y);
    for (int y = R / 2; y < R; ++y)
      for (int x = 0; x < D; ++x) classify(x, y);
    R /= 2;
    D /= 2;
  }
  // The low band's "zero" is its most frequent byte (the lowest on a tie).
  std::array<int, 256> counts{};
  for (int y = 0; y < g.low_h; ++y)
    for (int x = 0; x < g.low_w; ++x) ++counts[plane[g.at(x, y)]];
  int mode = 0;
  for (int v = 1; v < 256; ++v)
    if (counts[v] > counts[mode]) mode = v;
  Mapscan_Map.low_band_mode = mode;
  // Low-band positions equal to the mode act as zeros for the tree test.
  for (int y = 0; y < g.low_h; ++y)
    for (int x = 0; x < g.low_w; ++x)
      classify_position(map, g.at(x, y), plane[g.at(x, y)] == mode, low_children(g, x, y));
}

// A missing scan file ends in a fatal coding error after the output file has been opened.
void compress_scan_file() {
  Bit_File* out = bitfile_open_output(coded_file);
  std::FILE* in = std::fopen(scan_file, "rb");
  if (!in) coding_fatal_error("< MBWT > cannot open %s\n", scan_file);
  ppm_compress_file(in, out, 1);
  std::fclose(in);
  bitfile_close_output(out);
}

}  // namespace

// All checks come before anything is changed, so a false result leaves the plane and files
// untouched. The class map is reset to all coded at the plane's size on each call.
bool mapscan_encode(std::uint16_t rows, int* basic_size_out, std::uint8_t type) {
  const int L = Processing_Options.levels;
  std::uint8_t* plane = Pipeline_Buffers.level_map;
  if (type > 2 || L < 1 || !plane || !mbwt_sizes_fit(Pipeline_Buffers.width, rows, L)) return false;
  const Layout g{Pipeline_Buffers.width, rows, L, Pipeline_Buffers.width >> L, rows >> L};
  Mapscan_Map.classes.assign(static_cast<std::size_t>(g.W) * g.H, coded);

  if (type == 1) {
    // No bytes are written here for type 1; compress_scan_file still reads "buf.bbb".
    peano_code_image(8, plane, 0, rows);
  } else {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(g.W) * g.H);
    if (type == 0) {
      scan(g, [&](int x, int y, Region) {
        std::uint8_t& b = plane[g.at(x, y)];
        // Rewrites the plane itself into offset form: bytes with the top bit set become (0x80 - b)
        // & 0x7F, others b + 0x80. Example: 0x05 to 0x85, 0xFF to 0x01, 0x80 to 0x00.
        b = (b & 0x80) ? static_cast<std::uint8_t>((0x80 - b) & 0x7F) : static_cast<std::uint8_t>(b + 0x80);
        bytes.push_back(b);
      });
    } else {
      build_map(g, plane, Mapscan_Map.classes);
      scan(g, [&](int x, int y, Region) {
        const std::uint8_t c = Mapscan_Map.classes[g.at(x, y)];
        // An isolated zero is written as 0x80; a root is written as its own value, the mode in the
        // low band and 0 elsewhere, which is how the decoder tells roots apart.
        if (c != in_tree) bytes.push_back(c == isolated_zero ? 0x80 : plane[g.at(x, y)]);
      });
    }
    mbwt_write_file(scan_file, bytes);
  }
  compress_scan_file();
  *basic_size_out = static_cast<int>(mbwt_file_size(coded_file));
  if (Mbwt_Quantiser_State.escapes_written == 1) mbwt_append_escape_streams(coded_file, 10);
  return true;
}

// Needs the same rows, width and levels as the encoding, since the scan order depends on them.
bool mapscan_decode(std::uint16_t rows, std::uint8_t type) {
  const int L = Processing_Options.levels;
  std::uint8_t* plane = Pipeline_Buffers.level_map;
  if (type > 2 || L < 1 || !plane || !mbwt_sizes_fit(Pipeline_Buffers.width, rows, L)) return false;
  const Layout g{Pipeline_Buffers.width, rows, L, Pipeline_Buffers.width >> L, rows >> L};

  if (type == 1) {
    peano_code_image(-8, plane, 0, rows);
  } else {
    Mbwt_Stream_Reader in(scan_file);
    if (type == 0) {
      scan(g, [&](int x, int y, Region) {
        const std::uint8_t c = in.next();
        // Inverts the offset form: 0x01 to 0xFF, 0x00 to 0x80, 0x85 to 0x05.
        plane[g.at(x, y)] =
            c < 0x80 ? static_cast<std::uint8_t>((0x80 - c) | 0x80) : static_cast<std::uint8_t>(c - 0x80);
      });
    } else {
      const int mode = Mapscan_Map.low_band_mode;
      // Marks positions the encoder left out; the scan visits parents before children, so a mark
      // is set before the child is reached.
      std::vector<std::uint8_t> inside(static_cast<std::size_t>(g.W) * g.H, 0);
      scan(g, [&](int x, int y, Region region) {
        const std::size_t i = g.at(x, y);
        std::uint8_t& b = plane[i];
        // In the low band 0x80 stands for an isolated position holding the mode, and a read value
        // equal to the mode is a root whose three children are marked.
        if (region == low_band) {
          const std::uint8_t v = in.next();
          b = v == 0x80 ? static_cast<std::uint8_t>(mode) : v;
          if (v == mode)
            for (std::size_t c : low_children(g, x, y)) inside[c] = 1;
          return;
        }
        // A left-out position is 0 and passes membership down unless it is on the finest level.
        if (inside[i]) {
          b = 0;
          if (region == detail)
            for (std::size_t c : detail_children(g, x, y)) inside[c] = 1;
          return;
        }
        const std::uint8_t v = in.next();
        // On the finest level every read byte is the value itself, zero included.
        if (region == finest) {
          b = v;
          return;
        }
        // Above the finest level 0x80 is an isolated zero and 0 a root, whose four children are
        // marked.
        b = v == 0x80 ? 0 : v;
        if (v == 0)
          for (std::size_t c : detail_children(g, x, y)) inside[c] = 1;
      });
    }
  }
  // Releases the map's memory; low_band_mode stays.
  Mapscan_Map.classes.clear();
  Mapscan_Map.classes.shrink_to_fit();
  return true;
}
