/*
 * A 16-bit integer arithmetic coder with adaptive frequency models. Adaptive_Model keeps counts
 * ordered by frequency; encode and decode narrow the caller's [low, high] and update the counts
 * the same way, so decoding matches only if the decoder makes the same sequence of calls as the
 * encoder. Encoder renormalises after each symbol by emitting all settled bits at once, packed
 * least significant first into byte blocks. Decoder mirrors this, taking bits from a reservoir.
 * Files open with 'o' or, from a temporary stream, with 'S' and a symbol count that tells the
 * decoder when to stop.
 */
#include "coding/adaptive_arithmetic.h"

#include <array>
#include <bit>
#include <cstdint>
#include <new>

#include "subband/fatal_error.h"

namespace {

constexpr int top_value = 0xFFFF;
constexpr int half = 0x8000;
constexpr int first_quarter = 0x4000;
constexpr int third_quarter = 0xC000;
// Past the end of the file the decoder supplies 0xFF bytes, at most this many before a fatal
// error.
constexpr int eof_reads_tolerated = 14;
// Symbol count after which a decoder of an 'o' file closes itself.
constexpr int o_form_limit = 16777216;

// Code bytes are packed least significant bit first; reversed, they read in
// the order the bits are taken.
constexpr auto reversed_bits = [] {
  // Entry b is b with its eight bits reversed: 0x01 becomes 0x80.
  std::array<std::uint8_t, 256> table{};
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k)
      if (b & (1 << k)) table[static_cast<std::size_t>(b)] |= static_cast<std::uint8_t>(0x80 >> k);
  return table;
}();

// Interval products of a model: range <= 2^16 and count <= total <= 16383, so
// they fit 31 bits.
inline int scaled(int range, int count, int total) { return range * count / total; }

}  // namespace

// ---- Adaptive_Model --------------------------------------------------------

void Adaptive_Model::set_alphabet(int n) {
  if (n < 2 || n > 1024) report_fatal("invalid number of < Adaptive_Model > symbols");
  if (n != symbols) {
    symbols = n;
    // 32 per symbol, capped: 256 symbols give 8192, 1024 symbols give 16383.
    max_frequency = min_int(32 * n, 16383);
    try {
      // The four tables share one allocation of n + 1 entries each, made again only when n
      // changes; reset runs either way.
      tables_.assign(static_cast<std::size_t>(4) * (n + 1), 0);
    } catch (const std::bad_alloc&) {
      report_fatal("< Adaptive_Model > : insufficient memory");
    }
    cum_freq = tables_.data();
    freq = cum_freq + (n + 1);
    index_to_symbol = freq + (n + 1);
    symbol_to_index = index_to_symbol + (n + 1);
  }
  reset();
}

void Adaptive_Model::reset() {
  if (symbols == 0) return;
  const int n = symbols;
  // Index 0 is a sentinel with frequency 0. cum_freq[i] sums freq above index i, so cum_freq[0] =
  // n is the total and index i owns [cum_freq[i], cum_freq[i-1]).
  for (int i = 0; i <= n; ++i) {
    freq[i] = i == 0 ? 0 : 1;
    cum_freq[i] = n - i;
  }
  for (int s = 0; s < n; ++s) {
    symbol_to_index[s] = s + 1;
    index_to_symbol[s + 1] = s;
  }
}

void Adaptive_Model::update(int index) {
  const int n = symbols;
  // At the total's cap every count is halved rounding up, so no symbol's count falls to 0, and the
  // sums are rebuilt from the last index down.
  if (cum_freq[0] == max_frequency) {
    int sum = 0;
    for (int k = n; k >= 0; --k) {
      freq[k] = (freq[k] + 1) / 2;
      cum_freq[k] = sum;
      sum += freq[k];
    }
  }
  // Frequencies never rise with index; swapping the symbol to the lowest index of its tie group
  // keeps that order once its count grows. The scan stops at index 1 at the latest, since freq[0]
  // is 0.
  int i = index;
  while (freq[i] == freq[i - 1]) --i;
  if (i < index) {
    const int symbol_i = index_to_symbol[i];
    const int symbol_index = index_to_symbol[index];
    index_to_symbol[i] = symbol_index;
    index_to_symbol[index] = symbol_i;
    symbol_to_index[symbol_i] = index;
    symbol_to_index[symbol_index] = i;
  }
  ++freq[i];
  for (int k = i - 1; k >= 0; --k) ++cum_freq[k];
}

