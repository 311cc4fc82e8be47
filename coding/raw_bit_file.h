// The plain bit stream of the SPIHT coder with raw bits: 'n', then bits packed
// eight to a byte, least significant bit first; values most significant bit
// first. The counters include the magic byte, as the arithmetic coder's do, so
// both coders stop at a byte budget the same way.
//
// Faults end the process through report_fatal ("< Encoder > ...",
// "< Decoder > ..."); a read past the end of the file is fatal at once.
#pragma once

#include <cstdio>

class Bit_Encoder final {
 public:
  Bit_Encoder() = default;
  ~Bit_Encoder();
  Bit_Encoder(const Bit_Encoder&) = delete;
  Bit_Encoder& operator=(const Bit_Encoder&) = delete;

  void open(const char* name);
  // Bits n - 1 down to 0 of value, n in 1..31.
  void put_bits(int n, int value);
  // Writes 1 for any non-zero argument; returns the argument.
  int put_bit(int bit);
  void close();
  int bytes_written() const { return bytes_written_; }

 private:
  std::FILE* file_ = nullptr;
  int bit_buffer_ = 0;
  int bits_to_go_ = 8;
  int closed_ = 1;
  int bytes_written_ = 0;
};

class Bit_Decoder final {
 public:
  Bit_Decoder() = default;
  ~Bit_Decoder();
  Bit_Decoder(const Bit_Decoder&) = delete;
  Bit_Decoder& operator=(const Bit_Decoder&) = delete;

  void open(const char* name);
  int get_bits(int n);
  int get_bit();
  void close();
  bool is_closed() const { return closed_ != 0; }
  int bytes_read() const { return bytes_read_; }

 private:
  std::FILE* file_ = nullptr;
  int bit_buffer_ = 0;
  int bits_left_ = 0;
  int closed_ = 1;
  int bytes_read_ = 0;
};
