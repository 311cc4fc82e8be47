// The comparison measures on a 512 x 512 pair (a CT slice against a noisy copy), each
// with its ratio against a reference timed in the same run:
//   compare_images / one plain row-major pass of the squared error over the pair;
//   pqs_measure    / the four 512 x 512 complex FFTs it needs, done by FFTW;
//   fftn           / the same transform by FFTW (a plan made once, as a reuse would).
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "experiments/codec_state.h"
#include "experiments/fftn.h"
#include "experiments/image_comparison.h"
#include "experiments/pqs.h"
#include "images/dicom/dicom_image.h"
#include "pipeline/pipeline_buffers.h"

namespace {

constexpr int side = 512;

struct Pair {
  std::vector<float> reference;
  std::vector<std::uint16_t> test;
};

// Slice 14 of the study, or a synthetic 12-bit image when the study is absent.
const Pair& pair() {
  static const Pair p = [] {
    Pair q;
    q.reference.resize(side * side);
    q.test.resize(side * side);
    const std::string path = (std::filesystem::path(KESTROVA_DATA_DIR) / "ct-head" / "14.dcm").string();
    Dicom_Image* images = nullptr;
    int count = 0;
    const bool real = dicom_read(path.c_str(), &images, &count, 1) == 0 && count > 0 && images[0].width == side &&
                      images[0].height == side;
    std::uint32_t state = 7;
    for (int i = 0; i < side * side; ++i) {
      const int v = real ? static_cast<const std::uint16_t*>(images[0].data)[i] : (i % side) * 4 + (i / side) * 3;
      state = state * 1664525u + 1013904223u;
      q.reference[i] = static_cast<float>(v);
      q.test[i] = static_cast<std::uint16_t>(std::max(0, v + static_cast<int>(state >> 28) - 8));
    }
    if (images) dicom_free(images, count);
    return q;
  }();
  return p;
}

void use_pair() {
  const Pair& p = pair();
  Pipeline_Buffers.work_image = const_cast<float*>(p.reference.data());
  Pipeline_Buffers.width = side;
  Image_Comparison.reference_height = side;
  Image_Comparison.roi_x = Image_Comparison.roi_y = 0;
  Image_Comparison.roi_width = Image_Comparison.roi_height = side;
  Codec_Buffers.max_sample = 4095.0f;
}

// Seconds per call of f, over enough calls to last about 0.2 s.
template <class F>
double seconds_per_call(F f) {
  using clock = std::chrono::steady_clock;
  f();
  int calls = 0;
  const auto start = clock::now();
  double elapsed = 0.0;
  while (elapsed < 0.2) {
    f();
    ++calls;
    elapsed = std::chrono::duration<double>(clock::now() - start).count();
  }
  return elapsed / calls;
}

struct Fftw_Plan {
  std::vector<fftw_complex> data;
  fftw_plan forward, inverse;
  Fftw_Plan() : data(side * side) {
    forward = fftw_plan_dft_2d(side, side, data.data(), data.data(), FFTW_FORWARD, FFTW_ESTIMATE);
    inverse = fftw_plan_dft_2d(side, side, data.data(), data.data(), FFTW_BACKWARD, FFTW_ESTIMATE);
  }
  ~Fftw_Plan() {
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
  }
};

void BM_CompareImages(benchmark::State& state) {
  use_pair();
  const Pair& p = pair();
  const double reference = seconds_per_call([&p] {
    double sum = 0.0;
    for (int i = 0; i < side * side; ++i) {
      const double d = static_cast<int>(p.reference[i] + 0.5f) - p.test[i];
      sum += d * d;
    }
    benchmark::DoNotOptimize(sum);
  });
  float squares = 0.0f;
  std::uint16_t largest = 0;
  for (auto _ : state) {
    compare_images(nullptr, p.test.data(), side, &squares, &largest, 0);
    benchmark::DoNotOptimize(squares);
  }
  const double mine = seconds_per_call([&] { compare_images(nullptr, p.test.data(), side, &squares, &largest, 0); });
  state.counters["x_plain_pass"] = mine / reference;
}
BENCHMARK(BM_CompareImages)->Unit(benchmark::kMillisecond);

void BM_PqsMeasure(benchmark::State& state) {
  use_pair();
  const Pair& p = pair();
  Fftw_Plan plan;
  const double reference = seconds_per_call([&plan] {
    for (int k = 0; k < 2; ++k) {
      fftw_execute(plan.forward);
      fftw_execute(plan.inverse);
    }
  });
  for (auto _ : state) {
    pqs_measure(2, nullptr, p.test.data(), 0);
    benchmark::DoNotOptimize(Image_Comparison.pqs);
  }
  const double mine = seconds_per_call([&p] { pqs_measure(2, nullptr, p.test.data(), 0); });
  state.counters["x_fftw_transforms"] = mine / reference;
}
BENCHMARK(BM_PqsMeasure)->Unit(benchmark::kMillisecond);

void BM_Fftn(benchmark::State& state) {
  Fftw_Plan plan;
  std::vector<double> re(side * side), im(side * side);
  const int dims[2] = {side, side};
  const double reference = seconds_per_call([&plan] { fftw_execute(plan.forward); });
  for (auto _ : state) {
    fftn(2, dims, re.data(), im.data(), 1, 0.0);
    benchmark::DoNotOptimize(re.data());
  }
  const double mine = seconds_per_call([&] { fftn(2, dims, re.data(), im.data(), 1, 0.0); });
  state.counters["x_fftw"] = mine / reference;
  fft_free_workspace();
}
BENCHMARK(BM_Fftn)->Unit(benchmark::kMillisecond);

}  // namespace
