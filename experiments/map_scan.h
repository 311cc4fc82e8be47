// Map-scan codings of the MBWT experiment: the coefficient byte plane
// (Pipeline_Buffers.level_map, Pipeline_Buffers.width x rows, Processing_Options.levels
// levels) becomes the byte file "buf.bbb", which the PPM compressor codes into
// "comp1.zzz"; the compressed escape files follow when a quantiser wrote escapes.
// Type 0 "normal" writes every coefficient band by band in an offset form, type 1
// "Peano normal" hands the plane to the Peano-order coder, type 2 "Zerotree normal"
// leaves out the coefficients inside zero trees. The decoder rebuilds the plane
// from "buf.bbb".
#pragma once

#include <cstdint>
#include <vector>

// Class bytes of the zero-tree map of type 2 (0 isolated zero, 1 coded non-zero,
// 2 zero-tree root, 3 inside a zero tree), kept from the encoder to the decoder;
// low_band_mode (the most frequent low-band byte) stays until the next type 2 run.
struct Mapscan_Map_Record {
  std::vector<std::uint8_t> classes;
  std::int32_t low_band_mode = 0;
};
extern Mapscan_Map_Record Mapscan_Map;

// Both sides must be multiples of 2^levels and levels at least 1, the type 0..2;
// otherwise nothing is written and the result is false. *basic_size_out gets the
// size of "comp1.zzz" before the escape streams.
bool mapscan_encode(std::uint16_t rows, int* basic_size_out, std::uint8_t type);

// Rebuilds the byte plane from "buf.bbb" and releases the map. A file shorter than
// the scan needs is a fatal coding error.
bool mapscan_decode(std::uint16_t rows, std::uint8_t type);
