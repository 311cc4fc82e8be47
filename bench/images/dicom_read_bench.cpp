// Reading must never be the slow step of opening a study: one slice, and the whole
// head CT study of the shared data, with slices per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/peer_timing.h"
#include "images/dicom/dicom_image.h"

namespace {

std::vector<std::string> study_files() {
  std::vector<std::string> files;
  std::filesystem::path dir = std::filesystem::path(KESTROVA_DATA_DIR) / "ct-head";
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".dcm") files.push_back(entry.path().string());
  return files;
}

bool read_one(const std::string& path) {
  Dicom_Image* images = nullptr;
  int count = 0;
  int rc = dicom_read(path.c_str(), &images, &count, 1);
  benchmark::DoNotOptimize(images);
  dicom_free(images, count);
  return rc == 0;
}

void BM_DicomReadSlice(benchmark::State& state) {
  auto files = study_files();
  if (files.empty()) {
    state.SkipWithError("shared head CT study not found");
    return;
  }
  for (auto _ : state)
    if (!read_one(files.front())) state.SkipWithError("slice could not be read");
  state.counters["slices/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DicomReadSlice)->Unit(benchmark::kMillisecond);

void BM_DicomReadStudy(benchmark::State& state) {
  auto files = study_files();
  if (files.empty()) {
    state.SkipWithError("shared head CT study not found");
    return;
  }
  for (auto _ : state)
    for (const auto& f : files)
      if (!read_one(f)) state.SkipWithError("slice could not be read");
  state.counters["slices/s"] =
      benchmark::Counter(double(state.iterations() * files.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DicomReadStudy)->Unit(benchmark::kMillisecond);

// The whole study against pydicom's dcmread(f).pixel_array over the same files,
// each the median of its passes in this run. ratio = ours / pydicom; the goal is 0.5 or less.
void BM_DicomReadStudyVsPydicom(benchmark::State& state) {
  auto files = study_files();
  if (files.empty()) {
    state.SkipWithError("shared head CT study not found");
    return;
  }
  constexpr int passes = 15;
  for (auto _ : state)
    bench_peer::compare(state, "pydicom", "pydicom_read.py",
                        {(std::filesystem::path(KESTROVA_DATA_DIR) / "ct-head").string()}, passes, [&] {
                          for (const auto& f : files) read_one(f);
                        });
}
BENCHMARK(BM_DicomReadStudyVsPydicom)->Iterations(1)->Repetitions(4)->ReportAggregatesOnly(true);

}  // namespace
