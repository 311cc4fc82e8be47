// SPIHT decoder with arithmetic coding: the input is "comp.qrn" for the caller's 128 x 136 image.
#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "fuzzing/fuzz_support.h"
#include "fuzzing/spiht_caller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  fuzz::spiht_caller(false);
  fuzz::write_file(spiht_file_name, data, size);
  float error = 0;
  std::uint16_t max_error = 0;
  fuzz::survives([&] { spiht_decode_ac(&error, &max_error); });
  return 0;
}
