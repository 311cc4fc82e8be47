/*
 * Implements an arithmetic coder whose interval scaling takes a short quotient of the range by the
 * total and then a multiply, rather than a full-width divide. The process-wide sac state holds the
 * streams, the encoder's low, range and deferred bits, the decoder's range and offset, and the bit
 * buffers, so a run is a series of start, encode or decode, and finish calls on that one state.
 * Binary contexts keep two counts. Multi-symbol contexts keep their weights in a Fenwick tree,
 * move the most probable symbol to the top of the interval and may carry an escape slot. Most
 * faults run the fatal hook, print a message and exit.
 */
#include "coding/shift_add_coder.h"

#include <cstdlib>
#include <new>

#include "subband/fatal_error.h"

namespace {

// Renormalisation keeps the range above quarter and at most half.
constexpr std::uint64_t half = std::uint64_t{1} << (sac_code_bits - 1);
constexpr std::uint64_t quarter = std::uint64_t{1} << (sac_code_bits - 2);
// Totals and counts are halved back to at most this ceiling.
constexpr std::uint32_t frequency_ceiling = std::uint32_t{1} << sac_frequency_bits;
// Number of bits in each quotient that quotient() computes.
constexpr int quotient_bits = sac_code_bits - sac_frequency_bits;

[[noreturn]] void fail(const char* text) {
  run_fatal_hook(text);
  std::fputs(text, stderr);
  std::exit(1);
}

// Coder state; process-wide because a run spreads over many calls.
struct Sac_State {
  std::FILE* in = nullptr;
  std::FILE* out = nullptr;
  // Encoder: low, range and the bits waiting for their sign. Held in 64 bits, never above 2^32.
  std::uint64_t low = 0;
  std::uint64_t range = 0;
  std::uint64_t outstanding = 0;
  // Decoder: range, code value minus low, last quotient.
  std::uint64_t d = 0;
  std::uint64_t v = 0;
  std::uint32_t r = 0;
  // Output and input bytes.
  int out_byte = 0;
  int out_bits_left = 8;
  std::uint32_t bytes_written = 0;
  int in_byte = 0;
  // Mask of the next bit to read from in_byte; 0 means a new byte must be read.
  int in_mask = 0;
  std::uint32_t past_end = 0;
  std::uint32_t bytes_read = 0;
};

Sac_State sac;

std::FILE* in_stream() { return sac.in ? sac.in : stdin; }
std::FILE* out_stream() { return sac.out ? sac.out : stdout; }

void output_bit(int bit) {
  // Bits pack most significant first here, unlike the raw bit file.
  sac.out_byte = (sac.out_byte << 1) | bit;
  if (--sac.out_bits_left == 0) {
    std::putc(sac.out_byte, out_stream());
    ++sac.bytes_written;
    sac.out_byte = 0;
    sac.out_bits_left = 8;
  }
}

int input_bit() {
  if (sac.in_mask == 0) {
    const int byte = std::getc(in_stream());
    if (byte == EOF) {
      ++sac.past_end;
      fail("Bad input file - attempted read past end of file.\n");
    }
    ++sac.bytes_read;
    sac.in_byte = byte;
    sac.in_mask = 0x80;
  }
  const int bit = (sac.in_byte & sac.in_mask) ? 1 : 0;
  sac.in_mask >>= 1;
  return bit;
}

// Writes a settled bit, then every deferred bit as its opposite.
void bit_plus_follow(int bit) {
  output_bit(bit);
  for (; sac.outstanding > 0; --sac.outstanding) output_bit(!bit);
}

// The five-bit quotient of `range` by `total`, by shift and subtract; bits only where the
// divisor fits, so quotient * total never exceeds the range.
std::uint32_t quotient(std::uint64_t range, std::uint32_t total) {
  // Restoring division: the divisor stays at total << (quotient_bits - 1) while the remainder
  // doubles. With five steps, range 100 and total 30 give bits 0,0,0,1,1, so 3.
  std::uint64_t t = range;
  const std::uint64_t d = std::uint64_t{total} << (quotient_bits - 1);
  std::uint32_t q = 0;
  for (int step = 0; step < quotient_bits; ++step) {
    q <<= 1;
    if (t >= d) {
      t -= d;
      q |= 1;
    }
    t <<= 1;
  }
  return q;
}

void encoder_renormalise() {
  // An interval in the upper or lower half settles a bit; one straddling the middle defers a bit
  // and moves low down by quarter. Doubling continues until the range exceeds quarter.
  while (sac.range <= quarter) {
    if (sac.low >= half) {
      bit_plus_follow(1);
      sac.low -= half;
    } else if (sac.low + sac.range <= half) {
      bit_plus_follow(0);
    } else {
      ++sac.outstanding;
      sac.low -= quarter;
    }
    sac.low <<= 1;
    sac.range <<= 1;
  }
  // Deferred bits are counted in 64 bits; more than half of that many ends the run.
  if (sac.outstanding > half) fail("Bits_outstanding limit reached - File too large\n");
}

// Doubles d in step with the encoder's range and shifts one input bit into v each time; v is
// already relative to low, so nothing is subtracted.
void decoder_renormalise() {
  while (sac.d <= quarter) {
    sac.d <<= 1;
    sac.v = (sac.v << 1) | static_cast<std::uint64_t>(input_bit());
  }
}

}  // namespace

