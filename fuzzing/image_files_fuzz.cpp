// Image loader: the first byte picks the kind, the rest is the file.
//   0 BMP, 1 PGM, 2 PGX: the file itself.
//   3 RAW: six bytes of dialog answers (width and height of 1 to 32767, header offset 0 to 255,
//     8 or 16 bits), then the file.
//   4 Analyze: the 348-byte header, then the image file; slice 0 and then slice 1 are loaded.
#include <algorithm>
#include <string>

#include "fuzzing/fuzz_support.h"
#include "images/current_image.h"
#include "platform/headless.h"

namespace {

namespace headless = platform::headless;
namespace act = platform::headless::act;

int side(const std::uint8_t* p) { return 1 + ((p[0] << 8 | p[1]) % 32767); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up();
  if (size < 1) return 0;
  const int kind = data[0] % 5;
  ++data;
  --size;
  static const char* const names[] = {"input.bmp", "input.pgm", "input.pgx", "input.raw", "input.hdr"};
  Current_Image.volume_slice = 0;
  if (kind == 3) {
    if (size < 6) return 0;
    headless::install(headless::Script().dialog(
        101, {act::set_text(1003, std::to_string(side(data))), act::set_text(1004, std::to_string(side(data + 2))),
              act::set_text(1012, std::to_string(data[4])), act::click(data[5] & 1 ? 11 : 10), act::click(1)}));
    data += 6;
    size -= 6;
  }
  if (kind == 4) {
    const std::size_t header = std::min<std::size_t>(size, 348);
    fuzz::write_file("input.hdr", data, header);
    fuzz::write_file("input.img", data + header, size - header);
  } else {
    fuzz::write_file(names[kind], data, size);
  }
  fuzz::survives([&] { open_image_file(names[kind]); });
  fuzz::release_current_image();
  if (kind == 4) {
    Current_Image.volume_slice = 1;  // from the volume read with slice 0
    fuzz::survives([&] { open_image_file(names[kind]); });
    fuzz::release_current_image();
    Current_Image.volume_slice = 0;
  }
  headless::install(headless::Script());
  return 0;
}
