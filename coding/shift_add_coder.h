// Arithmetic coder on 32-bit integers without multiplication or division on its coding
// path: the interval is split with a five-step shift-and-subtract quotient of the range by
// the total (32 code bits, 27 frequency bits). Bits go out and come in byte by byte on the
// coder's streams, counted. On top of it: two-symbol adaptive contexts (`Sac_Binary_Context`)
// and multi-symbol contexts over a Fenwick tree with an escape slot and the most probable
// symbol kept at the top of the interval (`Sac_Context`).
//
// State is process-wide (one coding run at a time). Failures write one line on the standard
// error stream and end the process with exit code 1.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

inline constexpr int sac_code_bits = 32;
inline constexpr int sac_frequency_bits = 27;

// The streams the coder reads and writes (the standard input and output until set).
void sac_set_streams(std::FILE* in, std::FILE* out);

// Encoding run: start output bits, start encode, encodes, finish encode, finish output bits.
void sac_start_encode();
void sac_start_output_bits();
void sac_encode(std::uint32_t low, std::uint32_t high, std::uint32_t total);
void sac_binary_encode(std::uint32_t c0, std::uint32_t c1, int bit);
void sac_finish_encode();
void sac_finish_output_bits();

// Decoding run: start input bits, start decode, decodes, finish decode, finish input bits.
void sac_start_input_bits();
void start_decode();
std::uint32_t sac_decode_target(std::uint32_t total);
void sac_decode(std::uint32_t low, std::uint32_t high, std::uint32_t total);
int sac_binary_decode(std::uint32_t c0, std::uint32_t c1);
void sac_finish_decode();
void sac_finish_input_bits();
void sac_unget_bit(int bit);

// Whole bytes through the coder's streams, counted like the coded bytes (headers).
void sac_put_byte(int byte);
int sac_get_byte();  // EOF at the end of the input

std::uint32_t sac_bytes_read();
std::uint32_t sac_bytes_written();
void sac_reset_byte_counts();

struct Sac_Binary_Context {
  std::uint32_t count0 = 0;
  std::uint32_t count1 = 0;
  std::uint32_t increment = 0;
};

std::unique_ptr<Sac_Binary_Context> sac_binary_context_create();
void sac_binary_context_encode(Sac_Binary_Context* context, int bit);
int sac_binary_context_decode(Sac_Binary_Context* context);

struct Sac_Context {
  std::int32_t initial_size = 0;
  std::int32_t size = 0;
  std::int32_t highest_slot = 0;
  std::uint32_t escape_count = 0;
  std::int32_t kind = 0;
  std::int32_t symbol_count = 0;
  std::uint32_t total = 0;
  std::vector<std::uint32_t> tree;  // Fenwick tree over slots 1..size-1; slot 1 is the escape
  std::uint32_t increment = 0;
  std::int32_t mps_slot = -1;
  std::uint32_t mps_count = 0;
  std::uint32_t mps_low = 0;
};

// Kind 1 keeps an escape for symbols not installed yet; other kinds have none.
std::unique_ptr<Sac_Context> sac_context_create(int n, int kind);
// 0 on success, -1 when the context is full, -2 when its tree cannot grow.
int sac_context_install(Sac_Context* context, int symbol);
// 0, or -1 when the escape was coded instead of the symbol.
int sac_context_encode(Sac_Context* context, int symbol);
// The symbol, or -1 for the escape.
int sac_context_decode(Sac_Context* context);
void sac_context_purge(Sac_Context* context);
