// Hashed-context bitwise coder: each byte is coded as eight binary decisions, most
// significant bit first, with a 16-bit binary arithmetic coder. A decision's probability
// comes from the bit counts of the context of up to two preceding bytes and the bits of
// the current byte (kept in a hash table of 710123 entries), mapped through shared
// adaptive cells. The stream has no header and no length: its end is a reserved point of
// the coding interval. One coder at a time; the caller opens and closes the files.
#pragma once

#include <cstdint>
#include <cstdio>

// The count limit is 1 to 24; values outside are brought into that range.
void hcc_encode_file(std::FILE* in, std::FILE* out, std::uint8_t limit);
void hcc_decode_file(std::FILE* in, std::FILE* out, std::uint8_t limit);

// Variants taking the limit from Codec_Settings.bit_coder_order. The budgeted encoder counts
// its output bytes into Coding_Budget and ends the stream once Coding_Budget.stop is raised.
void hcc_encode_file_budget(std::FILE* in, std::FILE* out);
void hcc_decode_file_settings(std::FILE* in, std::FILE* out);

// Incremental coding with the budgeted output. hcc_encode_byte codes the end of the input
// as the byte 0xFF; hcc_decode_byte returns 0 after writing a byte, -1 at the end marker.
void hcc_begin_encode(std::FILE* in);
void hcc_encode_byte(std::FILE* in, std::FILE* out);
void hcc_end_encode(std::FILE* in, std::FILE* out);
void hcc_begin_decode(std::FILE* in);
int hcc_decode_byte(std::FILE* in, std::FILE* out);
void hcc_end_decode(std::FILE* in, std::FILE* out);
