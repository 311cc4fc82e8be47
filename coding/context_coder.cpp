/*
 * Compresses bytes as eight binary decisions each, coded with a 16-bit arithmetic coder whose
 * split comes from shared adaptive cells. A decision's context is a hash of up to two earlier
 * bytes and the current byte's known bits; the table entry at that hash keeps small zero and one
 * counts, and the order plus those counts picks the cell. When the current order has no entry,
 * select_context drops the oldest byte, and code_bit later creates the missing entry. All state
 * lives in one process-wide Hcc_State, which init must set up before any byte.
 */
#include "coding/context_coder.h"

#include <algorithm>
#include <array>
#include <vector>

#include "coding/bit_file.h"
#include "experiments/codec_state.h"

namespace {

constexpr std::uint32_t index_modulus = 710123;
constexpr std::uint32_t check_modulus = 551233;
// Equals the table size, an index no hash reaches, so it marks that no entry is missing.
constexpr std::uint32_t no_entry = index_modulus;
constexpr int highest_limit = 24;
// Keeping totals near this value keeps (high − low) × weight below 2^32: 65535 × 60001 is about
// 3.93e9.
constexpr std::uint32_t cell_ceiling = 60000;

struct Hcc_Entry {
  std::uint32_t check = 0;
  std::uint8_t zeros = 0;
  std::uint8_t ones = 0;
};

struct Hcc_Cell {
  std::uint32_t zero_weight = 0;
  std::uint32_t total = 0;
};

struct Hash_Pair {
  std::uint32_t index = 0;
  std::uint32_t check = 0;
};

// The coder's whole state. Process-wide: the incremental interface codes one byte per call
// and the tables keep their contents between runs.
struct Hcc_State {
  std::vector<Hcc_Entry> table;
  std::array<std::array<std::array<Hcc_Cell, highest_limit>, highest_limit>, 3> cells{};
  std::array<std::array<Hash_Pair, 256>, 3> removal{};

  bool decoding = false;
  bool budget = false;
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;

  std::uint32_t low = 0;
  std::uint32_t high = 0;
  std::uint32_t code = 0;
  long pending = 0;
  std::uint32_t accumulator = 1;
  std::uint32_t input_buffer = 0;
  bool input_exhausted = false;  // the decoder has read past the end of its input

  std::array<std::uint8_t, 3> ring{};
  int current = 0;
  int oldest = 0;
  Hash_Pair hash;
  Hash_Pair missing{no_entry, 0};
  std::uint8_t limit = 1;

  Hcc_Cell* cell = nullptr;
  std::uint32_t split = 0;

