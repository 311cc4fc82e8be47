/*
 * Compresses a byte stream with a PPM model. Each byte is coded in the highest-order context that
 * has seen it, escaping one order at a time down to an order -1 table of every byte value and an
 * order -2 control table holding the end and flush symbols. Ppm_Model keeps the context tree, one
 * table pointer per order and the exclusion set, and turns a symbol into a cumulative range or
 * back again; Ppm_Encoder and Ppm_Decoder are the matching 16-bit arithmetic coders. After each
 * coded symbol both sides must call update and then add_to_context, in that order, so the two
 * models stay identical. The incremental functions keep one model and coder in namespace-level
 * state between calls.
 */
#include "coding/ppm.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace {

// Negative symbols lie outside the byte range and are coded only through the control table, which
// stores them negated (end as 1, flush as 2).
constexpr int end_symbol = -1;
constexpr int flush_symbol = -2;
// Returned by range_to_symbol for an escape; one past the largest byte value, so it never collides
// with a byte.
constexpr int escape_symbol = 256;
// totalize_current halves counts until the total plus the escape falls below this. Being below
// 2^14 keeps range * high under 2^30 in the coders and below the smallest renormalised range, so
// every counted symbol keeps a nonempty interval.
constexpr int maximum_scale = 16383;

struct Ppm_Entry {
  std::uint8_t symbol = 0;
  std::uint8_t count = 0;
};

// links[i] is the child context reached by appending stats[i].symbol, and lesser is the context
// one order lower (the same history without its oldest byte). Entries with count 0 only carry a
// link and are coded as unseen.
struct Ppm_Context {
  std::vector<Ppm_Context*> links;
  std::vector<Ppm_Entry> stats;  // descending counts
  Ppm_Context* lesser = nullptr;
  int last_index() const { return static_cast<int>(stats.size()) - 1; }
};

// Cumulative interval [low, high) out of scale for one coded symbol or escape.
struct Ppm_Range {
  unsigned low = 0;
  unsigned high = 0;
  unsigned scale = 0;
};

// Runs `grow`, turning an exhausted allocation into the fatal error of that step.
template <typename Grow>
void allocate_or_fail(const char* failure, Grow grow) {
  try {
    grow();
  } catch (const std::bad_alloc&) {
    coding_fatal_error("%s", failure);
  }
}

// Linear search; returns the index shared by stats and links, or -1 when absent.
int find_symbol(const Ppm_Context& table, int symbol) {
  for (int i = 0; i <= table.last_index(); ++i)
    if (table.stats[i].symbol == symbol) return i;
  return -1;
}

// Integer halving keeps the descending order but turns counts of 1 into 0, which makes those
// symbols unseen while their entries and links stay.
void halve_table(Ppm_Context& table) {
  for (auto& entry : table.stats) entry.count = static_cast<std::uint8_t>(entry.count / 2);
}

class Ppm_Model final {
 public:
  // Builds the initial chain: order 0 hangs under the order -1 table at symbol 0, and each higher
  // order hangs under the one below at symbol 0 with it as lesser, so coding starts as if preceded
  // by zero bytes.
  explicit Ppm_Model(int max_order) : max_order_(std::clamp(max_order, 0, ppm_highest_order)) {
    current_order_ = max_order_;
    Ppm_Context* null_table = make_context(nullptr, "Failure #2: allocating null table!\n");
    slot(-1) = null_table;
    for (int i = 0; i <= max_order_; ++i) slot(i) = new_child(slot(i - 1), 0, slot(i - 1));
    allocate_or_fail("Failure #3: allocating null table!\n", [&] {
      // new_child placed the order 0 table at index 0 of the still-empty null table; that link
      // must survive while the table is refilled with all 256 symbols at count 1.
      Ppm_Context* first_link = null_table->links.empty() ? nullptr : null_table->links[0];
      null_table->stats.resize(256);
      null_table->links.assign(256, nullptr);
      for (int i = 0; i < 256; ++i) null_table->stats[i] = {static_cast<std::uint8_t>(i), 1};
      null_table->links[0] = first_link;
    });
    Ppm_Context* control = make_context(nullptr, "Failure #4: allocating null table!\n");
    allocate_or_fail("Failure #5: allocating null table!\n", [&] {
      // Negated symbols: 2 is the flush symbol and 1 the end symbol.
      control->stats = {{2, 1}, {1, 1}};
      control->links.assign(2, nullptr);
    });
    slot(-2) = control;
    excluded_.fill(false);
  }

