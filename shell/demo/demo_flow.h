// The course of the offscreen demonstration: its steps in order, which failure ends it
// with which exit code, and its time limits. The limits are measured on a clock, so that
// timer ticks that come late (a loaded machine) do not stretch them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class Demo_Flow final {
 public:
  enum class Outcome { wait, done, failed };
  struct Step {
    const char* name;
    std::function<Outcome()> run;
    bool answers_box = false;  // the step expects a box or dialog of the program
  };
  // What the flow sees of the program and does to it.
  struct Program {
    std::function<std::optional<std::string>()> open_box;  // the box or dialog shown, in words
    std::function<bool()> waiting_for_input;
    std::function<void()> dismiss_box;  // cancels the box or dialog shown, if any
    std::function<void()> finished;     // once, when the flow ends
  };
  using Clock = std::function<std::chrono::milliseconds()>;

  // Waiting this long for the program to answer a step is a failure.
  static constexpr std::chrono::milliseconds idle_limit{60000};
  // A program that has not closed this long after the end is ended.
  static constexpr std::chrono::milliseconds close_limit{10000};

  // Exit codes, as the demonstration's usage text gives them.
  static constexpr int all_done = 0, step_failed = 1, no_monitors = 3;

  // `monitors_step` finds the Run chain's monitor windows; when it fails, the flow goes on
  // at `tile_step` to show what the program did, and ends after it with no_monitors.
  Demo_Flow(std::vector<Step> steps, std::size_t monitors_step, std::size_t tile_step, Program program, Clock clock);

  // One timer tick while the flow has not ended.
  void tick();
  // A failure of the current step, in words; the first failure decides the exit code.
  void fail(const std::string& what);
  // A failure outside the steps (the screenshot, closing): the exit code is no longer 0.
  void note_failure();

  bool finished() const { return finished_; }
  // After the end: the program has had its time to close.
  bool close_overdue() const;
  int exit_code() const { return code_; }
  std::size_t step() const { return step_; }
  const char* step_name() const;

 private:
  void finish();

  std::vector<Step> steps_;
  std::size_t monitors_step_, tile_step_;
  Program program_;
  Clock clock_;
  std::size_t step_ = 0;
  int code_ = all_done;
  bool finished_ = false;
  std::optional<std::chrono::milliseconds> waiting_since_;
  std::chrono::milliseconds finished_at_{0};
};
