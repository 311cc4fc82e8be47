/*
 * Writes and reads the raw bit stream: a magic 'n' byte, then bits packed into bytes least
 * significant bit first. Bit_Encoder and Bit_Decoder each go through open, bit calls and close,
 * with closed_ rejecting calls made out of that order. Every error ends the process through
 * report_fatal.
 */
#include "coding/raw_bit_file.h"

#include "subband/fatal_error.h"

Bit_Encoder::~Bit_Encoder() {
  if (file_) std::fclose(file_);
}

void Bit_Encoder::open(const char* name) {
  if (!closed_) report_fatal("< Encoder > file already open");
  file_ = std::fopen(name, "wb");
  if (!file_) report_fatal("< Encoder > cannot write to file");
  bits_to_go_ = 8;
  // The magic byte counts as the first byte written.
  bytes_written_ = 1;
  bit_buffer_ = 0;
  closed_ = 0;
  if (std::fputc('n', file_) == EOF) report_fatal("< Encoder > cannot write to file");
}

int Bit_Encoder::put_bit(int bit) {
  if (closed_) report_fatal("< Encoder > file already closed");
  // Each new bit enters at bit 7 and earlier ones shift down, so after eight bits the first lands
  // in bit 0.
  bit_buffer_ >>= 1;
  if (bit) bit_buffer_ |= 0x80;
  if (--bits_to_go_ == 0) {
    ++bytes_written_;
    bits_to_go_ = 8;
    if (std::fputc(bit_buffer_ & 0xFF, file_) == EOF) report_fatal("< Encoder > cannot write to file");
  }
  return bit;
}

void Bit_Encoder::put_bits(int n, int value) {
  for (int i = n - 1; i >= 0; --i) put_bit((value >> i) & 1);
}

void Bit_Encoder::close() {
  if (closed_) report_fatal("< Encoder > file already closed");
  // The k pending bits sit at the top of the buffer; shifting by bits_to_go_ (8 - k) brings them
  // to the bottom. With no pending bits a final zero byte is still written.
  bool ok = std::fputc((bit_buffer_ >> bits_to_go_) & 0xFF, file_) != EOF;
  ++bytes_written_;
  closed_ = 1;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (!ok) report_fatal("< Encoder > cannot write to file");
}

Bit_Decoder::~Bit_Decoder() {
  if (file_) std::fclose(file_);
}

void Bit_Decoder::open(const char* name) {
  if (!closed_) report_fatal("< Decoder > file already open");
  file_ = std::fopen(name, "rb");
  if (!file_) report_fatal("< Decoder > cannot read from file");
  // A file that does not start with the magic byte is closed before the fatal report.
  if (std::fgetc(file_) != 'n') {
    std::fclose(file_);
    file_ = nullptr;
    report_fatal("invalid < Decoder > file");
  }
  bytes_read_ = 1;
  closed_ = 0;
  bits_left_ = 0;
}

int Bit_Decoder::get_bit() {
  if (closed_) report_fatal("< Decoder > file already closed");
  // The next byte is loaded only once the current one is used up; running out of file is fatal.
  if (bits_left_ == 0) {
    ++bytes_read_;
    bits_left_ = 8;
    const int c = std::fgetc(file_);
    if (c == EOF) report_fatal("< Decoder > cannot read from file");
    bit_buffer_ = c;
  }
  const int bit = bit_buffer_ & 1;
  bit_buffer_ >>= 1;
  --bits_left_;
  return bit;
}

int Bit_Decoder::get_bits(int n) {
  int value = 0;
  // The bit read first becomes the most significant, matching put_bits.
  for (int i = 0; i < n; ++i) value = (value << 1) | get_bit();
  return value;
}

void Bit_Decoder::close() {
  if (closed_) report_fatal("< Decoder > file already closed");
  closed_ = 1;
  const int result = std::fclose(file_);
  file_ = nullptr;
  if (result != 0) report_fatal("< Decoder > cannot close file");
}
