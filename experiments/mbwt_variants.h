// Older and alternative pieces of the MBWT experiment that no command reaches: an
// older driver over the integer-or-float layouts and the integer SPIHT coder,
// variants of the CTSUQ band quantiser, a dead-zone variant, band bit allocation
// and a few small helpers. They share the live experiment's state (the work
// image, the byte plane and its bit files) and its primitives.
#pragma once

#include <cstdint>
#include <vector>

#include "experiments/mbwt_quantisers.h"
#include "platform/window.h"

// The older driver. Transforms the work image with the layouts of
// Processing_Options.decomposition (integer lifting when Processing_Options.reversible
// is set, else the codec filter bank), divides every coefficient by
// Codec_Settings.test_factor3 + 1 (rounding half away from zero), codes the result
// with the precomputed integer SPIHT coder into "comp.qrn" at Codec_Settings.bit_rate,
// decodes it, multiplies back, transforms back, reconstructs with mbwt_reconstruct
// and shows its "RESULTS" box. Returns 1 after the report; 0 when "comp.qrn" cannot
// be opened after encoding, or (after a message) when the run is refused: no image,
// a divisor of 0, or sides and levels the integer SPIHT coder cannot take.
int run_mbwt_old(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16,
                 std::uint16_t mean);

// The integer copy of the low band that quantise_ctsuq_band_ll_copy keeps, with its
// sides, and the unit's per-band tables (band statistics and bit allocations).
struct Mbwt_Variant_State_Record {
  std::vector<int> ll_copy;
  std::uint16_t ll_width = 0;
  std::uint16_t ll_height = 0;
  static constexpr int band_count = 30;
  int band_statistics[band_count] = {};
  int band_bits[band_count] = {};
};
extern Mbwt_Variant_State_Record Mbwt_Variant_State;

// CTSUQ band variants (same arguments as quantise_ctsuq_band).
// On the low band also keeps each coefficient rounded half away from zero (0 below
// D / 2) in the integer low-band copy, then quantises as CTSUQ.
void quantise_ctsuq_band_ll_copy(int x0, int y0, int w, int h, int band, unsigned char level);
// Pre-pass state 2 from 0.7 D, context weight times test factor 2 + 0.3.
void quantise_ctsuq_band_tf2(int x0, int y0, int w, int h, int band, unsigned char level);
// Pre-pass state 2 from 0.7 D, context weight times test factor 1 + 0.3, state 2
// above 1.4 times the threshold.
void quantise_ctsuq_band_new(int x0, int y0, int w, int h, int band, unsigned char level);
// Threshold scaled by the prediction error of the coefficient's magnitude.
void quantise_ctsuq_band_predicted(int x0, int y0, int w, int h, int band, unsigned char level);
// Dequantiser whose low band is rebuilt with deadzone_dequantize(q, sign, D, D / 2).
void dequantise_ctsuq_band_v2(int x0, int y0, int w, int h, int band, unsigned char level);

// The band walk of quantise_ctsuq_band_new (the CTSUQ walk).
void quantise_ctsuq_new(std::uint16_t rows);

// Renamed copies of live routines: the live routine serves.
inline constexpr Ctsuq_Band_Function dequantise_ctsuq_band_fixed = dequantise_ctsuq_band;
inline constexpr Ctsuq_Band_Function dequantise_band_new = dequantise_ctsuq_band;
inline constexpr Ctsuq_Band_Function dequantise_ctsuq_band_predicted = dequantise_ctsuq_band;
inline constexpr void (*dequantise_new)(std::uint16_t) = dequantise_ctsuq;

// deadzoneUTQ with the dead zone D x (test factor 2 + 0.8).
void quantise_deadzone_utq_tf2(std::uint16_t rows);

// Bit allocation for the 3L + 1 bands (L = Processing_Options.levels, at most 9) in
// the band numbering of the CTSUQ walk: allocation = quality factor +
// 0.5 log2(statistic / G), G the geometric mean of the positive statistics weighted
// by the bands' shares of the image (1 / 4^k for the k-th level from the finest, the
// low band as the coarsest), negative allocations 0, bands without a positive
// statistic 0. Mbwt_Variant_State.band_bits gets the allocations scaled to 0..255
// (the largest to 255); the non-zero ones are written as bytes to "bud.bb".
// Returns the largest statistic.
int allocate_band_bits(const int* band_statistics);
// The same, repeated while some band gets a negative allocation, that band then
// dropped (allocation 0, out of the mean); the level weights are 1 / 4^k less
// test factor 1 (a band whose weight is not above 0 is dropped).
void allocate_band_bits_iterative(const int* band_statistics);

// The most frequent value of the integer low-band copy over width x height (the
// smallest of equally frequent ones; 0 for an empty copy).
int ll_copy_mode(int width, int height);

// 2a.
int copez_double(int a);
// |(number of non-zero values among the first five - 5)^3| / 125.
float ctsuq_neighbour_activity(float v0, float v1, float v2, float v3, float v4, float v5, float v6, float v7, float v8,
                               float v9);
