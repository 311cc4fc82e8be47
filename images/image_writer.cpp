// RAW, PGM and PGX files written from 8- or 16-bit samples.
#include <algorithm>
#include <bit>
#include <cmath>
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

// The smallest depth of a two's complement number that holds every value from low to high.
int signed_depth(std::int32_t low, std::int32_t high) {
  int bits = 1;
  while (bits < 32 && (low < -(std::int64_t{1} << (bits - 1)) || high > (std::int64_t{1} << (bits - 1)) - 1)) ++bits;
  return bits;
}

}  // namespace

int write_image_file(const char* path, std::size_t extension_offset, const std::uint8_t* pixels8,
                     const std::uint16_t* pixels16, int width, int height, std::int16_t, float sign_offset) {
  if (!path) return 0;
  const std::string p = path;
  // The kind is settled before the file is touched: a kind this writer does not know is a
  // failure that leaves nothing behind and no older file changed.
  const Kind kind = kind_of(extension_offset > 0 && extension_offset <= p.size() ? p.substr(extension_offset) : "");
  if (kind == Kind::none) return 0;
  // A signed image's samples were lowered by its smallest value; a PGX gives the values
  // back, signed. Such an image of 8 bits or fewer keeps its samples in bytes.
  const bool signed_pgx = kind == Kind::pgx && sign_offset != 0.0f;
  if (signed_pgx && (!std::isfinite(sign_offset) || std::fabs(sign_offset) > 65535.0f)) return 0;
  if (kind == Kind::pgm && !pixels8) return 0;
  if (kind == Kind::pgx && !pixels16 && !(signed_pgx && pixels8)) return 0;
  if (kind == Kind::raw && !pixels8 && !pixels16) return 0;
  const std::uint16_t w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  const std::size_t n = std::size_t(w) * std::size_t(h);

  std::vector<std::uint8_t> out;
  char header[128];
  int header_length = 0;
  // Samples of more than 8 bits as two little-endian bytes.
  const auto put_words = [&](auto sample) {
    out.resize(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint16_t>(sample(i));
      out[2 * i] = static_cast<std::uint8_t>(v);
      out[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
    }
  };
  switch (kind) {
    case Kind::raw:
      if (pixels16)
        put_words([&](std::size_t i) { return pixels16[i]; });
      else
        out.assign(pixels8, pixels8 + n);
      break;
    case Kind::pgm:
      header_length = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", int(w), int(h));
      out.assign(pixels8, pixels8 + n);
      break;
    case Kind::pgx: {
      std::vector<std::int32_t> values(n);
      const std::int32_t offset = signed_pgx ? static_cast<std::int32_t>(sign_offset) : 0;
      for (std::size_t i = 0; i < n; ++i) values[i] = (pixels16 ? pixels16[i] : pixels8[i]) + offset;
      // The depth is that of the samples, not of the bit window the caller shows them
      // in: a narrower window would cut the values the file is read back as. A blank
      // image has no significant bit, but a PGX's depth is at least 1.
      int depth = 1;
      if (signed_pgx) {
        const auto [low, high] = std::minmax_element(values.begin(), values.end());
        depth = n ? signed_depth(*low, *high) : 1;
        if (depth > 16) return 0;
      } else {
        std::uint32_t held = 0;
        for (const std::int32_t v : values) held |= static_cast<std::uint32_t>(v);
        depth = std::max<int>(std::bit_width(held), 1);
      }
      header_length = std::snprintf(header, sizeof header, "PG %s %c%d %d %d\n", "LM", signed_pgx ? '-' : ' ',
                                    int(depth), int(w), int(h));
      // One byte per sample up to 8 bits, two little-endian bytes above, as PGX readers
      // (and this program's loader) expect; signed values in two's complement.
      if (depth <= 8) {
        out.resize(n);
        for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(values[i]);
      } else {
        put_words([&](std::size_t i) { return values[i]; });
      }
      break;
    }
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