void Adaptive_Model::encode(int symbol, int& low, int& high) {
  if (symbol < 0 || symbol >= symbols) report_fatal("invalid < Adaptive_Model > symbol");
  const int i = symbol_to_index[symbol];
  const int range = high - low + 1;
  const int total = cum_freq[0];
  // high goes first, from the old low. Example: fresh 2 symbol model, full interval: symbol 0 at
  // index 1 gives high = -1 + 65536 * 2 / 2 = 65535 and low = 65536 * 1 / 2 = 32768, the upper
  // half.
  high = low - 1 + scaled(range, cum_freq[i - 1], total);
  low = low + scaled(range, cum_freq[i], total);
  update(i);
}

int Adaptive_Model::decode(int value, int& low, int& high) {
  const int range = high - low + 1;
  const int total = cum_freq[0];
  // value and low are 16-bit, so the product stays within 31 bits.
  const int target = ((value - low + 1) * total - 1) / range;
  // The first index whose cum_freq is not above target owns the sub-interval holding value;
  // narrowing and update then repeat encode's.
  int i = 1;
  while (i <= symbols && cum_freq[i] > target) ++i;
  // A value outside the interval cannot come from an encoder.
  if (i > symbols || target < 0) report_fatal("invalid < Decoder > file");
  high = low - 1 + scaled(range, cum_freq[i - 1], total);
  low = low + scaled(range, cum_freq[i], total);
  const int symbol = index_to_symbol[i];
  update(i);
  return symbol;
}

// ---- Encoder ---------------------------------------------------------------

Encoder::~Encoder() {
  if (file_) {
    if (byte_count_ > 0) std::fwrite(bytes_, 1, static_cast<std::size_t>(byte_count_), file_);
    std::fclose(file_);
  }
}

void Encoder::flush_bytes() {
  const auto count = static_cast<std::size_t>(byte_count_);
  byte_count_ = 0;
  if (count > 0 && std::fwrite(bytes_, 1, count, file_) != count) report_fatal("< Encoder > cannot write to file");
}

void Encoder::open(const char* name) {
  temporary_ = 0;
  open_stream(name);
  bytes_written_ = 1;
  if (std::fputc('o', file_) == EOF) report_fatal("< Encoder > cannot write to file");
}

void Encoder::open_stream(const char* name) {
  if (!closed_) report_fatal("< Encoder > file already open");
  if (file_) {  // left open by a stop without close
    std::fclose(file_);
    file_ = nullptr;
  }
  file_ = temporary_ ? std::tmpfile() : std::fopen(name, "wb");
  if (!file_) report_fatal("< Encoder > cannot write to file");
  closed_ = bits_to_follow_ = low_ = symbols = byte_count_ = pending_bits_ = 0;
  pending_ = 0;
  high_ = top_value;
}

void Encoder::open_temporary() {
  temporary_ = 1;
  open_stream(nullptr);
  // Starts at 5 for the 'S' header that close_to_file puts in front of the stream.
  bytes_written_ = 5;
}

inline void Encoder::put_bits(unsigned long long bits, int count) {
  // New bits go above those pending, least significant first; each completed byte is buffered and
  // counted, and a full block is written out.
  pending_ |= bits << pending_bits_;
  pending_bits_ += count;
  while (pending_bits_ >= 8) {
    ++bytes_written_;
    bytes_[byte_count_] = static_cast<unsigned char>(pending_);
    pending_ >>= 8;
    pending_bits_ -= 8;
    if (++byte_count_ == byte_block) flush_bytes();
  }
}

inline void Encoder::output_bit(int bit) {
  put_bits(static_cast<unsigned>(bit), 1);
  // The bit is followed by bits_to_follow_ copies of its opposite, in runs of at most 32: bit 1
  // with 3 pending gives 1, 0, 0, 0.
  const unsigned long long opposite = bit ? 0 : ~0ULL;
  for (; bits_to_follow_ > 0; bits_to_follow_ -= min_int(bits_to_follow_, 32)) {
    const int run = min_int(bits_to_follow_, 32);
    put_bits(opposite & ((1ULL << run) - 1), run);
  }
}

void Encoder::update_interval() {
  ++symbols;
  // The loop of halvings worked out at once. First the leading bits that low
  // and high share: settled, they go out, the first one followed by the
  // pending opposite bits.
  auto low = static_cast<unsigned>(low_), high = static_cast<unsigned>(high_);
  // Example: low 0x3000, high 0x37FF: low ^ high = 0x07FF, so settled = 5; bit 0 goes out, then
  // low's next four bits 0110, and both bounds shift left 5, high filling with ones.
  const int settled = std::countl_zero(static_cast<std::uint16_t>(low ^ high));
  if (settled > 0) {
    output_bit((low & half) != 0);
    // The rest of them, first most significant, packed least significant first.
    const unsigned reversed = reversed_bits[low >> 8] | (reversed_bits[low & 0xFF] << 8);
    // reversed holds low's bit 15 at bit 0; dropping it leaves the next settled - 1 bits in the
    // order they are taken.
    put_bits((reversed >> 1) & ((1u << (settled - 1)) - 1), settled - 1);
    const unsigned fill = (1u << settled) - 1;
    low = (low << settled) & top_value;
    high = ((high << settled) | fill) & top_value;
  }
  // Then low 01... below high 10... straddling the middle: each such pair of
  // bits leaves one more opposite bit pending.
  const int straddles = std::countl_one(static_cast<std::uint16_t>((low & ~high) << 1));
  if (straddles > 0) {
    const unsigned fill = (1u << straddles) - 1;
    bits_to_follow_ += straddles;
    // Each straddle equals low = 2 * (low - first_quarter), keeping low below half and high at or
    // above it.
    low = (low << straddles) & (half - 1);
    high = (((high << straddles) | fill) & (half - 1)) | half;
  }
  low_ = static_cast<int>(low);
  high_ = static_cast<int>(high);
}

