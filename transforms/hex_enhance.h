// Histogram equalisation and power-law enhancement that come with the hexagonal
// transform. No command of the workbench reaches them.
#pragma once

#include <cstdint>
#include <vector>

#include "transforms/hex_transform.h"

// Counts the non-negative values into bins 0 .. the largest value (negative values are
// not counted).
std::vector<std::int32_t> int_histogram(const std::int32_t* values, int n);
// Counts values into bins by the whole part of (value - minimum), up to the largest.
std::vector<std::int32_t> float_histogram(const float* values, int n, float minimum);

// Equalises a non-negative integer image onto 0 .. its maximum: table value
// floor((cdf - c0) / (1 - c0) * maximum + 0.5) with c0 the first non-zero cumulative
// fraction. The table is kept in `table` when given. An image of one value (c0 = 1) stays
// as it is.
void equalize_int_map(std::int32_t* image, int n, std::vector<std::int32_t>* table);
void equalize_int(std::int32_t* image, int n);
// Scales to 0 .. 65535 by the image's range, equalises as integers and scales back; an
// image of one value stays as it is.
void equalize_float(float* image, int n);

// sign(a) * |a|^b.
float signed_power(float a, float b);
float max_abs_value(const float* values, std::size_t n);

// Maps every detail value v to t * signed_power(v / t, exponent), t by kind: 0 the
// largest magnitude over all detail bands and the coarsest low band, 1 over all detail
// bands, 2 over the level's three detail bands, 3 each band's own; then scales each band
// by the mean ratio of new to old values (zero old values count 0), multiplying for
// kinds 0 .. 2 and dividing for kind 3. Bands whose t or ratio is 0 are left alone.
void hex_power_enhance(Hex_Transform& transform, float exponent, int kind);
