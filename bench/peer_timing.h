// Figures of a peer tool measured in the same run as ours. A Python script of
// bench/peers/, run through Debian's python3, times its own loop and prints the
// median seconds of one pass; ours is timed the same way, so the ratio printed
// compares like with like on however loaded the machine is at the moment.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/system.h"

namespace bench_peer {

// Median seconds that peers/<script> prints for `args`, or -1 when it could not
// run (python3 or one of its packages missing).
inline double python_seconds(const std::string& script, const std::vector<std::string>& args) {
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("kestrova-peer-" + std::to_string(std::random_device{}()) + ".txt");
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(KESTROVA_BENCH_DIR) + "/peers/" + script};
  argv.insert(argv.end(), args.begin(), args.end());
  const int code = platform::run_program(argv, out.string());
  double seconds = -1;
  if (code == 0) {
    std::ifstream in(out);
    if (!(in >> seconds)) seconds = -1;
  }
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  return seconds;
}

// Median seconds of `repeats` runs of work().
template <class Work>
double median_seconds(int repeats, Work&& work) {
  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  return times[times.size() / 2];
}

// Medians of `repeats` runs each of a() and b(), run in turns so that a change
// of the machine's load falls on both alike.
template <class A, class B>
std::pair<double, double> alternating_medians(int repeats, A&& a, B&& b) {
  std::vector<double> times_a, times_b;
  const auto timed = [](auto& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  for (int r = 0; r < repeats; ++r) {
    times_a.push_back(timed(a));
    times_b.push_back(timed(b));
  }
  const auto median = [](std::vector<double>& t) {
    std::nth_element(t.begin(), t.begin() + t.size() / 2, t.end());
    return t[t.size() / 2];
  };
  return {median(times_a), median(times_b)};
}

// `script` (args, then the pass count) and `passes` runs of work(), in three
// turns each so that a change of the machine's load falls on both alike: sets
// ours_ms and <peer>_ms (the middle of the three medians) and ratio = ours /
// peer, or skips the benchmark when the peer could not run.
template <class Work>
void compare(benchmark::State& state, const std::string& peer, const std::string& script, std::vector<std::string> args,
             int passes, Work&& work) {
  args.push_back(std::to_string(passes));
  std::vector<double> theirs, ours;
  for (int turn = 0; turn < 3; ++turn) {
    theirs.push_back(python_seconds(script, args));
    if (theirs.back() <= 0) {
      state.SkipWithError(("python3 with " + peer + " not available").c_str());
      return;
    }
    ours.push_back(median_seconds(passes, work));
  }
  std::sort(theirs.begin(), theirs.end());
  std::sort(ours.begin(), ours.end());
  state.counters["ours_ms"] = ours[1] * 1e3;
  state.counters[peer + "_ms"] = theirs[1] * 1e3;
  state.counters["ratio"] = ours[1] / theirs[1];
}

}  // namespace bench_peer
