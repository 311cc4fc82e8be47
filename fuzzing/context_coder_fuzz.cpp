// Hashed-context decoder: the first byte picks the count limit, the rest is the stream.
#include "coding/context_coder.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  const fuzz::Coder_Streams streams(data, size);
  fuzz::survives([&] { hcc_decode_file(streams.in, streams.out, static_cast<std::uint8_t>(1 + data[0] % 24)); });
  return 0;
}