  Ppm_Model(const Ppm_Model&) = delete;
  Ppm_Model& operator=(const Ppm_Model&) = delete;

  int max_order() const { return max_order_; }

  // Totals of the current table; scale in totals_[0].
  const Ppm_Context& totalize_current() {
    Ppm_Context& table = *slot(current_order_);
    for (;;) {
      const int m = table.last_index();
      // totals_[k+1] ends up as the sum of counted entries k..m, so entry k spans [totals_[k+2],
      // totals_[k+1]) and the escape spans [totals_[1], totals_[0]).
      totals_[m + 2] = 0;
      int largest = 0;
      for (int k = m; k >= 0; --k) {
        const Ppm_Entry& entry = table.stats[k];
        largest = std::max<int>(largest, entry.count);
        // Zero counts and symbols already offered by a higher order for this symbol add nothing;
        // the control table ignores exclusions.
        const bool counts = entry.count != 0 && (current_order_ == -2 || !excluded_[entry.symbol]);
        totals_[k + 1] = totals_[k + 2] + (counts ? entry.count : 0);
      }
      // The escape weight grows with the number of entries and shrinks with the largest count. For
      // 128 entries (m = 127) and largest 2: 129 * 127 / 256 = 63, 63 / 2 = 31, escape 32; a
      // single entry gives 1.
      const int escape = largest == 0 ? 1 : ((256 - m) * m / 256) / largest + 1;
      totals_[0] = totals_[1] + escape;
      if (totals_[0] < maximum_scale) break;
      halve_table(table);
    }
    // Lower orders tried after an escape skip these symbols, since the coded symbol was not among
    // them.
    for (const auto& entry : table.stats)
      if (entry.count != 0) excluded_[entry.symbol] = true;
    return table;
  }

  // The range of `c` in the current table, or the escape range (one order down).
  bool symbol_to_range(int c, Ppm_Range& range) {
    // Called once per order tried; each false return has already moved current_order_ down, so the
    // caller loops until true.
    const Ppm_Context& table = totalize_current();
    range.scale = static_cast<unsigned>(totals_[0]);
    // At higher orders a negative c never equals a uint8_t symbol, so the end symbol escapes all
    // the way down to the control table.
    const int wanted = current_order_ == -2 ? -c : c;
    for (int k = 0; k <= table.last_index(); ++k) {
      if (table.stats[k].symbol != wanted) continue;
      // A zero-count entry exists only to carry a link, so the symbol counts as unseen here and
      // escapes.
      if (table.stats[k].count == 0) break;
      range.low = static_cast<unsigned>(totals_[k + 2]);
      range.high = static_cast<unsigned>(totals_[k + 1]);
      return true;
    }
    range.low = static_cast<unsigned>(totals_[1]);
    range.high = static_cast<unsigned>(totals_[0]);
    --current_order_;
    return false;
  }

