/*
 * Runs the shift-add compressor over two files. sac_main opens them, hands them to the coder as
 * its streams, writes or checks the header (method magic, version, frequency and code bits, memory
 * limit) and calls the method's encoder or decoder; a Sac_Run guard restores the memory account
 * and closes both files at the end. The bits method codes each byte as a flag under its own end
 * context, then eight bits, most significant first, each under the context chosen by the preceding
 * bits. New contexts are charged to a process-wide memory account, and when it refuses, a history
 * borrows the context of a shorter one.
 */
#include "coding/bit_context.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "coding/shift_add_coder.h"
#include "experiments/codec_state.h"
#include "subband/fatal_error.h"

Sac_Settings_Record Sac_Settings;
Sac_Memory_Record Sac_Memory;

namespace {

// Widest history allowed; at 20 bits the slot array alone is charged 4 << 20 bytes, a quarter of
// the 16 MB limit that sac_main sets.
constexpr int most_context_bits = 20;
constexpr std::size_t context_bytes = 12;  // what one context costs in the account
constexpr std::size_t slot_bytes = 4;      // and one entry of the context array
constexpr std::uint8_t version[4] = {' ', '2', '.', '0'};

// Writes the formatted text on the standard error stream and ends with exit code 1 (a
// fatal hook sees the text first and may take over).
[[noreturn]] void fail(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// The argument list is copied before its first use because vsnprintf consumes it: the hook gets
// the text cut to 1023 characters, and the stream gets it whole from the copy.
void fail(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  run_fatal_hook(text);
  std::vfprintf(stderr, format, again);
  va_end(again);
  std::exit(1);
}

// Compares whole megabytes, rounded down, with the limit: with limit 16, a total of 16 MiB minus
// one byte passes and a total of exactly 16 MiB is refused; a limit of 0 refuses every request.
bool refused(std::size_t size) {
  return (Sac_Memory.in_use + size) / (std::size_t{1} << 20) >= static_cast<std::size_t>(Sac_Settings.memory_limit_mb);
}

// The magic opens the header and names the method when expanding; uses_memory adds the
// memory-limit byte to the header and the memory lines to the results; purges adds the purge
// count.
struct Sac_Method {
  const char* name;
  std::uint8_t magic[4];
  void (*encoder)();
  void (*decoder)();
  int uses_memory;
  int purges;
  void (*stats)();
  const char* description;
};

constexpr Sac_Method methods[] = {
    {"bits", {0xFF, '2', '3', 'b'}, bits_model_encode, bits_model_decode, 1, 0, bits_model_stats, "Bit based model"},
    {nullptr, {0, 0, 0, 0}, nullptr, nullptr, 0, 0, nullptr, nullptr},
};

// Contexts made by the current run (the count is what the statistics report).
std::uint32_t contexts_created = 0;

// The contexts of one run of the method: an array indexed by the preceding bits.
class Bit_Contexts final {
 public:
  // Every slot starts null; mask_ keeps the low bits of a history, so with 0 bits the mask is 0
  // and every history uses slot 0.
  explicit Bit_Contexts(int bits)
      : mask_((std::uint32_t{1} << bits) - 1), bits_(bits), slots_(std::size_t{1} << bits) {}

  // The context of history b: made on first use, or, when the account refuses one,
  // the context of the longest shorter history that exists.
  Sac_Binary_Context* at(std::uint32_t b, const char* refused_text = nullptr) {
    // A slot may hold a context borrowed from a shorter history; only owned_ owns contexts, so
    // each one is freed once, when this object goes.
    if (slots_[b]) return slots_[b];
    if (limited_reserve(context_bytes) >= 0) {
      owned_.push_back(sac_binary_context_create());
      ++contexts_created;
      return slots_[b] = owned_.back().get();
    }
    // Only the initial context is asked for with a text, and for it a refusal ends the process
    // instead of borrowing.
    if (refused_text) fail("%s", refused_text);
    // Drops the oldest bit at each step: with 4 bits and b = 1011, the candidates are 011, 11, 1
    // and then 0. The pointer found is stored in slot b, so b never asks the account again.
    for (int k = 1; k <= bits_; ++k) {
      Sac_Binary_Context* shorter = slots_[b & (mask_ >> k)];
      if (shorter) return slots_[b] = shorter;
    }
    fail("bits: not enough memory to allocate initial context\n");
  }

  // Shifts the new bit in and keeps the low bits: with 3 bits, b = 101 and bit 1 give 011.
  std::uint32_t next(std::uint32_t b, int bit) const { return ((b << 1) | static_cast<std::uint32_t>(bit)) & mask_; }

 private:
  std::uint32_t mask_;
  int bits_;
  std::vector<Sac_Binary_Context*> slots_;
  std::deque<std::unique_ptr<Sac_Binary_Context>> owned_;
};

std::uint8_t checked_context_bits(int bits) {
  if (bits < 0 || bits > most_context_bits) {
    fail("Bits of context must be between %d and %d\n", 0, most_context_bits);
  }
  return static_cast<std::uint8_t>(bits);
}

}  // namespace

void* limited_malloc(std::size_t size) {
  if (refused(size)) return nullptr;
  Sac_Memory.in_use += size;
  return std::malloc(size);
}

void* limited_realloc(void* pointer, std::size_t size) {
  if (refused(size)) return nullptr;
  Sac_Memory.in_use += size;
  return std::realloc(pointer, size);
}

// Counts the bytes without allocating them, for storage made elsewhere; Bit_Contexts and the bits
// methods only test the result for a negative value.
long limited_reserve(std::size_t size) {
  if (refused(size)) return -1;
  Sac_Memory.in_use += size;
  return static_cast<long>(Sac_Memory.in_use);
}

void limited_purge() {
  Sac_Memory.peak = std::max(Sac_Memory.peak, Sac_Memory.in_use);
  Sac_Memory.in_use = 0;
  ++Sac_Memory.purges;
}

// Only the part after the last '/' is matched. Exact names are tried in a first pass so that they
// win over a name merely contained in the tail, as "x/bits2" matching "bits" in the second pass.
int sac_find_method(const char* name) {
  const char* slash = std::strrchr(name, '/');
  const char* tail = slash ? slash + 1 : name;
  for (int i = 0; methods[i].name; ++i)
    if (std::strcmp(tail, methods[i].name) == 0) return i;
  for (int i = 0; methods[i].name; ++i)
    if (std::strstr(tail, methods[i].name)) return i;
  return -1;
}

int sac_method_by_magic(const std::uint8_t magic[4]) {
  for (int i = 0; methods[i].name; ++i)
    if (std::memcmp(magic, methods[i].magic, 4) == 0) return i;
  fail("%s", "Bad Magic Number\n");
}

void sac_print_config(int method) {
  const Sac_Method& m = methods[method];
  std::fprintf(stderr, "Model                  : %s\n", m.description);
  std::fprintf(stderr, "Stats                  : %s\n", "Cumulative stats with Fenwick tree (MPS at front)");
  std::fprintf(stderr, "Coder                  : %s\n", "Arithmetic coding (Shift add with fixed bits)");
  std::fprintf(stderr, "Code bits              : %10i (Fixed)\n", sac_code_bits);
  std::fprintf(stderr, "Frequency bits         : %10i (Fixed)\n", sac_frequency_bits);
  if (m.uses_memory) std::fprintf(stderr, "Memory limit           : %10i Mb\n", Sac_Settings.memory_limit_mb);
}

void sac_print_results(int flag, int method) {
  const Sac_Method& m = methods[method];
  // A nonzero flag means expanding, so the coder's written bytes are then the uncompressed side
  // and its read bytes the compressed side.
  const std::uint32_t uncompressed = flag ? sac_bytes_written() : sac_bytes_read();
  const std::uint32_t compressed = flag ? sac_bytes_read() : sac_bytes_written();
  std::fprintf(stderr, "Uncompressed           : %10u bytes\n", uncompressed);
  std::fprintf(stderr, "Compressed             : %10u bytes\n", compressed);
  if (uncompressed > 0)
    std::fprintf(stderr, "Compression rate       : %10.3f bpc (%0.2f%%) \n", compressed * 8.0 / uncompressed,
                 100.0 * compressed / uncompressed);
  if (m.uses_memory) {
    if (m.purges)
      std::fprintf(stderr, "Memory purges          : %10d time%s\n", Sac_Memory.purges,
                   Sac_Memory.purges == 1 ? "" : "s");
    // The account is rolled back only when the Sac_Run guard ends, after this call, so in_use
    // still holds this run's use.
    const std::size_t peak = std::max(Sac_Memory.peak, Sac_Memory.in_use);
    std::fprintf(stderr, "Peak memory used       : %10.1f Kbytes\n", peak / 1024.0);
  }
  if (m.stats) m.stats();
}

void bits_model_stats() {
  std::fprintf(stderr, "Context bits           : %10d\n", Sac_Settings.context_bits);
  std::fprintf(stderr, "Number of contexts     : %10u\n", contexts_created);
}

// Writes a header byte with the context width and charges the slot array. Each input byte then
// codes a 1 under the end context followed by its eight bits under history contexts, and a final 0
// marks the end, so n input bytes code n + 1 flags.
void bits_model_encode() {
  const int bits = checked_context_bits(Sac_Settings.context_bits);
  sac_put_byte(bits);
  if (limited_reserve(slot_bytes << bits) < 0) fail("bits: not enough memory to allocate context array\n");
  Bit_Contexts contexts(bits);
  const auto end = sac_binary_context_create();
  // Makes the context of history 0 first, so the suffix search in at() always finds slot 0.
  contexts.at(0, "bits: not enough memory to allocate initial context\n");
  sac_start_output_bits();
  sac_start_encode();
  std::uint32_t b = 0;
  for (int c; (c = sac_get_byte()) != EOF;) {
    sac_binary_context_encode(end.get(), 1);
    for (int i = 7; i >= 0; --i) {
      const int bit = (c >> i) & 1;
      sac_binary_context_encode(contexts.at(b), bit);
      // The history carries over byte boundaries: the first bit of a byte is coded under the last
      // bits of the bytes before it.
      b = contexts.next(b, bit);
    }
  }
  sac_binary_context_encode(end.get(), 0);
  sac_finish_encode();
  sac_finish_output_bits();
}

// Reads the width byte the encoder wrote, then makes the same at() calls in the same order, so
// under the same account it creates and borrows the same contexts.
void bits_model_decode() {
  const int byte = sac_get_byte();
  Sac_Settings.context_bits = checked_context_bits(byte == EOF ? -1 : byte);
  const int bits = Sac_Settings.context_bits;
  if (limited_reserve(slot_bytes << bits) < 0) {
    fail("bits: unable to malloc %d bytes\n", static_cast<int>(slot_bytes << bits));
  }
  Bit_Contexts contexts(bits);
  const auto end = sac_binary_context_create();
  sac_start_input_bits();
  start_decode();
  std::uint32_t b = 0;
  // The written count is checked before each byte, so a stream whose flags never turn 0 stops once
  // output_limit bytes are out.
  for (std::uint64_t written = 0; sac_binary_context_decode(end.get()) == 1; ++written) {
    if (written >= Sac_Settings.output_limit) fail("Bad input file - output beyond its limit.\n");
    int c = 0;
    for (int i = 0; i < 8; ++i) {
      const int bit = sac_binary_context_decode(contexts.at(b));
      c = (c << 1) | bit;
      b = contexts.next(b, bit);
    }
    sac_put_byte(c);
  }
  sac_finish_decode();
  sac_finish_input_bits();
}

namespace {

// The end of a run, also of one that a host's fatal hook cuts short: the memory the run
// took goes back to the account and both streams are closed.
struct Sac_Run final {
  Sac_Run(std::FILE* in_file, std::FILE* out_file) : in(in_file), out(out_file) {}
  Sac_Run(const Sac_Run&) = delete;
  Sac_Run& operator=(const Sac_Run&) = delete;
  // The peak keeps the run's use before the account goes back to what it held when the guard was
  // made; the streams are detached before the files are closed.
  ~Sac_Run() {
    Sac_Memory.peak = std::max(Sac_Memory.peak, Sac_Memory.in_use);
    Sac_Memory.in_use = memory_before;
    sac_set_streams(nullptr, nullptr);
    std::fclose(in);
    std::fclose(out);
  }
  std::FILE* in;
  std::FILE* out;
  std::size_t memory_before = Sac_Memory.in_use;
};

}  // namespace

void sac_main(int flag, const char* const paths[2]) {
  std::FILE* in = std::fopen(paths[0], "rb");
  std::FILE* out = std::fopen(paths[1], "w+b");
  // The guard does not exist yet, so the failure path closes whichever file did open by itself.
  if (!in || !out) {
    if (in) std::fclose(in);
    if (out) std::fclose(out);
    fail("%s: cannot read file %s\n", "sac", in ? paths[1] : paths[0]);
  }
  const Sac_Run run(in, out);
  Sac_Settings.context_bits = Codec_Settings.coder_order;
  Sac_Settings.memory_limit_mb = 16;
  Sac_Settings.verbose = 1;
  checked_context_bits(Sac_Settings.context_bits);

  // Each run reports its own bytes and contexts and gives its memory back when it ends.
  sac_set_streams(in, out);
  sac_reset_byte_counts();
  contexts_created = 0;

  int method;
  if (flag == 0) {
    method = sac_find_method("bits");
    if (method < 0) method = 0;
    // Header order: magic, version, frequency bits, code bits, then one memory-limit byte for
    // methods that use memory; the method's own data follows.
    for (std::uint8_t byte : methods[method].magic) sac_put_byte(byte);
    for (std::uint8_t byte : version) sac_put_byte(byte);
    sac_put_byte(sac_frequency_bits);
    sac_put_byte(sac_code_bits);
    if (methods[method].uses_memory) sac_put_byte(Sac_Settings.memory_limit_mb);
    if (Sac_Settings.verbose) sac_print_config(method);
    methods[method].encoder();
  } else {
    std::uint8_t magic[4];
    // A byte past the end reads as 0xFF here, so an empty file gives four 0xFF bytes, which match
    // no magic and fail.
    for (auto& byte : magic) byte = static_cast<std::uint8_t>(sac_get_byte());
    method = sac_method_by_magic(magic);
    char found[5] = {};
    bool same = true;
    for (int i = 0; i < 4; ++i) {
      const int byte = sac_get_byte();
      found[i] = static_cast<char>(byte == EOF ? '?' : byte);
      same = same && byte == version[i];
    }
    if (!same) {
      fail("Wrong version!\nThis is version %s\nCompression was with version %s\n", " 2.0", found);
    }
    const int frequency_bits = sac_get_byte();
    const int code_bits = sac_get_byte();
    if (frequency_bits != sac_frequency_bits || code_bits != sac_code_bits) {
      fail(
          "Differing value for frequency / code bits:\nThis program was compiled with fixed  F_bits=%i, "
          "B_bits=%i\nbut the data file was compressed with F_bits=%i, B_bits=%i.\n",
          sac_frequency_bits, sac_code_bits, frequency_bits, code_bits);
    }
    // The limit comes from the header, so the expander's account works under the compressor's
    // limit.
    if (methods[method].uses_memory) Sac_Settings.memory_limit_mb = sac_get_byte();
    if (Sac_Settings.verbose) sac_print_config(method);
    methods[method].decoder();
  }
  if (Sac_Settings.verbose) sac_print_results(flag, method);
}
