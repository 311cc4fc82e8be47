// Where the tests find real DICOM files written by others.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

// Debian's python3-pydicom ships its test files here.
inline std::filesystem::path pydicom_files() {
  std::filesystem::path dir = "/usr/lib/python3/dist-packages/pydicom/data/test_files";
  // An empty path means the files are absent, which is what the macro below tests for.
  return std::filesystem::is_directory(dir) ? dir : std::filesystem::path{};
}

// The do-while(0) makes the macro one statement, and GTEST_SKIP returns from the test body, so it
// must be used in the test itself.
#define KESTROVA_REQUIRE_PYDICOM()                                                                    \
  do {                                                                                                \
    if (pydicom_files().empty())                                                                      \
      GTEST_SKIP() << "python3-pydicom's test files not found (install the python3-pydicom package)"; \
  } while (0)

inline std::filesystem::path ct_head_dir() {
  auto root = test_support::data_dir();
  // An empty data directory stays empty instead of becoming the relative path ct-head.
  return root.empty() ? root : root / "ct-head";
}