  // Decoder side: the symbol whose range holds `count` (escape_symbol for the escape).
  int range_to_symbol(unsigned count, Ppm_Range& range) {
    // Relies on totals_ from the current_scale call made for this same order just before. The scan
    // stops at the first c with totals_[c] <= count; totals_[m + 2] is 0, so it stays within the
    // table, and zero-width excluded entries are passed over.
    const Ppm_Context& table = *slot(current_order_);
    int c = 1;
    while (static_cast<unsigned>(totals_[c]) > count) ++c;
    range.low = static_cast<unsigned>(totals_[c]);
    range.high = static_cast<unsigned>(totals_[c - 1]);
    if (c == 1) {
      // The control table is the lowest: an escape from it exists only in a corrupt stream.
      if (current_order_ == -2) coding_fatal_error("< PPM > corrupt or truncated stream\n");
      --current_order_;
      return escape_symbol;
    }
    // c - 2 maps back to the entry index, since entry k spans totals_[k+2] to totals_[k+1].
    const int symbol = table.stats[c - 2].symbol;
    return current_order_ < -1 ? -symbol : symbol;
  }

  unsigned current_scale() {
    totalize_current();
    return static_cast<unsigned>(totals_[0]);
  }

  // After the escapes, current_order_ is the order where c was found; that order and every higher
  // one that escaped gain a count, while orders -1 and -2 are never updated. Negative symbols
  // change no counts. The order and the exclusions are then reset for the next symbol.
  void update(int c) {
    if (c >= 0)
      for (int order = std::max(current_order_, 0); order <= max_order_; ++order) update_table(*slot(order), c);
    current_order_ = max_order_;
    excluded_.fill(false);
  }

  // Moves the top-order context to its child for c, creating it and any missing lower contexts,
  // then walks lesser links down to order 1; order 0 never changes.
  void add_to_context(int c) {
    if (c < 0) return;
    slot(max_order_) = shift_context(slot(max_order_), c, max_order_);
    for (int i = max_order_ - 1; i > 0; --i) slot(i) = slot(i + 1)->lesser;
  }

  // Prints F to standard output and halves every count reachable from the order 0 table through
  // its links.
  void flush() {
    std::putchar('F');
    halve_tree(*slot(0));
  }

 private:
  // Orders -2 up to ppm_highest_order map to indices 0 upward.
  Ppm_Context*& slot(int order) { return slots_[order + 2]; }

  // Contexts live in a deque, whose emplace_back keeps earlier elements at fixed addresses, so the
  // raw pointers between contexts stay valid.
  Ppm_Context* make_context(Ppm_Context* lesser, const char* failure) {
    Ppm_Context* context = nullptr;
    allocate_or_fail(failure, [&] { context = &arena_.emplace_back(); });
    context->lesser = lesser;
    return context;
  }

  // Adds symbol to table with count 0 if absent, then points its link at a new context whose lower
  // order is lesser.
  Ppm_Context* new_child(Ppm_Context* table, int symbol, Ppm_Context* lesser) {
    int index = find_symbol(*table, symbol);
    if (index < 0) {
      allocate_or_fail("Failure #6: allocating new table!\n", [&] { table->links.push_back(nullptr); });
      allocate_or_fail("Failure #7: allocating new table!\n", [&] {
        table->stats.push_back({static_cast<std::uint8_t>(symbol), 0});
      });
      index = table->last_index();
    }
    Ppm_Context* child = make_context(lesser, "Failure #8: allocating new table!\n");
    table->links[index] = child;
    return child;
  }

  void update_table(Ppm_Context& table, int c) {
    int i = find_symbol(table, c);
    if (i < 0) {
      allocate_or_fail("Error #10: reallocating table space!\n", [&] {
        table.stats.push_back({static_cast<std::uint8_t>(c), 0});
      });
      allocate_or_fail("Error #9: reallocating table space!\n", [&] { table.links.push_back(nullptr); });
      i = table.last_index();
    }
    // The entry moves to the first position holding its count before the increment, so counts stay
    // descending. For counts 5,3,3,3 and an update at index 3, it swaps with index 1 and yields
    // 5,4,3,3.
    int j = i;
    while (j > 0 && table.stats[j - 1].count == table.stats[i].count) --j;
    if (j != i) {
      std::swap(table.stats[i], table.stats[j]);
      std::swap(table.links[i], table.links[j]);
    }
    // Counts are 8-bit, so reaching 255 halves the whole table.
    if (++table.stats[j].count == 255) halve_table(table);
  }

