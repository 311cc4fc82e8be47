// Analyze 7.5 volumes written by the tests (a 348-byte header and the image file of 16-bit
// samples beside it, in either byte order), and one head phantom stored in the ways CT
// volumes are stored: as CT numbers, or as CT + 1024.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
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

}  // namespace analyze_files
