/*
 * Writes timestamped log lines to standard error or, after log_open_file, to a file opened for
 * appending. The open file and the name shown in each line are process-wide state shared by every
 * call, and opening a new file closes the earlier one.
 */
#include "images/dicom/dicom_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// Where the lines go and what name they carry live for the whole process.
std::FILE* log_stream = nullptr;
std::string log_name;

const char* const level_names[] = {"emergency", "alert", "critical", "error", "warning", "notice", "info", "debug"};

std::FILE* stream() { return log_stream ? log_stream : stderr; }

}  // namespace

void log_event(int level, const char* text) {
  // Negative levels are dropped too, which keeps the level_names index in range. The bracketed
  // number in every line is the fixed value 101.
  if (level > log_threshold || level < 0) return;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char when[32];
  if (std::strftime(when, sizeof when, "%b %d %H:%M:%S", &local) == 0) when[0] = '\0';
  std::fprintf(stream(), "%s %s[%u]: %s: %s\n", when, log_name.empty() ? "log" : log_name.c_str(), 101u,
               level_names[level], text ? text : "");
  std::fflush(stream());
}

int log_open_file(const char* path) {
  if (!path) {
    log_event(log_error, "No file given");
    return -1;
  }
  std::FILE* file = std::fopen(path, "a");
  if (!file) {
    log_event(log_error, "Unable to open log file");
    return -1;
  }
  // The new file is opened before the old one is closed, so if the open fails the old stream stays
  // in use.
  if (log_stream) std::fclose(log_stream);
  log_stream = file;
  return 0;
}

int log_close_file() {
  if (!log_stream) {
    log_event(log_notice, "Attempt to close stderr");
    return -1;
  }
  std::FILE* file = log_stream;
  log_stream = nullptr;
  if (std::fclose(file) != 0) {
    log_event(log_warning, "Unable to close log");
    return -2;
  }
  return 0;
}

void log_set_name(const char* path) {
  if (!path) {
    log_name.clear();
    return;
  }
  const char* slash = std::strrchr(path, '/');
  log_name = slash ? slash + 1 : path;
}
