// One step of a window/level drag in a study window over the 28-slice head study: the
// mouse move re-renders every slice and repaints the window. The reference, timed in the
// same run, is the display conversion alone over the same slices; the ratio is the
// shell's cost on top of it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "bench/shell/head_study.h"
#include "images/display_conversion.h"
#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "shell/frame_window.h"
#include "shell/shell_state.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

void BM_WindowLevelDragStep(benchmark::State& state) {
  const Window study = bench_shell::open_head_study(state);
  if (!study) return;
  send_message(study, msg_left_button_down, mouse_left_button, make_lparam(100, 100));
  double shell_seconds = 0, reference_seconds = 0;
  int step = 0;
  for (auto _ : state) {
    // Alternate right and left so that the width stays in its range.
    const int x = (step++ & 1) ? 100 : 110;
    auto t0 = Clock::now();
    send_message(study, msg_mouse_move, mouse_left_button, make_lparam(x, 100));
    update_window(study);
    auto t1 = Clock::now();
    for (Slice_View& slice : Study_State.slices) {
      Dib_Geometry g{std::abs(slice.width), std::abs(slice.height), slice.dib->width(), slice.dib->height()};
      apply_window_level(&g, slice.pixels8, slice.pixels16, slice.pixel_offset, Display_State.window_width,
                         Display_State.window_level);
    }
    benchmark::DoNotOptimize(Study_State.slices[0].pixels8[0]);
    auto t2 = Clock::now();
    shell_seconds += std::chrono::duration<double>(t1 - t0).count();
    reference_seconds += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["ratio_to_conversion"] = reference_seconds > 0 ? shell_seconds / reference_seconds : 0;
  reset_windows();
  end_shell();
  reset_shell_state();
}
BENCHMARK(BM_WindowLevelDragStep)->Unit(benchmark::kMillisecond);

}  // namespace
