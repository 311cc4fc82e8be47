#include "platform/system.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/trace.h"
#include "tests/support/test_support.h"

namespace {

TEST(PlatformSystem, TickCountAdvancesInMilliseconds) {
  const auto start = platform::tick_count_ms();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto elapsed = platform::tick_count_ms() - start;
  EXPECT_GE(elapsed, 19u);
  EXPECT_LT(elapsed, 5000u);
}

TEST(PlatformSystem, ProgramFolderHoldsThisExecutableWithTrailingSeparator) {
  const std::string folder = platform::program_folder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(platform::program_path().rfind(folder, 0), 0u);
  EXPECT_NE(platform::program_path().find("platform_tests"), std::string::npos);
}

TEST(PlatformSystem, CreateFolderAcceptsAnExistingFolderButNotAFile) {
  test_support::Temp_Dir dir;
  const std::string sub = dir.file("MUSE");
  EXPECT_TRUE(platform::create_folder(sub));
  EXPECT_TRUE(platform::create_folder(sub));  // existing is fine
  std::ofstream(dir.file("afile")) << "x";
  EXPECT_FALSE(platform::create_folder(dir.file("afile")));
  EXPECT_FALSE(platform::create_folder(dir.file("missing/child")));
}

// A whole file replaces the older one, which keeps its permissions, as writing into it
// would; nothing is left beside it.
TEST(PlatformSystem, WritingAFileAtomicallyReplacesItWithItsPermissions) {
  test_support::Temp_Dir dir;
  const std::string path = dir.file("r.pgm");
  std::ofstream(path) << "older contents";
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(platform::write_file_atomically(path, "new", 3));
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_TRUE(platform::write_file_atomically(dir.file("empty"), nullptr, 0));
  EXPECT_FALSE(platform::write_file_atomically(dir.file("missing/r.pgm"), "new", 3));
}

TEST(PlatformSystem, CurrentFolderChangesAndMissingFolderFails) {
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard guard(std::filesystem::current_path());
  ASSERT_TRUE(platform::set_current_folder(dir.path().string()));
  EXPECT_EQ(std::filesystem::path(platform::current_folder()), std::filesystem::canonical(dir.path()));
  EXPECT_FALSE(platform::set_current_folder(dir.file("nope")));
  EXPECT_FALSE(platform::set_current_folder(""));
  EXPECT_EQ(std::filesystem::path(platform::current_folder()), std::filesystem::canonical(dir.path()));
}

TEST(PlatformSystem, ListsFolderWithTypesSizesAndTimes) {
  test_support::Temp_Dir dir;
  std::ofstream(dir.file("1.dcm")) << "abc";
  platform::create_folder(dir.file("sub"));
  const auto listing = platform::list_folder(dir.path().string());
  ASSERT_TRUE(listing.opened);
  EXPECT_EQ(listing.error, 0);
  std::vector<std::string> names;
  for (const auto& e : listing.entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "1.dcm", "sub"}));
  for (const auto& e : listing.entries) {
    if (e.name == "1.dcm") {
      EXPECT_FALSE(e.is_directory);
      EXPECT_EQ(e.size, 3u);
    }
    if (e.name == "sub") {
      EXPECT_TRUE(e.is_directory);
    }
    if (e.name[0] != '.') {
      EXPECT_GT(e.creation_time, 0);
      EXPECT_GT(e.last_write_time, 0);
    }
  }
}

TEST(PlatformSystem, CreationTimesOrderFoldersByCreation) {
  test_support::Temp_Dir dir;
  for (const char* name : {"B", "A", "C"}) {
    platform::create_folder(dir.file(name));
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  auto listing = platform::list_folder(dir.path().string());
  std::vector<platform::Folder_Entry> subs;
  for (auto& e : listing.entries)
    if (e.name.size() == 1 && e.name != ".") subs.push_back(e);
  ASSERT_EQ(subs.size(), 3u);
  std::stable_sort(subs.begin(), subs.end(),
                   [](const auto& a, const auto& b) { return a.creation_time < b.creation_time; });
  EXPECT_EQ(subs[0].name + subs[1].name + subs[2].name, "BAC");
}

TEST(PlatformSystem, ListingAMissingFolderReportsTheError) {
  test_support::Temp_Dir dir;
  const auto listing = platform::list_folder(dir.file("missing"));
  EXPECT_FALSE(listing.opened);
  EXPECT_EQ(listing.error, ENOENT);
  EXPECT_TRUE(listing.entries.empty());
  EXPECT_FALSE(platform::error_text(listing.error).empty());
}

TEST(PlatformSystem, RunsAProgramWithArgumentsAndReturnsItsExitCode) {
  // Arguments reach the program as they are: no shell sees them.
  EXPECT_EQ(platform::run_program({"true"}), 0);
  EXPECT_EQ(platform::run_program({"false"}), 1);
  EXPECT_EQ(platform::run_program({"sh", "-c", "exit 7"}), 7);
  EXPECT_EQ(platform::run_program({"kestrova-no-such-program-xyz"}), -1);
  EXPECT_EQ(platform::run_program({}), -1);
  test_support::Temp_Dir dir;
  const std::string odd = dir.file("a b;$(touch pwned)");
  EXPECT_EQ(platform::run_program({"touch", odd}), 0);
  EXPECT_TRUE(std::filesystem::exists(odd));
  EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(PlatformSystem, RunProgramCanSendStandardOutputToAFile) {
  test_support::Temp_Dir dir;
  ASSERT_EQ(platform::run_program({"echo", "hello"}, dir.file("out.txt")), 0);
  std::ifstream in(dir.file("out.txt"));
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "hello");
}

TEST(PlatformSystem, SpawnAndExitHooksInterceptAndTrace) {
  std::vector<std::string> seen;
  bool waited = false;
  platform::set_spawn_hook([&](const std::vector<std::string>& argv, bool wait) -> std::optional<int> {
    seen = argv;
    waited = wait;
    return 3;
  });
  platform::clear_trace();
  EXPECT_EQ(platform::run_program({"vm8_compress", "-i", "x.pgm"}), 3);
  EXPECT_EQ(seen, (std::vector<std::string>{"vm8_compress", "-i", "x.pgm"}));
  EXPECT_TRUE(waited);
  EXPECT_FALSE(platform::start_program({"kestrova"}));  // the hook's 3 means "not started"
  EXPECT_FALSE(waited);
  platform::set_spawn_hook({});

  int exit_code = -1;
  platform::set_exit_hook([&](int code) { exit_code = code; });
  platform::exit_process(0);
  EXPECT_EQ(exit_code, 0);
  platform::set_exit_hook({});
  EXPECT_TRUE(platform::trace_contains("run_program vm8_compress -i x.pgm"));
  EXPECT_TRUE(platform::trace_contains("exit_process 0"));
}

TEST(PlatformSystemDeathTest, ExitProcessEndsWithTheCodeWithoutAHook) {
  EXPECT_EXIT(platform::exit_process(5), ::testing::ExitedWithCode(5), "");
}

}  // namespace
