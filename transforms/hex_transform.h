// Multilevel lifting transform on a hexagonal sampling lattice.
//
// Each level splits the image into four cosets, predicts cosets 1..3 from coset 0 with
// weighted means of lattice neighbours grouped in rings of equal distance, and updates
// coset 0 with weighted means of the three prediction errors. Odd image rows sit half a
// sample to the right on the lattice; offsets are in lattice units (x = 2j + (i odd), y = 2i).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "transforms/hex_filter_set.h"

struct Hex_Tap_Ring {
  std::vector<int> x_offsets;
  std::vector<int> y_offsets;
  int tap_count = 0;
  float radius = 0.0f;  // square root of the ring's squared distance; the steps do not use it
};

struct Hex_Level {
  int band_width = 0;
  int band_height = 0;
  int level_index = 0;  // 0 finest
  std::vector<float> detail1, detail2, detail3;
  std::vector<float> low;  // kept only at the coarsest level
};

// Ring tables, in the order of Hex_Transform::tap_rings.
enum Hex_Ring_Table { hex_predict1_rings, hex_predict2_rings, hex_predict3_rings,
                      hex_update1_rings, hex_update2_rings, hex_update3_rings };

class Hex_Transform final {
 public:
  int width = 0, height = 0;
  int padded_width = 0, padded_height = 0;
  int levels = 0;
  std::int32_t integer_minimum = 0, integer_maximum = 0;
  float float_minimum = 0.0f, float_maximum = 0.0f;
  const Hex_Filter_Set* set = nullptr;  // not owned; must outlive the transform
  std::array<std::vector<Hex_Tap_Ring>, 6> tap_rings;
  std::vector<Hex_Level> level_records;

  // Reconstructs into `output` (width x height), cropped and rescaled to the input's
  // value range. The level records are kept, so it may run again.
  void hex_inverse(float* output) const;
  // As hex_inverse, into integers: averages of the crop and the rescale truncate toward zero.
  void hex_inverse_int(std::int32_t* output) const;
  // hex_inverse_int clamped to 0 .. 65535.
  void hex_inverse_u16(std::uint16_t* output) const;
  // The padded reconstruction before the crop (padded_width x padded_height).
  std::vector<float> reconstruct_padded() const;
  // Releases bands, level records and ring tables.
  void hex_release();
};

// Smallest multiple of 2^levels not below `side`.
int hex_pad_size(int side, int levels);

// True when an image of this size can be decomposed with `levels` levels: levels at least
// 1 and each side at least 2^(levels-1), as the extension reflects the image only once.
bool hex_size_supported(int width, int height, int levels);

// Builds the transform of a width x height float image (only read). Null when the size
// or level count is not supported (hex_size_supported).
std::unique_ptr<Hex_Transform> hex_forward(int width, int height, const float* image, int levels,
                                           const Hex_Filter_Set& set);
// The same from an integer image, keeping its integer range for hex_inverse_int.
std::unique_ptr<Hex_Transform> hex_forward_int(int width, int height, const std::int32_t* image, int levels,
                                               const Hex_Filter_Set& set);
// Builds the integer transform of 16-bit samples and releases it at once (kept for callers
// of the unit that time the forward transform alone). False when the size is not supported.
bool hex_forward_u16(int width, int height, const std::uint16_t* image, int levels, const Hex_Filter_Set& set);

// Pieces of the transform, exposed for the enhancement and for tests.
std::vector<Hex_Tap_Ring> hex_tap_rings_a(int count);
std::vector<Hex_Tap_Ring> hex_tap_rings_b(int count);
std::vector<Hex_Tap_Ring> hex_tap_rings_c(int count);

struct Hex_Band_Position {
  int x;
  int y;
};
Hex_Band_Position hex_lattice_to_band(int x, int y);
Hex_Band_Position hex_fold_position(Hex_Band_Position p, int band_width, int band_height);
// Lattice positions of band position (X, Y) of cosets 0..3.
Hex_Band_Position hex_coset_position(int coset, int band_x, int band_y);

// Extends a width x height image to padded size by mirroring (row-major, padded_width stride).
std::vector<float> hex_extend_image(const float* image, int width, int height, int padded_width, int padded_height);

// Minimum and maximum of n values; both stay as they were when n <= 0.
void hex_min_max_float(const float* values, int n, float& minimum, float& maximum);
void hex_min_max_int(const std::int32_t* values, int n, std::int32_t& minimum, std::int32_t& maximum);
