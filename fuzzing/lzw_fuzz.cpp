// LZW expander: the first byte picks the symbol width (1 to 8 bits), the rest is the stream.
#include "coding/bit_file.h"
#include "coding/lzw.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  const fuzz::Coder_Streams streams(data, size);
  Bit_File* in = bitfile_wrap_stream(streams.in);
  Bit_File* out = bitfile_wrap_stream(streams.out);
  fuzz::survives([&] { lzw_expand(in, out, 1 + data[0] % 8); });
  bitfile_release_input(in);
  bitfile_release_output(out);
  return 0;
}
