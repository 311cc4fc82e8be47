// SPIHT integer decoder: the input is "comp.qrn" for the caller's 128 x 136 image.
#include "fuzzing/spiht_caller.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::decode_spiht_input(fuzz::Spiht_Decoder::integer, data, size);
  return 0;
}
