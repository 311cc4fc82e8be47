// Raw-coefficient readers of the SPIHT_E experiment. The first byte picks the reader
// (bit 0: read_sign_magnitude, else read_coefficients_raw) and the decomposition (0, 1,
// 5 or 2, which has no raw order); then width and height (1 to 64), levels (1 to 6) and
// the top magnitude plane (none, or bit 0 to 23). The rest is "buf.raw", or for the
// sign-magnitude reader "buf.raw" behind its length and then "z.z" (with bit 3 set: "z.c",
// expanded into "z.z" first).
#include "experiments/spiht_e_raw_variants.h"
#include "fuzzing/experiment_caller.h"
#include "fuzzing/fuzz_support.h"
#include "pipeline/processing_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 5) return 0;
  static constexpr int decompositions[] = {0, 1, 5, 2};
  const bool sign_magnitude = data[0] & 1;
  Processing_Options.decomposition = decompositions[(data[0] >> 1) & 3];
  const int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
  fuzz::spiht_e_work_image(width, height, 1 + data[3] % 6);
  const int plane = data[4] % 25;
  sign_magnitude_top_mask = plane == 0 ? 0 : 1u << (plane - 1);
  const auto rows = static_cast<std::uint16_t>(height);
  if (sign_magnitude) {
    const auto files = fuzz::split_files(data + 5, size - 5, 2);
    fuzz::write_file("buf.raw", files[0]);
    if (data[0] & 8) {
      fuzz::write_file("z.c", files[1]);
      fuzz::survives([&] {
        expand_sign_file(rows);
        read_sign_magnitude(rows);
      });
    } else {
      fuzz::write_file("z.z", files[1]);
      fuzz::survives([&] { read_sign_magnitude(rows); });
    }
  } else {
    fuzz::write_file("buf.raw", data + 5, size - 5);
    fuzz::survives([&] { read_coefficients_raw(rows); });
  }
  return 0;
}
