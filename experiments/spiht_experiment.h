// The "SPIHT" experiment: dialog 115 "SPIHT Original" and the run that codes a
// slice into "comp.qrn" (current folder) with the integer, raw-bit or arithmetic
// SPIHT coder, decodes it, measures it and shows the "RESULTS" report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window.h"

// Controls of dialog 115.
enum Spiht_Dialog_Control : int {
  spiht_bit_rate_edit = 1043,
  spiht_transform_edit = 1042,
  spiht_binary_box = 1048,
  spiht_reversible_box = 1046,
};

// What the dialog holds when OK is pressed.
struct Spiht_Dialog_Entries {
  std::string bit_rate;  // the edit's text as typed
  bool binary = false;   // a disabled but ticked box counts as ticked
  bool reversible = false;
};

// What an accepted OK stores.
struct Spiht_Dialog_Choice {
  float bit_rate = 0.5f;
  bool binary = false;
  bool lossless = false;
  std::string kernel_name;  // "S+P Transform" or "9/7 Transform"
  std::uint8_t filter_type = 12;
};

// The transform the dialog shows for the "Reversible" state.
const char* spiht_transform_name(bool reversible);

// OK's tests: empty when the entries are refused (the dialog stays open).
// current_rate is what a text without a number leaves.
std::optional<Spiht_Dialog_Choice> spiht_dialog_ok(const Spiht_Dialog_Entries& entries, float current_rate);
// Stores an accepted choice into Codec_Settings, Codec_Buffers and Processing_Options.
void store_spiht_dialog_choice(const Spiht_Dialog_Choice& choice);

platform::Lresult spiht_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                 platform::Lparam lparam);
// Opens dialog 115 over the owner: 1 after a valid OK, 0 on Cancel.
int run_spiht_dialog(platform::Window owner);

// Codes and decodes the slice (row stride Pipeline_Buffers.width; pixels16 null for
// an 8-bit image) and reports. 1 after the report; 0 when "comp.qrn" cannot be
// opened after encoding. The trailing argument has no effect.
int run_spiht(platform::Window owner, std::uint16_t rows, const std::uint8_t* pixels8, const std::uint16_t* pixels16,
              std::uint16_t unused = 0);
