// Shift-add bit-context compressor: compresses one file into another, or expands it back,
// with the shift-add arithmetic coder and the "bits" method: every byte is eight binary
// decisions, each with an adaptive context chosen by up to 20 preceding bits of the stream.
// A small header names the method and its parameters; settings and results are reported on
// the standard error stream. Memory is counted against a limit in megabytes; a history
// that finds the limit reached shares the context of its longest existing suffix.
// Failures write one line on the standard error stream and end the process with code 1.
#pragma once

#include <cstddef>
#include <cstdint>

struct Sac_Settings_Record {
  int context_bits = 16;    // set from Codec_Settings.coder_order by sac_main
  int memory_limit_mb = 1;  // set to 16 by sac_main, read back from the header when expanding
  int verbose = 0;
  // The stream holds no length and its decodes may consume almost no input, so a corrupt
  // stream could expand without end: expanding fails once its output would pass this many
  // bytes. The default holds the largest image the coders take (16368 x 16368 floats).
  std::uint64_t output_limit = std::uint64_t{1} << 30;
};
extern Sac_Settings_Record Sac_Settings;

// The memory account: bytes in use, peak, purges. Process-wide; each sac_main run gives
// back what it took when it ends.
struct Sac_Memory_Record {
  std::size_t in_use = 0;
  std::size_t peak = 0;
  int purges = 0;
};
extern Sac_Memory_Record Sac_Memory;

// Null (or -1 for the reserve) when (in use + size) / 2^20 reaches the memory limit;
// otherwise the size is counted and, for the first two, allocated with malloc.
void* limited_malloc(std::size_t size);
void* limited_realloc(void* pointer, std::size_t size);
long limited_reserve(std::size_t size);  // the new bytes in use
void limited_purge();

// Flag 0 compresses paths[0] into paths[1]; any other value expands. Uses its own streams:
// the process's standard input and output are left alone.
void sac_main(int flag, const char* const paths[2]);

// The method table.
int sac_find_method(const char* name);                 // row index or -1
int sac_method_by_magic(const std::uint8_t magic[4]);  // ends the process when none matches
void sac_print_config(int method);
void sac_print_results(int flag, int method);

// The "bits" method over the shift-add coder's streams (sac_set_streams).
void bits_model_encode();
void bits_model_decode();
void bits_model_stats();
