// Process-wide images and per-run values shared by the study window, the
// processing chain, the transforms, the coefficient processing and the
// compression experiments. Every image is row-major with stride `width`.
//
// The pointers are handed between owners as the design has them: each owner
// (named beside the field) allocates, fills and releases its buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The slice's work image after the pre-decomposition, kept for the later presets
// of one Run chain. Entries are checked: a slice index outside the cache or an
// image of another size is refused, never written past.
class Slice_Cache final {
 public:
  static constexpr int capacity = 100;

  // Stores a copy of the image for the slice; false when the index is outside 0..99.
  // An entry of another size is replaced.
  bool store(int slice_index, const float* image, int width, int height);
  // Copies the stored image into `image`; false when the index is outside the cache,
  // the entry is empty or was stored with another size.
  bool load(int slice_index, float* image, int width, int height) const;
  bool has(int slice_index, int width, int height) const;
  // Releases every entry (end of a Run chain, some menu presets).
  void release_all();

 private:
  struct Entry {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;
  };
  std::array<Entry, capacity> entries_;
};

// Levels the undecimated transform can hold bands for.
inline constexpr int uwt_max_levels = 16;

struct Pipeline_Buffers_Record {
  // Images of the current slice, width x height elements each.
  float* work_image = nullptr;             // study window: filled before, released after each run
  std::uint8_t* output_image = nullptr;    // study window allocates, the chain fills
  std::uint16_t* output_image16 = nullptr; // study window allocates, the experiments fill
  std::uint8_t* level_map = nullptr;       // the chain, for a DWT, reversible or hexagonal run
  std::uint8_t* roi_mask = nullptr;        // 1 brain, 2 excluded by stroke segmentation, 0 outside

  // Per-run values.
  std::uint16_t width = 0;
  std::int32_t pixel_count = 0;
  std::uint8_t source_bits = 0;
  std::int32_t reference_level = 0;
  std::int32_t roi_mean = 0;
  std::int32_t slice_index = 0;
  std::int32_t slice_count = 0;

  // Per-slice and per-series stores.
  Slice_Cache slice_cache;
  std::uint16_t* volume_pixels = nullptr;       // slice_count x width x height, study window
  std::uint8_t* volume_brain_mask = nullptr;    // the chain, first slice of a series run
  std::uint8_t* volume_stroke_mask = nullptr;

  // Bands of the undecimated transform: the current level's three bands and one
  // entry per level (index level - 1). The forward transform allocates, the inverse releases.
  float* uwt_band_hl = nullptr;
  float* uwt_band_lh = nullptr;
  float* uwt_band_hh = nullptr;
  std::array<float*, uwt_max_levels> uwt_hl_levels{};
  std::array<float*, uwt_max_levels> uwt_lh_levels{};
  std::array<float*, uwt_max_levels> uwt_hh_levels{};

  // Scratch images of the adaptive stroke method, allocated by the study window.
  std::uint8_t* stroke_scratch1 = nullptr;
  std::uint8_t* stroke_scratch2 = nullptr;
  std::uint8_t* stroke_scratch3 = nullptr;
  std::uint8_t* stroke_scratch4 = nullptr;
  std::uint8_t* stroke_scratch5 = nullptr;
  std::int16_t* stroke_scratch16 = nullptr;
  std::uint8_t* stroke_spare = nullptr;
  std::uint16_t* stroke_spare16 = nullptr;
};

extern Pipeline_Buffers_Record Pipeline_Buffers;
