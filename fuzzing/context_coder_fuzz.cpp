// Hashed-context decoder: the first byte picks the count limit, the rest is the stream.
#include "coding/context_coder.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  std::FILE* packed = fuzz::input_stream(data + 1, size - 1);
  std::FILE* plain = fuzz::output_sink();
  fuzz::survives([&] { hcc_decode_file(packed, plain, static_cast<std::uint8_t>(1 + data[0] % 24)); });
  std::fclose(packed);
  std::fclose(plain);
  return 0;
}
