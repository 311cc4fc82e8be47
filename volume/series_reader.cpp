// The series growth's access through the image loader and the program folder.
#include <cstdlib>

#include "images/current_image.h"
#include "platform/message_box.h"
#include "platform/system.h"
#include "volume/series_growth.h"

namespace {

// Samples of the series file this reader loaded last: released when the next file is
// read, so that only the last file stays as the current image.
std::uint16_t* last_loaded = nullptr;

bool read_with_loader(const std::string& path, int width, int height, std::vector<std::uint16_t>& pixels) {
  if (last_loaded && Current_Image.pixels16 == last_loaded) {
    std::free(last_loaded);
    Current_Image.pixels16 = nullptr;
  }
  last_loaded = nullptr;
  Current_Image.pixels16 = nullptr;  // a file that leaves no samples must not pass for one that did
  if (open_image_file(path.c_str()) == 0 || !Current_Image.loaded || !Current_Image.pixels16) return false;
  last_loaded = Current_Image.pixels16;
  if (Current_Image.width != width || Current_Image.height != height) return false;
  pixels.assign(Current_Image.pixels16, Current_Image.pixels16 + static_cast<std::size_t>(width) * height);
  return true;
}

}  // namespace

Series_Access series_access_of_program() {
  Series_Access access;
  access.cache_folder = platform::program_folder();
  access.read_slice = read_with_loader;
  access.report = [](const std::string& text) {
    platform::message_box(platform::Window{}, text, "ERR", platform::Box_Buttons::ok);
  };
  return access;
}
