// Decomposition structures of the codec transforms: the float work image
// (Pipeline_Buffers.work_image, width and stride Pipeline_Buffers.width,
// `rows` rows) transformed in place with structure
// Processing_Options.decomposition and Processing_Options.levels levels:
// 0 dyadic, 1 mallat wide, 2 standard, 3 uniform, 4 uniform+mallat,
// 5 quincunx, 6 uniform+standard, 7 uniform+wide_dyadic.
//
// Structures 1..7 need sides divisible by 2 to the power of the level count
// (plus Codec_Settings.additional_levels for 4, 6, 7); other sizes are clipped
// to the image and never read past it, though they may not split evenly.
#pragma once

#include <cstdint>

class Filter_Bank_Wavelet;

// Structures 4, 6 and 7 add Codec_Settings.additional_levels to
// Processing_Options.levels before returning. Returns false, changing
// nothing, for structure 8 and above (a stored setting may hold them) and for
// a null object or missing image.
bool mbwt_dwt2d_forward(std::uint16_t rows, Filter_Bank_Wavelet* wavelet);
// Structures 4, 6 and 7 first take Codec_Settings.additional_levels off
// Processing_Options.levels. The object is not deleted here.
bool mbwt_dwt2d_inverse(std::uint16_t rows, Filter_Bank_Wavelet* wavelet);
