// Shift-add bit-context expander, the whole input as the compressed file.
#include "coding/bit_context.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  // A stream may rightly expand a thousandfold and more; a smaller bound keeps runs fast.
  Sac_Settings.output_limit = std::uint64_t{1} << 20;
  fuzz::write_file("packed", data, size);
  static const char* const paths[2] = {"packed", "unpacked"};
  fuzz::survives([&] { sac_main(1, paths); });
  return 0;
}