  // The new order-n context for byte c is the child for c of this context's lesser; missing
  // children are created recursively, each with its own lesser. At order 0 the result is links[0]
  // of the order -1 table, which is the order 0 table itself.
  Ppm_Context* shift_context(Ppm_Context* table, int c, int order) {
    Ppm_Context* lower = table->lesser;
    if (order == 0) return lower->links[0];
    const int index = find_symbol(*lower, c);
    if (index >= 0 && lower->links[index]) return lower->links[index];
    return new_child(lower, c, shift_context(lower, c, order - 1));
  }

  void halve_tree(Ppm_Context& table) {
    for (Ppm_Context* child : table.links)
      if (child) halve_tree(*child);
    halve_table(table);
  }

  int max_order_;
  int current_order_;
  std::array<Ppm_Context*, ppm_highest_order + 3> slots_{};
  // Cumulative counts of the last totalized table: up to 256 entries plus the escape and the
  // closing zero.
  std::array<int, 258> totals_{};
  // Symbols offered by higher orders while the current symbol is being coded.
  std::array<bool, 256> excluded_{};
  std::deque<Ppm_Context> arena_;  // every table of the run, released together
};

// 16-bit arithmetic encoder.
class Ppm_Encoder final {
 public:
  Ppm_Encoder(Bit_File* out, bool budget) : out_(out), budget_(budget) {}

  // Narrows [low, high] to the symbol's share, then shifts out settled leading bits. When low is
  // 01... and high is 10..., the interval straddles the middle, so the bit is deferred in pending_
  // and emitted inverted after the next settled bit. On exit, low < 0x4000 or high >= 0xC000, so
  // the range exceeds 0x4000.
  void encode(const Ppm_Range& r) {
    const std::uint32_t range = high_ - low_ + 1;
    high_ = (low_ + range * r.high / r.scale - 1) & 0xFFFF;
    low_ = (low_ + range * r.low / r.scale) & 0xFFFF;
    for (;;) {
      if ((high_ & 0x8000) == (low_ & 0x8000)) {
        const int bit = (high_ & 0x8000) ? 1 : 0;
        put(bit);
        for (; pending_ > 0; --pending_) put(!bit);
      } else if ((low_ & 0x4000) && !(high_ & 0x4000)) {
        ++pending_;
        low_ &= 0x3FFF;
        high_ |= 0x4000;
      } else {
        return;
      }
      low_ = (low_ << 1) & 0xFFFF;
      high_ = ((high_ << 1) & 0xFFFF) | 1;
    }
  }

  // Emits low's second bit, then pending_ + 1 inverted bits, fixing a value inside the final
  // interval.
  void flush() {
    const int bit = (low_ & 0x4000) ? 1 : 0;
    bitfile_put_bit(out_, bit);
    for (long i = 0; i <= pending_; ++i) put(!bit);
    pending_ = 0;
  }

 private:
  void put(int bit) {
    if (budget_)
      bitfile_put_bit_budget(out_, bit);
    else
      bitfile_put_bit(out_, bit);
  }

  Bit_File* out_;
  bool budget_;
  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0xFFFF;
  long pending_ = 0;
};

// 16-bit arithmetic decoder. Bits read past the end of the stream count as 0. A valid
// stream needs fewer than 16 of them (the decoder's look-ahead) to reach its end symbol;
// many more mean the stream is cut short or corrupt.
class Ppm_Decoder final {
 public:
  explicit Ppm_Decoder(Bit_File* in) : in_(in) {
    for (int i = 0; i < 16; ++i) code_ = (code_ << 1) | next_bit();
  }

  // Maps the code value to a cumulative count in [0, scale), using the same scaling the encoder
  // used for the bounds.
  unsigned count(unsigned scale) const {
    const std::uint32_t range = high_ - low_ + 1;
    return ((code_ - low_ + 1) * scale - 1) / range;
  }

