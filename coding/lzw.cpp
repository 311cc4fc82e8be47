/*
 * Compresses and expands streams of n-bit symbols with LZW. Each dictionary entry holds its code,
 * its prefix code and its last symbol. The compressor finds (prefix, symbol) pairs by
 * open-addressed hashing and emits the prefix code when a pair is new. The expander stores each
 * new entry at the slot equal to its code and rebuilds strings by walking parents. It widens and
 * restarts only on the reserved codes the compressor writes.
 */
#include "coding/lzw.h"

#include <cstdint>
#include <vector>

namespace {

// The compressor restarts the dictionary once next_code passes this, so the codes it writes never
// grow past 15 bits.
constexpr int largest_code = 0x7FFF;
// The expander treats a width past this as a corrupt stream.
constexpr int widest_code = 16;

struct Lzw_Entry {
  // -1 marks an empty slot; init resets every slot to it.
  std::int32_t code = -1;
  std::int32_t parent = 0;
  std::uint8_t symbol = 0;
};

class Lzw_Dictionary final {
 public:
  explicit Lzw_Dictionary(int n) : n_(n), entries_(lzw_table_size) { init(); }

  void init() {
    for (auto& e : entries_) e.code = -1;
    // Codes below 2^n are single symbols and the next three are reserved, so the first string code
    // is 2^n + 3: for n = 8 that is 259, with width 9 and widen_at 511.
    next_code = end_code() + 3;
    width = n_ + 1;
    widen_at = (1 << width) - 1;
  }

  int end_code() const { return 1 << n_; }
  int widen_code() const { return end_code() + 1; }
  int restart_code() const { return end_code() + 2; }

  int find_child(int parent, int symbol) const {
    // For n = 8 the symbol fills bits 7..14 and the index stays below 32768, inside the table.
    // Probing steps back by table_size - index with wraparound and stops at the first empty slot
    // or the matching pair.
    int index = (symbol << (15 - n_)) ^ parent;
    const int step = index == 0 ? 1 : lzw_table_size - index;
    for (;;) {
      const Lzw_Entry& e = entries_[index];
      if (e.code == -1 || (e.parent == parent && e.symbol == symbol)) return index;
      index -= step;
      if (index < 0) index += lzw_table_size;
    }
  }

  Lzw_Entry& operator[](int index) { return entries_[index]; }

  int next_code = 0;
  int width = 0;
  int widen_at = 0;

 private:
  int n_;
  std::vector<Lzw_Entry> entries_;
};

// The dictionary keeps a symbol in one byte and hashes it into 15 bits.
void check_width(int n) {
  if (n < 1 || n > 8) coding_fatal_error("< LZW > symbol width %d outside 1..8\n", n);
}

int read_symbol(Bit_File* in, int n) {
  const std::uint32_t value = bitfile_get_bits(in, n);
  // The value is dropped once the read leaves the file ended.
  return in->ended ? -1 : static_cast<int>(value);
}

}  // namespace

void lzw_compress(Bit_File* in, Bit_File* out, int n) {
  check_width(n);
  Lzw_Dictionary dictionary(n);
  int string_code = read_symbol(in, n);
  // An empty input leaves the end code as the pending string, so the stream holds the end code
  // twice and the expander stops at the first.
  if (string_code < 0) string_code = dictionary.end_code();
  for (int s; (s = read_symbol(in, n)) >= 0;) {
    const int index = dictionary.find_child(string_code, s);
    Lzw_Entry& entry = dictionary[index];
    if (entry.code != -1) {
      string_code = entry.code;
      continue;
    }
    // The new pair is stored and the pending string's code emitted at the width before any change;
    // the pending string then restarts at the symbol just read.
    entry = {dictionary.next_code++, string_code, static_cast<std::uint8_t>(s)};
    bitfile_put_bits(out, static_cast<std::uint32_t>(string_code), dictionary.width);
    string_code = s;
    if (dictionary.next_code > largest_code) {
      bitfile_put_bits(out, static_cast<std::uint32_t>(dictionary.restart_code()), dictionary.width);
      dictionary.init();
    } else if (dictionary.next_code > dictionary.widen_at) {
      bitfile_put_bits(out, static_cast<std::uint32_t>(dictionary.widen_code()), dictionary.width);
      ++dictionary.width;
      dictionary.widen_at = dictionary.widen_at * 2 + 1;
    }
  }
  bitfile_put_bits(out, static_cast<std::uint32_t>(string_code), dictionary.width);
  bitfile_put_bits(out, static_cast<std::uint32_t>(dictionary.end_code()), dictionary.width);
}

void lzw_expand(Bit_File* in, Bit_File* out, int n) {
  check_width(n);
  Lzw_Dictionary dictionary(n);
  std::vector<std::uint8_t> stack;
  stack.reserve(lzw_table_size);

  auto read_code = [&]() {
    const std::uint32_t code = bitfile_get_bits(in, dictionary.width);
    if (in->ended) coding_fatal_error("< LZW > stream ends without its end code\n");
    return static_cast<int>(code);
  };
  // Pushes the string of a defined code, last symbol first.
  auto unwind = [&](int code) {
    while (code >= dictionary.end_code()) {
      stack.push_back(dictionary[code].symbol);
      code = dictionary[code].parent;
    }
    stack.push_back(static_cast<std::uint8_t>(code));
  };

  for (;;) {  // one pass per dictionary restart
    dictionary.init();
    // After each start or restart the first code is a single symbol and is written out as is.
    int old_code = read_code();
    if (old_code == dictionary.end_code()) return;
    if (old_code > dictionary.end_code()) coding_fatal_error("< LZW > corrupt stream: code %d first\n", old_code);
    int last_symbol = old_code;
    bitfile_put_bits(out, static_cast<std::uint32_t>(old_code), n);
    for (;;) {
      const int code = read_code();
      if (code == dictionary.end_code()) return;
      if (code == dictionary.restart_code()) break;
      if (code == dictionary.widen_code()) {
        if (++dictionary.width > widest_code) coding_fatal_error("< LZW > corrupt stream: codes too wide\n");
        continue;
      }
      if (code > dictionary.next_code || dictionary.next_code >= lzw_table_size)
        coding_fatal_error("< LZW > corrupt stream: code %d undefined\n", code);
      stack.clear();
      // A code one past the dictionary is the previous string plus its own first symbol, which
      // equals the previous string's first symbol kept in last_symbol.
      if (code == dictionary.next_code) {
        stack.push_back(static_cast<std::uint8_t>(last_symbol));
        unwind(old_code);
      } else {
        unwind(code);
      }
      // The stack top is the string's first symbol. The entry made here matches the one the
      // compressor added one code earlier, before it emitted the previous code.
      last_symbol = stack.back();
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) bitfile_put_bits(out, *it, n);
      dictionary[dictionary.next_code] = {dictionary.next_code, old_code, static_cast<std::uint8_t>(last_symbol)};
      ++dictionary.next_code;
      old_code = code;
    }
  }
}
