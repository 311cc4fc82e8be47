#include "platform/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/paths.h"
#include "platform/trace.h"

extern char** environ;

namespace platform {
namespace {

// Hooks survive between calls by design: a test installs them once for its run.
Spawn_Hook spawn_hook;
Exit_Hook exit_hook;

File_Time to_file_time(const struct statx_timestamp& t) {
  return static_cast<File_Time>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

std::string joined(const std::vector<std::string>& argv) {
  std::string out;
  for (const auto& a : argv) {
    if (!out.empty()) out += ' ';
    out += a;
  }
  return out;
}

// Starts argv; returns the child's pid or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& stdout_path) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The program starts as from a shell: the file-size limit's signal as the system sets it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGXFSZ);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  if (!stdout_path.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = argv[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ)
                     : posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return rc == 0 ? pid : -1;
}

}  // namespace

std::uint32_t tick_count_ms() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::string program_path() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string program_folder() { return folder_of(program_path()); }

bool create_folder(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st {};
  return errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

namespace {

// A file descriptor closed when it goes.
class Fd final {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  operator int() const { return fd_; }
  // Closes now, for the close's own error.
  bool close_now() { return close(std::exchange(fd_, -1)) == 0; }
  // Hands the descriptor on.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// In a sticky folder anyone may write to (the system's temporary folder), only what belongs
// to this user or to the folder's owner is trusted: a link there is followed, and a file
// there is written, only then. The kernel's guards against what others plant in such
// folders, kept here whatever the machine's setting.
bool trusted_in(int folder, const struct stat& entry) {
  struct stat st {};
  if (fstat(folder, &st) != 0) return false;
  const bool shared = (st.st_mode & S_ISVTX) && (st.st_mode & S_IWOTH);
  return !shared || entry.st_uid == geteuid() || entry.st_uid == st.st_uid;
}

std::deque<std::string> names_of(const std::string& path) {
  std::deque<std::string> names;
  for (std::size_t at = 0;;) {
    const std::size_t slash = path.find('/', at);
    names.push_back(path.substr(at, slash - at));
    if (slash == std::string::npos) return names;
    at = slash + 1;
  }
}

// A link's whole text. Links the system makes up (those of /proc) report a size of 0, so a
// full buffer is read again larger rather than taken as the whole.
bool link_text(int entry, const struct stat& st, std::string& text) {
  std::vector<char> buffer(static_cast<std::size_t>(std::max<off_t>(st.st_size, 255)) + 1);
  for (;;) {
    const ssize_t n = readlinkat(entry, "", buffer.data(), buffer.size());
    if (n <= 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    if (buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

// Links of /proc lead where the system knows, not where their text says.
bool made_up_by_the_system(int entry, const struct stat& st) {
  struct statfs fs {};
  return st.st_size == 0 || (fstatfs(entry, &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC);
}

// Where a path's file is: its folder (opened for lookups only), its name there and, for a
// file that exists, what it is.
struct Place {
  Fd folder;
  std::string name;
  bool exists = false;
  struct stat st {};
};

// Walks the path one name at a time, so that what was checked is what is used. As the
// kernel does, the link at the end of the path (and each hop of its chain) is checked
// before it is followed; links the path passes through as folders are followed.
bool locate(const std::string& path, Place& place) {
  if (path.empty()) return false;
  std::deque<std::string> names = names_of(path);
  Fd folder(open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  // A link the system makes up at the end of the path must lead where its text says.
  std::optional<struct stat> made_up;
  for (int links = 0; folder >= 0 && !names.empty();) {
    std::string name = std::move(names.front());
    names.pop_front();
    const bool last = names.empty();
    if (name.empty() || name == ".") {
      if (last) return false;  // the path names a folder
      continue;
    }
    Fd entry(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (entry < 0 || fstat(entry, &st) != 0) {
      if (errno != ENOENT || !last || name == ".." || made_up) return false;
      place = {std::move(folder), std::move(name)};
      return true;
    }
    if (S_ISLNK(st.st_mode)) {
      if (++links > 40 || (last && !trusted_in(folder, st))) return false;
      if (made_up_by_the_system(entry, st)) {
        // Its text may name no path ("pipe:[7]", "/a (deleted)"): the system's own lookup
        // says where it leads.
        Fd target(openat(folder, name.c_str(), O_PATH | O_CLOEXEC | (last ? 0 : O_DIRECTORY)));
        struct stat real {};
        if (target < 0 || fstat(target, &real) != 0) return false;
        if (!last) {
          folder = std::move(target);
          continue;
        }
        made_up = real;
      }
      std::string to;
      if (!link_text(entry, st, to)) return false;
      if (to[0] == '/') folder = Fd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
      const auto more = names_of(to);
      names.insert(names.begin(), more.begin(), more.end());
    } else if (last) {
      if (S_ISDIR(st.st_mode)) return false;
      if (made_up && (made_up->st_dev != st.st_dev || made_up->st_ino != st.st_ino)) return false;
      place = {std::move(folder), std::move(name), true, st};
      return true;
    } else if (S_ISDIR(st.st_mode)) {
      folder = std::move(entry);
    } else {
      return false;
    }
  }
  return false;
}

bool write_all(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Into the file itself, for a file the rename would not keep what it is (another name, an
// owner, attributes, a folder that takes no new file). Its blocks are reserved first where
// the file system can, so a full disk still leaves it as it was; flushed, it is on the disk
// when this returns true.
bool write_in_place(int fd, const void* data, std::size_t size, bool flush) {
  const bool reserved = size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 ||
                        errno == EOPNOTSUPP || errno == ENOSYS;
  return reserved && write_all(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0 &&
         (!flush || fsync(fd) == 0);
}

// A temporary name beside `name` within the folder's name limit.
std::string temporary_name(int folder, const std::string& name, unsigned serial) {
  const long limit = fpathconf(folder, _PC_NAME_MAX);
  const std::string tail = ".part" + std::to_string(getpid()) + "-" + std::to_string(serial);
  const std::size_t room = static_cast<std::size_t>(limit > 0 ? limit : 255) - tail.size();
  return name.substr(0, std::min(name.size(), room)) + tail;
}

// Names of a file's extended attributes; false when they cannot be listed.
bool attribute_names(int fd, std::vector<std::string>& names) {
  std::vector<char> list(1024);
  ssize_t n;
  while ((n = flistxattr(fd, list.data(), list.size())) < 0) {
    if (errno == ENOTSUP) {  // a file system that keeps none
      n = 0;
      break;
    }
    if (errno != ERANGE) return false;
    list.resize(list.size() * 4);
  }
  names.clear();
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(&list[at])) + 1) names.emplace_back(&list[at]);
  return true;
}

bool attribute(int fd, const std::string& name, std::string& value) {
  for (std::size_t room = 256;; room *= 4) {
    value.resize(room);
    const ssize_t n = fgetxattr(fd, name.c_str(), value.data(), room);
    if (n >= 0) {
      value.resize(static_cast<std::size_t>(n));
      return true;
    }
    if (errno != ERANGE || room > (1u << 20)) return false;
  }
}

// Gives the new file the older one's extended attributes (its access list and labels among
// them) and no others, such as an access list it took from its folder.
bool copy_attributes(int from, int to) {
  std::vector<std::string> older, newer;
  if (!attribute_names(from, older) || !attribute_names(to, newer)) return false;
  for (const std::string& name : newer)
    if (std::find(older.begin(), older.end(), name) == older.end() && fremovexattr(to, name.c_str()) != 0) return false;
  std::string value, present;
  for (const std::string& name : older) {
    if (!attribute(from, name, value)) return false;
    if (attribute(to, name, present) && present == value) continue;
    if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// The new file as the older one was: owner and group, then attributes (an owner change drops
// some), then permissions (a change of owner or access list may alter them).
bool take_over(int fd, int older_fd, const struct stat& older) {
  return fchown(fd, older.st_uid, older.st_gid) == 0 && copy_attributes(older_fd, fd) &&
         fchmod(fd, older.st_mode & 07777) == 0;
}

// Whether `size` more bytes in a file of `used` bytes stay within the file-size limit.
bool within_size_limit(std::uint64_t used, std::uint64_t size) {
  rlimit limit{};
  return getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         (used <= limit.rlim_cur && size <= limit.rlim_cur - used);
}

// Another program may replace or create the file between the walk and the open: the walk is
// taken again, a bounded number of times.
constexpr int walks = 8;

// The older file at a place, opened for writing: refused as writing it would be, and it must
// still be the file looked at. `changed` tells a file replaced since the walk.
Fd open_older(const Place& place, int flags, struct stat& was, bool& changed) {
  changed = false;
  // A pipe or a device is never written (opening a pipe would wait for a reader), nor a file
  // another user left in a shared folder.
  if (!S_ISREG(place.st.st_mode) || !trusted_in(place.folder, place.st)) return Fd();
  Fd older(openat(place.folder, place.name.c_str(), flags | O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (older < 0) {
    changed = errno == ENOENT || errno == ELOOP;
    return Fd();
  }
  if (fstat(older, &was) != 0 || !S_ISREG(was.st_mode)) return Fd();
  if (was.st_dev != place.st.st_dev || was.st_ino != place.st.st_ino) {
    changed = true;
    return Fd();
  }
  return older;
}

bool save(const std::string& path, const void* data, std::size_t size, bool flush) {
  keep_running_past_file_size_limit();
  if (!within_size_limit(0, size)) return false;
  Place place;
  Fd older;
  struct stat was {};
  for (int walk = 0;; ++walk) {
    if (!locate(path, place)) return false;
    if (!place.exists) break;
    bool changed = false;
    older = open_older(place, 0, was, changed);
    if (older >= 0) break;
    if (!changed || walk + 1 == walks) return false;
  }
  const int folder = place.folder;
  const char* name = place.name.c_str();
  // A rename would leave a second name with the old contents.
  if (place.exists && was.st_nlink > 1) return write_in_place(older, data, size, flush);
  // A name of its own per process and call: a stale file is never written through.
  static std::atomic<unsigned> serial{0};
  std::string temporary;
  Fd fd;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name(folder, place.name, serial++);
    fd = Fd(openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return place.exists && write_in_place(older, data, size, flush);
  // The new file is the older one's, or the older one is written in place.
  if (place.exists && !take_over(fd, older, was)) {
    fd.close_now();
    unlinkat(folder, temporary.c_str(), 0);
    return write_in_place(older, data, size, flush);
  }
  // Flushed, on the disk before it replaces the older file, so a power cut leaves one or the
  // other.
  bool ok = write_all(fd, data, size) && (!flush || fsync(fd) == 0);
  ok = fd.close_now() && ok;
  if (ok && renameat(folder, temporary.c_str(), folder, name) == 0) {
    // The rename itself reaches the disk with the folder; the file is saved either way.
    if (flush) {
      const Fd listing(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (listing >= 0) fsync(listing);
    }
    return true;
  }
  const int refused = errno;
  unlinkat(folder, temporary.c_str(), 0);
  // A folder that refuses the rename (another user's file under a sticky bit) still has the
  // file written as before; a failed write keeps the older file.
  return ok && place.exists && (refused == EPERM || refused == EACCES) && write_in_place(older, data, size, flush);
}

}  // namespace

void keep_running_past_file_size_limit() {
  // Only the default, which ends the program, is replaced: a handler of the program's stays.
  struct sigaction now {};
  if (sigaction(SIGXFSZ, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) std::signal(SIGXFSZ, SIG_IGN);
}

bool write_file_atomically(const std::string& path, const void* data, std::size_t size) {
  return save(path, data, size, true);
}

bool write_run_file(const std::string& path, const void* data, std::size_t size) {
  return save(path, data, size, false);
}

std::FILE* open_file_for_append(const std::string& path) {
  keep_running_past_file_size_limit();
  for (int walk = 0; walk < walks; ++walk) {
    Place place;
    if (!locate(path, place)) return nullptr;
    Fd fd;
    if (place.exists) {
      struct stat was {};
      bool changed = false;
      fd = open_older(place, O_APPEND, was, changed);
      if (fd < 0) {
        if (changed) continue;
        return nullptr;
      }
      // A log at the limit takes no line; the caller says so as for a log it cannot open.
      if (!within_size_limit(static_cast<std::uint64_t>(was.st_size), 1)) return nullptr;
    } else {
      // A new file is made here and never through a name that appeared since the walk: a log
      // another program made meanwhile is walked to again.
      fd = Fd(openat(place.folder, place.name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
      if (fd < 0) {
        if (errno == EEXIST) continue;
        return nullptr;
      }
    }
    std::FILE* file = fdopen(fd, "a");
    if (file) (void)fd.release();
    return file;
  }
  return nullptr;
}

std::string current_folder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

bool set_current_folder(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

bool same_folder(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa {}, sb {};
  const bool a_found = ::stat(a.c_str(), &sa) == 0, b_found = ::stat(b.c_str(), &sb) == 0;
  if (a_found && b_found) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (a_found || b_found) return false;
  // A trailing separator names the same folder as none.
  auto resolved = [](const std::string& path, std::error_code& error) {
    std::filesystem::path p = std::filesystem::weakly_canonical(path, error);
    if (p.has_relative_path() && !p.has_filename()) p = p.parent_path();
    return p;
  };
  std::error_code a_error, b_error;
  const std::filesystem::path ra = resolved(a, a_error), rb = resolved(b, b_error);
  return !a_error && !b_error && ra == rb;
}

Folder_Listing list_folder(const std::string& folder) {
  Folder_Listing listing;
  const std::string dir_path = folder.empty() ? std::string(".") : folder;
  DIR* dir = opendir(dir_path.c_str());
  if (!dir) {
    listing.error = errno;
    return listing;
  }
  listing.opened = true;
  const int dir_fd = dirfd(dir);
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (!entry) {
      listing.error = errno;
      break;
    }
    Folder_Entry out;
    out.name = entry->d_name;
    struct statx st {};
    if (statx(dir_fd, entry->d_name, AT_SYMLINK_NOFOLLOW,
              STATX_TYPE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME, &st) == 0) {
      out.is_directory = S_ISDIR(st.stx_mode);
      out.size = st.stx_size;
      out.last_access_time = to_file_time(st.stx_atime);
      out.last_write_time = to_file_time(st.stx_mtime);
      if (st.stx_mask & STATX_BTIME) {
        out.creation_time = to_file_time(st.stx_btime);
        out.has_birth_time = true;
      } else {
        const File_Time changed = to_file_time(st.stx_ctime);
        out.creation_time = std::min(out.last_write_time, changed);
      }
    } else {
      out.is_directory = entry->d_type == DT_DIR;
    }
    listing.entries.push_back(std::move(out));
  }
  closedir(dir);
  return listing;
}

std::string error_text(int error) { return std::strerror(error); }

int run_program(const std::vector<std::string>& argv, const std::string& stdout_path) {
  trace_event("run_program " + joined(argv));
  if (spawn_hook)
    if (auto result = spawn_hook(argv, true)) return *result;
  const pid_t pid = spawn(argv, stdout_path);
  if (pid < 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool start_program(const std::vector<std::string>& argv) {
  trace_event("start_program " + joined(argv));
  if (spawn_hook)
    if (auto result = spawn_hook(argv, false)) return *result == 0;
  const pid_t pid = spawn(argv, {});
  if (pid < 0) return false;
  // Not waited for: the new instance lives on its own; it is reaped when this process ends.
  return true;
}

void set_spawn_hook(Spawn_Hook hook) { spawn_hook = std::move(hook); }

void exit_process(int code) {
  trace_event("exit_process " + std::to_string(code));
  if (exit_hook) {
    exit_hook(code);
    return;
  }
  std::exit(code);
}

void set_exit_hook(Exit_Hook hook) { exit_hook = std::move(hook); }

}  // namespace platform