  int order() const { return (current - oldest + 3) % 3; }
};

Hcc_State state;

std::uint8_t bounded_limit(int limit) { return static_cast<std::uint8_t>(std::clamp(limit, 1, highest_limit)); }

// A 1 marker above the held bits counts them; when it sits at bit 7 before the shift, this bit
// completes a byte, written most significant bit first, and only encoding output counts toward the
// budget.
void put_bit(int bit) {
  const bool full = (state.accumulator & 0x80) != 0;
  state.accumulator = state.accumulator * 2 + static_cast<std::uint32_t>(bit);
  if (!full) return;
  std::putc(static_cast<int>(state.accumulator & 0xFF), state.out);
  state.accumulator = 1;
  if (state.budget && !state.decoding) {
    ++Coding_Budget.byte_count;
    if (Coding_Budget.byte_count >= Codec_Buffers.output_byte_limit - 1) Coding_Budget.stop = 1;
  }
}

void flush_output() {
  while (state.accumulator != 1) put_bit(0);
}

// Bits past the end of the input read as 1.
std::uint32_t get_bit() {
  // Holds the untaken bits of the last byte above a 1 marker. Once only the marker is left, the
  // shift makes the buffer 0, and a new byte is read whose top bit is returned.
  std::uint32_t bit = (state.input_buffer >> 7) & 1u;
  state.input_buffer = (state.input_buffer << 1) & 0xFF;
  if (state.input_buffer != 0) return bit;
  const int byte = std::getc(state.in);
  if (byte == EOF) state.input_exhausted = true;
  const std::uint32_t value = byte == EOF ? 0xFFu : static_cast<std::uint32_t>(byte);
  bit = (value >> 7) & 1u;
  state.input_buffer = ((value << 1) | 1u) & 0xFF;
  return bit;
}

void shift() {
  state.low = (state.low * 2) & 0xFFFF;
  state.high = ((state.high * 2) & 0xFFFF) + 1;
  if (state.decoding) state.code = ((state.code * 2) & 0xFFFF) + get_bit();
}

void renormalise() {
  // With equal top bits the encoder writes that bit and then the opposite bits owed from earlier
  // straddles, and repeats while the top bits still match.
  if ((state.low & 0x8000) == (state.high & 0x8000)) {
    const int bit = (state.high & 0x8000) ? 1 : 0;
    if (!state.decoding) put_bit(bit);
    shift();
    if (!state.decoding) {
      for (; state.pending > 0; --state.pending) put_bit(!bit);
    }
    while ((state.low & 0x8000) == (state.high & 0x8000)) {
      if (!state.decoding) put_bit((state.high & 0x8000) ? 1 : 0);
      shift();
    }
  }
  // When low is in 01… and high in 10…, they straddle the middle: both widen about it, the encoder
  // owes one opposite bit and the decoder flips code's top bit to match.
  while ((state.low & 0x4000) && !(state.high & 0x4000)) {
    shift();
    if (state.decoding)
      state.code ^= 0x8000;
    else
      ++state.pending;
    state.low &= 0x7FFF;
    state.high |= 0x8000;
  }
}

void init(std::FILE* in, std::FILE* out, std::uint8_t limit, bool decoding, bool budget) {
  state.in = in;
  state.out = out;
  state.decoding = decoding;
  state.budget = budget;
  state.limit = limit;
  state.pending = 0;
  state.code = 0;
  state.input_buffer = 0;
  state.input_exhausted = false;
  state.accumulator = 1;
  // Sixteen shifts bring low to 0 and high to 0xFFFF whatever the last run left, and the decoder
  // reads its first 16 code bits.
  for (int i = 0; i < 16; ++i) shift();
  state.current = state.oldest = 0;
  state.ring.fill(0);
  state.table.assign(index_modulus, Hcc_Entry{});
  for (auto& per_order : state.cells) {
    for (int z = 0; z < limit; ++z) {
      for (int o = 0; o < limit; ++o) {
        Hcc_Cell& cell = per_order[z][o];
        // With no zeros seen after o ones, a 0 gets 1 / (2^o + 1), so o = 3 gives 1/9. With only
        // zeros seen, a 1 gets 1 / (2^z + 1), and mixed counts give z / (z + o).
        if (z == 0) {
          cell = {1, std::min(1u << o, 1024u) + 1};
        } else if (o == 0) {
          const std::uint32_t weight = std::min(1u << z, 1024u);
          cell = {weight, weight + 1};
        } else {
          cell = {static_cast<std::uint32_t>(z), static_cast<std::uint32_t>(z + o)};
        }
      }
    }
  }
  // Precomputes a term per byte value and age, which drop_oldest subtracts to take the oldest byte
  // out of the hash.
  for (std::uint32_t v = 0; v < 256; ++v) {
    std::uint64_t a = (v * 314 + 2718) % index_modulus;
    std::uint64_t b = (v * 271 + 3141) % check_modulus;
    for (int age = 1; age <= 3; ++age) {
      state.removal[age % 3][v] = {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b)};
      a = a * 314 % index_modulus;
      b = b * 271 % check_modulus;
    }
  }
  state.hash = {};
  state.missing = {no_entry, 0};
}

void add_to_hash(std::uint32_t value) {
  state.hash.index = (state.hash.index + value) % index_modulus;
  state.hash.check = (state.hash.check + value) % check_modulus;
}

