// The whole Run chain over the 28-slice head study, headless: five presets, every slice,
// a log record per slice and five monitor windows. The reference, timed in the same run,
// is the processing chain alone over the same slices and presets; the ratio is what the
// study window adds (inputs, result buffers, masks, log and monitors).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "bench/shell/head_study.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "platform/headless.h"
#include "platform/mdi.h"
#include "platform/window.h"
#include "shell/frame_window.h"
#include "shell/shell_state.h"
#include "tests/pipeline/run_presets.h"
#include "tests/shell/chain_replay.h"

namespace {

using namespace platform;
using Clock = std::chrono::steady_clock;

// The chain alone: each preset over every slice, masks kept from one preset to the next
// as a chain keeps them.
void chain_alone() {
  reset_processing_options();
  Pipeline_Buffers.slice_cache.release_all();
  auto& slices = Study_State.slices;
  std::vector<std::uint8_t*> masks(slices.size(), nullptr);
  for (int step = 0; step < 5; ++step) {
    run_presets::apply(step, true);
    for (std::size_t i = 0; i < slices.size(); ++i)
      benchmark::DoNotOptimize(chain_replay::run_slice(slices[i], masks[i], int(i)).data());
  }
  for (auto* m : masks) delete[] m;
  Pipeline_Buffers.slice_cache.release_all();
}

void BM_RunChainHeadStudy(benchmark::State& state) {
  reset_processing_options();
  const Window study = bench_shell::open_head_study(state);
  if (!study) return;
  const std::filesystem::path log_folder = std::filesystem::temp_directory_path() / "kestrova_run_chain_bench";
  std::filesystem::create_directories(log_folder);
  for (Slice_View& slice : Study_State.slices)
    slice.folder = log_folder.string();  // the log goes here, not to the data
  double shell_seconds = 0, reference_seconds = 0;
  for (auto _ : state) {
    reset_processing_options();
    mark_study_processed(study, false);
    auto t0 = Clock::now();
    send_message(study, msg_command, make_wparam(40086, 0), 0);
    auto t1 = Clock::now();
    for (const auto& monitor : std::vector(Study_State.monitors))
      send_message(Shell_Windows.mdi_client, msg_mdi_destroy, to_wparam(monitor.front().window));
    auto t2 = Clock::now();
    chain_alone();
    auto t3 = Clock::now();
    shell_seconds += std::chrono::duration<double>(t1 - t0).count();
    reference_seconds += std::chrono::duration<double>(t3 - t2).count();
  }
  const double runs = double(state.iterations());
  state.counters["seconds_per_study"] = shell_seconds / runs;
  state.counters["seconds_per_slice"] = shell_seconds / runs / 28.0;
  state.counters["ratio_to_chain"] = reference_seconds > 0 ? shell_seconds / reference_seconds : 0;
  reset_windows();
  reset_shell_state();
  std::filesystem::remove_all(log_folder);
}

BENCHMARK(BM_RunChainHeadStudy)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
