// The DICOM reader's log: one line per event on the standard error stream (or a
// file opened with log_open_file), levels 0 "emergency" .. 7 "debug"; lines above
// log_threshold are dropped.
#pragma once

inline constexpr int log_emergency = 0;
inline constexpr int log_alert = 1;
inline constexpr int log_critical = 2;
inline constexpr int log_error = 3;
inline constexpr int log_warning = 4;
inline constexpr int log_notice = 5;
inline constexpr int log_info = 6;
inline constexpr int log_debug = 7;

inline constexpr int log_threshold = log_notice;

// Writes "%b %d %H:%M:%S name[101]: level: text" when level <= log_threshold.
void log_event(int level, const char* text);
// Appends the lines to a file instead; 0, or -1 (the stream stays the standard error stream).
int log_open_file(const char* path);
// Back to the standard error stream: 0, -1 when it already was, -2 when closing failed.
int log_close_file();
// The name written in each line: the text after the last '/' of path.
void log_set_name(const char* path);
