#include "platform/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
  if (!stdout_path.empty())
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = argv[0].find('/') == std::string::npos
                     ? posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ)
                     : posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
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

// The file a path names once its links are followed; "" for a loop of links.
std::string followed_links(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> target(std::max<std::size_t>(st.st_size, 255) + 2);
    const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
    if (n < 0) return path;
    const std::string to(target.data(), static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    path = to[0] == '/' || slash == std::string::npos ? to : path.substr(0, slash + 1) + to;
  }
  return {};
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
// owner, a folder that takes no new file). Its blocks are reserved first where the file
// system can, so a full disk still leaves it as it was.
bool write_in_place(const std::string& path, const void* data, std::size_t size) {
  rlimit limit{};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur) return false;
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = size == 0 || fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0 || errno == EOPNOTSUPP ||
            errno == ENOSYS;
  ok = ok && write_all(fd, data, size) && ftruncate(fd, static_cast<off_t>(size)) == 0;
  return close(fd) == 0 && ok;
}

// A temporary name beside `path` within the folder's name limit.
std::string temporary_name(const std::string& path, unsigned serial) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = path.substr(folder.size());
  const long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  const std::string tail = ".part" + std::to_string(getpid()) + "-" + std::to_string(serial);
  const std::size_t room = static_cast<std::size_t>(limit > 0 ? limit : 255) - tail.size();
  return folder + name.substr(0, std::min(name.size(), room)) + tail;
}

}  // namespace

bool write_file_atomically(const std::string& requested, const void* data, std::size_t size) {
  // A link at the path is followed: the file it names is the one saved.
  const std::string path = followed_links(requested);
  if (path.empty()) return false;
  struct stat older {};
  const bool replaces = stat(path.c_str(), &older) == 0;
  if (replaces && (S_ISDIR(older.st_mode) || access(path.c_str(), W_OK) != 0)) return false;
  // A rename would give a second name the old contents or a device a plain file.
  if (replaces && (!S_ISREG(older.st_mode) || older.st_nlink > 1)) return write_in_place(path, data, size);
  // A name of its own per process and call: a stale file is never written through.
  static std::atomic<unsigned> serial{0};
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name(path, serial++);
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return replaces && write_in_place(path, data, size);
  // The new file is the older one's: same owner, group and permissions, or it is written in place.
  if (replaces && (fchown(fd, older.st_uid, older.st_gid) != 0 || fchmod(fd, older.st_mode & 07777) != 0)) {
    close(fd);
    unlink(temporary.c_str());
    return write_in_place(path, data, size);
  }
  bool ok = write_all(fd, data, size);
  ok = close(fd) == 0 && ok;
  if (ok && rename(temporary.c_str(), path.c_str()) == 0) return true;
  const int refused = errno;
  unlink(temporary.c_str());
  // A folder that refuses the rename (another user's file under a sticky bit) still has the
  // file written as before; a failed write keeps the older file.
  return ok && replaces && (refused == EPERM || refused == EACCES) && write_in_place(path, data, size);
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
