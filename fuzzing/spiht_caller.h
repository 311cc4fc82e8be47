// The caller's side of the SPIHT decoders in the fuzz targets and the seed maker: the
// image being decoded (128 x 136, 8- and 16-bit samples; the encoders need sides of 128 at least), its result buffers,
// the 9/7 bank of the float coders, the S+P lifting pair of the integer coders, the padded work image of the
// precomputed coder, and the rate both sides use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzz {

inline constexpr int spiht_width = 128;
inline constexpr int spiht_height = 136;
inline constexpr float spiht_rate = 2.0f;
inline constexpr int spiht_precomputed_levels = 3;

struct Spiht_Caller {
  std::vector<std::uint16_t> pixels16;
  std::vector<std::uint8_t> pixels8;
  std::vector<std::uint16_t> result16;
  std::vector<std::uint8_t> result8;
  std::vector<std::int16_t> work;  // the precomputed coder's pyramid
};

// Installs the caller's records once (sample values from `pixels`, row by row, when given)
// and returns them; `precomputed` sets up the precomputed coder's run instead of the others'.
Spiht_Caller& spiht_caller(bool precomputed, const std::vector<std::uint16_t>& pixels = {});

// The body of the four SPIHT targets: the input as "comp.qrn", decoded for the caller's image.
enum class Spiht_Decoder { raw, arithmetic, integer, precomputed };
void decode_spiht_input(Spiht_Decoder decoder, const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