void sac_set_streams(std::FILE* in, std::FILE* out) {
  sac.in = in;
  sac.out = out;
}

void sac_start_encode() {
  sac.low = 0;
  sac.range = half;
  sac.outstanding = 0;
}

void sac_start_output_bits() {
  sac.out_byte = 0;
  sac.out_bits_left = 8;
}

void sac_encode(std::uint32_t low, std::uint32_t high, std::uint32_t total) {
  const std::uint64_t r = quotient(sac.range, total);
  const std::uint64_t l = r * low;  // the shift-and-add product of the design, exactly
  const std::uint64_t h = r * high;
  sac.low += l;
  // The last symbol (high equal to total) takes the whole remainder, so no range is lost to
  // rounding; moved_interval puts the most probable symbol there.
  sac.range = high < total ? h - l : sac.range - l;
  encoder_renormalise();
}

void sac_binary_encode(std::uint32_t c0, std::uint32_t c1, int bit) {
  // The less probable symbol takes the top of the interval, and ties make 1 the less probable; the
  // other symbol keeps the bottom and the rounding remainder.
  const int lps = c0 < c1 ? 0 : 1;
  const std::uint32_t c_lps = lps == 0 ? c0 : c1;
  const std::uint64_t r_lps = std::uint64_t{quotient(sac.range, c0 + c1)} * c_lps;
  if ((bit ? 1 : 0) == lps) {
    sac.low += sac.range - r_lps;
    sac.range = r_lps;
  } else {
    sac.range -= r_lps;
  }
  encoder_renormalise();
}

void sac_finish_encode() {
  // Writes all sac_code_bits bits of low, most significant first; only the first releases deferred
  // bits.
  for (int i = sac_code_bits - 1; i >= 0; --i) {
    const int bit = static_cast<int>((sac.low >> i) & 1u);
    if (i == sac_code_bits - 1)
      bit_plus_follow(bit);
    else
      output_bit(bit);
  }
}

void sac_finish_output_bits() {
  if (sac.out_bits_left == 8) return;
  // Pads the last partial byte with zeros in its low bits: after 3 bits, out_bits_left is 5 and
  // the byte shifts left 5.
  std::putc((sac.out_byte << sac.out_bits_left) & 0xFF, out_stream());
  ++sac.bytes_written;
  sac.out_byte = 0;
  sac.out_bits_left = 8;
}

void sac_start_input_bits() {
  sac.in_mask = 0;
  sac.past_end = 0;
}

void start_decode() {
  sac.v = 0;
  sac.d = half;
  for (int i = 0; i < sac_code_bits; ++i) sac.v = (sac.v << 1) | static_cast<std::uint64_t>(input_bit());
  // v is the code minus low and must stay below the range, which starts at half.
  if (sac.v >= half) fail("Corrupt input file (start_decode())\n");
}

