// Two-dimensional decompositions of the work image with a filter-bank wavelet:
// the decimated transform in the Mallat layout, which labels every
// coefficient with its level in Pipeline_Buffers.level_map, and the
// undecimated transform, which keeps three full-size band images per level.
//
// All work in place on Pipeline_Buffers.work_image (width and row stride
// Pipeline_Buffers.width, `rows` rows) with Processing_Options.levels levels.
// A null wavelet object transforms nothing.
#pragma once

#include <cstdint>

class Filter_Bank_Wavelet;

// Writes every byte of the level map when the caller has allocated it.
void dwt2d_forward(std::uint16_t rows, Filter_Bank_Wavelet* wavelet);
// The remaining arguments are accepted as callers pass them and not used.
void dwt2d_inverse(std::uint16_t rows, Filter_Bank_Wavelet* wavelet, const std::uint8_t* mask = nullptr,
                   const std::uint8_t* view8 = nullptr, const std::uint16_t* source16 = nullptr,
                   std::uint16_t offset = 0);

// Allocates three band images per level (owned through the level arrays of
// Pipeline_Buffers until uwt2d_inverse); at most uwt_max_levels levels.
void uwt2d_forward(std::uint16_t rows, Filter_Bank_Wavelet* wavelet);
// Undoes uwt2d_forward, releases the bands (the pointers are cleared), then
// sets every pixel whose mask byte is 0 to source16 minus offset. A null
// mask or source skips that last step.
void uwt2d_inverse(std::uint16_t rows, Filter_Bank_Wavelet* wavelet, const std::uint8_t* mask,
                   const std::uint8_t* view8, const std::uint16_t* source16, std::uint16_t offset);

// Releases any band images still held by the level arrays.
void uwt2d_release_bands();
