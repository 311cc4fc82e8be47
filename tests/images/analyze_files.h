// Analyze 7.5 volumes written by the tests (a 348-byte header and the image file of 16-bit
// samples beside it, in either byte order), and one head phantom stored in the ways CT
// volumes are stored: as CT numbers, or as CT + 1024.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/pipeline/ct_phantom.h"

namespace analyze_files {

// The header's datatypes: signed 16-bit, and the unsigned 16-bit one of later headers,
// which the reader takes by its 16 bits.
inline constexpr std::int16_t int16 = 4;
inline constexpr std::int16_t uint16 = 512;

// Writes folder/name.hdr and folder/name.img: `words` are width x height x slices samples as
// the image file holds them (slice by slice, row by row). Gives the .hdr path.
inline std::string write(const std::filesystem::path& folder, const std::string& name, int width, int height,
                         int slices, std::int16_t datatype, bool big_endian, const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> header(348, 0);
  auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
      header[at + std::size_t(big_endian ? bytes - 1 - i : i)] = std::uint8_t(v >> (8 * i));
  };
  put(0, 348, 4);
  header[38] = 'r';
  const int dims[8] = {4, width, height, slices, 1, 0, 0, 0};
  for (int d = 0; d < 8; ++d) put(40 + 2 * std::size_t(d), std::uint32_t(dims[d]), 2);
  put(70, std::uint16_t(datatype), 2);
  put(72, 16, 2);
  const float one = 1.0f;
  std::uint32_t one_bits;
  std::memcpy(&one_bits, &one, 4);
  for (int d = 1; d <= 3; ++d) put(76 + 4 * std::size_t(d), one_bits, 4);
  std::vector<std::uint8_t> image;
  for (std::uint16_t w : words) {
    const std::uint8_t high = std::uint8_t(w >> 8), low = std::uint8_t(w);
    image.push_back(big_endian ? high : low);
    image.push_back(big_endian ? low : high);
  }
  const std::string path = (folder / (name + ".hdr")).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(header.data()), 348);
  std::ofstream(folder / (name + ".img"), std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  return path;
}

// A head of `side` x `side` x 3 CT numbers, rows top to bottom: two slices of air, skull,
// brain (30..40) and a CSF cavity (8), then one cut from inside the brain, where every
// value lies above water.
struct Head_Volume {
  int side = 0;
  int slices = 3;
  std::vector<int> ct;  // slice by slice
  std::size_t slice_size() const { return std::size_t(side) * std::size_t(side); }
  std::vector<int> slice(int z) const {
    return {ct.begin() + std::ptrdiff_t(z * slice_size()), ct.begin() + std::ptrdiff_t((z + 1) * slice_size())};
  }
};

inline Head_Volume head_volume(int side) {
  Head_Volume v;
  v.side = side;
  for (unsigned seed : {11u, 12u}) {
    const auto p = ct_phantom::make({.size = side, .lesion_hu = 8.0, .seed = seed});
    for (std::uint16_t raw : p.pixels) v.ct.push_back(int(raw) - ct_phantom::water);
  }
  const auto inner = ct_phantom::make({.size = 3 * side, .lesion_hu = 8.0, .seed = 13});
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) v.ct.push_back(int(inner.pixels[inner.at(x + side, y + side)]) - ct_phantom::water);
  return v;
}

// One way of storing the head: the header's datatype, the byte order, the stored value of
// water (0: CT numbers; 1024: CT + 1024), and optionally the stored value padding the
// corners outside a round field of view, and air remade at `air_hu` (0: the phantom's own)
// with samples spread over +-`air_spread` around it.
struct Encoding {
  const char* name;
  std::int16_t datatype;
  bool big_endian;
  int stored_water;
  int padding = 0;  // 0: none
  int air_hu = 0;
  int air_spread = 0;
};

inline const std::vector<Encoding> encodings = {{"int16_ct1024_le", int16, false, 1024},
                                                {"uint16_ct1024_be", uint16, true, 1024},
                                                {"int16_ct_le", int16, false, 0},
                                                {"int16_ct_be", int16, true, 0}};

