// What the study window does around a compression run, for the experiment tests:
// a slice's pixels, the result buffer of its depth, a private current folder, and
// the "RESULTS" text the run showed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/support/test_support.h"

namespace experiment_test {

struct Slice {
  int width = 0, height = 0;
  int bits = 8;  // significant bits; 8 means an 8-bit slice without 16-bit pixels
  std::vector<std::uint16_t> pixels16;
  std::vector<std::uint8_t> pixels8;
  std::vector<std::uint8_t> result8;
  std::vector<std::uint16_t> result16;

  Slice(std::vector<std::uint16_t> pixels, int w, int h, int significant_bits)
      : width(w), height(h), bits(significant_bits), pixels16(std::move(pixels)) {
    const int shift = bits > 8 ? bits - 8 : 0;
    for (std::uint16_t v : pixels16) pixels8.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  bool eight_bit() const { return bits <= 8; }
  const std::uint16_t* source16() const { return eight_bit() ? nullptr : pixels16.data(); }
  // The study window before a run: pixel count, result buffer, peak bits, width.
  void prepare() {
    Pipeline_Buffers.pixel_count = width * height;
    Pipeline_Buffers.output_image = nullptr;
    Pipeline_Buffers.output_image16 = nullptr;
    result8.assign(pixels8.size(), 0);
    result16.assign(pixels16.size(), 0);
    if (eight_bit()) {
      Pipeline_Buffers.output_image = result8.data();
    } else {
      Codec_Buffers.peak_bits = static_cast<std::uint8_t>(bits);
      Pipeline_Buffers.output_image16 = result16.data();
    }
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
  }
  // Mean squared error and largest error of the result buffer against the source.
  double mse() const {
    double sum = 0;
    for (std::size_t i = 0; i < pixels16.size(); ++i) {
      const double d = eight_bit() ? double(result8[i]) - pixels8[i] : double(result16[i]) - pixels16[i];
      sum += d * d;
    }
    return sum / static_cast<double>(pixels16.size());
  }
};

// The text of the last "RESULTS" box in the trace ("" when none was shown).
inline std::string last_report() {
  const std::string head = "message_box caption=\"RESULTS\" text=\"";
  const auto& lines = platform::trace_lines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (it->rfind(head, 0) == 0) {
      const std::size_t end = it->rfind("\" buttons=");
      return it->substr(head.size(), end - head.size());
    }
  return {};
}

// Fresh records, a private current folder, and the records cleared again afterwards.
class Experiment_Test : public ::testing::Test {
 protected:
  void SetUp() override { reset_all(); }
  void TearDown() override { reset_all(); }
  static void reset_all() {
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
  }
  static platform::headless::Script results_box() {
    return platform::headless::Script().box(platform::box_ok, "RESULTS");
  }

  test_support::Temp_Dir dir_;
  test_support::Current_Dir_Guard in_dir_{dir_.path()};
};

}  // namespace experiment_test