// Sets sac.r, which the next sac_decode uses, so each target call must be followed by sac_decode
// with the same total. The result is clamped to total - 1, so the last symbol absorbs the
// remainder as in the encoder.
std::uint32_t sac_decode_target(std::uint32_t total) {
  sac.r = quotient(sac.d, total);
  // A zero quotient leaves no interval to decode.
  if (sac.r == 0) fail("Corrupt input file (start_decode())\n");
  // Restoring long division of V by r: 28 quotient bits for r below 16, else 27.
  const int shift = sac.r < 16 ? sac_frequency_bits : sac_frequency_bits - 1;
  std::uint64_t t = sac.v;
  std::uint64_t divisor = std::uint64_t{sac.r} << shift;
  std::uint64_t target = 0;
  for (int i = 0; i <= shift; ++i) {
    target <<= 1;
    if (t >= divisor) {
      t -= divisor;
      target |= 1;
    }
    divisor >>= 1;
  }
  return target < total - 1 ? static_cast<std::uint32_t>(target) : total - 1;
}

void sac_decode(std::uint32_t low, std::uint32_t high, std::uint32_t total) {
  const std::uint64_t l = std::uint64_t{sac.r} * low;
  const std::uint64_t h = std::uint64_t{sac.r} * high;
  sac.v -= l;
  sac.d = high < total ? h - l : sac.d - l;
  decoder_renormalise();
}

int sac_binary_decode(std::uint32_t c0, std::uint32_t c1) {
  const int lps = c0 < c1 ? 0 : 1;
  const std::uint32_t c_lps = lps == 0 ? c0 : c1;
  const std::uint64_t r_lps = std::uint64_t{quotient(sac.d, c0 + c1)} * c_lps;
  int bit;
  // The top r_lps of the range belongs to the less probable symbol, as in sac_binary_encode.
  if (sac.v >= sac.d - r_lps) {
    bit = lps;
    sac.v -= sac.d - r_lps;
    sac.d = r_lps;
  } else {
    bit = !lps;
    sac.d -= r_lps;
  }
  decoder_renormalise();
  return bit;
}

void sac_finish_decode() {}

void sac_finish_input_bits() { sac.in_mask = 0; }

// Pushes a bit back into the byte just read: the mask moves up one place (to bit 0 when the byte
// was used up) and that bit takes the given value, so the next input_bit returns it.
void sac_unget_bit(int bit) {
  sac.in_mask = sac.in_mask == 0 ? 1 : sac.in_mask << 1;
  if (bit)
    sac.in_byte |= sac.in_mask;
  else
    sac.in_byte &= ~sac.in_mask;
}

// Raw bytes bypass the bit buffer but still count toward the byte totals.
void sac_put_byte(int byte) {
  std::putc(byte & 0xFF, out_stream());
  ++sac.bytes_written;
}

int sac_get_byte() {
  const int byte = std::getc(in_stream());
  if (byte != EOF) ++sac.bytes_read;
  return byte;
}

std::uint32_t sac_bytes_read() { return sac.bytes_read; }
std::uint32_t sac_bytes_written() { return sac.bytes_written; }

void sac_reset_byte_counts() {
  sac.bytes_read = 0;
  sac.bytes_written = 0;
}

// Binary contexts.

std::unique_ptr<Sac_Binary_Context> sac_binary_context_create() {
  std::unique_ptr<Sac_Binary_Context> context(new (std::nothrow) Sac_Binary_Context);
  if (!context) fail("stats: not enough memory to create context\n");
  // Equal starting counts give even odds for the first bit.
  const std::uint32_t start = frequency_ceiling / 2;
  *context = {start, start, start};
  return context;
}

namespace {

void binary_context_update(Sac_Binary_Context* context, int bit) {
  if (bit)
    context->count1 += context->increment;
  else
    context->count0 += context->increment;
  // Halving rounds up, so neither count reaches zero. From the starting state, the first coded bit
  // already lifts the sum to one and a half times the ceiling and halves all three values.
  if (std::uint64_t{context->count0} + context->count1 > frequency_ceiling) {
    context->count0 = (context->count0 + 1) / 2;
    context->count1 = (context->count1 + 1) / 2;
    context->increment = (context->increment + 1) / 2;
  }
}

}  // namespace

void sac_binary_context_encode(Sac_Binary_Context* context, int bit) {
  sac_binary_encode(context->count0, context->count1, bit);
  binary_context_update(context, bit ? 1 : 0);
}

int sac_binary_context_decode(Sac_Binary_Context* context) {
  const int bit = sac_binary_decode(context->count0, context->count1);
  binary_context_update(context, bit);
  return bit;
}

// Multi-symbol contexts.

