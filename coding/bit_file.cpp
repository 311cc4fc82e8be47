/*
 * Keeps a bit-level file in a heap record. The openers wrap fopen, and writing packs bits into
 * rack, most significant first, writing each byte as it fills. Closing writes the leftover bits
 * padded with zeros, and reading refills rack from getc each time mask comes back to 0x80. The
 * budgeted writers add bytes to Coding_Budget and set stop once a count reaches output_byte_limit
 * − 1.
 */
#include "coding/bit_file.h"

#include <cstdarg>
#include <cstdlib>
#include <new>
#include <string>

#include "experiments/codec_state.h"
#include "platform/message_box.h"
#include "subband/fatal_error.h"

Coding_Budget_Record Coding_Budget;

void show_fatal_coding_box() {
  platform::message_box(platform::Window{}, "Fatal Coding Error", "ERRORS", platform::Box_Buttons::ok);
}

// Measures the length with a null buffer first, then formats from the copied list into a string of
// that size; the hook sees the text before the box is shown.
void coding_fatal_error(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string message(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  std::vsnprintf(message.data(), message.size() + 1, format, again);
  va_end(again);
  run_fatal_hook(message.c_str());
  show_fatal_coding_box();
  std::fputs("Fatal error: ", stdout);
  std::fputs(message.c_str(), stdout);
  std::fflush(stdout);
  std::exit(-1);
}

namespace {

Bit_File* new_record(std::FILE* file) {
  // Using nothrow new lets an allocation failure end in the coding error message instead of an
  // exception.
  auto* bit_file = new (std::nothrow) Bit_File;
  if (!bit_file) coding_fatal_error("< Bit_File > cannot allocate the record\n");
  bit_file->file = file;
  return bit_file;
}

Bit_File* open_checked(const char* path, const char* mode) {
  std::FILE* file = std::fopen(path, mode);
  if (!file) coding_fatal_error("< Bit_File > cannot open %s\n", path);
  return new_record(file);
}

void write_byte(Bit_File* bit_file, const char* failure) {
  // putc returns the byte it wrote; rack holds 0..255 here, so any other result, EOF included, is
  // a write failure.
  if (std::putc(bit_file->rack, bit_file->file) != bit_file->rack) coding_fatal_error("%s", failure);
}

// Puts one bit; returns true when it completed a byte, which is then written.
bool put_one(Bit_File* bit_file, int bit) {
  // mask walks from 0x80 down to 0x01, and after the eighth bit it is 0 and the byte goes out:
  // bits 1, 0, 1 leave rack 0xA0 and mask 0x10.
  if (bit) bit_file->rack |= bit_file->mask;
  bit_file->mask >>= 1;
  if (bit_file->mask != 0) return false;
  write_byte(bit_file, "Fatal error in OutputBit!\n");
  bit_file->rack = 0;
  bit_file->mask = 0x80;
  return true;
}

// Writes the partial byte, if any; true when it did.
bool flush_partial(Bit_File* bit_file) {
  // A mask back at 0x80 means no bit is pending; otherwise the pending bits already sit at rack's
  // high end with zeros below.
  if (bit_file->mask == 0x80) return false;
  write_byte(bit_file, "Fatal error in CloseBitFile!!!\n");
  return true;
}

}  // namespace

Bit_File* bitfile_open_output(const char* path) { return open_checked(path, "wb"); }
Bit_File* bitfile_open_append(const char* path) { return open_checked(path, "a+b"); }
Bit_File* bitfile_open_input(const char* path) { return open_checked(path, "rb"); }
Bit_File* bitfile_open_update(const char* path) { return open_checked(path, "w+b"); }

Bit_File* bitfile_open_input_at(const char* path, long offset) {
  Bit_File* bit_file = open_checked(path, "rb");
  std::fseek(bit_file->file, offset, SEEK_SET);
  return bit_file;
}

Bit_File* bitfile_wrap_stream(std::FILE* file) { return new_record(file); }

void bitfile_close_output(Bit_File* bit_file) {
  flush_partial(bit_file);
  std::fclose(bit_file->file);
  delete bit_file;
}

void bitfile_close_input(Bit_File* bit_file) {
  std::fclose(bit_file->file);
  delete bit_file;
}

void bitfile_release_output(Bit_File* bit_file) {
  flush_partial(bit_file);
  delete bit_file;
}

void bitfile_release_input(Bit_File* bit_file) { delete bit_file; }

void bitfile_close_output_counted(Bit_File* bit_file) {
  // A close with pending bits adds 2 to byte_count and one without adds 1; bytes written earlier
  // by bitfile_put_bit are not counted here.
  if (flush_partial(bit_file)) ++Coding_Budget.byte_count;
  ++Coding_Budget.byte_count;
  if (Coding_Budget.byte_count >= Codec_Buffers.output_byte_limit - 1) Coding_Budget.stop = 1;
  std::fclose(bit_file->file);
  delete bit_file;
}

void bitfile_close_input_counted(Bit_File* bit_file) { bitfile_close_input(bit_file); }

void bitfile_put_bit(Bit_File* bit_file, int bit) { put_one(bit_file, bit); }

int bitfile_put_bit_reporting(Bit_File* bit_file, int bit) { return put_one(bit_file, bit) ? 1 : 0; }

void bitfile_put_bit_budget(Bit_File* bit_file, int bit) {
  // Only completed bytes count, and they go into bit_byte_count, apart from the byte_count of the
  // counted close.
  if (!put_one(bit_file, bit)) return;
  ++Coding_Budget.bit_byte_count;
  if (Coding_Budget.bit_byte_count >= Codec_Buffers.output_byte_limit - 1) Coding_Budget.stop = 1;
}

void bitfile_put_bits(Bit_File* bit_file, std::uint32_t value, int count) {
  // The most significant of the count bits goes first: value 5 with count 3 puts 1, 0, 1.
  for (int i = count - 1; i >= 0; --i) put_one(bit_file, (value >> i) & 1u);
}

int bitfile_get_bit(Bit_File* bit_file) {
  // At the end of the file mask stays 0x80, so each later call tries getc again and returns -1
  // again.
  if (bit_file->mask == 0x80) {
    bit_file->rack = std::getc(bit_file->file);
    if (bit_file->rack == EOF) {
      bit_file->rack = -1;
      bit_file->ended = true;
      return -1;
    }
  }
  const int bit = (bit_file->rack & bit_file->mask) ? 1 : 0;
  bit_file->mask >>= 1;
  if (bit_file->mask == 0) bit_file->mask = 0x80;
  return bit;
}

std::uint32_t bitfile_get_bits(Bit_File* bit_file, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i) {
    const int bit = bitfile_get_bit(bit_file);
    // Bits read before the end are dropped, and 500 stands for the whole value.
    if (bit < 0) return bitfile_end_value;
    value = (value << 1) | static_cast<std::uint32_t>(bit);
  }
  return value;
}

void bitfile_print_bits(std::FILE* file, std::uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) std::fputc(((value >> i) & 1u) ? '1' : '0', file);
}