// The ways scanners and converters pad and round the air: a value repeated outside the
// field of view far below the rest, air clipped at -1024 or -1000 or spread around -1024,
// so that the CT + 1024 air goes a little below 0. Each CT + 1024 row stores the values of
// a CT-number row before it.
inline const std::vector<Encoding> padding_and_air_encodings = {
    {"int16_ct_pad3024_le", int16, false, 0, -3024},
    {"int16_ct_pad2000_be", int16, true, 0, -2000},
    {"int16_ct_air_at_1024_le", int16, false, 0, 0, -1024, 0},
    {"int16_ct_air_at_1000_be", int16, true, 0, 0, -1000, 0},
    {"int16_ct_air_around_1024_be", int16, true, 0, 0, -1024, 5},
    {"int16_ct_noisy_air_le", int16, false, 0, 0, -1024, 20},
    {"int16_ct_pad2000_air_around_1024_le", int16, false, 0, -2000, -1024, 5},
    {"int16_ct_pad2000_air_at_1024_le", int16, false, 0, -2000, -1024, 0},
    {"int16_ct_pad3024_noisy_air_be", int16, true, 0, -3024, -1024, 20},
    {"int16_ct1024_pad976_le", int16, false, 1024, -976},
    {"int16_ct1024_pad976_be", int16, true, 1024, -976},
    {"int16_ct1024_pad2000_le", int16, false, 1024, -2000},
    {"int16_ct1024_pad2000_be", int16, true, 1024, -2000},
    {"int16_ct1024_air_below_0_le", int16, false, 1024, 0, -1024, 5},
    {"int16_ct1024_air_below_0_be", int16, true, 1024, 0, -1024, 5},
    {"int16_ct1024_pad976_air_below_0_le", int16, false, 1024, -976, -1024, 5},
    {"int16_ct1024_pad2000_noisy_air_be", int16, true, 1024, -2000, -1024, 20},
    {"uint16_ct1024_air_at_0_le", uint16, false, 1024, 0, -1024, 0}};

// The CT values an encoding stores, whatever the way: its padding and its air.
inline std::tuple<int, int, int> stored_values(const Encoding& e) {
  return {e.padding == 0 ? 0 : e.padding - e.stored_water, e.air_hu, e.air_spread};
}

// Whether the voxel (an index of `ct`) lies outside the round field of view of its slice.
inline bool outside_field_of_view(const Head_Volume& v, std::size_t i) {
  const double centre = v.side / 2.0;
  const double x = double(i % std::size_t(v.side)) + 0.5 - centre;
  const double y = double(i / std::size_t(v.side) % std::size_t(v.side)) + 0.5 - centre;
  return x * x + y * y > centre * centre;
}

// The head's CT numbers as the encoding stores them (slice by slice, rows top to bottom),
// its padding and air included.
inline std::vector<int> stored_ct(const Head_Volume& v, const Encoding& e) {
  std::vector<int> ct = v.ct;
  for (std::size_t i = 0; i < ct.size(); ++i) {
    if (e.padding != 0 && outside_field_of_view(v, i)) {
      ct[i] = e.padding - e.stored_water;
    } else if (e.air_hu != 0 && ct[i] < -500) {
      // A fixed scatter of the voxel's index over -spread..spread.
      const std::uint32_t h = std::uint32_t(i) * 2654435761u;
      ct[i] = e.air_hu + (e.air_spread ? int((h >> 16) % std::uint32_t(2 * e.air_spread + 1)) - e.air_spread : 0);
    }
  }
  return ct;
}

// Writes the head in the encoding into `folder`, bottom row first as Analyze files keep
// their rows (the reader turns them top to bottom). Gives the .hdr path.
inline std::string write(const std::filesystem::path& folder, const Head_Volume& v, const Encoding& e) {
  const std::vector<int> ct = stored_ct(v, e);
  std::vector<std::uint16_t> words;
  for (int z = 0; z < v.slices; ++z)
    for (int row = v.side - 1; row >= 0; --row)
      for (int x = 0; x < v.side; ++x)
        words.push_back(
            std::uint16_t(ct[std::size_t(z) * v.slice_size() + std::size_t(row) * v.side + x] + e.stored_water));
  return write(folder, e.name, v.side, v.side, v.slices, e.datatype, e.big_endian, words);
}

// The shared head CT (CT numbers, -1500 outside its field of view) stored in the ways
// scanners, converters and resampling leave CT volumes.
namespace real_head {

// One slice of CT numbers, rows top to bottom.
struct Slice {
  int side = 0;
  std::vector<int> ct;
};

inline constexpr int outside = -1500;  // the study's own padding
inline constexpr int blank = -32768;

struct Encoding {
  const char* name;
  int water;                  // the stored value of water: 0 (CT numbers) or 1024
  int first = 0, count = 28;  // the slices taken, every `step`-th from `first`
  int step = 1;
  std::optional<int> padding = {};                      // stored outside the field of view; none: the study's own
  int field_of_view = 0;                                // a radius: padded outside it as well
  int air_noise = -1;                                   // 0 or more: +- this added to the air (CT numbers below -500)
  bool air_remade = false;                              // with the noise: the air set to -1024 first
  std::optional<int> clip = {};                         // CT numbers below it raised to it
  bool soft_edge = false;                               // a ring between padding and air, as resampling leaves
  int stray = 0;                                        // one voxel of this stored value in the middle slice
  std::vector<std::pair<int, int>> slice_padding = {};  // (slice, stored padding) of other slices
  int blank_slice = 0;                                  // -1: a slice of -32768 before the others, 1: after them
  int crop = 0;                                         // half the side of a centred box taken alone
  bool big_endian = false;
};

// Chebyshev dilation by `r` of a side x side mask.
inline std::vector<std::uint8_t> dilate(const std::vector<std::uint8_t>& mask, int side, int r) {
  std::vector<std::uint8_t> rows(mask.size(), 0), out(mask.size(), 0);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int d = std::max(0, x - r); d <= std::min(side - 1, x + r) && !rows[std::size_t(y * side + x)]; ++d)
        rows[std::size_t(y * side + x)] = mask[std::size_t(y * side + d)];
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      for (int d = std::max(0, y - r); d <= std::min(side - 1, y + r) && !out[std::size_t(y * side + x)]; ++d)
        out[std::size_t(y * side + x)] = rows[std::size_t(d * side + x)];
  return out;
}

