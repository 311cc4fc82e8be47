// Test helper: owns a work image (and level map) and points the shared
// pipeline record at it; restores the records afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"

class Work_Image_Test : public testing::Test {
 protected:
  // Clears the shared pipeline record, whose pointers reach into this test's vectors, and resets
  // the global options and codec state so no test inherits another's settings.
  void TearDown() override {
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.level_map = nullptr;
    Pipeline_Buffers.width = 0;
    reset_processing_options();
    reset_codec_state();
  }

  // Random samples; integral ones when `integers` is set.
  void make_image(int width, int height, bool integers = false, unsigned seed = 5) {
    width_ = width;
    height_ = height;
    image_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0f);
    // Every map entry starts at 0xEE, so a test can tell which entries the transform wrote or
    // cleared.
    map_.assign(image_.size(), 0xEE);
    // A fixed seed makes each image repeatable; callers pass a filter type or structure as the
    // seed to vary it.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-1024, 3071);
    // Samples lie in -1024 to 3071; the non-integer variant adds 0.25 to each.
    for (float& v : image_) v = integers ? static_cast<float>(d(rng)) : static_cast<float>(d(rng)) + 0.25f;
    original_ = image_;
    // The shared record points into image_ and map_, so replacing their storage needs these
    // pointers set again.
    Pipeline_Buffers.work_image = image_.data();
    Pipeline_Buffers.level_map = map_.data();
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
  }

  double max_error() const {
    double e = 0.0;
    for (std::size_t i = 0; i < image_.size(); ++i) e = std::max(e, static_cast<double>(std::fabs(image_[i] - original_[i])));
    return e;
  }

  // The height is narrowed to 16 bits for the transform calls.
  std::uint16_t rows() const { return static_cast<std::uint16_t>(height_); }
  float& at(int x, int y) { return image_[static_cast<std::size_t>(y) * width_ + x]; }
  std::uint8_t map_at(int x, int y) const { return map_[static_cast<std::size_t>(y) * width_ + x]; }

  int width_ = 0;
  int height_ = 0;
  std::vector<float> image_;
  std::vector<float> original_;
  std::vector<std::uint8_t> map_;
};
