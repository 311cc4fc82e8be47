// PGM and PGX readers of the outside coder programs and the experiments. The first
// byte picks the reader: 0 load_sample_image of a ".pgm", 1 of a ".pgx", 2
// read_reconstruction into an 8-bit image ("rec.pgm"), 3 into a 16-bit one
// ("rec.pgx"); the next two bytes the caller's width and height (1 to 64); the rest
// is the file.
#include <string>
#include <vector>

#include "experiments/outside_coders.h"
#include "experiments/tools/common/sample_files.h"
#include "fuzzing/fuzz_support.h"
#include "pipeline/pipeline_buffers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 3) return 0;
  const int kind = data[0] % 4;
  const int width = 1 + data[1] % 64, height = 1 + data[2] % 64;
  static const char* const names[] = {"input.pgm", "input.pgx", "rec.pgm", "rec.pgx"};
  fuzz::write_file(names[kind], data + 3, size - 3);
  if (kind < 2) {
    Sample_Image image;
    std::string error;
    load_sample_image(names[kind], image, error);
    return 0;
  }
  Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
  const auto rows = static_cast<std::uint16_t>(height);
  const std::size_t count = static_cast<std::size_t>(width) * height;
  if (kind == 2) {
    std::vector<std::uint8_t> buffer(count);
    read_reconstruction(buffer.data(), nullptr, rows);
  } else {
    std::vector<std::uint16_t> buffer(count);
    read_reconstruction(nullptr, buffer.data(), rows);
  }
  return 0;
}
