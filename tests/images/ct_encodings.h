// One real CT slice written by pydicom in several DICOM encodings of the same CT values
// (unsigned and signed, smallest stored value below, at and above 0, intercepts of
// either sign), with the values as pydicom reads them back: make_encodings.py.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system.h"
#include "tests/support/test_support.h"

namespace ct_encodings {

// The files the script writes, in its order: unsigned with intercept -1024, then signed
// with intercepts -1024, 0, -924 and +1000.
inline const std::vector<std::string> names = {"u-1024", "s-1024", "s0", "s-924", "s+1000"};

// The head slice the tests take (through the cerebrum), and a slice whose brain crop has
// every CT value above water (the smallest is 6).
inline std::filesystem::path head_slice() { return test_support::data_dir() / "ct-head" / "14.dcm"; }
inline std::filesystem::path crop_slice() { return test_support::data_dir() / "ct-head" / "15.dcm"; }
inline const std::vector<std::string> brain_crop = {"272", "144", "128"};  // y x side

// Writes the encodings of `source` into `folder`: the script's exit code (77 or below 0:
// python3 with pydicom and numpy is missing).
inline int write(const std::filesystem::path& source, const std::filesystem::path& folder,
                 const std::vector<std::string>& extra = {}) {
  const auto script = test_support::fixture_dir().parent_path() / "images" / "make_encodings.py";
  std::vector<std::string> args = {test_support::python(), script.string(), source.string(), folder.string()};
  args.insert(args.end(), extra.begin(), extra.end());
  return platform::run_program(args);
}

inline bool python_missing(int code) { return code == 77 || code < 0; }

// The CT values pydicom read from every file the script wrote, row by row.
inline std::vector<int> values(const std::filesystem::path& folder) {
  std::ifstream in(folder / "values.raw", std::ios::binary);
  std::vector<int> out;
  std::uint8_t b[2];
  while (in.read(reinterpret_cast<char*>(b), 2)) out.push_back(std::int16_t(std::uint16_t(b[0] | b[1] << 8)));
  return out;
}

inline std::string file(const std::filesystem::path& folder, const std::string& name) {
  return (folder / (name + ".dcm")).string();
}

}  // namespace ct_encodings
