// Contrast of the 8-bit result: global equalisation inside the brain mask and
// contrast-limited adaptive histogram equalisation (CLAHE, Zuiderveld 1994) of
// 8-bit images and of 16-bit coefficient images (up to 4096 grey levels).
#pragma once

#include <cstdint>

// Equalises Pipeline_Buffers.output_image in place over the pixels whose mask
// is not 0; pixels outside the mask are left alone. Width from Pipeline_Buffers.
void equalize_output_in_mask(int height, const std::uint8_t* mask);

// CLAHE error codes; 0 is success (or a clip factor of exactly 1.0: nothing done).
inline constexpr int clahe_too_many_regions_x = -1;
inline constexpr int clahe_too_many_regions_y = -2;
inline constexpr int clahe_width_not_multiple = -3;
inline constexpr int clahe_height_not_multiple = -4;
inline constexpr int clahe_max_too_large = -5;
inline constexpr int clahe_min_not_below_max = -6;
inline constexpr int clahe_too_few_regions = -7;
inline constexpr int clahe_no_memory = -8;

// CLAHE in place over x_res x y_res pixels whose values lie in min..max (values
// outside are taken as the nearest end). regions_x x regions_y contextual regions
// (2..16 each); bins 0 means 128. A clip factor above 0 limits each bin to
// clip x region pixels / bins; 0 or below leaves the limit at 16384. The limit
// never falls below the mean count per bin, so the clipped counts always fit.
int clahe_u8(std::uint8_t* image, unsigned x_res, unsigned y_res, unsigned min, unsigned max, unsigned regions_x,
             unsigned regions_y, unsigned bins, float clip);
int clahe_u16(std::uint16_t* image, unsigned x_res, unsigned y_res, unsigned min, unsigned max, unsigned regions_x,
              unsigned regions_y, unsigned bins, float clip);

// The limit a bin of a region's histogram is clipped to (exposed for tests).
std::uint32_t clahe_clip_limit(float clip, unsigned region_pixels, unsigned bins);
