// Scalar quantisers of the MBWT experiment and the coefficient byte plane they
// leave for the codings.
//
// Every operation works on Pipeline_Buffers.work_image (floats, W x rows, stride
// W = Pipeline_Buffers.width) and Pipeline_Buffers.level_map (W x rows bytes),
// with the quantisation step D = Codec_Settings.quality_factor.
//
// The byte plane holds one byte per coefficient: an index q with |q| <= 127 as
// |q| (bit 7 set when q < 0; 0x80 never occurs), a larger one as |q| & 0x7F with
// a 1 in the flag file "bi.out" and a 10-bit escape word (sign in bit 9,
// |q| >> 7 below it) in "bib.out". Magnitudes above 65535 are clipped to it,
// and counted: a run that clipped must say so.
#pragma once

#include <cstdint>

struct Bit_File;

struct Mbwt_Quantiser_State_Record {
  Bit_File* escape_flags = nullptr;  // "bi.out": one bit per coefficient
  Bit_File* spare_bits = nullptr;    // "bia.out": opened and removed with the others, never written
  Bit_File* escape_words = nullptr;  // "bib.out": one 10-bit word per escaped coefficient
  std::int32_t escapes_written = 0;  // 1 once a quantiser wrote an escape word
  std::int64_t clipped = 0;          // indices clipped to mbwt_largest_magnitude since the files were opened
};
extern Mbwt_Quantiser_State_Record Mbwt_Quantiser_State;

inline constexpr char mbwt_flags_file[] = "bi.out";
inline constexpr char mbwt_spare_file[] = "bia.out";
inline constexpr char mbwt_words_file[] = "bib.out";
inline constexpr std::int32_t mbwt_largest_magnitude = 65535;

// Opens the three bit files for output (and clears escapes_written and clipped) or input,
// closes them, removes them. A file that cannot be opened is a fatal coding error.
void mbwt_open_bit_files_for_output();
void mbwt_open_bit_files_for_input();
void mbwt_close_bit_files();
void mbwt_remove_bit_files();

// The entry of one index: its byte, the flag bit and the escape word when needed.
void mbwt_write_entry(std::uint8_t* byte, std::int32_t q);
// Reads an entry back; *sign gets -1, 0 or 1. A flag file that ends early, or an
// escape word missing, is a fatal coding error.
std::int32_t mbwt_read_entry(std::uint8_t byte, int* sign);

// Dyadic band sizes of a W x H image with `levels` levels, as the transform cuts
// them: low (n + 1) / 2, high n / 2 per halving. Index k = 0 is the finest level.
struct Mbwt_Band_Sizes {
  static constexpr int max_levels = 32;
  int levels = 0;
  int lw[max_levels] = {}, hw[max_levels] = {}, lh[max_levels] = {}, hh[max_levels] = {};
  int width = 0, height = 0;
  // Low width and height above level k (k = -1 gives the image).
  int low_width(int k) const { return k < 0 ? width : lw[k]; }
  int low_height(int k) const { return k < 0 ? height : lh[k]; }
};
Mbwt_Band_Sizes mbwt_band_sizes(int width, int height, int levels);

// True when both sides are multiples of 2^levels (the codings' zero trees need it).
bool mbwt_sizes_fit(int width, int height, int levels);

// Dead-zone primitives shared by the quantisers.
int deadzone_quantize(float x, float step, float deadzone);
float deadzone_dequantize(int q, int sign, float step, float deadzone);
// The same with the index as a float.
float deadzone_dequantize_float(float q, int sign, float step, float deadzone);
float ctsuq_context_weight(int s, unsigned char b);

// Quantisers and dequantisers, chosen by Processing_Options.coefficient_method:
// 0 CTSUQ, 1 UTQ, 2 thresholdUTQ, 3 deadzoneUTQ, 4 new.
void quantise_ctsuq(std::uint16_t rows);
void dequantise_ctsuq(std::uint16_t rows);
void quantise_ctsuq_band(int x0, int y0, int w, int h, int band, unsigned char level);
void dequantise_ctsuq_band(int x0, int y0, int w, int h, int band, unsigned char level);

// What the CTSUQ band variants change in the band quantiser; the defaults are
// CTSUQ's own. Pre-pass states: 1 below state2_boundary x D, else 2. Context
// weight multiplier weight_factor. State 2 above state2_factor times the
// threshold. With `predicted` a detail threshold is multiplied by
// (test factor 1 x |(|c| - p) / c| + 1), p the magnitude predicted from the
// neighbours and the parent.
struct Ctsuq_Band_Rule {
  float state2_boundary = 1.0f;
  float weight_factor = 0.3f;
  float state2_factor = 2.0f;
  bool predicted = false;
};
void quantise_ctsuq_band_rule(const Ctsuq_Band_Rule& rule, int x0, int y0, int w, int h, int band, unsigned char level);

// The CTSUQ band walk over the dyadic band sizes with any band function.
using Ctsuq_Band_Function = void (*)(int x0, int y0, int w, int h, int band, unsigned char level);
void ctsuq_walk(std::uint16_t rows, Ctsuq_Band_Function band_function);

void quantise_utq(std::uint16_t rows);
void quantise_threshold_utq(std::uint16_t rows);
void dequantise_utq(std::uint16_t rows);
void quantise_deadzone_utq(std::uint16_t rows);
// deadzoneUTQ with the dead zone D x zone_factor (the live one: test factor 1 + 0.8).
void quantise_deadzone_utq_zone(std::uint16_t rows, float zone_factor);
void dequantise_deadzone_utq(std::uint16_t rows);
void quantise_round(std::uint16_t rows);
void dequantise_round(std::uint16_t rows);

// Dispatch by method; any other value does nothing.
void mbwt_quantise(int method, std::uint16_t rows);
void mbwt_dequantise(int method, std::uint16_t rows);
// The dequantiser of the method over the indices that the work image holds (as a
// coding that carries the indices themselves gives them back), instead of the
// byte plane and its bit files.
void mbwt_dequantise_indices(int method, std::uint16_t rows);
