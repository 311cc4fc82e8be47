// Sample inputs and file helpers shared by the coder tests.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/message_box.h"
#include "tests/support/test_support.h"

namespace coding_samples {

using Bytes = std::vector<std::uint8_t>;

inline Bytes read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reproducible pseudo-random bytes.
inline Bytes random_bytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  Bytes bytes(count);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(generator() >> 24);
  return bytes;
}

// English prose: the GNU GPL text that every Debian system carries (base-files), read in
// place; empty when absent.
inline Bytes english_text() { return read_file("/usr/share/common-licenses/GPL-3"); }

// The bytes of a real head CT slice (the DICOM file as stored); empty when absent.
inline Bytes ct_slice_bytes() {
  const auto dir = test_support::data_dir();
  if (dir.empty()) return {};
  return read_file(dir / "ct-head" / "01.dcm");
}

// A 512 x 512 byte plane from the CT slice's 16-bit pixels (bits 4..11); empty when absent.
inline Bytes ct_byte_plane() {
  const Bytes file = ct_slice_bytes();
  constexpr std::size_t pixels = 512 * 512;
  if (file.size() < 2 * pixels) return {};
  // Pixel data closes the file: 512 x 512 little-endian 16-bit samples.
  const std::uint8_t* data = file.data() + file.size() - 2 * pixels;
  Bytes plane(pixels);
  for (std::size_t i = 0; i < pixels; ++i) {
    const int sample = data[2 * i] | (data[2 * i + 1] << 8);
    plane[i] = static_cast<std::uint8_t>(sample >> 4);
  }
  return plane;
}

// Runs a fatal coding error inside a death test: the "Fatal Coding Error" box is answered
// with OK, and the standard output is joined to the standard error so that the printed
// message can be matched.
#define KESTROVA_EXPECT_CODING_FATAL(statement, code, pattern)                                   \
  EXPECT_EXIT(                                                                                   \
      {                                                                                          \
        platform::headless::install(                                                             \
            platform::headless::Script().box(platform::box_ok, "ERRORS", "Fatal Coding Error")); \
        std::fflush(stdout);                                                                     \
        ::dup2(2, 1);                                                                            \
        statement;                                                                               \
      },                                                                                         \
      ::testing::ExitedWithCode(code), pattern)

}  // namespace coding_samples
