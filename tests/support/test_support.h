// Shared helpers of the unit tests.
#pragma once

#include <filesystem>
#include <string>

namespace test_support {

// Folder of the shared head CT study and other real data; empty when absent.
std::filesystem::path data_dir();

// Folder of the small fixtures committed under tests/data/.
std::filesystem::path fixture_dir();

// Debian's Python, which has the packages the tests' scripts import; "python3" elsewhere.
std::string python();

// Skips the calling test with a clear message when the shared data folder is absent.
#define KESTROVA_REQUIRE_DATA()                                                          \
  do {                                                                                   \
    if (test_support::data_dir().empty()) GTEST_SKIP() << "shared test data not found"; \
  } while (0)

// A fresh temporary folder, removed with everything in it when the object goes.
class Temp_Dir final {
 public:
  Temp_Dir();
  ~Temp_Dir();
  Temp_Dir(const Temp_Dir&) = delete;
  Temp_Dir& operator=(const Temp_Dir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Changes the current folder for the lifetime of the object (scratch files go there).
class Current_Dir_Guard final {
 public:
  explicit Current_Dir_Guard(const std::filesystem::path& dir);
  ~Current_Dir_Guard();
  Current_Dir_Guard(const Current_Dir_Guard&) = delete;
  Current_Dir_Guard& operator=(const Current_Dir_Guard&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace test_support
