// RAW images: size, sample width and header offset from dialog 101.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "images/current_image.h"
#include "images/file_dialogs.h"
#include "images/image_files_internal.h"
#include "platform/dialog.h"
#include "resources/resources.h"

namespace {

constexpr int raw_8_bits = 10;
constexpr int raw_16_bits = 11;
constexpr int raw_width = 1003;
constexpr int raw_height = 1004;
constexpr int raw_offset = 1012;

}  // namespace

// The bytes of the file after `offset`, written to "out_temp.raw" in the current folder.
// The input is read whole before the copy is written, so that an input which is itself
// "out_temp.raw" is not emptied before it is read.
bool copy_after_offset(const std::string& path, std::int64_t offset) {
  std::vector<char> bytes;
  {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    std::int64_t size = in.tellg();
    if (size < 0) return false;
    // An offset at or past the end leaves nothing to read: the file is too short.
    if (size <= offset) return false;
    bytes.resize(std::size_t(size - offset));
    in.seekg(offset);
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return false;
  }
  std::FILE* out = std::fopen("out_temp.raw", "wb");
  if (!out) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  ok = std::fclose(out) == 0 && ok;
  return ok;
}

platform::Lresult raw_params_dialog_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                         platform::Lparam) {
  using namespace platform;
  switch (message) {
    case msg_init_dialog:
      set_item_uint(dialog, raw_width, std::uint32_t(Raw_Parameters.width));
      set_item_uint(dialog, raw_height, std::uint32_t(Raw_Parameters.height));
      set_item_uint(dialog, raw_offset, std::uint32_t(Raw_Parameters.header_offset));
      check_radio_button(dialog, raw_8_bits, raw_16_bits, raw_8_bits);
      return 1;
    case msg_command:
      switch (low_word(wparam)) {
        case raw_8_bits:
        case raw_16_bits:
          check_radio_button(dialog, raw_8_bits, raw_16_bits, int(low_word(wparam)));
          return 1;
        case id_ok: {
          Raw_Parameters.bits = is_button_checked(dialog, raw_16_bits) ? 16 : 8;
          auto width = std::int32_t(get_item_uint(dialog, raw_width));
          auto height = std::int32_t(get_item_uint(dialog, raw_height));
          auto offset = std::int32_t(get_item_uint(dialog, raw_offset));
          if (width > 0 && height > 0 && offset >= 0) {
            Raw_Parameters.width = width;
            Raw_Parameters.height = height;
            Raw_Parameters.header_offset = offset;
            end_dialog(dialog, 1);
          }
          return 1;
        }
        case id_cancel:
          end_dialog(dialog, 0);
          return 1;
      }
      return 0;
  }
  return 0;
}

int run_raw_params_dialog(platform::Window window) {
  return int(platform::dialog_box(resources::dialog(101), window, raw_params_dialog_proc));
}
