// Pieces of the image loader shared by its source files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/handles.h"

// Sample types of an Analyze slice, as XMedCon numbers them.
inline constexpr int analyze_int16 = 4;
inline constexpr int analyze_uint16 = 5;

struct Analyze_Slice {
  int width = 0;
  int height = 0;
  int type = 0;
  float rescale_slope = 0.0f;
  float rescale_intercept = 0.0f;
  std::vector<std::uint16_t> samples;  // empty for types other than 4 and 5
};

// The volume read when slice 0 was loaded: every slice copied out of XMedCon's record,
// which is released at once. Later slices of the same volume come from here.
struct Analyze_Volume_Record {
  int slices = 0;
  bool ct_numbers = false;  // a signed volume judged to hold CT numbers: water is its stored 0
  std::vector<Analyze_Slice> slice_list;
};
extern Analyze_Volume_Record Analyze_Volume;

bool read_analyze_volume(const std::string& path);
// The slice, or null when there is none or its samples are not 16-bit.
const Analyze_Slice* analyze_slice(int index);

// Dialog 101 on Raw_Parameters: 1 accepted, 0 cancelled, -1 when it could not be shown.
int run_raw_params_dialog(platform::Window window);
// The bytes of the file after `offset`, written to "out_temp.raw" in the current folder.
bool copy_after_offset(const std::string& path, std::int64_t offset);
