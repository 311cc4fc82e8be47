// RAW, PGM and PGX files written from 8- or 16-bit samples.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "images/current_image.h"
#include "platform/file_dialog.h"
#include "platform/system.h"
#include "platform/window.h"

namespace {

enum class Kind { none, raw, pgm, pgx };

Kind kind_of(const std::string& ext) {
  if (ext == "raw" || ext == "RAW") return Kind::raw;
  if (ext == "pgm" || ext == "PGM") return Kind::pgm;
  if (ext == "pgx" || ext == "PGX") return Kind::pgx;
  return Kind::none;
}

}  // namespace

int write_image_file(const char* path, std::size_t extension_offset, const std::uint8_t* pixels8,
                     const std::uint16_t* pixels16, int width, int height, std::int16_t bits) {
  if (!path) return 0;
  const std::string p = path;
  // The kind is settled before the file is touched. An unknown kind leaves an empty file
  // where there was none; an older file at the path is never emptied.
  const Kind kind = kind_of(extension_offset > 0 && extension_offset <= p.size() ? p.substr(extension_offset) : "");
  if (kind == Kind::none) {
    std::FILE* f = std::fopen(path, "wbx");  // never opens an existing file
    if (!f) return errno == EEXIST ? 1 : 0;
    return std::fclose(f) == 0 ? 1 : 0;
  }
  if (kind == Kind::pgm && !pixels8) return 0;
  if (kind == Kind::pgx && !pixels16) return 0;
  if (kind == Kind::raw && !pixels8 && !pixels16) return 0;
  const std::uint16_t w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  const std::size_t n = std::size_t(w) * std::size_t(h);

  std::vector<std::uint8_t> out;
  char header[128];
  int header_length = 0;
  switch (kind) {
    case Kind::raw:
      if (pixels16) {
        out.resize(n * 2);
        for (std::size_t i = 0; i < n; ++i) {
          out[2 * i] = static_cast<std::uint8_t>(pixels16[i]);
          out[2 * i + 1] = static_cast<std::uint8_t>(pixels16[i] >> 8);
        }
      } else {
        out.assign(pixels8, pixels8 + n);
      }
      break;
    case Kind::pgm:
      header_length = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", int(w), int(h));
      out.assign(pixels8, pixels8 + n);
      break;
    case Kind::pgx:
      header_length = std::snprintf(header, sizeof header, "PG %s %c%d %d %d\n", "LM", ' ', int(bits), int(w), int(h));
      // One byte per sample up to 8 bits, two little-endian bytes above, as PGX readers
      // (and this program's loader) expect.
      if (bits <= 8) {
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(pixels16[i]);
      } else {
        out.resize(n * 2);
        for (std::size_t i = 0; i < n; ++i) {
          out[2 * i] = static_cast<std::uint8_t>(pixels16[i]);
          out[2 * i + 1] = static_cast<std::uint8_t>(pixels16[i] >> 8);
        }
      }
      break;
    case Kind::none:
      return 0;
  }
  out.insert(out.begin(), header, header + header_length);
  // Written beside the target and renamed over it when complete: a full disk or a folder
  // at the path leaves an older file as it was.
  return platform::write_file_atomically(path, out.data(), out.size()) ? 1 : 0;
}

int save_image_file(const char* path, const std::uint8_t* pixels8, const std::uint16_t* pixels16, int width, int height,
                    std::int16_t bits) {
  if (!path) return 0;
  const std::size_t extension = extension_offset_of(path);
  platform::File_Dialog.file_extension = static_cast<std::uint16_t>(std::min<std::size_t>(extension, 0xFFFF));
  return write_image_file(path, extension, pixels8, pixels16, width, height, bits);
}

int save_window_text(platform::Window window, const char* path) {
  if (!path) return 0;
  const std::string text = platform::get_window_text(window);
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return 0;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? 1 : 0;
}