namespace {

// Slot s holds symbol s - 2; slot 1 is the escape and slot 0 is unused by the Fenwick tree.
constexpr int escape_slot = 1;

// Fenwick prefix sum of slots 1..slot; each step drops the lowest set bit of the index.
std::uint32_t cumulative(const Sac_Context& c, int slot) {
  std::uint32_t sum = 0;
  for (int i = slot; i > 0; i -= i & -i) sum += c.tree[i];
  return sum;
}

std::uint32_t weight(const Sac_Context& c, int slot) { return cumulative(c, slot) - cumulative(c, slot - 1); }

// Adds w (modulo 2^32, so a negative difference too) to a slot and keeps the most
// probable symbol.
void add_to_slot(Sac_Context& c, int slot, std::uint32_t w) {
  for (int i = slot; i < c.size; i += i & -i) c.tree[i] += w;
  c.total += w;
  // A slot that overtakes the current most probable count becomes the new most probable one;
  // growth in a slot below it shifts mps_low.
  if (slot == c.mps_slot) {
    c.mps_count += w;
  } else {
    const std::uint32_t now = weight(c, slot);
    if (c.mps_count < now) {
      c.mps_slot = slot;
      c.mps_count = now;
      c.mps_low = cumulative(c, slot - 1);
    } else if (slot < c.mps_slot) {
      c.mps_low += w;
    }
  }
}

// Makes the escape slot's weight equal escape_count by adding the difference, which may wrap
// modulo 2^32 and so subtract.
void synchronise_escape(Sac_Context& c) {
  const std::uint32_t now = weight(c, escape_slot);
  if (now != c.escape_count) add_to_slot(c, escape_slot, c.escape_count - now);
}

// Rebuilds the tree by adding each weight along its update path.
void rebuild(Sac_Context& c, const std::vector<std::uint32_t>& weights) {
  std::fill(c.tree.begin(), c.tree.end(), 0u);
  c.total = 0;
  for (int s = 1; s < c.size; ++s) {
    for (int i = s; i < c.size; i += i & -i) c.tree[i] += weights[s];
    c.total += weights[s];
  }
}

// Halves every weight, rounding up so seen symbols never reach zero; the increment halves too,
// with a floor of 1. For kind 1 the escape is recomputed as one increment plus one more for each
// symbol whose halved weight equals the new increment; other kinds have no escape.
void halve(Sac_Context& c) {
  c.increment = (c.increment + 1) / 2;
  if (c.increment == 0) c.increment = 1;
  c.escape_count = c.increment;
  std::vector<std::uint32_t> weights(c.size, 0);
  for (int s = 1; s < c.size; ++s) {
    const std::uint32_t w = weight(c, s);
    weights[s] = w - w / 2;
    if (s != escape_slot && weights[s] == c.increment) c.escape_count += c.increment;
  }
  if (c.kind != 1) c.escape_count = 0;
  rebuild(c, weights);
  if (c.mps_slot > 0) {
    c.mps_count = weights[c.mps_slot];
    c.mps_low = cumulative(c, c.mps_slot - 1);
  }
  synchronise_escape(c);
}

void halve_while_full(Sac_Context& c) {
  while (c.total > frequency_ceiling) halve(c);
}

// The interval of a slot in coding order: the most probable symbol at the top.
void moved_interval(const Sac_Context& c, int slot, std::uint32_t& low, std::uint32_t& high) {
  low = cumulative(c, slot - 1);
  high = low + weight(c, slot);
  // With weights 2, 5, 3 in slots 1 to 3 and slot 2 most probable, slot 1 keeps [0, 2), slot 3
  // moves from [7, 10) to [2, 5) and slot 2 takes [5, 10).
  if (c.mps_slot < 0) return;
  if (slot == c.mps_slot) {
    low = c.total - c.mps_count;
    high = c.total;
  } else if (slot > c.mps_slot) {
    low -= c.mps_count;
    high -= c.mps_count;
  }
}

void reset(Sac_Context& c, int size, int kind) {
  c.initial_size = size;
  c.size = size;
  c.highest_slot = 1;
  c.kind = kind;
  c.symbol_count = 1;
  c.total = 0;
  c.tree.assign(size, 0u);
  c.increment = frequency_ceiling;
  c.mps_slot = -1;
  c.mps_count = 0;
  c.mps_low = 0;
  // Only kind 1 starts with an escape weight.
  c.escape_count = kind == 1 ? c.increment : 0;
  synchronise_escape(c);
}

void count_symbol(Sac_Context& c, int slot) {
  // For kind 1, a symbol leaving the once-seen weight takes its share off the escape.
  if (c.kind == 1 && weight(c, slot) == c.increment) c.escape_count -= c.increment;
  add_to_slot(c, slot, c.increment);
}

}  // namespace

