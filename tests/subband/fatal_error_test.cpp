/*
 * Tests the fatal-error kit and the console kit. report_fatal and require_memory end the process
 * with fatal_exit_code and a message on stderr, unless a hook installed with set_fatal_hook takes
 * over first. The console prompts read typed text from streams that set_console_streams redirects.
 * The SubbandConsole fixture points all three streams at temporary files before each test and
 * resets them afterwards, so a test types into in_ and reads back what was written to out_ and
 * err_.
 */
#include "subband/fatal_error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "subband/console.h"

namespace {

TEST(SubbandFatalError, ReportFatalEndsWithNonZeroCodeAndTheMessage) {
  // The third argument of EXPECT_EXIT is a regular expression matched against the child's stderr,
  // so the message only has to appear somewhere in it.
  EXPECT_EXIT(report_fatal("cannot transform < Image_BW >"), ::testing::ExitedWithCode(fatal_exit_code),
              "cannot transform < Image_BW >");
  EXPECT_NE(fatal_exit_code, 0);
}

TEST(SubbandFatalError, RequireMemory) {
  int value = 0;
  require_memory(&value, "< Image_SP >");  // returns, writes nothing
  // The dot is escaped so that it matches a literal period. When an origin is given, it appears on
  // its own line, followed by a blank line, before the closing words.
  EXPECT_EXIT(require_memory(nullptr, "LISP entry"), ::testing::ExitedWithCode(fatal_exit_code),
              "Error: insufficient memory\\.\nOrigin = LISP entry\n\n Execution terminated!");
  // With a null origin, the Origin line and its blank line are left out.
  EXPECT_EXIT(require_memory(nullptr, nullptr), ::testing::ExitedWithCode(fatal_exit_code),
              "insufficient memory\\.\n Execution terminated!");
}

TEST(SubbandFatalError, HookSeesTheMessageAndMayTakeOver) {
  // The variable is static so the lambda can reach it without a capture.
  static std::string seen;
  const Fatal_Hook previous = set_fatal_hook([](const char* message) {
    seen = message;
    // Throwing means the call returns to the test instead of ending the process, so EXPECT_THROW
    // can observe it in the same process.
    throw std::runtime_error(message);
  });
  EXPECT_THROW(report_fatal("invalid < Decoder > file"), std::runtime_error);
  EXPECT_EQ(seen, "invalid < Decoder > file");
  // For require_memory the hook receives the origin text, not the memory message.
  EXPECT_THROW(require_memory(nullptr, "LSP"), std::runtime_error);
  EXPECT_EQ(seen, "LSP");
  // The previous hook is restored so that later death tests still exit.
  set_fatal_hook(previous);
}

TEST(SubbandFatalError, SmallHelpers) {
  EXPECT_EQ(min_int(3, -2), -2);
  EXPECT_EQ(min_int(4, 4), 4);
  EXPECT_EQ(max_int(3, -2), 3);
  EXPECT_FLOAT_EQ(square_float(-1.5f), 2.25f);
  // 16777217 cannot be held in a float, so the literal rounds to 16777216 and the result is
  // exactly 2^48.
  EXPECT_EQ(square_float(16777217.0f), 16777216.0f * 16777216.0f);  // single precision
}

// The console kit reads from and writes to streams a test can replace.
class SubbandConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    in_ = std::tmpfile();
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    set_console_streams(in_, out_, err_);
  }
  void TearDown() override {
    set_console_streams(nullptr, nullptr, nullptr);
    std::fclose(in_);
    std::fclose(out_);
    std::fclose(err_);
  }
  void type(const char* text) {
    std::fputs(text, in_);
    // Rewinding is needed between writing and reading the same stream, and it starts the reader at
    // the first typed character.
    std::rewind(in_);
  }
  static std::string contents(std::FILE* f) {
    // The stream is flushed and rewound so that everything written so far is read back from the
    // start.
    std::fflush(f);
    std::rewind(f);
    std::string s;
    int c;
    while ((c = std::fgetc(f)) != EOF) s.push_back(static_cast<char>(c));
    return s;
  }
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
};

