// SPIHT integer decoder of a precomputed pyramid: the input is "comp.qrn" for the caller's
// 128 x 136 image, decoded into the caller's padded work image.
#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "fuzzing/fuzz_support.h"
#include "fuzzing/spiht_caller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  fuzz::spiht_caller(true);
  fuzz::write_file(spiht_file_name, data, size);
  fuzz::survives([&] { spiht_decode_int_precomputed(); });
  return 0;
}
