// Adaptive arithmetic decoder: the first two bytes pick the alphabet (2 to 1024 symbols) and
// how symbols, uniform values and single bits alternate; the rest is the coded file.
#include "coding/adaptive_arithmetic.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 2) return 0;
  fuzz::write_file("coded", data + 2, size - 2);
  const int symbols = 2 + ((data[0] << 8 | data[1]) % 1023);
  const int pattern = data[1];
  fuzz::survives([&] {
    Adaptive_Model model;
    model.set_alphabet(symbols);
    Decoder decoder;
    decoder.open("coded");
    // The decoder supplies a few missing bytes, then its end is fatal: the loop always ends.
    for (int i = 0; i < 1 << 16; ++i) {
      switch ((pattern >> (i % 4 * 2)) & 3) {
        case 0:
        case 1:
          decoder.decode_symbol(model);
          break;
        case 2:
          decoder.decode_bits(1 + i % 14);
          break;
        default:
          decoder.decode_bit();
      }
    }
    decoder.close();
  });
  return 0;
}