void subtract_from_hash(std::uint32_t index_part, std::uint32_t check_part) {
  state.hash.index = (state.hash.index + index_modulus - index_part) % index_modulus;
  state.hash.check = (state.hash.check + check_modulus - check_part) % check_modulus;
}

void drop_oldest() {
  const Hash_Pair& part = state.removal[state.order()][state.ring[state.oldest]];
  subtract_from_hash(part.index, part.check);
  state.oldest = (state.oldest + 1) % 3;
}

void select_context() {
  add_to_hash(state.ring[state.current]);
  // Falls back one order at a time while the stored check differs; missing keeps the last hash
  // that failed, the lowest order without an entry.
  while (state.order() > 0 && state.table[state.hash.index].check != state.hash.check) {
    state.missing = state.hash;
    drop_oldest();
  }
  const Hcc_Entry& entry = state.table[state.hash.index];
  state.cell = &state.cells[state.order()][entry.zeros][entry.ones];
  // Divides [low, high] by the cell's zero share: low 0, high 65535 and weight 1 of total 9 give
  // split 7281, so a 0 keeps [0, 7281] and a 1 takes [7282, 65535].
  state.split = state.low + (state.high - state.low) * state.cell->zero_weight / state.cell->total;
}

void code_bit(int bit) {
  Hcc_Entry& entry = state.table[state.hash.index];
  if (entry.check != state.hash.check) entry = {state.hash.check, 0, 0};
  Hcc_Cell& cell = *state.cell;
  if (bit) {
    if (cell.total > cell_ceiling) {
      cell.total /= 2;
      cell.zero_weight /= 2;
      if (cell.zero_weight == 0) cell.zero_weight = 1;
    }
    ++cell.total;
    state.low = state.split + 1;
    // A count that reaches the limit drops to half the limit and the other count is halved; with
    // limit 1 both counts stay 0.
    if (++entry.ones == state.limit) {
      entry.ones = static_cast<std::uint8_t>(state.limit / 2);
      entry.zeros = static_cast<std::uint8_t>(entry.zeros / 2);
    }
    // Creates the missing higher-order entry with the coded bit seen once, or as often as this
    // entry has seen it when this entry has seen only that bit.
    if (state.missing.index != no_entry) {
      state.table[state.missing.index] = {state.missing.check, 0,
                                          static_cast<std::uint8_t>(entry.zeros == 0 ? entry.ones : 1)};
      state.missing.index = no_entry;
    }
  } else {
    ++cell.total;
    if (cell.total > cell_ceiling) {
      cell.total /= 2;
      cell.zero_weight /= 2;
    }
    ++cell.zero_weight;
    // A halving can bring the zero weight up to the total, which would leave a 1 decision
    // no room in the interval; keep it one below.
    if (cell.zero_weight >= cell.total) cell.zero_weight = cell.total - 1;
    state.high = state.split;
    if (++entry.zeros == state.limit) {
      entry.zeros = static_cast<std::uint8_t>(state.limit / 2);
      entry.ones = static_cast<std::uint8_t>(entry.ones / 2);
    }
    if (state.missing.index != no_entry) {
      state.table[state.missing.index] = {state.missing.check,
                                          static_cast<std::uint8_t>(entry.ones == 0 ? entry.zeros : 1), 0};
      state.missing.index = no_entry;
    }
  }
  renormalise();
}

