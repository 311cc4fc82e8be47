// JPEG 2000 decoder program "vm8_expand", run in process: the first byte picks the
// output (bit 0: PGX, else PGM) and the truncation rate (the other bits / 8 bits per
// pixel, 0: the whole stream); the rest is the codestream.
#include <cstdio>
#include <string>

#include "experiments/tools/common/jpeg2000_tool.h"
#include "fuzzing/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  fuzz::write_file("input.j2k", data + 1, size - 1);
  std::string output = data[0] & 1 ? "rec.pgx" : "rec.pgm";
  std::string rate = std::to_string((data[0] >> 1) / 8.0);
  std::string program = "vm8_expand", in = "-i", input = "input.j2k", out = "-o", trunc = "-trunc";
  char* argv[] = {program.data(), in.data(), input.data(), out.data(), output.data(), trunc.data(), rate.data()};
  {
    const fuzz::Quiet_Stderr quiet;
    vm8_expand_main(data[0] >> 1 ? 7 : 5, argv);
  }
  std::remove(output.c_str());
  return 0;
}
