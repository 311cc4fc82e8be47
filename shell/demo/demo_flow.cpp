#include "shell/demo/demo_flow.h"

#include <cstdio>
#include <utility>

Demo_Flow::Demo_Flow(std::vector<Step> steps, std::size_t monitors_step, std::size_t tile_step, Program program,
                     Clock clock)
    : steps_(std::move(steps)),
      monitors_step_(monitors_step),
      tile_step_(tile_step),
      program_(std::move(program)),
      clock_(std::move(clock)) {}

const char* Demo_Flow::step_name() const { return step_ < steps_.size() ? steps_[step_].name : "the end"; }

void Demo_Flow::tick() {
  if (finished_) return;
  const std::optional<std::string> box = program_.open_box();
  const bool expecting_box = step_ < steps_.size() && steps_[step_].answers_box;
  if (box && !expecting_box) return fail("an unexpected box: " + *box);
  if (!box && !program_.waiting_for_input()) return;  // the program is still at work
  if (step_ >= steps_.size() || (code_ == no_monitors && step_ > tile_step_)) return finish();
  const std::size_t index = step_;
  const Step& step = steps_[index];
  switch (step.run()) {
    case Outcome::done:
      std::printf("kestrova_demo: %s\n", step.name);
      std::fflush(stdout);
      ++step_;
      waiting_since_.reset();
      break;
    case Outcome::failed:
      fail(step.name);
      break;
    case Outcome::wait:
      // A step that failed in its own words has moved the flow on already.
      if (finished_ || step_ != index) break;
      if (!waiting_since_) {
        waiting_since_ = clock_();
      } else if (clock_() - *waiting_since_ > idle_limit) {
        fail(std::string(step.name) + " (no answer)");
      }
      break;
  }
}

void Demo_Flow::fail(const std::string& what) {
  if (finished_) return;
  std::fprintf(stderr, "kestrova_demo: failed: %s\n", what.c_str());
  std::fflush(stderr);
  if (step_ == monitors_step_ && code_ == all_done) {
    // Without monitors there is nothing to save: show what the program did so far. A box
    // still open would fail the next step as well, so it is cancelled first.
    code_ = no_monitors;
    step_ = tile_step_;
    waiting_since_.reset();
    program_.dismiss_box();
    return;
  }
  note_failure();
  finish();
}

void Demo_Flow::note_failure() {
  if (code_ == all_done) code_ = step_failed;
}

void Demo_Flow::finish() {
  if (finished_) return;
  finished_ = true;
  finished_at_ = clock_();
  if (program_.finished) program_.finished();
  // A box or dialog that a failed step left open is cancelled; the program is closed once
  // it waits again.
  program_.dismiss_box();
}

bool Demo_Flow::close_overdue() const { return finished_ && clock_() - finished_at_ > close_limit; }
