// The "JPEG-LS" and "JPEG-LS_e" experiments: dialog 124 "JPEG-LS" and the runs that
// code the window's image file with an outside JPEG-LS encoder ("jpegls_s" or
// "jpegls"), decode "comp.qrn" into "rec.pgm" with the matching decoder, measure the
// reconstruction and report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

// Controls of dialog 124.
enum Jpegls_Dialog_Control : int {
  jpegls_lossy_box = 1046,
  jpegls_loss_edit = 1095,
  jpegls_reset_box = 1048,
  jpegls_reset_edit = 1096,
  jpegls_thresholds_box = 1072,
  jpegls_ta_edit = 1097,
  jpegls_tb_edit = 1098,
  jpegls_tc_edit = 1099,
};

// What the dialog holds when OK is pressed.
struct Jpegls_Dialog_Entries {
  bool lossy = false, own_reset = false, thresholds = false;
  std::uint32_t loss = 0, reset = 64, ta = 3, tb = 7, tc = 21;
};

// What an accepted OK stores (the thresholds only with the box ticked).
struct Jpegls_Dialog_Choice {
  std::int32_t loss = 0, reset = 64;
  bool thresholds = false;
  std::int32_t ta = 3, tb = 7, tc = 21;
};

std::optional<Jpegls_Dialog_Choice> jpegls_dialog_ok(const Jpegls_Dialog_Entries& entries);
void store_jpegls_dialog_choice(const Jpegls_Dialog_Choice& choice);

platform::Lresult jpegls_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                  platform::Lparam lparam);
// Opens dialog 124 over the owner: 1 after a valid OK, 0 on Cancel.
int run_jpegls_dialog(platform::Window owner);

// The encoder's and decoder's arguments (argument 0 first) from the settings and
// Codec_Buffers.input_path, the same for both commands.
std::vector<std::string> jpegls_encoder_arguments();
std::vector<std::string> jpegls_decoder_arguments();
std::string jpegls_report_head();

// "JPEG-LS" (jpegls_s / jpeglsd_s) and "JPEG-LS_e" (jpegls / jpeglsd): code
// Codec_Buffers.input_path (the study window sets it to its own image file) and measure
// against pixels8 or pixels16. 1 after the report, 0 on failure.
int run_jpegls_external_s(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                          const std::uint16_t* pixels16);
int run_jpegls_external(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                        const std::uint16_t* pixels16);
