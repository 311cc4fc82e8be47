// The caller's side of the experiments' decoders in the fuzz targets and the seed maker:
// the MBWT coefficient byte plane and the SPIHT_E work image with the layouts a target's
// parameter bytes pick, and inputs that carry several scratch files at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// The MBWT codings need both sides multiples of 2^levels: sides of 16 to 64 and 1 to 4
// levels. `levels` and `sides` are the target's parameter bytes.
struct Mbwt_Layout {
  int width = 0, height = 0, levels = 0;
};
Mbwt_Layout mbwt_layout(std::uint8_t levels, std::uint8_t sides);
// The parameter bytes that pick a layout (their inverse, for the seeds).
std::uint8_t mbwt_levels_byte(int levels);
std::uint8_t mbwt_sides_byte(int width, int height);

// Installs a byte plane of zeros for the layout as the experiment's caller does and
// returns it.
std::vector<std::uint8_t>& mbwt_plane(const Mbwt_Layout& layout);

// The SPIHT_E work image (stride = width) of zeros, installed for `levels` levels.
std::vector<std::int16_t>& spiht_e_work_image(int width, int height, int levels);

// An input that holds `count` files: every file but the last behind a two-byte length
// (big-endian, cut to what is left), the last takes the rest.
std::vector<Bytes> split_files(const std::uint8_t* data, std::size_t size, std::size_t count);
Bytes join_files(const std::vector<Bytes>& files);

void write_file(const std::string& name, const Bytes& bytes);

}  // namespace fuzz
