// The 28-slice head study opened headless in a fresh shell, as the benchmarks of the
// shell start.
#pragma once

#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/mdi.h"
#include "platform/window.h"
#include "shell/frame_window.h"
#include "shell/shell_state.h"

namespace bench_shell {

// The study window over the head study; a null window (the benchmark skipped) when the
// study is not there or did not open.
inline platform::Window open_head_study(benchmark::State& state) {
  using namespace platform;
  const std::filesystem::path folder = std::filesystem::path(KESTROVA_DATA_DIR) / "ct-head";
  if (!std::filesystem::is_directory(folder)) {
    state.SkipWithError("the head CT study is not there");
    return {};
  }
  reset_windows();
  reset_shell_state();
  const Window frame = start_shell();
  Study_State.study_folder = folder.string();
  send_message(frame, msg_command, make_wparam(40117, 0), 0);
  const Window study = window_from(send_message(Shell_Windows.mdi_client, msg_mdi_get_active));
  if (!study || Study_State.slices.size() != 28) {
    state.SkipWithError("the study did not open");
    return {};
  }
  return study;
}

}  // namespace bench_shell