void Encoder::code_symbol(int symbol, Adaptive_Model& model) {
  if (closed_) report_fatal("< Encoder > file already closed");
  model.encode(symbol, low_, high_);
  update_interval();
}

void Encoder::code_bits(int n, int value) {
  if (closed_) report_fatal("< Encoder > file already closed");
  // The interval keeps at least 2^14 + 1 values, so 15 bits could leave a value no room.
  if (n < 1 || n > 14) report_fatal("< Encoder > invalid number of bits");
  // Splits the interval into 2^n parts and keeps part v: n = 2, v = 3 on the full interval gives
  // low = 49152, high = 65535.
  const long long v = value & ((1 << n) - 1);
  const long long range = static_cast<long long>(high_) - low_ + 1;
  high_ = low_ - 1 + static_cast<int>(((v + 1) * range) >> n);
  low_ = low_ + static_cast<int>((v * range) >> n);
  update_interval();
}

int Encoder::code_bit(int bit) {
  if (closed_) report_fatal("< Encoder > file already closed");
  const int range = high_ - low_ + 1;
  if (bit)
    low_ += range >> 1;
  else
    high_ = low_ - 1 + (range >> 1);
  update_interval();
  return bit;
}

void Encoder::stop() {
  if (closed_) report_fatal("< Encoder > file already closed");
  // Emits 1 then 0 if low is at least first_quarter, else 0 then 1, pinning a point inside the
  // interval; then one more byte always goes out holding what is pending. The file stays open.
  ++bits_to_follow_;
  output_bit(low_ >= first_quarter ? 1 : 0);
  bytes_[byte_count_++] = static_cast<unsigned char>(pending_);
  flush_bytes();
  ++bytes_written_;
  closed_ = 1;
}

void Encoder::close() {
  if (temporary_) report_fatal("< Encoder > invalid command to close file");
  stop();
  const int result = std::fclose(file_);
  file_ = nullptr;
  if (result != 0) report_fatal("< Encoder > cannot write to file");
}

void Encoder::close_to_file(const char* name) {
  if (!temporary_) report_fatal("< Encoder > invalid close file function");
  stop();
  std::FILE* out = std::fopen(name, "wb");
  if (!out) report_fatal("< Encoder > cannot write to file");
  // The count is big-endian: 300 symbols give 'S', 0, 0, 1, 44.
  const unsigned count = static_cast<unsigned>(symbols);
  const unsigned char head[5] = {'S', static_cast<unsigned char>(count >> 24), static_cast<unsigned char>(count >> 16),
                                 static_cast<unsigned char>(count >> 8), static_cast<unsigned char>(count)};
  // Failures only clear ok, so both files are closed before the fatal report.
  bool ok = std::fwrite(head, 1, 5, out) == 5 && std::fflush(out) == 0;
  std::rewind(file_);
  unsigned char block[256];
  std::size_t got;
  while (ok && (got = std::fread(block, 1, sizeof block, file_)) > 0) ok = std::fwrite(block, 1, got, out) == got;
  if (std::fclose(file_) != 0) ok = false;
  file_ = nullptr;
  if (std::fclose(out) != 0) ok = false;
  temporary_ = 0;
  if (!ok) report_fatal("< Encoder > cannot write to file");
}

// ---- Decoder ---------------------------------------------------------------

Decoder::~Decoder() {
  if (file_) std::fclose(file_);
}

void Decoder::open(const char* name) {
  if (!closed_) report_fatal("< Decoder > file already open");
  file_ = std::fopen(name, "rb");
  if (!file_) report_fatal("< Decoder > cannot read from file");
  bytes_read_ = 1;
  symbols = 0;
  const int magic = std::fgetc(file_);
  if (magic == 'o') {
    symbol_limit = o_form_limit;
  } else if (magic == 'S') {
    bytes_read_ += 4;
    unsigned char count[4];
    if (std::fread(count, 1, 4, file_) != 4) report_fatal("< Decoder > cannot read from file");
    symbol_limit =
        static_cast<int>((static_cast<unsigned>(count[0]) << 24) | (count[1] << 16) | (count[2] << 8) | count[3]);
  } else {
    report_fatal("invalid < Decoder > file");
  }
  high_ = top_value;
  closed_ = eof_reads_ = reservoir_bits_ = low_ = byte_position_ = byte_count_ = 0;
  value_ = static_cast<int>(take_bits(16));
}

