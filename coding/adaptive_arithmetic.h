// Binary arithmetic coding with 16-bit code values and adaptive frequency
// models, as used by the SPIHT coders that code with models and by their file
// header: symbols under an Adaptive_Model, uniform n-bit values and single
// equiprobable bits without one, byte counters for the coders' budget.
//
// File forms: 'o' then the code bytes; 'S' then the count of coded items (four
// bytes, most significant first) then the code bytes. Code bits are packed
// least significant bit first.
//
// Every fault ends the process through report_fatal with a message naming the
// class ("< Encoder > cannot write to file", "< Decoder > end of file reached",
// ...). A decoder never reads past its file: at its end it supplies 1 bits for
// up to 14 missing bytes and the 15th read is fatal.
#pragma once

#include <cstdio>
#include <vector>

class Adaptive_Model final {
 public:
  Adaptive_Model() = default;
  ~Adaptive_Model() { symbols = 0; }
  Adaptive_Model(const Adaptive_Model&) = delete;
  Adaptive_Model& operator=(const Adaptive_Model&) = delete;

  // n in 2..1024 (else fatal); reallocates when n changes, always resets.
  void set_alphabet(int n);
  // Every count back to 1, symbol s at index s + 1.
  void reset();
  void update(int index);
  void encode(int symbol, int& low, int& high);
  int decode(int value, int& low, int& high);

  int max_frequency = 0;
  int symbols = 0;
  // Views into the one table allocation, n + 1 entries each.
  int* cum_freq = nullptr;
  int* freq = nullptr;
  int* index_to_symbol = nullptr;
  int* symbol_to_index = nullptr;

 private:
  std::vector<int> tables_;
};

class Encoder final {
 public:
  Encoder() = default;
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  void open(const char* name);
  void open_stream(const char* name);
  void code_symbol(int symbol, Adaptive_Model& model);
  // The low n bits of value as one of 2^n equally likely values; n in 1..14.
  void code_bits(int n, int value);
  int code_bit(int bit);
  void stop();
  void close();
  int bytes_written() const { return bytes_written_; }
  // Temporary mode: the code goes to an anonymous file and close_to_file
  // writes the 'S' form with the item count in front of it.
  void open_temporary();
  void close_to_file(const char* name);

  int symbols = 0;

 private:
  void update_interval();
  // The bit, then the pending opposite bits.
  void output_bit(int bit);
  // count bits (up to 32), the first at bit 0.
  void put_bits(unsigned long long bits, int count);
  void flush_bytes();

  // Code bytes wait here and go to the file a block at a time.
  static constexpr int byte_block = 4096;
  unsigned char bytes_[byte_block];
  int byte_count_ = 0;
  std::FILE* file_ = nullptr;
  // Bits not yet in a whole byte, the first at bit 0.
  unsigned long long pending_ = 0;
  int pending_bits_ = 0;
  int closed_ = 1;
  int temporary_ = 0;
  int bytes_written_ = 0;
  int low_ = 0;
  int high_ = 0xFFFF;
  int bits_to_follow_ = 0;
};

class Decoder final {
 public:
  Decoder() = default;
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  void open(const char* name);
  int decode_symbol(Adaptive_Model& model);
  int decode_bits(int n);
  int decode_bit();
  void close();
  int bytes_read() const { return bytes_read_; }
  bool is_closed() const { return closed_ != 0; }

  int symbols = 0;
  int symbol_limit = 0;

 private:
  void require_open() const;
  void update_interval();
  // The next n code bits (n up to 31), first taken most significant.
  unsigned take_bits(int n);
  void input_byte();

  // The file read a block at a time.
  static constexpr int byte_block = 4096;
  unsigned char bytes_[byte_block];
  int byte_position_ = 0;
  int byte_count_ = 0;
  std::FILE* file_ = nullptr;
  // Bits read but not yet taken: the low reservoir_bits_ bits, in taking order.
  unsigned long long reservoir_ = 0;
  int reservoir_bits_ = 0;
  int eof_reads_ = 0;
  int closed_ = 1;
  int low_ = 0;
  int high_ = 0xFFFF;
  int value_ = 0;
  int bytes_read_ = 0;
};
