/*
 * Console helpers that print prompts, read typed lines into one shared 80-character buffer, re-ask
 * until an answer parses, warn and wait for ENTER, and time processor use. Every prompt helper
 * reads through read_console_line, so from any of them end of input is fatal and a line starting
 * with '!' ends the process. The three stream pointers start null and each access falls back to
 * the standard stream, so set_console_streams may be called at any time or never.
 */
#include "subband/console.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "subband/fatal_error.h"

namespace {

std::FILE* console_in = nullptr;
std::FILE* console_out = nullptr;
std::FILE* console_err = nullptr;

std::FILE* in() { return console_in ? console_in : stdin; }
std::FILE* out() { return console_out ? console_out : stdout; }
std::FILE* err() { return console_err ? console_err : stderr; }

constexpr int line_size = 80;
// Shared by every read: the pointer read_console_line returns is overwritten by the next read, so
// a caller that keeps a line must copy it.
char console_line[line_size];

int clock_ticks() {
  // Widened before multiplying so the product with 1000 is formed in at least 64 bits; with
  // CLOCKS_PER_SEC 1000000, a clock of 2500000 gives 2500 ms.
  return static_cast<int>(static_cast<long long>(std::clock()) * 1000 / CLOCKS_PER_SEC);
}

void print_prompt(const char* prompt) {
  // A null prompt prints nothing but still flushes; the ask helpers print their prompt here and
  // then read with a null prompt.
  if (prompt) std::fprintf(out(), "\n  %s =? ", prompt);
  std::fflush(out());
}

}  // namespace

void set_console_streams(std::FILE* in_stream, std::FILE* out_stream, std::FILE* err_stream) {
  console_in = in_stream;
  console_out = out_stream;
  console_err = err_stream;
}

char* read_console_line(const char* prompt, char* copy) {
  print_prompt(prompt);
  if (!std::fgets(console_line, line_size, in())) report_fatal("line could not be read from < stdin >");
  const std::size_t length = std::strlen(console_line);
  // fgets keeps at most 79 characters; a trailing newline means the whole line fit, otherwise the
  // rest up to the next newline or end of input is consumed so the next read starts on a fresh
  // line.
  if (length > 0 && console_line[length - 1] == '\n') {
    console_line[length - 1] = '\0';
  } else {
    // Longer than the buffer: drop the rest of the line.
    int c;
    while ((c = std::fgetc(in())) != EOF && c != '\n') {
    }
  }
  const std::size_t kept = std::strlen(console_line);
  // Strips the carriage return of CRLF input, which sits last once the newline is gone.
  if (kept > 0 && console_line[kept - 1] == '\r') console_line[kept - 1] = '\0';
  if (copy) std::strcpy(copy, console_line);
  // Checked after the copy, so a caller's copy also holds the '!' line; fflush(nullptr) flushes
  // every output stream before the exit.
  if (console_line[0] == '!') {
    std::fputs("\n Program terminated by user.\n", err());
    std::fflush(nullptr);
    std::exit(0);
  }
  return console_line;
}

void wait_for_enter() { read_console_line("Press ENTER to continue", nullptr); }

void report_warning(const char* message) {
  std::fprintf(err(), "\n\n\a -> Warning: %s", message);
  std::fflush(err());
  wait_for_enter();
}

int ask_int(const char* prompt) {
  for (;;) {
    print_prompt(prompt);
    int value;
    // Text that does not start with a number repeats the prompt; anything after the number is
    // ignored, so "12abc" gives 12.
    if (std::sscanf(read_console_line(nullptr, nullptr), "%d", &value) == 1) return value;
    std::fputs("Invalid data: please repeat input.", err());
  }
}

float ask_float(const char* prompt) {
  for (;;) {
    print_prompt(prompt);
    float value;
    if (std::sscanf(read_console_line(nullptr, nullptr), "%f", &value) == 1) return value;
    std::fputs("Invalid data: please repeat input.", err());
  }
}

int ask_yes_no(const char* prompt) {
  for (;;) {
    std::fprintf(out(), "\n  %s? (y/n) -> ", prompt ? prompt : "");
    std::fflush(out());
    const char* answer = read_console_line(nullptr, nullptr);
    // Only the first character counts, and only in lowercase: "yes" gives 1, "Y" is asked again.
    if (answer[0] == 'y') return 1;
    if (answer[0] == 'n') return 0;
    std::fputs("Please answer 'y' for 'yes' or 'n' for 'no'", err());
  }
}

std::FILE* ask_open_file(const char* prompt, const char* mode) {
  for (;;) {
    print_prompt(prompt);
    const char* name = read_console_line(nullptr, nullptr);
    // The caller owns the returned stream and must close it.
    if (std::FILE* file = std::fopen(name, mode)) return file;
    std::fputs("Cannot open file: repeat input or enter '!' to stop", err());
  }
}

void Chronometer::start(const char* label) {
  if (label) std::fprintf(out(), "%s\n", label);
  // A second start keeps the first start time and only warns, which waits for ENTER.
  if (running) {
    report_warning("chronometer already on!");
    return;
  }
  start_ticks = clock_ticks();
  running = 1;
}

void Chronometer::stop() {
  if (!running) {
    report_warning("chronometer already off!");
    return;
  }
  // Adds this interval to what earlier start/stop pairs gathered; nothing here resets
  // elapsed_ticks.
  elapsed_ticks += clock_ticks() - start_ticks;
  running = 0;
}

float Chronometer::read() const {
  // While running, the open interval counts too, so read needs no stop.
  const int ticks = elapsed_ticks + (running ? clock_ticks() - start_ticks : 0);
  return static_cast<float>(ticks / 1000.0);
}

void Chronometer::display(const char* label) const {
  float t = read();
  // Example: 3725.5 s gives 1 hour with 125.5 s left, then 2 minutes and 5.50 seconds; minutes are
  // printed whenever hours are, even when zero.
  const int hours = static_cast<int>(t / 3600);
  t = t - static_cast<float>(hours * 3600);
  const int minutes = static_cast<int>(t / 60);
  const float seconds = t - static_cast<float>(minutes * 60);
  if (label) std::fprintf(out(), " %s ", label);
  if (hours != 0) std::fprintf(out(), "%d hour%s", hours, hours > 1 ? "s, " : ", ");
  if (hours != 0 || minutes != 0) std::fprintf(out(), "%d minute%s", minutes, minutes > 1 ? "s, and " : ", and ");
  std::fprintf(out(), "%5.2f seconds.\n", static_cast<double>(seconds));
}