TEST_F(SubbandConsole, PromptsParseAndRepeat) {
  // Expected sequence: "12abc" gives 12 and the trailing text is ignored, "xyz" is refused, then
  // -7. "Y" is refused, "yes" gives 1 and "nope" gives 0. "2.5e1" parses as 25.
  type("12abc\nxyz\n-7\nY\nyes\nnope\n2.5e1\n");
  EXPECT_EQ(ask_int("Levels"), 12);
  EXPECT_EQ(ask_int("Levels"), -7);  // "xyz" is refused first
  EXPECT_EQ(ask_yes_no("Go on"), 1);  // "Y" is refused first
  EXPECT_EQ(ask_yes_no("Go on"), 0);
  EXPECT_FLOAT_EQ(ask_float("Rate"), 25.0f);
  // Each refusal writes its message once, and the two messages are not separated by a newline.
  EXPECT_EQ(contents(err_), "Invalid data: please repeat input.Please answer 'y' for 'yes' or 'n' for 'no'");
  const std::string out = contents(out_);
  EXPECT_NE(out.find("\n  Levels =? "), std::string::npos);
  EXPECT_NE(out.find("\n  Go on? (y/n) -> "), std::string::npos);
}

TEST_F(SubbandConsole, LongLineIsCutAndCopied) {
  const std::string long_line(100, 'a');
  type((long_line + "\nnext\n").c_str());
  char copy[80];
  // The 80-byte buffer holds 79 characters plus the terminator, so the line is cut to 79
  // characters and copied into it.
  EXPECT_EQ(std::string(read_console_line("Name", copy)), std::string(79, 'a'));
  EXPECT_EQ(std::string(copy), std::string(79, 'a'));
  // The remaining 21 characters of the long line are discarded, so the next read gets "next".
  EXPECT_EQ(std::string(read_console_line(nullptr, nullptr)), "next");
}

TEST_F(SubbandConsole, EndOfInputIsFatalAndBangEndsTheRun) {
  type("");
  // End of input with no line at all is fatal, not an empty answer.
  EXPECT_EXIT(read_console_line("x", nullptr), ::testing::ExitedWithCode(fatal_exit_code),
              "line could not be read from < stdin >");
  type("!stop\n");
  // A line starting with '!' ends the run with code 0. The empty pattern places no demand on
  // stderr.
  EXPECT_EXIT(ask_open_file("File", "rb"), ::testing::ExitedWithCode(0), "");
}

TEST_F(SubbandConsole, ChronometerWarnsAndAddsUp) {
  // Two empty lines answer the two warnings that wait for ENTER.
  type("\n\n");
  Chronometer watch;
  EXPECT_EQ(watch.running, 0);
  EXPECT_EQ(watch.elapsed_ticks, 0);
  watch.stop();  // warns, waits for ENTER, keeps the count
  EXPECT_EQ(watch.elapsed_ticks, 0);
  watch.start();
  const int first_start = watch.start_ticks;
  watch.start();  // warns, keeps the first start
  EXPECT_EQ(watch.start_ticks, first_start);
  watch.stop();
  EXPECT_EQ(watch.running, 0);
  const std::string err = contents(err_);
  EXPECT_NE(err.find("-> Warning: chronometer already off!"), std::string::npos);
  EXPECT_NE(err.find("-> Warning: chronometer already on!"), std::string::npos);
}

TEST_F(SubbandConsole, ChronometerDisplay) {
  struct Case {
    int ticks;
    const char* text;
  };
  // Each tick is one millisecond. For example, 3725500 ticks are 3725.5 s, which is 3600 + 120 +
  // 5.5, giving 1 hour, 2 minutes and 5.50 seconds. 7261000 ticks give 2 hours, 1 minute and 1
  // second, with singular and plural words chosen by count. Below one hour only seconds are
  // printed. Seconds are padded to width 5.
  const Case cases[] = {
      {3725500, " Time 1 hour, 2 minutes, and  5.50 seconds.\n"},
      {59000, " Time 59.00 seconds.\n"},
      {7261000, " Time 2 hours, 1 minute, and  1.00 seconds.\n"},
  };
  for (const Case& c : cases) {
    std::FILE* out = std::tmpfile();
    // Each case gets its own output file so contents sees only that one display.
    set_console_streams(in_, out, err_);
    Chronometer watch;
    watch.elapsed_ticks = c.ticks;
    watch.display("Time");
    EXPECT_EQ(contents(out), c.text);
    std::fclose(out);
  }
}

}  // namespace
