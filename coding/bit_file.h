// Bit-oriented files of the PPM, Peano, LZW and MBWT codings: a C runtime file read or
// written one bit at a time, most significant bit of each byte first, no header and no
// length. Also the fatal-error routine these coders share, and the byte counters of the
// budgeted output variants.
#pragma once

#include <cstdint>
#include <cstdio>

struct Bit_File {
  std::FILE* file = nullptr;
  std::uint8_t mask = 0x80;  // next bit position in the current byte
  std::int32_t rack = 0;     // byte being assembled (output) or last byte read (input; -1 at the end)
  bool ended = false;        // a read has met the end of the file
};

// Bytes counted by the budgeted output operations against Codec_Buffers.output_byte_limit.
// Process-wide, never reset: the budget is meant to span a whole experiment.
struct Coding_Budget_Record {
  std::int32_t byte_count = 0;
  std::int32_t bit_byte_count = 0;
  std::int32_t stop = 0;
};
extern Coding_Budget_Record Coding_Budget;

// Shows "Fatal Coding Error", prints "Fatal error: " and the message on the standard
// output and ends the process with exit code -1.
[[noreturn]] void coding_fatal_error(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Opening. A file that cannot be opened is a fatal coding error naming the file.
Bit_File* bitfile_open_output(const char* path);                 // "wb"
Bit_File* bitfile_open_append(const char* path);                 // "a+b"
Bit_File* bitfile_open_input(const char* path);                  // "rb"
Bit_File* bitfile_open_update(const char* path);                 // "w+b"
Bit_File* bitfile_open_input_at(const char* path, long offset);  // "rb" from the offset
Bit_File* bitfile_wrap_stream(std::FILE* file);                  // the caller keeps the file

// Closing: writes the pending bits (completed with zeros), closes the file, frees the record.
void bitfile_close_output(Bit_File* bit_file);
void bitfile_close_input(Bit_File* bit_file);
// Frees the record but leaves the file open (companions of bitfile_wrap_stream).
void bitfile_release_output(Bit_File* bit_file);
void bitfile_release_input(Bit_File* bit_file);
// Budgeted close: counts the bytes into Coding_Budget.byte_count.
void bitfile_close_output_counted(Bit_File* bit_file);
void bitfile_close_input_counted(Bit_File* bit_file);

// Writing.
void bitfile_put_bit(Bit_File* bit_file, int bit);
int bitfile_put_bit_reporting(Bit_File* bit_file, int bit);  // 1 when a byte was written
void bitfile_put_bit_budget(Bit_File* bit_file, int bit);
void bitfile_put_bits(Bit_File* bit_file, std::uint32_t value, int count);  // count 1..32

// Reading. At the end of the file bitfile_get_bit returns -1 and bitfile_get_bits 500;
// `Bit_File::ended` tells that value apart from a real 500.
inline constexpr std::uint32_t bitfile_end_value = 500;
int bitfile_get_bit(Bit_File* bit_file);
std::uint32_t bitfile_get_bits(Bit_File* bit_file, int count);  // count 1..32

// Writes the count low bits of value as '1' and '0' characters, most significant first.
void bitfile_print_bits(std::FILE* file, std::uint32_t value, int count);

// The message box of coding_fatal_error: "Fatal Coding Error", caption "ERRORS", no owner.
void show_fatal_coding_box();
