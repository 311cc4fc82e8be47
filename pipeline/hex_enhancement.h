// Coefficients of the hexagonal transform laid out in the work image (Mallat
// arrangement, labelled in the level map) for the coefficient processing, and
// copied back before the inverse transform; and the extra processing of the
// decimated or hexagonal layout.
#pragma once

#include <cstdint>

class Hex_Transform;

// Level i: detail band 1 right of the low region, 2 below it, 3 diagonal; the
// coarsest level's low band top-left (level map levels + 1). Entries no band
// covers get level 0.
void hex_pyramid_to_image(int height, const Hex_Transform& hex, float* work, std::uint8_t* level_map);
void image_to_hex_pyramid(int height, const float* work, Hex_Transform& hex);

// The extra processing of Processing_Options.coefficient_method over the level
// map (nothing in the program calls it).
void extra_enhance_dwt(int height, const std::uint16_t* source, const std::uint8_t* mask, Hex_Transform* hex);
