#include "platform/system.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/trace.h"
#include "tests/support/file_size_limit.h"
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

std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// One save over an older file that a rename would not keep what it was.
struct Save_Through {
  const char* what;
  // Makes the folder (`dir`, the current folder) and returns the name saved to.
  std::string (*setup)(const std::string& dir);
  bool as_nobody;          // saved by an unprivileged user
  rlim_t size_limit;       // a full disk after this many bytes (0: none)
  bool saved;              // what the call answers
  const char* saved_to;    // the file that must hold the new bytes, or the older ones if not saved
  const char* other_name;  // another name that must show the same file ("" for none)
  unsigned mode;           // permissions kept (0: not checked)
  gid_t group;             // group kept (0: not checked)
};

constexpr uid_t nobody = 65534;
const std::string older_text = "older image";
const std::string long_name = std::string(246, 'n') + ".pgm";

void make(const std::string& path, unsigned mode, uid_t owner, gid_t group) {
  std::ofstream(path) << older_text;
  if (chmod(path.c_str(), mode) != 0 || chown(path.c_str(), owner, group) != 0) std::_Exit(3);
}

int save_through(const Save_Through& c) {
  test_support::Temp_Dir scratch;
  const std::string dir = scratch.file("folder");
  std::filesystem::create_directory(dir);
  if (chdir(dir.c_str()) != 0) return 3;
  const std::string name = c.setup(dir);
  const auto entries = [] {
    const std::filesystem::recursive_directory_iterator all(".");
    return std::distance(begin(all), end(all));
  };
  const auto before = entries() + (c.saved && !std::filesystem::exists(c.saved_to));
  const auto fail = [](const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  };
  // The folders above stay root's: the unprivileged user works from the current folder.
  if (c.as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
    return fail("cannot become nobody");
  if (c.size_limit && !test_support::limit_file_size(c.size_limit)) return fail("no file-size limit");
  const std::string image(c.size_limit ? 4000 : 9, 'x');
  if (platform::write_file_atomically(name, image.data(), image.size()) != c.saved)
    return fail(c.saved ? "not saved" : "called saved");
  const std::string now = contents(c.saved_to);
  if (now != (c.saved ? image : older_text)) return fail(c.saved_to + std::string(" holds ") + now);
  struct stat st {
  }, link{};
  if (lstat(c.saved_to, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a plain file");
  if (*c.other_name && (lstat(c.other_name, &link) != 0 || contents(c.other_name) != now))
    return fail(std::string(c.other_name) + " shows another file");
  if (c.mode && (st.st_mode & 07777) != c.mode) return fail("permissions not kept");
  if (c.group && st.st_gid != c.group) return fail("group not kept");
  if (entries() != before) return fail("files beside the target");
  return 0;
}

// Links are followed, and where renaming a new file over the older one would not keep it
// what it was (another name, its owner or group, a folder taking no new file, a sticky
// folder, a name at the length limit), the file is still saved; a full disk keeps it whole.
TEST(PlatformSystem, SavingKeepsTheFileWhatItWas) {
  const auto link = [](const std::string&) {
    make("real.pgm", 0644, getuid(), getgid());
    if (symlink("real.pgm", "r.pgm") != 0) std::_Exit(3);
    return std::string("r.pgm");
  };
  const auto far_link = [](const std::string& dir) {
    std::filesystem::create_directory("sub");
    make("sub/real.pgm", 0644, getuid(), getgid());
    if (symlink((dir + "/sub/real.pgm").c_str(), "hop") != 0 || symlink("hop", "r.pgm") != 0) std::_Exit(3);
    return std::string("r.pgm");
  };
  const auto hard_link = [](const std::string&) {
    make("r.pgm", 0644, getuid(), getgid());
    if (::link("r.pgm", "second.pgm") != 0) std::_Exit(3);
    return std::string("r.pgm");
  };
  const auto closed_folder = [](const std::string& dir) {
    make("r.pgm", 0644, nobody, nobody);
    if (chmod(dir.c_str(), 0755) != 0) std::_Exit(3);
    return std::string("r.pgm");
  };
  const auto sticky_folder = [](const std::string& dir) {
    make("r.pgm", 0666, 0, 0);
    if (chmod(dir.c_str(), 01777) != 0) std::_Exit(3);
    return std::string("r.pgm");
  };
  const auto other_group = [](const std::string&) {
    make("r.pgm", 0640, 0, nobody);
    return std::string("r.pgm");
  };
  const auto long_target = [](const std::string&) {
    make(long_name.c_str(), 0644, getuid(), getgid());
    return long_name;
  };
  const auto long_new = [](const std::string&) { return long_name; };
  // Owners are set up only where this user may give files away (root, not in a narrow user
  // namespace).
  test_support::Temp_Dir probe;
  std::ofstream(probe.file("owned")) << "";
  const bool root = geteuid() == 0 && chown(probe.file("owned").c_str(), nobody, nobody) == 0;
  const std::vector<Save_Through> cases = {
      {"a link", link, false, 0, true, "real.pgm", "r.pgm", 0, 0},
      {"a chain of links to another folder", far_link, false, 0, true, "sub/real.pgm", "r.pgm", 0, 0},
      {"two names", hard_link, false, 0, true, "r.pgm", "second.pgm", 0, 0},
      {"two names, full disk", hard_link, false, 1000, false, "r.pgm", "second.pgm", 0, 0},
      {"a name of 250 characters", long_target, false, 0, true, long_name.c_str(), "", 0644, 0},
      {"a new name of 250 characters", long_new, false, 0, true, long_name.c_str(), "", 0, 0},
      {"a group of its own", other_group, false, 0, true, "r.pgm", "", 0640, nobody},
      {"a folder refusing new files", closed_folder, true, 0, true, "r.pgm", "", 0644, nobody},
      {"another user's file, sticky folder", sticky_folder, true, 0, true, "r.pgm", "", 0666, 0},
  };
  for (const Save_Through& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.as_nobody || c.group) && !root) continue;
    EXPECT_EXIT(std::_Exit(save_through(c)), testing::ExitedWithCode(0), "");
  }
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
