#include "platform/system.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <map>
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
  bool as_nobody;           // saved by an unprivileged user
  rlim_t size_limit;        // a full disk after this many bytes (0: none)
  bool saved;               // what the call answers; a refused save leaves the folder as it was
  const char* saved_to;     // the file that must hold the new bytes, or the older ones if not saved ("": none)
  const char* other_name;   // another name that must show the same file ("" for none)
  unsigned mode;            // permissions kept (0: not checked)
  gid_t group;              // group kept (0: not checked)
  bool other_user = false;  // the set-up gives files or links to another user
  bool attributes = false;  // the set-up gives files extended attributes
};

constexpr uid_t nobody = 65534;
const std::string older_text = "older image";
const std::string long_name = std::string(246, 'n') + ".pgm";

void make(const std::string& path, unsigned mode, uid_t owner, gid_t group) {
  std::ofstream(path) << older_text;
  if (chmod(path.c_str(), mode) != 0 || chown(path.c_str(), owner, group) != 0) std::_Exit(3);
}

// A link made by another user, as one planted in a shared folder would be.
void plant(const char* target, const char* link) {
  const pid_t pid = fork();
  if (pid == 0) {
    const bool made =
        setgroups(0, nullptr) == 0 && setgid(nobody) == 0 && setuid(nobody) == 0 && symlink(target, link) == 0;
    _exit(made ? 0 : 1);
  }
  int status = 1;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || status != 0) std::_Exit(3);
}

// An access list as the file system stores it: the owner, the user nobody, the owning
// group, the mask and the others, each with the rights given (4 read, 2 write, 1 run).
std::string access_list(std::uint16_t owner, std::uint16_t named, std::uint16_t group, std::uint16_t mask,
                        std::uint16_t other) {
  std::string out;
  const auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i));
  };
  put(2, 4);  // the format's version
  const std::uint32_t no_id = 0xffffffff;
  const std::uint32_t entries[][3] = {
      {0x01, owner, no_id}, {0x02, named, nobody}, {0x04, group, no_id}, {0x10, mask, no_id}, {0x20, other, no_id}};
  for (const auto& e : entries) {
    put(e[0], 2);
    put(e[1], 2);
    put(e[2], 4);
  }
  return out;
}

bool set_attribute(const char* path, const char* name, const std::string& value) {
  return setxattr(path, name, value.data(), value.size(), 0) == 0;
}

// The extended attributes of a file by name, its access list among them.
std::map<std::string, std::string> attributes_of(const char* path) {
  std::map<std::string, std::string> out;
  std::vector<char> names(65536), value(65536);
  const ssize_t n = llistxattr(path, names.data(), names.size());
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
    const ssize_t size = lgetxattr(path, &names[at], value.data(), value.size());
    out[&names[at]] = size < 0 ? "unreadable" : std::string(value.data(), static_cast<std::size_t>(size));
  }
  return out;
}

// Everything below the current folder, name by name: kind, permissions, owner, and a
// file's contents or a link's target (a pipe is not opened).
std::map<std::string, std::string> folder_tree() {
  std::map<std::string, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(".")) {
    struct stat st {};
    if (lstat(entry.path().c_str(), &st) != 0) continue;
    std::string& what = out[entry.path().string()];
    what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
    if (S_ISREG(st.st_mode)) what += contents(entry.path());
    if (S_ISLNK(st.st_mode)) what += std::filesystem::read_symlink(entry.path()).string();
  }
  return out;
}

// Whether the file's blocks are all on the disk: none waits to be allocated or written.
// Unknown (true) where the file system does not map its files.
bool on_disk(const char* path) {
  constexpr std::size_t room = 64;
  std::vector<std::uint64_t> buffer((sizeof(fiemap) + room * sizeof(fiemap_extent)) / 8 + 1);
  auto* map = reinterpret_cast<fiemap*>(buffer.data());
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_extent_count = room;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  const bool mapped = fd >= 0 && ioctl(fd, FS_IOC_FIEMAP, map) == 0;
  if (fd >= 0) close(fd);
  const auto pending = FIEMAP_EXTENT_DELALLOC | FIEMAP_EXTENT_UNKNOWN | FIEMAP_EXTENT_UNWRITTEN;
  return !mapped || std::none_of(map->fm_extents, map->fm_extents + map->fm_mapped_extents,
                                 [&](const fiemap_extent& e) { return e.fe_flags & pending; });
}

