// JPEG-LS decoder programs "jpeglsd" and "jpeglsd_s" (one decoder), run in process: the
// first byte picks the output (bit 0: PGX, else PGM); the rest is the stream.
#include <cstdio>
#include <string>

#include "experiments/tools/common/jpegls_tool.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  fuzz::write_file("input.jls", data + 1, size - 1);
  std::string program = "jpeglsd", input = "input.jls", output = data[0] & 1 ? "rec.pgx" : "rec.pgm";
  char* argv[] = {program.data(), input.data(), output.data()};
  {
    const fuzz::Quiet_Stderr quiet;
    jpegls_decode_main(3, argv, "jpeglsd");
  }
  std::remove(output.c_str());
  return 0;
}
