// What the JPEG 2000 and JPEG-LS experiment tests share: the outside programs found
// on the search path, the slice written as the window's image file, and stand-in
// programs that fail in chosen ways.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "experiments/tools/common/sample_files.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/experiments/experiment_fixture.h"

namespace outside_test {

// An argument vector as one line.
inline std::string joined(const std::vector<std::string>& arguments) {
  std::string out;
  for (const auto& a : arguments) out += (out.empty() ? "" : " ") + a;
  return out;
}

// The search path for the length of a test.
class Search_Path final {
 public:
  explicit Search_Path(const std::string& path) {
    const char* old = std::getenv("PATH");
    had_ = old != nullptr;
    if (old) old_ = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~Search_Path() {
    if (had_)
      ::setenv("PATH", old_.c_str(), 1);
    else
      ::unsetenv("PATH");
  }
  Search_Path(const Search_Path&) = delete;
  Search_Path& operator=(const Search_Path&) = delete;
  static std::string with_tools(const std::string& first = "") {
    const char* old = std::getenv("PATH");
    return (first.empty() ? "" : first + ":") + KESTROVA_TOOLS_DIR + (old ? std::string(":") + old : "");
  }

 private:
  bool had_ = false;
  std::string old_;
};

// A shell script named `name` in `folder` that runs `body`.
inline void stand_in_program(const std::filesystem::path& folder, const std::string& name, const std::string& body) {
  const std::filesystem::path file = folder / name;
  std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
  ::chmod(file.c_str(), 0755);
}

class Outside_Test : public experiment_test::Experiment_Test {
 protected:
  // Writes the slice as the window's image file (PGM for 8 bits, PGX above) and makes
  // it the file the run codes.
  void use_as_input(const experiment_test::Slice& slice) {
    Sample_Image image;
    image.width = slice.width;
    image.height = slice.height;
    image.depth = slice.bits;
    image.samples = slice.pixels16;
    const std::string path = (dir_.path() / (slice.eight_bit() ? "slice.pgm" : "slice.pgx")).string();
    std::string error;
    ASSERT_TRUE(save_sample_image(path, image, error)) << error;
    Codec_Buffers.input_path = path;
  }

  Search_Path path_{Search_Path::with_tools()};
};

}  // namespace outside_test
