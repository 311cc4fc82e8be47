// PPM expander: the first byte picks the highest order, the rest is the stream.
#include "coding/bit_file.h"
#include "coding/ppm.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  const fuzz::Coder_Streams streams(data, size);
  Bit_File* in = bitfile_wrap_stream(streams.in);
  fuzz::survives([&] { ppm_expand_file(in, streams.out, data[0] % (ppm_highest_order + 1)); });
  bitfile_release_input(in);
  return 0;
}