  void remove(const Ppm_Range& r) {
    const std::uint32_t range = high_ - low_ + 1;
    high_ = (low_ + range * r.high / r.scale - 1) & 0xFFFF;
    low_ = (low_ + range * r.low / r.scale) & 0xFFFF;
    for (;;) {
      if ((high_ & 0x8000) == (low_ & 0x8000)) {
      } else if ((low_ & 0x4000) && !(high_ & 0x4000)) {
        // Mirrors the encoder's deferred-bit case: flipping bit 14 of code keeps it in step with
        // low and high as they drop their second bit.
        code_ ^= 0x4000;
        low_ &= 0x3FFF;
        high_ |= 0x4000;
      } else {
        return;
      }
      low_ = (low_ << 1) & 0xFFFF;
      high_ = ((high_ << 1) & 0xFFFF) | 1;
      code_ = ((code_ << 1) & 0xFFFF) | next_bit();
    }
  }

 private:
  // A missing bit reads as 0 until most_bits_past_end of them have been supplied; after that the
  // stream is fatal.
  std::uint32_t next_bit() {
    const int bit = bitfile_get_bit(in_);
    if (bit >= 0) return static_cast<std::uint32_t>(bit);
    if (++bits_past_end_ > most_bits_past_end) coding_fatal_error("< PPM > corrupt or truncated stream\n");
    return 0;
  }

  static constexpr int most_bits_past_end = 32;
  int bits_past_end_ = 0;

  Bit_File* in_;
  std::uint32_t low_ = 0;
  std::uint32_t high_ = 0xFFFF;
  std::uint32_t code_ = 0;
};

// Codes c (a byte or the end symbol) with its escapes.
void encode_symbol(Ppm_Model& model, Ppm_Encoder& encoder, int c) {
  // Each pass codes one escape or the symbol itself; the end symbol always escapes through every
  // order to the control table.
  Ppm_Range range;
  bool found;
  do {
    found = model.symbol_to_range(c, range);
    encoder.encode(range);
  } while (!found);
}

// Mirrors encode_symbol: the scale must be computed before count, and each escape drops one order
// until a real symbol comes back.
int decode_symbol(Ppm_Model& model, Ppm_Decoder& decoder) {
  int symbol;
  do {
    const unsigned scale = model.current_scale();
    Ppm_Range range;
    range.scale = scale;
    symbol = model.range_to_symbol(decoder.count(scale), range);
    decoder.remove(range);
  } while (symbol == escape_symbol);
  return symbol;
}

// Feeds one side byte into the contexts without coding it, so both sides must read the same side
// file in step; at end of file nothing is added.
void add_side_byte(Ppm_Model& model, std::FILE* side) {
  if (!side) return;
  const int s = std::getc(side);
  if (s != EOF) model.add_to_context(s);
}

// The stream ends at end of input or, when budgeted, once Coding_Budget.stop is raised; the end
// symbol is coded, then the encoder's closing bits are written.
void compress(std::FILE* in, Bit_File* out, std::FILE* side, int max_order, bool budget) {
  Ppm_Model model(max_order);
  Ppm_Encoder encoder(out, budget);
  for (;;) {
    int c = budget && Coding_Budget.stop ? EOF : std::getc(in);
    if (c == EOF) c = end_symbol;
    encode_symbol(model, encoder, c);
    if (c == end_symbol) break;
    // expand repeats update and then add_to_context in this same order after each symbol, so the
    // models match.
    model.update(c);
    model.add_to_context(c);
    add_side_byte(model, side);
  }
  encoder.flush();
}

void expand(Bit_File* in, std::FILE* out, std::FILE* side, int max_order) {
  Ppm_Model model(max_order);
  Ppm_Decoder decoder(in);
  for (;;) {
    const int c = decode_symbol(model, decoder);
    if (c == end_symbol) break;
    // compress never codes a flush symbol, but a decoded one halves the model's counts.
    if (c == flush_symbol)
      model.flush();
    else
      std::putc(c, out);
    model.update(c);
    model.add_to_context(c);
    add_side_byte(model, side);
  }
}