void Decoder::input_byte() {
  if (byte_position_ == byte_count_) {
    byte_position_ = 0;
    byte_count_ = static_cast<int>(std::fread(bytes_, 1, byte_block, file_));
  }
  ++bytes_read_;
  unsigned byte = 0xFF;
  // Missing bytes still count as read.
  if (byte_position_ == byte_count_) {
    if (++eof_reads_ > eof_reads_tolerated) report_fatal("< Decoder > end of file reached");
  } else {
    byte = bytes_[byte_position_++];
  }
  // Reversing each byte lets the reservoir hand out bits from its top in the order the encoder
  // packed them.
  reservoir_ = (reservoir_ << 8) | reversed_bits[byte];
  reservoir_bits_ += 8;
}

inline unsigned Decoder::take_bits(int n) {
  while (reservoir_bits_ < n) input_byte();
  reservoir_bits_ -= n;
  return static_cast<unsigned>(reservoir_ >> reservoir_bits_) & ((1u << n) - 1);
}

void Decoder::require_open() const {
  if (closed_) report_fatal("< Decoder > file already closed");
}

void Decoder::update_interval() {
  // At the symbol_limit-th symbol the decoder closes, so any further decode is fatal.
  if (++symbols == symbol_limit) {
    close();
    return;
  }
  // The encoder's halvings at once (see Encoder::update_interval); value takes
  // one code bit per halving and drops what low drops.
  auto low = static_cast<unsigned>(low_), high = static_cast<unsigned>(high_);
  const int settled = std::countl_zero(static_cast<std::uint16_t>(low ^ high));
  // low <= value <= high, so value shares low's settled bits; they are subtracted after the shift
  // so value keeps 16 bits.
  const unsigned settled_bits = low >> (16 - settled);
  low = (low << settled) & top_value;
  high = ((high << settled) | ((1u << settled) - 1)) & top_value;
  const int straddles = std::countl_one(static_cast<std::uint16_t>((low & ~high) << 1));
  const int shifts = settled + straddles;
  if (shifts == 0) return;
  low = (low << straddles) & (half - 1);
  high = (((high << straddles) | ((1u << straddles) - 1)) & (half - 1)) | half;
  const unsigned code = take_bits(shifts);
  long long value = (static_cast<long long>(value_) << settled) - (static_cast<long long>(settled_bits) << 16);
  // Applies value = 2 * (value - first_quarter) straddles times at once: 2^s * value - 2^15 * (2^s
  // - 1); s = 1 subtracts 0x8000 from 2 * value. The new code bits fill the low end.
  value = (value << straddles) - (static_cast<long long>((1u << straddles) - 1) << 15);
  low_ = static_cast<int>(low);
  high_ = static_cast<int>(high);
  value_ = static_cast<int>(value + code);
}

int Decoder::decode_symbol(Adaptive_Model& model) {
  require_open();
  const int symbol = model.decode(value_, low_, high_);
  update_interval();
  return symbol;
}

int Decoder::decode_bits(int n) {
  require_open();
  if (n < 1 || n > 14) report_fatal("< Decoder > invalid number of bits");
  const long long range = static_cast<long long>(high_) - low_ + 1;
  // v is the part of code_bits' 2^n split that holds value; the bounds narrow as the encoder's
  // did.
  long long v = (((static_cast<long long>(value_) - low_ + 1) << n) - 1) / range;
  // Only a value outside the interval (never written by an encoder) lands outside 0..2^n-1.
  if (v < 0 || v >= (1LL << n)) report_fatal("invalid < Decoder > file");
  high_ = low_ - 1 + static_cast<int>((v * range + range) >> n);
  low_ = low_ + static_cast<int>((v * range) >> n);
  update_interval();
  return static_cast<int>(v);
}

int Decoder::decode_bit() {
  require_open();
  const int range = high_ - low_ + 1;
  const int bit = (2 * (value_ - low_ + 1) - 1) / range;
  if (bit < 0 || bit > 1) report_fatal("invalid < Decoder > file");
  if (bit)
    low_ += range >> 1;
  else
    high_ = low_ - 1 + (range >> 1);
  update_interval();
  return bit;
}

void Decoder::close() {
  require_open();
  std::fclose(file_);
  file_ = nullptr;
  closed_ = 1;
  symbol_limit = 0;
}