// Codes (or, decoding, rebuilds) one byte; returns it.
int code_byte(int c) {
  // Moving low up by one keeps each coded byte's point above the old low, which leaves the value
  // low itself to the end marker that at_end_marker tests.
  state.low = (state.low + 1) & 0xFFFF;
  std::uint8_t& slot = state.ring[state.current];
  // slot holds the byte's known bits followed by a 1 marker; it is added to the hash for each
  // decision and taken out afterwards.
  slot = 0x80;
  for (int mask = 0x80; mask > 0; mask >>= 1) {
    select_context();
    int bit;
    if (state.decoding) {
      bit = state.code > state.split ? 1 : 0;
      put_bit(bit);
    } else {
      bit = (c & mask) ? 1 : 0;
    }
    code_bit(bit);
    subtract_from_hash(slot, slot);
    if (state.decoding) {
      if (!bit) slot = static_cast<std::uint8_t>(slot ^ mask);
      slot = static_cast<std::uint8_t>(slot | (mask >> 1));
    } else {
      // Keeps c's known bits and moves the marker down: for c = 0x41, slot is 0x40 after the first
      // bit and 0x60 after the second.
      slot = static_cast<std::uint8_t>((slot & c) | (mask >> 1));
    }
  }
  const int byte = slot;
  add_to_hash(static_cast<std::uint32_t>(byte));
  state.hash.index = static_cast<std::uint32_t>((std::uint64_t{state.hash.index} * 314 + 2718) % index_modulus);
  state.hash.check = static_cast<std::uint32_t>((std::uint64_t{state.hash.check} * 271 + 3141) % check_modulus);
  state.current = (state.current + 1) % 3;
  // With three bytes in the ring the oldest one leaves, so the hash holds at most two earlier
  // bytes.
  if (state.current == state.oldest) drop_oldest();
  return byte;
}

void end_stream() {
  // Collapsing the interval to low makes renormalise write low's bits, the value the decoder
  // recognises as the end.
  state.high = state.low;
  renormalise();
  flush_output();
}

// The decoder reads exactly the bits its encoder wrote up to the end marker; needing a bit
// past the end of the file before the marker means the stream is cut short or corrupt.
bool at_end_marker() {
  if (state.code == state.low) return true;
  // Running out of input before the marker is seen is fatal, rather than decoding the padding 1
  // bits.
  if (state.input_exhausted) coding_fatal_error("< Hashed_Context_Coder > corrupt or truncated stream\n");
  return false;
}

void encode_run(std::FILE* in, std::FILE* out, std::uint8_t limit, bool budget) {
  init(in, out, limit, false, budget);
  for (;;) {
    if (budget && Coding_Budget.stop) break;
    const int c = std::getc(in);
    if (c == EOF) break;
    code_byte(c);
  }
  end_stream();
}

void decode_run(std::FILE* in, std::FILE* out, std::uint8_t limit) {
  init(in, out, limit, true, false);
  while (!at_end_marker()) code_byte(0);
  end_stream();
}

}  // namespace

void hcc_encode_file(std::FILE* in, std::FILE* out, std::uint8_t limit) {
  encode_run(in, out, bounded_limit(limit), false);
}

void hcc_decode_file(std::FILE* in, std::FILE* out, std::uint8_t limit) { decode_run(in, out, bounded_limit(limit)); }

void hcc_encode_file_budget(std::FILE* in, std::FILE* out) {
  encode_run(in, out, bounded_limit(Codec_Settings.bit_coder_order), true);
}

void hcc_decode_file_settings(std::FILE* in, std::FILE* out) {
  decode_run(in, out, bounded_limit(Codec_Settings.bit_coder_order));
}

void hcc_begin_encode(std::FILE* in) { init(in, nullptr, bounded_limit(Codec_Settings.bit_coder_order), false, true); }

void hcc_encode_byte(std::FILE* in, std::FILE* out) {
  state.in = in;
  state.out = out;
  const int c = std::getc(in);
  code_byte(c == EOF ? 0xFF : c);
}

void hcc_end_encode(std::FILE* in, std::FILE* out) {
  state.in = in;
  state.out = out;
  end_stream();
}

void hcc_begin_decode(std::FILE* in) { init(in, nullptr, bounded_limit(Codec_Settings.bit_coder_order), true, false); }

// The decoded byte goes to out through put_bit; the return value is only -1 at the end marker or 0
// otherwise.
int hcc_decode_byte(std::FILE* in, std::FILE* out) {
  state.in = in;
  state.out = out;
  if (at_end_marker()) return -1;
  code_byte(0);
  return 0;
}

void hcc_end_decode(std::FILE* in, std::FILE* out) {
  state.in = in;
  state.out = out;
  end_stream();
}
