// LZW expander: the first byte picks the symbol width (1 to 8 bits), the rest is the stream.
#include "coding/bit_file.h"
#include "coding/lzw.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  std::FILE* packed = fuzz::input_stream(data + 1, size - 1);
  std::FILE* plain = fuzz::output_sink();
  Bit_File* in = bitfile_wrap_stream(packed);
  Bit_File* out = bitfile_wrap_stream(plain);
  fuzz::survives([&] { lzw_expand(in, out, 1 + data[0] % 8); });
  bitfile_release_input(in);
  bitfile_release_output(out);
  std::fclose(packed);
  std::fclose(plain);
  return 0;
}