// Set-ups shared by the save and log tables: each makes the current folder and gives the
// name written to.
std::string link(const std::string&) {
  make("real.pgm", 0644, getuid(), getgid());
  if (symlink("real.pgm", "r.pgm") != 0) std::_Exit(3);
  return "r.pgm";
}

// A shared folder like the system's temporary one, with a private file of root's.
void shared_folder(const std::string& dir) {
  if (chmod(dir.c_str(), 01777) != 0 || mkdir("private", 0700) != 0) std::_Exit(3);
  make("private/secret", 0600, 0, 0);
}

std::string planted(const std::string& dir) {
  shared_folder(dir);
  plant("private/secret", "r.pgm");
  return "r.pgm";
}

std::string planted_dangling(const std::string& dir) {
  shared_folder(dir);
  plant("private/made.pgm", "r.pgm");
  return "r.pgm";
}

// A file another user left in a shared folder, writable by all.
std::string left_by_another(const std::string& dir) {
  shared_folder(dir);
  make("r.pgm", 0666, nobody, nobody);
  return "r.pgm";
}

// A colleague's link to a folder, as "/tmp/patients -> /data/patients": the kernel follows
// links that a path passes through as folders wherever they stand.
std::string planted_folder(const std::string& dir) {
  shared_folder(dir);
  plant("private", "shared");
  return "shared/secret";
}

std::string pipe(const std::string&) {
  if (mkfifo("r.pgm", 0666) != 0) std::_Exit(3);
  return "r.pgm";
}

std::string device(const std::string&) {
  if (symlink("/dev/null", "r.pgm") != 0) std::_Exit(3);
  return "r.pgm";
}

// A child's failed check: why on stderr, exit code 1.
int fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