std::unique_ptr<Sac_Context> sac_context_create(int n, int kind) {
  std::unique_ptr<Sac_Context> context(new (std::nothrow) Sac_Context);
  if (!context) fail("stats: not enough memory to create context\n");
  // The size is the smallest power of two above n + 1, so slots up to n + 1 fit; n = 5 gives 8.
  int size = 1;
  while (size < n + 2) size *= 2;
  try {
    reset(*context, size, kind);
  } catch (const std::bad_alloc&) {
    fail("stats: not enough memory to create context\n");
  }
  return context;
}

int sac_context_install(Sac_Context* context, int symbol) {
  Sac_Context& c = *context;
  const int slot = symbol + 2;
  if (symbol < 0) return -1;
  // Installation is refused (-1) once the symbol count nears the ceiling; -2 is returned only when
  // allocation fails.
  if (2 * std::uint64_t(c.symbol_count) + 2 >= frequency_ceiling) return -1;
  try {
    while (slot >= c.size) {
      // Doubling keeps the Fenwick layout: the new node at the old size covers every earlier slot,
      // so it takes the whole total.
      c.tree.resize(static_cast<std::size_t>(c.size) * 2, 0u);
      c.tree[c.size] = c.total;
      c.size *= 2;
    }
  } catch (const std::bad_alloc&) {
    std::fputs("stats: not enough memory to expand context\n", stderr);
    return -2;
  }
  if (slot > c.highest_slot) c.highest_slot = slot;
  ++c.symbol_count;
  add_to_slot(c, slot, c.increment);
  // A new symbol starts at the once-seen weight, so kind 1 adds one increment to the escape.
  if (c.kind == 1) c.escape_count += c.increment;
  synchronise_escape(c);
  halve_while_full(c);
  return 0;
}

int sac_context_encode(Sac_Context* context, int symbol) {
  Sac_Context& c = *context;
  int slot = symbol + 2;
  // Symbols outside the table or with zero weight are coded as the escape and -1 is returned; when
  // there is no escape weight, the process aborts.
  if (slot < 1 || slot >= c.size || weight(c, slot) == 0) {
    if (c.escape_count == 0) {
      std::fputs("stats: cannot code zero-probability novel symbol", stderr);
      std::abort();
    }
    slot = escape_slot;
  }
  std::uint32_t low, high;
  moved_interval(c, slot, low, high);
  sac_encode(low, high, c.total);
  if (slot != escape_slot) count_symbol(c, slot);
  synchronise_escape(c);
  halve_while_full(c);
  return slot == escape_slot ? -1 : 0;
}

int sac_context_decode(Sac_Context* context) {
  Sac_Context& c = *context;
  std::uint32_t target = sac_decode_target(c.total);
  int slot;
  // Targets below total - mps_count lie outside the moved most probable interval; those at or
  // above mps_low move up by mps_count, back to the tree's order, before the Fenwick descent.
  if (target < c.total - c.mps_count) {
    if (c.mps_slot > 0 && target >= c.mps_low) target += c.mps_count;
    int position = 0;
    // Descends from the highest power of two, keeping the largest position whose prefix sum is at
    // most target; the decoded slot is the one after it.
    for (int bit = c.size / 2; bit > 0; bit >>= 1) {
      if (position + bit < c.size && c.tree[position + bit] <= target) {
        position += bit;
        target -= c.tree[position];
      }
    }
    slot = position + 1;
  } else {
    slot = c.mps_slot;
  }
  std::uint32_t low, high;
  moved_interval(c, slot, low, high);
  sac_decode(low, high, c.total);
  if (slot != escape_slot) count_symbol(c, slot);
  synchronise_escape(c);
  halve_while_full(c);
  // The escape slot decodes as -1.
  return slot - 2;
}

// Drops all symbols and shrinks the tree back to the size it had at creation.
void sac_context_purge(Sac_Context* context) {
  try {
    reset(*context, context->initial_size, context->kind);
  } catch (const std::bad_alloc&) {
    fail("stats: not enough memory to create context\n");
  }
}
