// The MBWT experiment: a float wavelet decomposition of the work image, one of
// the scalar quantisers, one of five codings of the coefficient byte plane, the
// way back, and the "RESULTS" report. Dialog 109 "MBWT" fixes CTSUQ and COPEZ;
// dialog 121 "MBWT Experimental" sets every choice.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dialog.h"

// Input (set by the study window): Pipeline_Buffers.work_image holds the samples
// minus `mean`, Pipeline_Buffers.width the width, pixel_count width x rows, the
// result buffer of the image's depth allocated. Returns 1 after the report, 0
// (after a message) when the run is refused: sides that are not multiples of
// 2^levels, a quality factor of 0 or below, the "spiht" coding on an image its
// coder cannot take, or (after quantising, before coding) "spiht" with indices
// beyond its 16-bit pyramid. The report measures the image that the coded file
// gives back: with "spiht" the indices decoded from "comp.qrn"; it counts the
// indices clipped to the byte plane's 16 magnitude bits.
int run_mbwt(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16,
             std::uint16_t mean);

// Writes the reconstruction (mean + work image, rounded and clamped) into the
// result buffer of the image's depth, clears the other pointer, and hands back the
// sum of squared errors and the largest error against the source.
void mbwt_reconstruct(const std::uint8_t* pixels8, const std::uint16_t* pixels16, std::uint16_t rows, float* sse_out,
                      std::uint16_t* max_error_out, std::uint16_t mean);

// The level count the quantiser and the codings see: the mixed structures 4, 6
// and 7 add Codec_Settings.additional_levels.
int mbwt_effective_levels();

// Whether the integer SPIHT coder can take a pyramid of these sides and levels:
// padded sides of 128 and more and no more levels than they allow.
bool mbwt_spiht_coding_fits(int width, int rows, int levels);

// The "spiht" coding of a run: the values of the float work image as a padded
// 16-bit pyramid owned by this object (clamped to +-32767), coded by the
// precomputed integer coder at the given rate. Codec_Buffers.work_image16 points
// at the pyramid from encode until decode.
class Mbwt_Spiht_Indices final {
 public:
  static constexpr int largest_index = 32767;
  // Values of the work image (W x rows) that the 16-bit pyramid cannot hold.
  static std::int64_t out_of_range(std::uint16_t rows);

  Mbwt_Spiht_Indices() = default;
  ~Mbwt_Spiht_Indices();  // lets go of Codec_Buffers.work_image16 when it still points here
  Mbwt_Spiht_Indices(const Mbwt_Spiht_Indices&) = delete;
  Mbwt_Spiht_Indices& operator=(const Mbwt_Spiht_Indices&) = delete;
  void encode(std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16, float bit_rate);
  void decode();
  // Decodes and writes the decoded pyramid, times `scale`, back into the work image.
  void decode_into_work_image(std::uint16_t rows, float scale);

 private:
  std::vector<std::int16_t> pyramid_;
};

// What the user typed into dialog 109 or 121 (texts as the controls hold them).
struct Mbwt_Dialog_Entries {
  std::string levels;
  std::string quality;
  std::string filter;  // the combo box's text
  // Dialog 121 only.
  std::string bit_coder_order = "5";
  std::string coder_order = "2";
  std::string test_factors[5] = {"0", "0", "0", "0", "0"};
  int decomposition_radio = 1062;
  int quantiser_radio = 1052;
  int coding_radio = 1057;
};

// The OK of each dialog: true when every check passed, the settings then stored;
// false leaves every setting as it was.
bool mbwt_dialog_accept(const Mbwt_Dialog_Entries& entries);
bool mbwt_exp_dialog_accept(const Mbwt_Dialog_Entries& entries);

platform::Lresult mbwt_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                platform::Lparam lparam);
platform::Lresult mbwt_exp_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                    platform::Lparam lparam);
