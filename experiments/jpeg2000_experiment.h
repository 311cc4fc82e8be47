// The "JPEG2000" experiment: dialog 117 "JPEG2000 (VM 8.6)" and the run that codes
// the window's image file with the outside "vm8_compress", expands "comp.qrn" with
// "vm8_expand", reads "rec.pgm" or "rec.pgx" back, measures it and reports.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/window.h"

// Controls of dialog 117.
enum Jpeg2000_Dialog_Control : int {
  j2k_levels_edit = 1055,
  j2k_bit_rate_edit = 1056,
  j2k_decoding_rate_edit = 1060,
  j2k_real_list = 1033,
  j2k_integer_list = 1034,
  j2k_reversible_box = 1141,
  j2k_first_decomposition_radio = 1089,  // .. 1095
  j2k_first_quantisation_radio = 1077,   // .. 1080
  j2k_gsq_edit = 1057,
  j2k_first_progression_radio = 1081,  // .. 1085
  j2k_layers_edit = 1058,
  j2k_block_width_edit = 1059,
  j2k_block_height_edit = 1075,
  j2k_tiles_box = 1046,
  j2k_tile_width_edit = 1061,
  j2k_tile_height_edit = 1065,
};

extern const std::array<const char*, 5> jpeg2000_real_kernel_names;
extern const std::array<const char*, 41> jpeg2000_integer_kernel_names;

// What the dialog holds when OK is pressed.
struct Jpeg2000_Dialog_Entries {
  std::uint32_t levels = 0, layers = 0;
  std::uint32_t block_width = 0, block_height = 0, tile_width = 0, tile_height = 0;
  std::string bit_rate, decoding_rate, gsq_step;  // texts as typed
  bool reversible = false, tiles = false;
  std::string kernel;  // the whole text of the list in use
  int decomposition_radio = 1089, quantisation_radio = 1077, progression_radio = 1081;
};

// What an accepted OK stores.
struct Jpeg2000_Dialog_Choice {
  std::uint8_t levels = 6, layers = 1;
  std::int32_t block_width = 64, block_height = 64, tile_width = 128, tile_height = 128;
  float bit_rate = 0.5f, decoding_rate = 0.5f, gsq_step = 0.0f;
  bool reversible = false, tiles = false;
  std::string kernel_name;
  std::uint8_t kernel_number = 1;  // 1-based in the list in use
  std::uint8_t decomposition = 0, quantisation = 0, progression = 0;
  int decomposition_radio = 1089, quantisation_radio = 1077, progression_radio = 1081;
};

// OK's tests in the dialog's order: empty when refused (the dialog stays open). The
// current values are what a rate text without a number leaves.
std::optional<Jpeg2000_Dialog_Choice> jpeg2000_dialog_ok(const Jpeg2000_Dialog_Entries& entries, float current_rate,
                                                         float current_decoding_rate, float current_gsq_step);
void store_jpeg2000_dialog_choice(const Jpeg2000_Dialog_Choice& choice);

platform::Lresult jpeg2000_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                    platform::Lparam lparam);
// Opens dialog 117 over the owner: 1 after a valid OK, 0 on Cancel.
int run_jpeg2000_dialog(platform::Window owner);

// The encoder's and decoder's arguments (argument 0 first) from the settings and
// Codec_Buffers.input_path; the decoder writes "rec.pgx" for a 16-bit image. Tiles
// ("-Ftiles" height width) and code blocks other than 64 x 64 ("-Cblk" height width)
// follow the rate, so that the coder uses the sizes the report names.
std::vector<std::string> jpeg2000_encoder_arguments();
std::vector<std::string> jpeg2000_decoder_arguments(bool sixteen_bit);
// The report's head lines.
std::string jpeg2000_report_head();

// Codes Codec_Buffers.input_path (the study window sets it to its own image file before
// the run) and measures against pixels8 or pixels16 (row stride Pipeline_Buffers.width).
// 1 after the report, 0 on failure.
int run_jpeg2000_external(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8,
                          const std::uint16_t* pixels16);