int save_through(const Save_Through& c) {
  test_support::Temp_Dir scratch;
  const std::string dir = scratch.file("folder");
  if (!std::filesystem::create_directory(dir) || chdir(dir.c_str()) != 0) return 3;
  const std::string name = c.setup(dir);
  const auto entries = [] {
    const std::filesystem::recursive_directory_iterator all(".");
    return std::distance(begin(all), end(all));
  };
  const auto before = entries() + (c.saved && !std::filesystem::exists(c.saved_to));
  const auto tree = folder_tree();
  const bool older = *c.saved_to && std::filesystem::exists(c.saved_to);
  const auto older_attributes = older ? attributes_of(c.saved_to) : std::map<std::string, std::string>{};
  // The folders above stay root's: the unprivileged user works from the current folder.
  if (c.as_nobody && (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
    return fail("cannot become nobody");
  // The limit's signal keeps its default: a save must not end the program.
  if (c.size_limit && !test_support::limit_file_size(c.size_limit)) return fail("no file-size limit");
  std::signal(SIGXFSZ, SIG_DFL);
  // Larger than a block, so a write in place needs new blocks too.
  const std::string image(c.size_limit ? 4000 : 9000, 'x');
  // A save never waits: one that does is ended here.
  alarm(30);
  if (platform::write_file_atomically(name, image.data(), image.size()) != c.saved)
    return fail(c.saved ? "not saved" : "called saved");
  alarm(0);
  if (!c.saved && folder_tree() != tree) return fail("the folder changed");
  if (!*c.saved_to) return entries() == before ? 0 : fail("files beside the target");
  const std::string now = contents(c.saved_to);
  if (now != (c.saved ? image : older_text)) return fail(c.saved_to + std::string(" holds ") + now);
  struct stat st {
  }, link{};
  if (lstat(c.saved_to, &st) != 0 || !S_ISREG(st.st_mode)) return fail("not a plain file");
  if (*c.other_name && (lstat(c.other_name, &link) != 0 || contents(c.other_name) != now))
    return fail(std::string(c.other_name) + " shows another file");
  if (c.mode && (st.st_mode & 07777) != c.mode) return fail("permissions not kept");
  if (c.group && st.st_gid != c.group) return fail("group not kept");
  if (older && attributes_of(c.saved_to) != older_attributes) return fail("extended attributes not kept");
  if (c.saved && !on_disk(c.saved_to)) return fail("not flushed to the disk");
  if (entries() != before) return fail("files beside the target");
  return 0;
}

// Links are followed, and where renaming a new file over the older one would not keep it
// what it was (another name, its owner or group, a folder taking no new file, a sticky
// folder, a name at the length limit, an access list or other attributes), the file is still
// saved, and on the disk when the call returns; a full disk keeps it whole. A link another
// user planted in a shared folder is not followed, unless the kernel's rule against such
// links would follow it; a pipe or a device is refused without waiting.
TEST(PlatformSystem, SavingKeepsTheFileWhatItWas) {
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
  const auto plain = [](const std::string&) {
    make("r.pgm", 0644, getuid(), getgid());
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
  const auto own_link_to_planted = [](const std::string& dir) {
    shared_folder(dir);
    plant("private/secret", "hop");
    if (symlink("hop", "r.pgm") != 0) std::_Exit(3);
    return std::string("r.pgm");
  };
  const auto folder_owners_link = [](const std::string& dir) {
    make("real.pgm", 0644, 0, 0);
    if (chown(dir.c_str(), nobody, nobody) != 0 || chmod(dir.c_str(), 01777) != 0) std::_Exit(3);
    plant("real.pgm", "r.pgm");
    return std::string("r.pgm");
  };
  const auto access_listed = [](const std::string&) {
    make("r.pgm", 0644, getuid(), getgid());
    if (!set_attribute("r.pgm", "system.posix_acl_access", access_list(6, 6, 4, 6, 4)) ||
        !set_attribute("r.pgm", "user.kestrova.label", "head CT"))
      std::_Exit(3);
    return std::string("r.pgm");
  };
  const auto listed_folder = [](const std::string& dir) {
    make("r.pgm", 0644, getuid(), getgid());
    if (!set_attribute(dir.c_str(), "system.posix_acl_default", access_list(7, 7, 5, 7, 5))) std::_Exit(3);
    return std::string("r.pgm");
  };
  // Owners are set up only where this user may give files away (root, not in a narrow user
  // namespace); attributes where the file system keeps them.
  test_support::Temp_Dir probe;
  const std::string probe_file = probe.file("owned");
  std::ofstream(probe_file) << "";
  const bool root = geteuid() == 0 && chown(probe_file.c_str(), nobody, nobody) == 0;
  const bool attributes = set_attribute(probe_file.c_str(), "user.kestrova.label", "probe") &&
                          set_attribute(probe_file.c_str(), "system.posix_acl_access", access_list(6, 6, 4, 6, 4));
  const std::vector<Save_Through> cases = {
      {"a link", link, false, 0, true, "real.pgm", "r.pgm", 0, 0},
      {"a chain of links to another folder", far_link, false, 0, true, "sub/real.pgm", "r.pgm", 0, 0},
      {"two names", hard_link, false, 0, true, "r.pgm", "second.pgm", 0, 0},
      {"two names, full disk", hard_link, false, 1000, false, "r.pgm", "second.pgm", 0, 0},
      {"one name, full disk", plain, false, 1000, false, "r.pgm", "", 0, 0},
      {"a name of 250 characters", long_target, false, 0, true, long_name.c_str(), "", 0644, 0},
      {"a new name of 250 characters", long_new, false, 0, true, long_name.c_str(), "", 0, 0},
      {"a group of its own", other_group, false, 0, true, "r.pgm", "", 0640, nobody},
      {"a folder refusing new files", closed_folder, true, 0, true, "r.pgm", "", 0644, nobody},
      {"another user's file, sticky folder", sticky_folder, true, 0, true, "r.pgm", "", 0666, 0},
      {"a link planted in a shared folder", planted, false, 0, false, "private/secret", "r.pgm", 0, 0, true},
      {"a dangling link planted in a shared folder", planted_dangling, false, 0, false, "", "", 0, 0, true},
      {"a link to a link planted in a shared folder", own_link_to_planted, false, 0, false, "", "", 0, 0, true},
      {"a folder link planted in a shared folder", planted_folder, false, 0, true, "private/secret", "shared/secret",
       0600, 0, true},
      {"a file another user left in a shared folder", left_by_another, false, 0, false, "r.pgm", "", 0, 0, true},
      {"a link of the shared folder's owner", folder_owners_link, false, 0, true, "real.pgm", "r.pgm", 0644, 0, true},
      {"a pipe", pipe, false, 0, false, "", "", 0, 0},
      {"a device", device, false, 0, false, "", "", 0, 0},
      {"an access list and a label", access_listed, false, 0, true, "r.pgm", "", 0664, 0, false, true},
      {"a folder's default access list", listed_folder, false, 0, true, "r.pgm", "", 0644, 0, false, true},
  };
  for (const Save_Through& c : cases) {
    SCOPED_TRACE(c.what);
    if ((c.as_nobody || c.group || c.other_user) && !root) continue;
    if (c.attributes && !attributes) continue;
    EXPECT_EXIT(std::_Exit(save_through(c)), testing::ExitedWithCode(0), "");
  }
}

// One log opened for appending: the file that must end with the line written, or, where
// the open is refused, a folder left as it was.
struct Append_Through {
  const char* what;
  std::string (*setup)(const std::string& dir);  // makes the current folder; gives the name opened
  bool other_user;                               // the set-up gives links to another user
  const char* appended_to;                       // "": refused
};

int append_through(const Append_Through& c) {
  test_support::Temp_Dir scratch;
  const std::string dir = scratch.file("folder");
  if (!std::filesystem::create_directory(dir) || chdir(dir.c_str()) != 0) return 3;
  const std::string name = c.setup(dir);
  const auto tree = folder_tree();
  const std::string older = *c.appended_to && std::filesystem::exists(c.appended_to) ? contents(c.appended_to) : "";
  // An open that waits is ended here.
  alarm(30);
  std::FILE* log = platform::open_file_for_append(name);
  alarm(0);
  if (!*c.appended_to) {
    if (log) std::fclose(log);
    if (log) return fail("opened");
    return folder_tree() == tree ? 0 : fail("the folder changed");
  }
  if (!log) return fail("not opened");
  const bool written = std::fputs("run\n", log) >= 0;
  if (std::fclose(log) != 0 || !written) return fail("not written");
  const std::string now = contents(c.appended_to);
  return now == older + "run\n" ? 0 : fail(std::string(c.appended_to) + " holds " + now);
}

// The study's log is appended with a save's care: through our own links, never through a
// link another user planted in a shared folder, and never waiting on a pipe.
TEST(PlatformSystem, LogsAreAppendedWithASavesCare) {
  const std::vector<Append_Through> cases = {
      {"a new log", [](const std::string&) { return std::string("r.log"); }, false, "r.log"},
      {"an older log",
       [](const std::string&) {
         make("r.log", 0644, getuid(), getgid());
         return std::string("r.log");
       },
       false, "r.log"},
      {"our own link", link, false, "real.pgm"},
      {"a link planted in a shared folder", planted, true, ""},
      {"a dangling link planted in a shared folder", planted_dangling, true, ""},
      {"a folder link planted in a shared folder", planted_folder, true, "private/secret"},
      {"a log another user left in a shared folder", left_by_another, true, ""},
      {"the shared folder owner's log",
       [](const std::string& dir) {
         make("r.log", 0666, nobody, nobody);
         if (chown(dir.c_str(), nobody, nobody) != 0 || chmod(dir.c_str(), 01777) != 0) std::_Exit(3);
         return std::string("r.log");
       },
       true, "r.log"},
      {"a pipe", pipe, false, ""},
      {"a device", device, false, ""},
      {"a folder",
       [](const std::string&) {
         if (mkdir("r.log", 0755) != 0) std::_Exit(3);
         return std::string("r.log");
       },
       false, ""},
  };
  test_support::Temp_Dir probe;
  std::ofstream(probe.file("owned")) << "";
  const bool root = geteuid() == 0 && chown(probe.file("owned").c_str(), nobody, nobody) == 0;
  for (const Append_Through& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.other_user && !root) continue;
    EXPECT_EXIT(std::_Exit(append_through(c)), testing::ExitedWithCode(0), "");
  }
}

// Links the system makes up report a size of 0 and may name no path at all: a save or a log
// through one goes where the system's own lookup goes, or is refused.
struct Through_Made_Up {
  const char* what;
  bool log;           // opened for appending rather than saved
  const char* path;   // "%d": the descriptor opened by the set-up
  const char* lands;  // the file, below the current folder, that must hold what was written ("": refused)
};

int through_made_up(const Through_Made_Up& c) {
  test_support::Temp_Dir scratch;
  // A current folder longer than the 256 characters a small read of its link would give.
  std::string dir = scratch.path();
  while (dir.size() < 285) dir += "/" + std::string(40, 'd');
  std::filesystem::create_directories(dir);
  if (chdir(dir.c_str()) != 0) return 3;
  make("open.pgm", 0644, getuid(), getgid());
  make("gone.pgm", 0644, getuid(), getgid());
  int descriptor = -1;
  int ends[2];
  if (std::string(c.what).find("pipe") != std::string::npos) {
    if (::pipe(ends) != 0) return 3;
    descriptor = ends[1];
  } else if (std::string(c.what).find("removed") != std::string::npos) {
    descriptor = open("gone.pgm", O_RDONLY);
    unlink("gone.pgm");
  } else {
    descriptor = open("open.pgm", O_RDONLY);
  }
  char path[64];
  std::snprintf(path, sizeof path, c.path, descriptor);
  const auto tree = folder_tree();
  const std::string text = "new image";
  bool written;
  if (c.log) {
    std::FILE* log = platform::open_file_for_append(path);
    written = log && std::fputs(text.c_str(), log) >= 0;
    if (log) written = std::fclose(log) == 0 && written;
  } else {
    written = platform::write_file_atomically(path, text.data(), text.size());
  }
  if (!*c.lands) return written ? fail("written") : folder_tree() == tree ? 0 : fail("the folder changed");
  if (!written) return fail("not written");
  const std::string now = contents(c.lands);
  return now == (c.log ? older_text : "") + text ? 0 : fail(std::string(c.lands) + " holds " + now);
}

TEST(PlatformSystem, LinksOfTheSystemLeadWhereTheSystemsLookupGoes) {
  const std::vector<Through_Made_Up> cases = {
      {"a new file through a long current folder's link", false, "/proc/self/cwd/new.pgm", "new.pgm"},
      {"a log through a long current folder's link", true, "/proc/self/cwd/open.pgm", "open.pgm"},
      {"an open file's link", false, "/proc/self/fd/%d", "open.pgm"},
      {"an open file's link, appended", true, "/proc/self/fd/%d", "open.pgm"},
      {"a pipe's link", false, "/proc/self/fd/%d", ""},
      {"a pipe's link, appended", true, "/proc/self/fd/%d", ""},
      {"a removed file's link", false, "/proc/self/fd/%d", ""},
      {"a removed file's link, appended", true, "/proc/self/fd/%d", ""},
  };
  for (const Through_Made_Up& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(std::_Exit(through_made_up(c)), testing::ExitedWithCode(0), "");
  }
}

// A log at or near the file-size limit: its line is lost and the caller hears of it, as for
// a log that cannot be opened or written; the program goes on.
TEST(PlatformSystem, ALogAtItsSizeLimitLosesTheLineNotTheProgram) {
  struct Case {
    const char* what;
    std::size_t older;  // bytes the log holds
    bool opens;
  };
  const Case cases[] = {{"at the limit", 1000, false}, {"a line short of it", 996, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto append = [&c] {
      test_support::Temp_Dir dir;
      const std::string path = dir.file("enhance_proc.log");
      std::ofstream(path) << std::string(c.older, 'l');
      if (!test_support::limit_file_size(1000)) return 3;
      std::signal(SIGXFSZ, SIG_DFL);
      std::FILE* log = platform::open_file_for_append(path);
      if (!log) return c.opens ? 1 : 0;
      if (!c.opens) return 1;
      const bool written = std::fputs("Zapis RECON - a line past the limit\n", log) >= 0;
      return std::fclose(log) != 0 || !written ? 0 : 1;
    };
    EXPECT_EXIT(std::_Exit(append()), testing::ExitedWithCode(0), "");
  }
}

// Two processes sharing a few counters, so that their walks, creations and renames interleave.
class Two_Processes {
 public:
  Two_Processes()
      : shared_(static_cast<Shared*>(
            mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))) {
    new (shared_) Shared{};
  }
  ~Two_Processes() { munmap(shared_, sizeof(Shared)); }
  // Both wait here before their round.
  void meet(int round) {
    shared_->met.fetch_add(1);
    while (shared_->met.load() < 2 * (round + 1)) sched_yield();
  }
  void finish() { shared_->done = true; }
  bool finished() const { return shared_->done; }
  // Runs `work(process)` in two children; the number of their rounds that failed.
  int failures(const std::function<int(int process)>& work) {
    pid_t children[2];
    for (int process = 0; process < 2; ++process) {
      children[process] = fork();
      if (children[process] == 0) _exit(std::min(work(process), 255));
    }
    int failed = 0;
    for (const pid_t child : children) {
      int status = 0;
      if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
      failed += WEXITSTATUS(status);
    }
    return failed;
  }

 private:
  struct Shared {
    std::atomic<int> met{0};
    std::atomic<bool> done{false};
  };
  Shared* shared_;
};

TEST(PlatformSystem, TwoProgramsAtOnceLoseNoLogLineAndNoSave) {
  test_support::Temp_Dir dir;
  {
    SCOPED_TRACE("each appending a line to a log neither finds");
    constexpr int rounds = 300;
    Two_Processes two;
    EXPECT_EQ(two.failures([&](int process) {
      int failed = 0;
      for (int round = 0; round < rounds; ++round) {
        two.meet(round);
        std::FILE* log = platform::open_file_for_append(dir.file(std::to_string(round) + ".log"));
        failed += !log || std::fprintf(log, "program %d\n", process) < 0;
        if (log) failed += std::fclose(log) != 0;
      }
      return failed;
    }),
              0);
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
      const std::string log = contents(dir.file(std::to_string(round) + ".log"));
      lost += log != "program 0\nprogram 1\n" && log != "program 1\nprogram 0\n";
    }
    EXPECT_EQ(lost, 0) << "logs without both lines";
  }
  // One program saves while the other saves the same name over and over, renaming its new
  // file over the older one as a save does.
  const auto saving = [&dir](bool (*write)(const std::string&, const void*, std::size_t), int saves) {
    const std::string path = dir.file("r.pgm");
    const std::string other = dir.file("other.part");
    std::ofstream(path) << older_text;
    Two_Processes two;
    const std::string image(9000, 'a');
    EXPECT_EQ(two.failures([&](int process) {
      if (process == 0) {
        while (!two.finished()) {
          std::ofstream(other) << image;
          if (std::rename(other.c_str(), path.c_str()) != 0) return 1;
        }
        return 0;
      }
      int failed = 0;
      for (int save = 0; save < saves; ++save) failed += !write(path, image.data(), image.size());
      two.finish();
      return failed;
    }),
              0);
    EXPECT_EQ(contents(path), image);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 301);
  };
  {
    SCOPED_TRACE("saving one name as another program does, run files");
    saving(platform::write_run_file, 1000);
  }
  {
    SCOPED_TRACE("saving one name as another program does, flushed");
    saving(platform::write_file_atomically, 100);
  }
}

