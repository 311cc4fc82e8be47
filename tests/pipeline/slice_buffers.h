// Buffers of one slice set into Pipeline_Buffers the way the study window sets
// them before a run, and cleared again when the test ends.
#pragma once

#include <cstdint>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "tests/pipeline/ct_phantom.h"

// Slice_Buffers keeps its own copies of the slice: a float work image that starts as the source
// values, an output image of zeros and a mask of ones. It points the global Pipeline_Buffers at
// them, so copying is deleted because a copy would share pointers that the first destructor then
// clears.
class Slice_Buffers {
 public:
  Slice_Buffers(const std::vector<std::uint16_t>& source, int width, int height, int reference, int bits = 12)
      : source_(source), width_(width), height_(height) {
    const std::size_t n = std::size_t(width) * height;
    work_.assign(source.begin(), source.end());
    output_.assign(n, 0);
    mask_.assign(n, 1);
    auto& b = Pipeline_Buffers;
    b.work_image = work_.data();
    b.output_image = output_.data();
    // No region mask is set. The destructor frees any array that is later left here, unless it is
    // this object's own mask.
    b.roi_mask = nullptr;
    b.width = std::uint16_t(width);
    b.pixel_count = int(n);
    b.source_bits = std::uint8_t(bits);
    b.reference_level = reference;
    b.roi_mean = 0;
    b.slice_index = 0;
    b.slice_count = 0;
  }
  // Uses water as the reference level and the default 12 source bits.
  explicit Slice_Buffers(const ct_phantom::Phantom& p) : Slice_Buffers(p.pixels, p.width, p.height, ct_phantom::water) {}
  ~Slice_Buffers() {
    auto& b = Pipeline_Buffers;
    // Only an array other than mask_ is freed with delete[]. All three pointers are then nulled so
    // that no later test sees pointers into freed vectors.
    if (b.roi_mask && b.roi_mask != mask_.data()) delete[] b.roi_mask;
    b.work_image = nullptr;
    b.output_image = nullptr;
    b.roi_mask = nullptr;
  }
  Slice_Buffers(const Slice_Buffers&) = delete;
  Slice_Buffers& operator=(const Slice_Buffers&) = delete;

  const std::uint16_t* source() const { return source_.data(); }
  std::uint8_t* mask() { return mask_.data(); }
  std::vector<std::uint8_t>& mask_vector() { return mask_; }
  std::vector<float>& work() { return work_; }
  std::vector<std::uint8_t>& output() { return output_; }
  int width() const { return width_; }
  int height() const { return height_; }

 private:
  std::vector<std::uint16_t> source_;
  int width_, height_;
  std::vector<float> work_;
  std::vector<std::uint8_t> output_, mask_;
};

// Fraction of the pixels flagged in `where` whose mask value equals `value`.
inline double fraction(const std::vector<std::uint8_t>& mask, const std::vector<std::uint8_t>& where, int value) {
  // where must have at least mask.size() entries. If nothing is flagged, the result is 0 and not a
  // division by zero.
  std::size_t total = 0, hit = 0;
  for (std::size_t i = 0; i < mask.size(); ++i)
    if (where[i]) {
      ++total;
      hit += mask[i] == value;
    }
  return total ? double(hit) / double(total) : 0.0;
}
