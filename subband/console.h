// A small console kit kept beside the fatal-error routines: prompts that read
// typed answers, a warning that waits for ENTER, and a stopwatch. Nothing in the
// workbench calls the prompts; the SPIHT coders own stopwatches they never start.
#pragma once

#include <cstdio>

// Streams of the kit (standard input, output and error unless replaced; tests
// replace them). Null restores the standard stream.
void set_console_streams(std::FILE* in, std::FILE* out, std::FILE* err);

// Reads one line into the kit's 80-character buffer (line end removed; a longer
// line keeps its first 79 characters and the rest of it is discarded). Prints
// "\n  <prompt> =? " first when a prompt is given; copies the line into `copy`
// (at least 80 characters) when given. End of input is fatal; a line starting
// with '!' ends the process (exit code 0: the user asked to stop).
char* read_console_line(const char* prompt, char* copy);
void wait_for_enter();
void report_warning(const char* message);
int ask_int(const char* prompt);
float ask_float(const char* prompt);
int ask_yes_no(const char* prompt);
std::FILE* ask_open_file(const char* prompt, const char* mode);

// Processor-time stopwatch in milliseconds; start/stop pairs add up.
struct Chronometer {
  int running = 0;
  int start_ticks = 0;
  int elapsed_ticks = 0;

  void start(const char* label = nullptr);
  void stop();
  float read() const;
  void display(const char* label = nullptr) const;
};
