// System services: time, folders, outside programs and the end of the process.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Milliseconds from a fixed point in the past (monotonic); differences time a run.
std::uint32_t tick_count_ms();

// Folder of the running executable, ending with '/'; "" when it cannot be found.
std::string program_folder();

// Full path of the running executable; "" when it cannot be found.
std::string program_path();

// Creates one folder. An existing folder is fine. Returns false on any other failure.
bool create_folder(const std::string& path);

// Writes the bytes to a new file beside `path`, flushes it to the disk and renames it over
// `path`: a failure (a full disk, a file-size limit, a folder at the path) leaves an older
// file exactly as it was and no new file behind. Links are followed one at a time; the link
// at the end of the path, and each hop of its chain, not when another user left it in a
// sticky folder anyone may write to (unless it is the folder owner's): then the save is
// refused. So is a file there that belongs neither to this user nor to the folder's owner,
// and a name that is not a plain file (a folder, a pipe, a device), without waiting. A file
// another program replaces meanwhile is looked up again. The new file takes the older one's
// owner, group, extended attributes (its access list among them) and permissions; where it
// cannot, or where the older file has other names or its folder refuses a new file or the
// rename, the older file is written in place (its blocks reserved first where the file
// system can) and flushed. An older file that may not be written is refused, as opening it
// would be. True when written.
bool write_file_atomically(const std::string& path, const void* data, std::size_t size);

// The same for a run's intermediate and output files, without waiting for the disk: a run's
// timings measure coding, not the disk's flush.
bool write_run_file(const std::string& path, const void* data, std::size_t size);

// Opens a log for appending, creating it where there is none, with the same care as a save
// (a log another program made meanwhile is appended to). A log already at the file-size
// limit is refused. Null when refused or when it cannot be opened.
std::FILE* open_file_for_append(const std::string& path);

// From the call on, a write past the file-size limit fails (EFBIG) instead of ending the
// program; the writers above call it. Programs started later begin with the system's default.
void keep_running_past_file_size_limit();

// The process's current folder (no trailing separator), and changing it.
std::string current_folder();
bool set_current_folder(const std::string& path);

// Whether two paths name one folder, however each is spelled (separators doubled or
// trailing, "." and "..", links): the same text, or one object once the system resolves
// both, links followed. Where neither resolves (a folder removed since), both resolved as
// far as they exist and the rest taken by its text must agree; where only one resolves,
// they are not one folder.
bool same_folder(const std::string& a, const std::string& b);

// File times in nanoseconds since 1970-01-01 UTC.
using File_Time = std::int64_t;

struct Folder_Entry {
  std::string name;
  bool is_directory = false;
  std::uint64_t size = 0;
  // The file system's birth time where it records one; otherwise the earlier of the
  // last-write and status-change times (has_birth_time then false).
  File_Time creation_time = 0;
  bool has_birth_time = false;
  File_Time last_access_time = 0;
  File_Time last_write_time = 0;
};

struct Folder_Listing {
  bool opened = false;                // false: the folder could not be listed at all (error says why)
  int error = 0;                      // 0, or the errno of the failure
  std::vector<Folder_Entry> entries;  // in the file system's order, "." and ".." included
};

Folder_Listing list_folder(const std::string& folder);

// Text of an error code of the services above (errno values).
std::string error_text(int error);

// Starts a program with an argument vector (argv[0] is looked up on the search path when
// it has no '/') and waits for it. Never through a shell. With stdout_path the program's
// standard output goes to that file (created or truncated). Result: the exit code, or -1
// when the program could not be started or did not end normally.
int run_program(const std::vector<std::string>& argv, const std::string& stdout_path = {});

// Starts a program the same way without waiting. True when it was started.
bool start_program(const std::vector<std::string>& argv);

// Tests may take over starting programs: the hook gets the arguments and whether the
// caller waits; a result replaces the real start (its value is the exit code), nullopt
// lets the program run for real. An empty function removes the hook.
using Spawn_Hook = std::function<std::optional<int>(const std::vector<std::string>& argv, bool wait)>;
void set_spawn_hook(Spawn_Hook hook);

// Ends the process with the code. With an exit hook installed (tests), the hook runs
// instead and exit_process returns to its caller when the hook returns.
void exit_process(int code);
using Exit_Hook = std::function<void(int code)>;
void set_exit_hook(Exit_Hook hook);

}  // namespace platform
