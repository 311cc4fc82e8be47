// The course of the offscreen demonstration on a clock of the test's own: ticks that come
// late, a box left open where the Run chain's monitors are looked for, and the exit codes.
#include "shell/demo/demo_flow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Outcome = Demo_Flow::Outcome;

// A program that answers as the test says, on a clock that the test moves.
struct Fake_Program {
  std::chrono::milliseconds now{0};
  std::optional<std::string> box;
  bool box_stays = false;  // the box comes back when cancelled
  int dismissed = 0;
  int ended = 0;

  Demo_Flow::Program program() {
    Demo_Flow::Program p;
    p.open_box = [this] { return box; };
    p.waiting_for_input = [] { return true; };
    p.dismiss_box = [this] {
      if (!box) return;
      ++dismissed;
      if (!box_stays) box.reset();
    };
    p.finished = [this] { ++ended; };
    return p;
  }
  Demo_Flow::Clock clock() {
    return [this] { return now; };
  }
};

// The demonstration's shape: steps 0 to 13, the monitors looked for at 8, tiling at 12.
constexpr std::size_t monitors_step = 8, tile_step = 12, step_count = 14;

std::vector<Demo_Flow::Step> steps(std::size_t waiting_at, std::vector<std::size_t>* ran) {
  std::vector<Demo_Flow::Step> out;
  for (std::size_t i = 0; i < step_count; ++i)
    out.push_back({"step", [i, waiting_at, ran] {
                     if (ran) ran->push_back(i);
                     return i == waiting_at ? Outcome::wait : Outcome::done;
                   }});
  return out;
}

// The idle limit is 60 s of the clock whatever the ticks' pace: 3 times slower ticks
// than the timer's 20 ms must not make it 180 s.
TEST(Demo_Flow, IdleLimitIsMeasuredOnTheClock) {
  for (const auto tick : {20ms, 60ms, 1000ms}) {
    SCOPED_TRACE(tick.count());
    Fake_Program fake;
    Demo_Flow flow(steps(3, nullptr), monitors_step, tile_step, fake.program(), fake.clock());
    while (!flow.finished() && fake.now < 200s) {
      flow.tick();
      fake.now += tick;
    }
    ASSERT_TRUE(flow.finished());
    // Steps 0 to 2 take a tick each; step 3 waits from the fourth tick on.
    const auto waited = fake.now - tick - 3 * tick;
    EXPECT_GT(waited, Demo_Flow::idle_limit);
    EXPECT_LE(waited, Demo_Flow::idle_limit + tick);
    EXPECT_EQ(flow.step(), 3u);
    EXPECT_EQ(flow.exit_code(), Demo_Flow::step_failed);
    EXPECT_EQ(fake.ended, 1);
  }
}

TEST(Demo_Flow, ProgramIsEndedTenSecondsAfterTheEnd) {
  Fake_Program fake;
  Demo_Flow flow(steps(step_count, nullptr), monitors_step, tile_step, fake.program(), fake.clock());
  while (!flow.finished()) {
    flow.tick();
    fake.now += 60ms;
  }
  EXPECT_EQ(flow.exit_code(), Demo_Flow::all_done);
  const auto end = fake.now - 60ms;
  fake.now = end + Demo_Flow::close_limit;
  EXPECT_FALSE(flow.close_overdue());
  fake.now += 1ms;
  EXPECT_TRUE(flow.close_overdue());
}

// A box open while the monitors are looked for: the flow cancels it, tiles the windows and
// ends with the code for "no monitor windows", also when the program shows its box again.
TEST(Demo_Flow, OpenBoxAtTheMonitorsStepEndsWithNoMonitors) {
  struct Case {
    const char* what;
    std::size_t box_at;
    bool box_stays;
    int code;
    bool tiled;
  };
  const Case cases[] = {
      {"box cancelled", monitors_step, false, Demo_Flow::no_monitors, true},
      {"box shown again", monitors_step, true, Demo_Flow::no_monitors, false},
      {"box at another step", 5, false, Demo_Flow::step_failed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fake_Program fake;
    fake.box_stays = c.box_stays;
    std::vector<std::size_t> ran;
    Demo_Flow flow(steps(step_count, &ran), monitors_step, tile_step, fake.program(), fake.clock());
    while (!flow.finished() && fake.now < 10s) {
      if (flow.step() == c.box_at && !fake.box && fake.dismissed == 0) fake.box = "Notice: a box of the run";
      flow.tick();
      fake.now += 20ms;
    }
    ASSERT_TRUE(flow.finished());
    EXPECT_EQ(flow.exit_code(), c.code);
    EXPECT_GE(fake.dismissed, 1);
    EXPECT_EQ(std::count(ran.begin(), ran.end(), tile_step) == 1, c.tiled);
    // Nothing after the tiling runs once the monitors are missing.
    EXPECT_EQ(std::count(ran.begin(), ran.end(), tile_step + 1), 0);
    EXPECT_EQ(fake.ended, 1);
  }
}

// A step that fails after the monitors were missing keeps the code that tells why.
TEST(Demo_Flow, FirstFailureDecidesTheCode) {
  Fake_Program fake;
  std::vector<Demo_Flow::Step> list = steps(step_count, nullptr);
  list[monitors_step].run = [] { return Outcome::failed; };
  list[tile_step].run = [] { return Outcome::failed; };
  Demo_Flow flow(std::move(list), monitors_step, tile_step, fake.program(), fake.clock());
  while (!flow.finished() && fake.now < 10s) {
    flow.tick();
    fake.now += 20ms;
  }
  EXPECT_EQ(flow.exit_code(), Demo_Flow::no_monitors);
  flow.note_failure();
  EXPECT_EQ(flow.exit_code(), Demo_Flow::no_monitors);
}

}  // namespace
