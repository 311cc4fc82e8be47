// Temporary folders of the tests: every one goes, also those that a death test's child
// makes and never gets to remove.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The folders owned by this test process: other test executables share the temporary
// folder when ctest runs them side by side.
std::set<std::string> test_folders() {
  const std::string prefix = "kestrova-test-" + std::to_string(getpid()) + "-";
  std::set<std::string> out;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
    if (entry.path().filename().string().rfind(prefix, 0) == 0) out.insert(entry.path().string());
  return out;
}

TEST(Temp_Dir, GoesWithEverythingInIt) {
  fs::path made;
  {
    test_support::Temp_Dir dir;
    made = dir.path();
    fs::create_directories(dir.path() / "a" / "b");
    std::ofstream(dir.file("a/b/c.txt")) << "c";
    EXPECT_TRUE(fs::is_directory(made));
  }
  EXPECT_FALSE(fs::exists(made));
}

// The child's folder outlives the child; the test process removes it when it ends, which
// the run of this executable with its own temporary folder checks (CMakeLists.txt).
TEST(Temp_Dir, DeathTestChildMakesItsFolderInTheSharedTemporaryFolder) {
  const std::set<std::string> before = test_folders();
  EXPECT_EXIT(
      {
        test_support::Temp_Dir dir;
        std::ofstream(dir.file("left.txt")) << "by a child that exits";
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(
      {
        test_support::Temp_Dir dir;
        std::ofstream(dir.file("left.txt")) << "by a child that aborts";
        std::abort();
      },
      ::testing::KilledBySignal(SIGABRT), "");
  std::set<std::string> made;
  for (const std::string& folder : test_folders())
    if (!before.count(folder)) made.insert(folder);
  EXPECT_EQ(made.size(), 2u);
}

}  // namespace
