// PPM expander: the first byte picks the highest order, the rest is the stream.
#include "coding/bit_file.h"
#include "coding/ppm.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  std::FILE* packed = fuzz::input_stream(data + 1, size - 1);
  std::FILE* plain = fuzz::output_sink();
  Bit_File* in = bitfile_wrap_stream(packed);
  fuzz::survives([&] { ppm_expand_file(in, plain, data[0] % (ppm_highest_order + 1)); });
  bitfile_release_input(in);
  std::fclose(packed);
  std::fclose(plain);
  return 0;
}