// The model and coder of the incremental interface live between its calls.
struct Incremental_State {
  std::unique_ptr<Ppm_Model> model;
  std::unique_ptr<Ppm_Encoder> encoder;
  std::unique_ptr<Ppm_Decoder> decoder;
};
// The begin functions must run before the byte functions, which dereference the model.
Incremental_State incremental;

struct Check_Positions {
  long in = 0;
  long out = 0;
};
// Stream positions at the previous ppm_compression_check; zero before the first call.
Check_Positions last_check;

}  // namespace

void ppm_compress_file(std::FILE* in, Bit_File* out, int max_order) { compress(in, out, nullptr, max_order, false); }

void ppm_expand_file(Bit_File* in, std::FILE* out, int max_order) { expand(in, out, nullptr, max_order); }

void ppm_compress_with_side_file(std::FILE* in, Bit_File* out, std::FILE* side, int max_order) {
  compress(in, out, side, max_order, false);
}

void ppm_expand_with_side_file(Bit_File* in, std::FILE* out, std::FILE* side, int max_order) {
  expand(in, out, side, max_order);
}

void ppm_compress_file_budget(std::FILE* in, Bit_File* out, int max_order) {
  compress(in, out, nullptr, max_order, true);
}

void ppm_expand_file_budget(Bit_File* in, std::FILE* out, int max_order) {
  expand(in, out, nullptr, max_order);
  if (in->mask == 0x80) {
    std::getc(in->file);
    ++Coding_Budget.byte_count;
  }
}

// The encoder is created on the first byte or end call, since only those receive the output file.
void ppm_begin_compress(int max_order) {
  incremental.model = std::make_unique<Ppm_Model>(max_order);
  incremental.encoder.reset();
}

// Codes one byte, or the end symbol at end of input, and returns it; the model advances only for
// real bytes.
int ppm_compress_byte(std::FILE* in, Bit_File* out) {
  if (!incremental.encoder) incremental.encoder = std::make_unique<Ppm_Encoder>(out, true);
  int c = std::getc(in);
  if (c == EOF) c = end_symbol;
  encode_symbol(*incremental.model, *incremental.encoder, c);
  if (c != end_symbol) {
    incremental.model->update(c);
    incremental.model->add_to_context(c);
  }
  return c;
}

// Ending without any coded byte still creates an encoder, so the closing bits are written.
void ppm_end_compress(Bit_File* out) {
  if (!incremental.encoder) incremental.encoder = std::make_unique<Ppm_Encoder>(out, true);
  incremental.encoder->flush();
  incremental.encoder.reset();
  incremental.model.reset();
}

void ppm_begin_expand(Bit_File* in, int max_order) {
  incremental.model = std::make_unique<Ppm_Model>(max_order);
  incremental.decoder = std::make_unique<Ppm_Decoder>(in);
}

int ppm_expand_byte(Bit_File*, std::FILE* out) {
  const int c = decode_symbol(*incremental.model, *incremental.decoder);
  if (c == flush_symbol)
    incremental.model->flush();
  else
    std::putc(c & 0xFF, out);
  incremental.model->update(c);
  incremental.model->add_to_context(c);
  return c;
}

void ppm_end_expand() {
  incremental.decoder.reset();
  incremental.model.reset();
}

// Compares growth since the last call: 1000 input bytes against 950 output bytes gives 9500 >
// 9000, so 1. No output growth counts as 1 byte, so no growth at all also gives 1.
int ppm_compression_check(std::FILE* in, Bit_File* out) {
  const long in_position = std::ftell(in);
  const long out_position = std::ftell(out->file);
  const long in_growth = in_position - last_check.in;
  long out_growth = out_position - last_check.out;
  if (out_growth == 0) out_growth = 1;
  last_check = {in_position, out_position};
  return out_growth * 10 > in_growth * 9 ? 1 : 0;
}
