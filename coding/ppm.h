// Byte-oriented PPM compressor: adaptive contexts of order 0 up to a maximum order
// (bounded to 0..7), escaping down to an order -1 table of every byte value and an order -2
// control table holding the end symbol, driving a 16-bit arithmetic coder into a Bit_File.
// The stream has no header; it ends with the end symbol and the closing bits. The caller
// opens and closes the files; one model exists at a time.
#pragma once

#include <cstdio>

#include "coding/bit_file.h"

inline constexpr int ppm_highest_order = 7;

void ppm_compress_file(std::FILE* in, Bit_File* out, int max_order);
void ppm_expand_file(Bit_File* in, std::FILE* out, int max_order);

// After each coded byte one byte of `side` enters the contexts (not coded, not counted).
void ppm_compress_with_side_file(std::FILE* in, Bit_File* out, std::FILE* side, int max_order);
void ppm_expand_with_side_file(Bit_File* in, std::FILE* out, std::FILE* side, int max_order);

// Budgeted variants: output bytes counted against Codec_Buffers.output_byte_limit
// (Coding_Budget); the compressor ends the stream once Coding_Budget.stop is raised.
void ppm_compress_file_budget(std::FILE* in, Bit_File* out, int max_order);
void ppm_expand_file_budget(Bit_File* in, std::FILE* out, int max_order);

// Incremental compression and expansion (budgeted output); the byte functions return the
// value coded or decoded (-1 for the end symbol).
void ppm_begin_compress(int max_order);
int ppm_compress_byte(std::FILE* in, Bit_File* out);
void ppm_end_compress(Bit_File* out);
void ppm_begin_expand(Bit_File* in, int max_order);
int ppm_expand_byte(Bit_File* in, std::FILE* out);
void ppm_end_expand();

// 1 when `out` grew by more than 90 per cent of the growth of `in` since the last check.
int ppm_compression_check(std::FILE* in, Bit_File* out);
