// Two-dimensional reversible integer lifting transforms of the float work
// image (Pipeline_Buffers.work_image, width and stride Pipeline_Buffers.width,
// `rows` rows), in place, one line at a time: samples are truncated to
// integers, run through the lifting step of Processing_Options.filter_type and
// written back as floats.
//
// The filter type is read at every call: 1..12 are the reversible steps, 13..24
// the further integer lifting pairs; any other value keeps the step the last
// call of the same direction chose. A call with no step chosen yet, a missing
// image, or (layouts) a structure that transforms nothing or a missing wavelet
// object, changes no pixel and returns false.
//
// Lines are split with half length = length / 2 (the last sample of an odd
// line stays where it is); a line of one sample is left as it is, so lines
// shorter than a filter's support at deep levels are transformed with the
// steps' own safe boundary handling and never read past their end.
#pragma once

#include <cstdint>

class Filter_Bank_Wavelet;

// Dyadic decomposition with Processing_Options.levels levels (regions halve
// rounding down). Fills Pipeline_Buffers.level_map when allocated; when no
// step can be chosen the map is set to 0 (nothing to process).
bool int_wavelet_forward(std::uint16_t rows, std::uint16_t line_length);
bool int_wavelet_inverse(std::uint16_t rows, std::uint16_t line_length);

// Structure Processing_Options.decomposition 0..8 with the integer steps when
// Processing_Options.reversible is set, else with `wavelet` (one level of
// forward_1d / inverse_1d per line). Structures 4, 6 and 7 leave
// Processing_Options.levels raised by Codec_Settings.additional_levels
// between the forward and the inverse call. Structure 9 and above transform
// nothing and return false.
bool int_wavelet_forward_layouts(std::uint16_t rows, std::uint16_t line_length, Filter_Bank_Wavelet* wavelet);
// With Processing_Options.reversible clear it deletes `wavelet` before returning.
bool int_wavelet_inverse_layouts(std::uint16_t rows, std::uint16_t line_length, Filter_Bank_Wavelet* wavelet);
