// Brain masks of a CT slice: thresholds around the water level, ray tracing past
// the skull, and seed windows grown into a region. Thresholds are offsets from
// Pipeline_Buffers.reference_level (the raw sample value of water); each method
// writes a preview of the brain into Pipeline_Buffers.output_image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Method 0: mask pixels 1 whose sample leaves [reference + low, reference + high]
// become 0; the others are counted and previewed. mean = sum / count or 0.
void brain_segment_threshold(const std::uint16_t* source, std::uint8_t* mask, int& mean, int& count, int width,
                             int height);

// Ray tracing from the image borders: 0 outside the skull, 2 for the border band
// inside it (band width brain_low_threshold pixels), 1 for the rest.
void brain_mask_raytrace(const std::uint16_t* source, std::uint8_t* mask, int width, int height);

// Method 1: brain_mask_raytrace, then statistics and preview over mask pixels 1.
void brain_segment_raytrace(const std::uint16_t* source, std::uint8_t* mask, int& mean, int& count, int width,
                            int height, int& largest, int& smallest);

// How seed windows grow into regions; the chain's brain method and the
// Gaussian-mixture path differ in the first growth's margin and the second
// growth's upper factor.
struct Seed_Growth {
  int neighbour_count = 3;                  // second growth needs more than this many mask neighbours
  int window_size = 30;                     // seed window spans -window/2..+window/2
  int first_growth_margin = 7;              // first growth centres keep this far from the edges
  double second_growth_factor = 4.0 / 3.0;  // second growth admits up to reference + high x factor
};

// Clears the mask and grows regions from seed windows. A seed window is accepted
// only when every one of its pixels lies in [reference + low, reference + high]
// outside the regions grown so far. Returns the number of regions grown. Width
// and height are at most 65535, as for every image of the chain.
int grow_seed_regions(const std::uint16_t* source, std::uint8_t* mask, int width, int height, int reference, int low,
                      int high, const Seed_Growth& growth, int& search, int& seeds);

// Method 2: grow_seed_regions with the chain's settings, then statistics over the
// mask and the preview of its pixels. Returns 1; regions 0 means nothing was grown.
int brain_segment_threshold_fill(const std::uint16_t* source, std::uint8_t* mask, int& mean, int& count, int width,
                                 int height, int& search, int neighbour_count, int window_size, int reference,
                                 int& seeds, int& regions, int& largest, int& smallest);

// Count, sum, largest and smallest source value over mask pixels equal to 1
// (largest from 0, smallest from the given start, each tested on its own).
struct Mask_Statistics {
  std::int64_t count = 0;
  std::int64_t sum = 0;
  int largest = 0;
  int smallest = 4095;
  int mean() const { return count ? int(sum / count) : 0; }
};
Mask_Statistics mask_statistics(const std::uint16_t* source, const std::uint8_t* mask, std::size_t n,
                                int smallest_start = 4095);

// (value - smallest) x 255 / (largest - smallest) in integers; 0 for a zero range.
inline int stretch_to_byte(int value, int smallest, int largest) {
  return largest == smallest ? 0 : (value - smallest) * 255 / (largest - smallest);
}

// stretch_to_byte as a byte, for many values: looked up in a table over
// smallest .. largest when there are more values to map than entries, worked
// out as above for a value outside it.
class Byte_Stretch {
 public:
  Byte_Stretch(int smallest, int largest, std::size_t values) : smallest_(smallest), largest_(largest) {
    const long long span = static_cast<long long>(largest) - smallest + 1;
    if (span > 0 && span <= (1 << 20) && static_cast<std::size_t>(span) <= values / 2) {
      table_.resize(static_cast<std::size_t>(span));
      for (std::size_t k = 0; k < table_.size(); ++k)
        table_[k] = std::uint8_t(stretch_to_byte(smallest + int(k), smallest, largest));
    }
  }
  std::uint8_t operator()(int value) const {
    const long long k = static_cast<long long>(value) - smallest_;
    return k >= 0 && k < static_cast<long long>(table_.size())
               ? table_[static_cast<std::size_t>(k)]
               : std::uint8_t(stretch_to_byte(value, smallest_, largest_));
  }

 private:
  int smallest_, largest_;
  std::vector<std::uint8_t> table_;
};
