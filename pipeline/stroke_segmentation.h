// Stroke regions inside the brain mask: the darker (hypodense) tissue of an
// ischaemic stroke is excluded from the brain, each excluded pixel getting
// mask 2, work image 0 and output 255. Samples are raw 16-bit values relative
// to Pipeline_Buffers.reference_level (R); `mean` is the brain mask's mean (M).
#pragma once

#include <cstdint>

// Linear map between two limits: (sample - R - stroke_low_limit) x 255 /
// ((M - R) - stroke_flexible); a value outside 0..255 excludes the pixel. The
// work image outside the mask is set to 0.
void stroke_segment_linear(const std::uint16_t* source, std::uint8_t* mask, int mean, int width, int height);

// The linear map with the divisor value + stroke_high_limit - R - stroke_low_limit in place
// of (M - R) - stroke_flexible; the pixels it keeps lose `value` from the work image.
void stroke_segment_limits(const std::uint16_t* source, std::uint8_t* mask, int value, int width, int height);

// Neighbourhood rules, growth of the removed area and erosion; c and n are the
// chain's constants -20 and 3.
void stroke_segment_nonlinear(const std::uint16_t* source, std::uint8_t* mask, int mean, int width, int height, int c,
                              int n);

// Local means, sorted 9 x 9 windows, hole and region filling, components judged
// by size and brightness, and a final dilation. Uses the stroke scratch images of
// Pipeline_Buffers when the study window allocated them, its own otherwise.
void stroke_segment_adaptive(const std::uint16_t* source, std::uint8_t* mask, int mean, int width, int height);

// Scan-line fill used by the adaptive method: starting from pixels holding
// `seed`, runs over pixels that are fillable or hold `seed` take `label`, and
// the fillable pixels above and below each run become seeds. A run never
// extends left onto column 0; rows above are marked only from row 2 on, rows
// below only up to height - 3. `fillable` must reject `label`.
void stroke_row_fill(std::uint8_t* image, int width, int height, std::uint8_t seed, std::uint8_t label,
                     bool (*fillable)(std::uint8_t));
