// Denoising and contrast enhancement of decimated coefficients (Mallat layout of
// the work image, labelled by Pipeline_Buffers.level_map), restricted to the
// coefficients that describe pixels of the brain region.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

class Hex_Transform;

// Denoising by Processing_Options.denoise_method, then contrast enhancement by
// contrast_method, each over its own level range. With Processing_Options.hexagonal
// the transform's bands are laid out in the work image first and copied back last.
void process_dwt_coefficients(int height, const std::uint16_t* source, const std::uint8_t* mask, Hex_Transform* hex);

// Top-left image pixel of the 2^n x 2^n block that coefficient (x, y) of level n
// describes; the low band (levels + 1) uses the shift of level `levels`.
std::pair<int, int> coef_level_position(int height, int x, int y, int level);

// coef_level_position with the band sizes of every level worked out once, for
// loops over many coefficients.
class Level_Positions {
 public:
  explicit Level_Positions(int height);
  std::pair<int, int> operator()(int x, int y, int level) const {
    if (level <= 0 || level >= int(bands_.size())) return coef_level_position(height_, x, y, level);
    const Band& b = bands_[std::size_t(level)];
    return {x >= b.width ? (x - b.width) << b.shift : x << b.shift,
            y >= b.height ? (y - b.height) << b.shift : y << b.shift};
  }

  // The low band's size after `shift` halvings: the origin of that level's detail bands.
  struct Band {
    int width, height, shift;
  };
  static Band band(int height, int level);

 private:
  int height_;
  std::vector<Band> bands_;  // levels 1 .. levels + 1
};

// Largest (start 0) and smallest (start given) magnitude per level 1..top over the
// coefficients whose level-map entry is that level; index 0 is unused.
struct Level_Ranges {
  std::vector<float> largest, smallest;
};
Level_Ranges level_ranges(const float* work, const std::uint8_t* level_map, std::size_t n, int top,
                          float smallest_start);

// Sets the level-map entry to 0 where the mask at the coefficient's position is
// not `keep` (1: only brain; the extra processing also keeps stroke pixels).
void restrict_to_region(int height, const std::uint8_t* mask, std::uint8_t* level_map, bool keep_stroke = false);

// CLAHE of the coefficients of each level from `first` to `last`: each level is
// shifted by its own smallest value into 0..R for clahe_u16 and shifted back.
void multiscale_clahe_levels(int height, int first, int last);

// Routines of the same unit that nothing calls.
struct Subband_Rect {
  int values[6] = {};
};
Subband_Rect subband_rect(Subband_Rect rect, std::uint16_t a, int b, int c, std::uint8_t d);
double flexible_shrink_gain(double x, double t1, double t2, double flexibility);

// The power laws: M * s * u^e where u = |c| / M; a value of 0 (or a level whose
// largest magnitude is 0) stays as it is.
float signed_power(float c, float largest, float exponent);
// M * t * u^e with t = c / M: the same as signed_power with exponent e + 1.
float t_power(float c, float largest, float exponent);