// Values within 4 pixels of the padding's border, on both sides, taken from the slice
// blurred with a Gaussian of sigma 1.5.
inline void soften_edge(std::vector<int>& stored, const std::vector<std::uint8_t>& padded, int side) {
  std::vector<std::uint8_t> inside(padded.size());
  for (std::size_t i = 0; i < padded.size(); ++i) inside[i] = !padded[i];
  const auto a = dilate(padded, side, 4), b = dilate(inside, side, 4);
  double kernel[9], sum = 0;
  for (int k = -4; k <= 4; ++k) sum += kernel[k + 4] = std::exp(-k * k / 4.5);
  auto clamp = [&](int v) { return std::clamp(v, 0, side - 1); };
  std::vector<double> rows(stored.size());
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      double v = 0;
      for (int k = -4; k <= 4; ++k) v += kernel[k + 4] * stored[std::size_t(y * side + clamp(x + k))];
      rows[std::size_t(y * side + x)] = v / sum;
    }
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      const std::size_t i = std::size_t(y * side + x);
      if (!a[i] || !b[i]) continue;
      double v = 0;
      for (int k = -4; k <= 4; ++k) v += kernel[k + 4] * rows[std::size_t(clamp(y + k) * side + x)];
      stored[i] = int(std::lround(v / sum));
    }
}

// The stored samples of the encoding, slice by slice, rows top to bottom; `side` becomes
// the slices' side.
inline std::vector<std::vector<int>> store(const std::vector<Slice>& head, const Encoding& e, int& side) {
  std::vector<std::vector<int>> volume;
  int taken = 0;
  for (int z = e.first; z < int(head.size()) && taken < e.count; z += e.step, ++taken) {
    const Slice& s = head[std::size_t(z)];
    side = e.crop ? 2 * e.crop : s.side;
    const int origin = (s.side - side) / 2;
    std::vector<int> stored(std::size_t(side) * std::size_t(side));
    std::vector<std::uint8_t> padded(stored.size(), 0);
    int pad = e.padding ? *e.padding : outside + e.water;
    for (const auto& [slice, value] : e.slice_padding)
      if (slice == taken) pad = value;
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x) {
        const std::size_t i = std::size_t(y * side + x);
        int ct = s.ct[std::size_t((y + origin) * s.side + x + origin)];
        const double dx = x + 0.5 - side / 2.0, dy = y + 0.5 - side / 2.0;
        padded[i] = ct == outside || (e.field_of_view && dx * dx + dy * dy > double(e.field_of_view) * e.field_of_view);
        if (e.air_noise >= 0 && ct < -500) {
          const std::uint32_t h = std::uint32_t(i + std::size_t(z) * stored.size()) * 2654435761u;
          ct = (e.air_remade ? -1024 : ct) + int((h >> 16) % std::uint32_t(2 * e.air_noise + 1)) - e.air_noise;
        }
        if (e.clip) ct = std::max(ct, *e.clip);
        stored[i] = padded[i] ? pad : ct + e.water;
      }
    if (e.soft_edge) soften_edge(stored, padded, side);
    volume.push_back(std::move(stored));
  }
  if (e.stray) volume[volume.size() / 2][5 * std::size_t(side) + 5] = e.stray;
  if (e.blank_slice) {
    const std::vector<int> filler(std::size_t(side) * std::size_t(side), blank);
    volume.insert(e.blank_slice < 0 ? volume.begin() : volume.end(), filler);
  }
  return volume;
}

// Writes the stored samples as a signed volume (bottom row first). Gives the .hdr path.
inline std::string write(const std::filesystem::path& folder, const std::vector<std::vector<int>>& volume, int side,
                         bool big_endian) {
  std::vector<std::uint16_t> words;
  words.reserve(volume.size() * std::size_t(side) * std::size_t(side));
  for (const std::vector<int>& slice : volume)
    for (int row = side - 1; row >= 0; --row)
      for (int x = 0; x < side; ++x) words.push_back(std::uint16_t(std::int16_t(slice[std::size_t(row * side + x)])));
  return analyze_files::write(folder, "head", side, side, int(volume.size()), int16, big_endian, words);
}

}  // namespace real_head

}  // namespace analyze_files
