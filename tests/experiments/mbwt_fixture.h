// Shared set-up of the MBWT tests: a scratch folder as the current folder, fresh
// settings, and a work image and byte plane of a given size in the shared buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "experiments/mbwt_quantisers.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "tests/support/test_support.h"

namespace mbwt_test {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector.
inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True only when the file can be opened for reading.
inline bool exists(const std::string& path) { return std::ifstream(path).good(); }

class Fixture : public ::testing::Test {
 protected:
  // Settings are reset before the shared buffer record is copied, so TearDown can put back
  // whatever pointers the test replaced.
  void SetUp() override {
    reset_codec_state();
    reset_processing_options();
    saved_ = Pipeline_Buffers;
  }
  // Puts back the six saved fields, so the shared buffers stop pointing into work_ and plane_ once
  // this test ends.
  void TearDown() override {
    Pipeline_Buffers.work_image = saved_.work_image;
    Pipeline_Buffers.level_map = saved_.level_map;
    Pipeline_Buffers.output_image = saved_.output_image;
    Pipeline_Buffers.output_image16 = saved_.output_image16;
    Pipeline_Buffers.width = saved_.width;
    Pipeline_Buffers.pixel_count = saved_.pixel_count;
    reset_codec_state();
    reset_processing_options();
  }

  // Reassigning work_ later can move its storage, which is why tests that do so point work_image
  // at it again. For example, 13 x 7 gives pixel_count 91, and the width is narrowed to 16 bits.
  void use_image(int width, int height) {
    width_ = width;
    height_ = height;
    work_.assign(static_cast<std::size_t>(width) * height, 0.0f);
    plane_.assign(work_.size(), 0);
    Pipeline_Buffers.work_image = work_.data();
    Pipeline_Buffers.level_map = plane_.data();
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    Pipeline_Buffers.pixel_count = width * height;
  }

  // A byte plane as a quantiser leaves it after a wavelet: mostly zeros, more
  // non-zero values toward the low band, both signs, a few escapes.
  Bytes sparse_plane(int levels, unsigned seed, double density = 0.25) const {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    Bytes plane(static_cast<std::size_t>(width_) * height_, 0);
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        int level = 0;  // 0 finest .. levels: low band
        while (level < levels && x < (width_ >> (level + 1)) && y < (height_ >> (level + 1))) ++level;
        const double p = level == levels ? 0.9 : density * (level + 1) / levels;
        if (unit(random) >= p) continue;
        // Since unit() stays below 1, m runs from 1 to 127 in the low band and from 1 to 20
        // elsewhere.
        const int m = 1 + static_cast<int>(unit(random) * (level == levels ? 127 : 20));
        std::uint8_t b = static_cast<std::uint8_t>(m);
        // About 2% keep only the low seven bits; of the rest, a second draw sets bit 0x80 in about
        // half.
        if (unit(random) < 0.02)
          b = static_cast<std::uint8_t>(m & 0x7F);  // an escape's low bits
        else if (unit(random) < 0.5)
          b |= 0x80;
        plane[static_cast<std::size_t>(y) * width_ + x] = b;
      }
    return plane;
  }

  std::size_t at(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

  int width_ = 0, height_ = 0;
  std::vector<float> work_;
  Bytes plane_;
  test_support::Temp_Dir dir_;
  // dir_ is declared first, so it is built before the guard that uses its path and destroyed after
  // it.
  test_support::Current_Dir_Guard in_dir_{dir_.path()};

 private:
  // Saved holds just the shared record's fields that TearDown restores; its assignment lets SetUp
  // copy them from Pipeline_Buffers in one line.
  struct Saved {
    float* work_image = nullptr;
    std::uint8_t* level_map = nullptr;
    std::uint8_t* output_image = nullptr;
    std::uint16_t* output_image16 = nullptr;
    std::uint16_t width = 0;
    std::int32_t pixel_count = 0;
    Saved& operator=(const Pipeline_Buffers_Record& b) {
      work_image = b.work_image;
      level_map = b.level_map;
      output_image = b.output_image;
      output_image16 = b.output_image16;
      width = b.width;
      pixel_count = b.pixel_count;
      return *this;
    }
  } saved_;
};

}  // namespace mbwt_test
