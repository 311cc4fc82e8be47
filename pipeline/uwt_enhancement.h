// Extra processing of the undecimated transform's bands (Pipeline_Buffers
// uwt_*_levels, full size) and of its final low band in the work image, by
// Processing_Options.coefficient_method.
#pragma once

#include <cstdint>

void extra_enhance_uwt(int height, const std::uint8_t* mask);

// Operators on the top-left (width >> shift) x (height >> shift) block of the work image.
void adaptive_power_law_band(int height, int shift);
void equalize_band(int height, int shift);  // nothing in the program calls it
void clahe_band(int height, int shift);     // nothing in the program calls it
