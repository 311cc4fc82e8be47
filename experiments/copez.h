// COPEZ: the default coding of the MBWT experiment. The encoder splits the
// coefficient byte plane (Pipeline_Buffers.level_map, Pipeline_Buffers.width x
// rows, Processing_Options.levels levels) by a zero-tree map into six stream
// files, compresses them one after another into "comp.qrn" and appends the
// compressed escape files when a quantiser wrote escapes. The decoder rebuilds
// the byte plane exactly from the six uncompressed streams, then deletes them.
#pragma once

#include <cstdint>

inline constexpr const char* copez_stream_files[] = {"daneLL.dat", "daneSR.dat", "context.dat",
                                                     "mapaZN.dat", "znaki.dat",  "daneDO.dat"};

// The header's code of the quality factor D = Q / 10^e: four decimals below 1,
// three below 10, ..., none from 1000 on; Q is clipped to 16 bits.
std::uint16_t copez_quality_code(float quality, int* e_out);

// Both sides must be multiples of 2^levels and levels at least 1; otherwise the
// encoder writes nothing and returns false. *basic_size_out gets the size of
// "comp.qrn" before the escape streams. The quality factor is rounded to the code.
bool copez_encode(std::uint16_t mean, int* basic_size_out, std::uint16_t rows);

// Rebuilds the byte plane from the streams of the last copez_encode and deletes
// them. Sets Pipeline_Buffers.width, Current_Image.raw_16bit and the quality factor
// from the header. False (nothing read, nothing deleted) without a preceding
// encoding; a header that does not match the image, or a stream that ends early,
// is a fatal coding error.
bool copez_decode(std::uint16_t mean, int* basic_size_out, std::uint16_t rows);
