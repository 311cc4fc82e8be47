// The MBWT experiment: a float wavelet decomposition of the work image, one of
// the scalar quantisers, one of five codings of the coefficient byte plane, the
// way back, and the "RESULTS" report. Dialog 109 "MBWT" fixes CTSUQ and COPEZ;
// dialog 121 "MBWT Experimental" sets every choice.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dialog.h"

// Input (set by the study window): Pipeline_Buffers.work_image holds the samples
// minus `mean`, Pipeline_Buffers.width the width, pixel_count width x rows, the
// result buffer of the image's depth allocated. Returns 1 after the report, 0
// (after a message) when the run is refused: sides that are not multiples of
// 2^levels, a quality factor of 0 or below, or the "spiht" coding on an image its
// coder cannot take.
int run_mbwt(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16,
             std::uint16_t mean);

// Writes the reconstruction (mean + work image, rounded and clamped) into the
// result buffer of the image's depth, clears the other pointer, and hands back the
// sum of squared errors and the largest error against the source.
void mbwt_reconstruct(const std::uint8_t* pixels8, const std::uint16_t* pixels16, std::uint16_t rows, float* sse_out,
                      std::uint16_t* max_error_out, std::uint16_t mean);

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
