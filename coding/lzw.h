// LZW coder between two bit files over n-bit symbols (n = 1..8): codes start n + 1 bits
// wide and widen as the dictionary fills; explicit codes end the stream (2^n), widen the
// codes (2^n + 1) and restart the dictionary (2^n + 2). No header. The caller opens and
// closes both bit files.
#pragma once

#include "coding/bit_file.h"

inline constexpr int lzw_table_size = 35023;

void lzw_compress(Bit_File* in, Bit_File* out, int n);
// A stream cut short or holding codes its dictionary cannot have is a fatal coding error.
void lzw_expand(Bit_File* in, Bit_File* out, int n);
