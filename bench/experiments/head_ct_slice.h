// The head CT slice the experiments' benchmarks code, as the image loader leaves it,
// and the scratch folder their runs write their fixed-name files into.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "images/current_image.h"

namespace bench_experiments {

struct Head_Ct_Slice {
  int width = 0, height = 0, bits = 0;
  std::vector<std::uint16_t> pixels;  // empty when the study is not there
};

inline Head_Ct_Slice load_head_ct_slice() {
  Head_Ct_Slice s;
  const char* env = std::getenv("KESTROVA_DATA_DIR");
  const std::filesystem::path dir = env && *env ? env : KESTROVA_DATA_DIR;
  const std::string path = (dir / "ct-head" / "05.dcm").string();
  if (!std::filesystem::exists(path) || !open_image_file(path.c_str()) || !Current_Image.pixels16) return s;
  s.width = Current_Image.width;
  s.height = Current_Image.height;
  s.bits = Current_Image.high_bit;
  s.pixels.assign(Current_Image.pixels16, Current_Image.pixels16 + static_cast<std::size_t>(s.width) * s.height);
  return s;
}

// Makes a folder of the system's temporary folder the current folder.
inline void enter_scratch_folder(const char* name) {
  const auto folder = std::filesystem::temp_directory_path() / name;
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
}

}  // namespace bench_experiments