// A run's files are written as a save is, without its flush: through our own links, never
// to a pipe, and keeping an older file whole on a full disk.
TEST(PlatformSystem, RunFilesAreWrittenWithASavesCareWithoutItsFlush) {
  test_support::Temp_Dir dir;
  const std::string path = dir.file("rec.pgm");
  std::ofstream(path) << older_text;
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(symlink("rec.pgm", dir.file("comp.qrn").c_str()), 0);
  ASSERT_TRUE(platform::write_run_file(dir.file("comp.qrn"), "coded", 5));
  EXPECT_EQ(contents(path), "coded");
  struct stat st {};
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  ASSERT_EQ(mkfifo(dir.file("rec.pgx").c_str(), 0666), 0);
  EXPECT_FALSE(platform::write_run_file(dir.file("rec.pgx"), "coded", 5));
  EXPECT_EXIT(
      {
        if (!test_support::limit_file_size(8)) std::_Exit(3);
        std::_Exit(platform::write_run_file(path, "a longer image", 14) ? 1 : contents(path) == "coded" ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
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

// One folder spelled in the ways paths reach it is one folder; another folder, a file in
// it, or a path that names nothing is not. Where both resolve, the file system's own
// answer (std::filesystem::equivalent) agrees.
TEST(PlatformSystem, SameFolderHoweverItIsSpelled) {
  namespace fs = std::filesystem;
  test_support::Temp_Dir dir;
  const std::string d = dir.path().string();
  fs::create_directories(dir.path() / "parent" / "study");
  fs::create_directories(dir.path() / "parent" / "x");
  fs::create_directories(dir.path() / "copy");
  fs::create_directory_symlink(dir.path() / "parent" / "study", dir.path() / "link");
  fs::create_directory_symlink("parent/study", dir.path() / "relative_link");
  fs::create_directory_symlink(dir.path() / "link", dir.path() / "link_to_link");
  fs::create_directory_symlink(dir.path() / "copy", dir.path() / "link_to_copy");
  fs::create_directory_symlink(dir.path() / "parent" / "removed", dir.path() / "dangling");
  std::ofstream(dir.file("parent/study/IM1.dcm")) << "x";
  const std::string study = d + "/parent/study";
  struct Case {
    const char* what;
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"the same text", study, study, true},
      {"a trailing separator", study, study + "/", true},
      {"two trailing separators", study + "//", study, true},
      {"a doubled separator", d + "/parent//study", study, true},
      {"'.' inside", d + "/parent/./study", study, true},
      {"'.' at the end", study + "/.", study, true},
      {"'..' of a sibling", d + "/parent/x/../study", study, true},
      {"a link to the folder", d + "/link", study, true},
      {"a relative link to the folder", d + "/relative_link/", study, true},
      {"a link to a link to the folder", d + "/link_to_link", d + "/parent/./study", true},
      // ".." after a link leaves the link's target, not the link: "link/.." is "parent".
      {"'..' after the link", d + "/link/../study", study, true},
      {"the link's target's parent", d + "/link/..", d + "/parent", true},
      {"the link's own folder", d + "/link/..", d, false},
      {"a sibling folder", d + "/parent/x", study, false},
      {"another folder with its files", d + "/copy", study, false},
      {"a link to another folder", d + "/link_to_copy", study, false},
      {"the parent folder", d + "/parent", study, false},
      {"a file in the folder", study + "/IM1.dcm", study, false},
      // Names that resolve to nothing: the same folder only when both, resolved as far as
      // they exist, agree.
      {"a removed folder with a trailing separator", d + "/parent/removed/", d + "/parent/removed", true},
      {"a removed folder through '..'", d + "/parent/x/../removed", d + "/parent//removed", true},
      {"two removed folders", d + "/parent/removed", d + "/parent/gone", false},
      {"a dangling link and its target", d + "/dangling", d + "/parent/removed", false},
      {"a path through a missing folder", d + "/parent/missing/../study", study, false},
      {"a missing path and an empty one", d + "/parent/removed", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::same_folder(c.a, c.b), c.same) << c.what << ": " << c.a << " and " << c.b;
    EXPECT_EQ(platform::same_folder(c.b, c.a), c.same) << c.what << ", the other way";
    std::error_code error;
    const bool equivalent = fs::equivalent(c.a, c.b, error);
    if (!error) {
      EXPECT_EQ(equivalent, c.same) << c.what;
    }
  }
  // A relative path is taken from the current folder.
  test_support::Current_Dir_Guard back_after(fs::current_path());
  ASSERT_TRUE(platform::set_current_folder(d + "/parent"));
  EXPECT_TRUE(platform::same_folder("study", study));
  EXPECT_TRUE(platform::same_folder("./x/../study/", d + "/link"));
  EXPECT_TRUE(platform::same_folder(".", d + "/parent/"));
  EXPECT_FALSE(platform::same_folder("x", study));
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
