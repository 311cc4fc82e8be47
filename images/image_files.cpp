#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "images/current_image.h"
#include "images/dicom/dicom_image.h"
#include "images/display_conversion.h"
#include "images/image_files_internal.h"
#include "images/pgx_file.h"
#include "platform/file_dialog.h"

Current_Image_Record Current_Image;
Raw_Parameters_Record Raw_Parameters;
Display_Window_Level_Record Display_Window_Level;

namespace {

struct File_Closer {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, File_Closer>;

bool extension_is(const std::string& ext, const char* lower, const char* upper) { return ext == lower || ext == upper; }

bool side_ok(long long side) { return side >= 1 && side <= image_side_limit; }

std::uint8_t high_bit_of_16(std::uint32_t bits_or) {
  return static_cast<std::uint8_t>(bits_or ? std::bit_width(bits_or) : 0);
}

std::uint8_t low_bit_for(std::uint8_t high_bit) { return high_bit >= 9 ? std::uint8_t(high_bit - 8) : 0; }

std::uint32_t or_of(const std::uint8_t* p, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= p[i];
  return v;
}

std::uint32_t or_of(const std::uint16_t* p, std::size_t n) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= p[i];
  return v;
}

// What one branch leaves for the common end of the load.
struct Loaded {
  std::unique_ptr<platform::Dib> dib;
  std::uint8_t* pixels8 = nullptr;    // owned unless it is the DIB's bits
  std::uint16_t* pixels16 = nullptr;  // owned
  int bytes_per_sample = 1;
  float sign_offset = 0.0f;  // the smallest value taken off a signed image's samples
};

template <class T>
T* malloc_array(std::size_t n) {
  return static_cast<T*>(std::malloc(std::max<std::size_t>(n, 1) * sizeof(T)));
}

int finish_load(Loaded& l) {
  Current_Image.image_present = 1;
  Current_Image.dib_bits = l.dib->bits();
  Current_Image.dib = std::move(l.dib);
  if (l.bytes_per_sample == 1) {
    std::free(l.pixels16);
    Current_Image.pixels16 = nullptr;
    Current_Image.raw_16bit = 0;
  } else {
    Current_Image.pixels16 = l.pixels16;
    if (l.bytes_per_sample == 2) Current_Image.raw_16bit = 1;
  }
  Current_Image.pixels8 = l.pixels8;
  Current_Image.width = static_cast<std::int16_t>(Raw_Parameters.width);
  Current_Image.height = static_cast<std::int16_t>(Raw_Parameters.height);
  Current_Image.dicom_sign_offset = l.sign_offset;
  return 1;
}

// The high and low bit of the samples and a new grey DIB for them.
template <class Sample>
bool start_render(Loaded& l, const Sample* samples, int width, int height, bool low_bit_below_high) {
  Current_Image.high_bit = high_bit_of_16(or_of(samples, std::size_t(width) * std::size_t(height)));
  Current_Image.low_bit = low_bit_below_high ? low_bit_for(Current_Image.high_bit) : 0;
  l.dib = platform::create_grey_dib(width, height);
  return bool(l.dib);
}

// Renders 16-bit samples through the default bit window.
bool render_bit_window_16(Loaded& l, const std::uint16_t* samples, int width, int height) {
  if (!start_render(l, samples, width, height, true)) return false;
  Dib_Geometry g = dib_geometry_for(width, height);
  return bits_to_dib_16(&g, l.dib->bits(), samples, Current_Image.low_bit, Current_Image.high_bit);
}

bool render_bit_window_8(Loaded& l, const std::uint8_t* samples, int width, int height) {
  if (!start_render(l, samples, width, height, false)) return false;
  Dib_Geometry g = dib_geometry_for(width, height);
  return bits_to_dib_8(&g, l.dib->bits(), samples, 0, Current_Image.high_bit);
}

// Renders 16-bit samples through the display settings' window/level, less the pixel offset.
bool render_window_level(Loaded& l, const std::uint16_t* samples, int width, int height) {
  if (!start_render(l, samples, width, height, true)) return false;
  Dib_Geometry g = dib_geometry_for(width, height);
  int offset = image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept, l.sign_offset);
  apply_window_level(&g, l.dib->bits(), samples, offset, Display_Window_Level.window_width,
                     Display_Window_Level.window_level);
  return true;
}

// The end of a load of 16-bit samples in l.pixels16: the display image (bit window or
// window/level), the DIB's bits as the 8-bit view, then the common end.
int finish_16(Loaded& l, int width, int height, bool window_level) {
  bool drawn = window_level ? render_window_level(l, l.pixels16, width, height)
                            : render_bit_window_16(l, l.pixels16, width, height);
  if (!drawn) {
    std::free(l.pixels16);
    return 0;
  }
  l.pixels8 = l.dib->bits();
  return finish_load(l);
}

// The end of a load of width x height 8-bit samples in l.pixels8: the bit-window display,
// then the common end.
int finish_8(Loaded& l, int width, int height) {
  if (!render_bit_window_8(l, l.pixels8, width, height)) {
    std::free(l.pixels8);
    return 0;
  }
  return finish_load(l);
}

// The end of a load of n 8-bit samples read from the file into l.pixels8.
int read_and_finish_8(Loaded& l, std::FILE* f, int width, int height) {
  const std::size_t n = std::size_t(width) * std::size_t(height);
  l.pixels8 = malloc_array<std::uint8_t>(n);
  if (!l.pixels8) return 0;
  if (std::fread(l.pixels8, 1, n, f) != n) {
    std::free(l.pixels8);
    return 0;
  }
  return finish_8(l, width, height);
}

// The size of the open file, -1 when it cannot be told; the position is kept.
std::int64_t size_of(std::FILE* f) {
  const long at = std::ftell(f);
  if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (std::fseek(f, at, SEEK_SET) != 0) return -1;
  return end;
}

}  // namespace

std::int64_t bytes_left(std::FILE* file) {
  const std::int64_t end = size_of(file), start = std::ftell(file);
  return end < 0 || start < 0 || end < start ? -1 : end - start;
}

namespace {

// The file opened for reading when it starts with the two magic characters.
File open_with_magic(const std::string& path, char first, char second) {
  File f(std::fopen(path.c_str(), "rb"));
  char magic[2];
  if (f && (std::fread(magic, 1, 2, f.get()) != 2 || magic[0] != first || magic[1] != second)) f.reset();
  return f;
}

// ---- BMP ----

std::uint32_t le32(const std::uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

int load_bmp(const std::string& path) {
  Current_Image.loaded = 1;
  Current_Image.jpeg2000_compressible = 0;
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return 0;
  std::uint8_t file_header[14], info[40];
  if (std::fread(file_header, 1, 14, f.get()) != 14 || std::fread(info, 1, 40, f.get()) != 40) return 0;
  const std::uint32_t pixel_offset = le32(file_header + 10);
  const std::uint32_t header_size = le32(info);
  platform::Dib_Header h;
  h.width = static_cast<std::int32_t>(le32(info + 4));
  h.height = static_cast<std::int32_t>(le32(info + 8));
  h.planes = le16(info + 12);
  h.bit_count = le16(info + 14);
  h.compression = le32(info + 16);
  h.image_size = le32(info + 20);
  h.x_pixels_per_metre = static_cast<std::int32_t>(le32(info + 24));
  h.y_pixels_per_metre = static_cast<std::int32_t>(le32(info + 28));
  h.colours_used = le32(info + 32);
  h.colours_important = le32(info + 36);
  // Only headers of 40 bytes or more (V4 and V5 add fields, which are skipped); the
  // palette follows the header, whatever its size.
  if (header_size < 40 || header_size > 1024) return 0;
  const long long height = h.height < 0 ? -static_cast<long long>(h.height) : h.height;
  if (!side_ok(h.width) || !side_ok(height)) return 0;
  std::uint32_t entries =
      h.colours_used ? h.colours_used : (h.bit_count < 24 ? (1u << std::min<int>(h.bit_count, 16)) : 0);
  if (entries > 256) return 0;
  std::vector<platform::Palette_Entry> palette(entries);
  if (std::fseek(f.get(), long(14 + header_size), SEEK_SET) != 0) return 0;
  for (auto& e : palette) {
    std::uint8_t q[4];
    if (std::fread(q, 1, 4, f.get()) != 4) return 0;
    e = {q[0], q[1], q[2], q[3]};
  }
  // The pixel bytes are the rows the header's geometry needs, read from the pixel-data
  // offset: other writers leave the file-size field 0 or wrong, and a file too short for
  // those rows is refused, before the bitmap is allocated, rather than shown part blank.
  const std::uint64_t stride = (std::uint64_t(h.width) * h.bit_count + 31) / 32 * 4;
  const std::int64_t file_bytes = size_of(f.get());
  if (file_bytes < 0 || std::uint64_t(file_bytes) < pixel_offset + stride * std::uint64_t(height)) return 0;
  Loaded l;
  l.dib = platform::Dib::create(h, std::move(palette));
  if (!l.dib) return 0;
  const std::size_t n = l.dib->bits_size();
  if (std::fseek(f.get(), long(pixel_offset), SEEK_SET) != 0 || std::fread(l.dib->bits(), 1, n, f.get()) != n) return 0;
  Raw_Parameters.width = h.width;
  Raw_Parameters.height = static_cast<std::int32_t>(height);
  // The samples are the greys the pixels show, width x height from the top row, as every
  // other one-byte image keeps them: the DIB's rows are padded, often bottom-up, and hold
  // palette indices rather than greys.
  const int w = h.width, rows = static_cast<int>(height);
  l.pixels8 = malloc_array<std::uint8_t>(std::size_t(w) * std::size_t(rows));
  if (!l.pixels8) return 0;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t rgb = l.dib->pixel_rgb(x, y);
      const std::uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
      l.pixels8[std::size_t(y) * w + x] = static_cast<std::uint8_t>((77 * r + 150 * g + 29 * b + 128) >> 8);
    }
  Current_Image.high_bit = high_bit_of_16(or_of(l.pixels8, std::size_t(w) * std::size_t(rows)));
  Current_Image.low_bit = 0;
  l.bytes_per_sample = 1;
  return finish_load(l);
}

// ---- PGM ----

int load_pgm(const std::string& path) {
  Current_Image.jpeg2000_compressible = 1;
  File f = open_with_magic(path, 'P', '5');
  if (!f) return 0;
  int width = 0, height = 0, max_value = 0;
  pnm_skip_space(f.get());
  if (std::fscanf(f.get(), "%d", &width) != 1 || width < 1) return 0;
  pnm_skip_space(f.get());
  if (std::fscanf(f.get(), "%d", &height) != 1 || height < 1) return 0;
  pnm_skip_space(f.get());
  if (std::fscanf(f.get(), "%d", &max_value) != 1 || max_value > 255) return 0;
  if (std::fgetc(f.get()) == EOF) return 0;
  if (!side_ok(width) || !side_ok(height)) return 0;
  // A file too short for the header's sides is refused before its samples are allocated.
  if (bytes_left(f.get()) < std::int64_t(width) * height) return 0;
  Raw_Parameters.width = width;
  Raw_Parameters.height = height;
  Raw_Parameters.bits = 8;
  Current_Image.loaded = 1;
  Loaded l;
  return read_and_finish_8(l, f.get(), width, height);
}

// ---- PGX ----

}  // namespace

bool read_pgx_header(std::FILE* file, Pgx_Header& header) {
  header = Pgx_Header{};
  char line[256];
  if (!std::fgets(line, 255, file) || !std::strchr(line, '\n')) return false;
  const char* p = line;
  auto skip_blanks = [&p] {
    while (*p == ' ' || *p == '\t') ++p;
  };
  skip_blanks();
  if (std::strncmp(p, "ML", 2) == 0)
    header.big_endian = true;
  else if (std::strncmp(p, "LM", 2) == 0)
    header.big_endian = false;
  else
    return false;
  p += 2;
  skip_blanks();
  header.is_signed = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  skip_blanks();
  if (std::sscanf(p, "%d %d %d", &header.bits, &header.width, &header.height) != 3) return false;
  return header.bits >= 1 && header.bits <= 32 && header.width >= 1 && header.height >= 1;
}

bool read_pgx_words(std::FILE* file, const Pgx_Header& header, std::vector<std::uint16_t>& words) {
  // Samples of more than 16 bits do not fit the 16-bit image.
  if (header.bits > 16 || !side_ok(header.width) || !side_ok(header.height)) return false;
  const std::size_t n = std::size_t(header.width) * std::size_t(header.height);
  // PGX has no comments of its own: where the rest of the file is exactly the samples
  // (a word each, or a byte each for 8 bits or fewer) they start there, and a first byte
  // 0x23 is a sample. Only while the file holds more are '#' lines skipped before them.
  std::int64_t left = bytes_left(file);
  if (left < 0) return false;
  while (std::uint64_t(left) != 2 * n && !(header.bits <= 8 && std::uint64_t(left) == n)) {
    int c = std::fgetc(file);
    if (c == EOF) return false;
    if (c != '#') {
      std::ungetc(c, file);
      break;
    }
    --left;
    do {
      c = std::fgetc(file);
      if (c == EOF) return false;
      --left;
    } while (c != '\n');
  }
  // What follows the header says how wide a sample is, and is checked before anything is
  // allocated: samples of 8 bits or fewer take one byte from other writers and a
  // two-byte word from older files of this program; wider ones take a word.
  const std::uint64_t data_bytes = std::uint64_t(left);
  int bytes;
  if (header.bits > 8 && data_bytes >= 2 * n)
    bytes = 2;
  else if (header.bits <= 8 && (data_bytes == n || data_bytes == 2 * n))
    bytes = data_bytes == n ? 1 : 2;
  else
    return false;
  std::vector<std::uint8_t> raw(n * std::size_t(bytes));
  if (std::fread(raw.data(), 1, raw.size(), file) != raw.size()) return false;
  words.resize(n);
  const bool big = header.big_endian;
  for (std::size_t i = 0; i < n; ++i)
    words[i] = bytes == 1 ? raw[i]
                          : static_cast<std::uint16_t>(big ? (raw[2 * i] << 8) | raw[2 * i + 1]
                                                           : raw[2 * i] | (raw[2 * i + 1] << 8));
  return true;
}

bool read_pgx_samples(std::FILE* file, const Pgx_Header& header, std::vector<std::uint16_t>& samples,
                      std::int32_t& smallest) {
  smallest = 0;
  if (!read_pgx_words(file, header, samples)) return false;
  if (header.is_signed) {
    // Two's complement numbers of `bits` bits, lowered by the smallest.
    const std::uint32_t mask = (1u << header.bits) - 1, half = 1u << (header.bits - 1);
    const auto value = [&](std::uint16_t w) { return std::int32_t((w & mask) ^ half) - std::int32_t(half); };
    smallest = INT32_MAX;
    for (std::uint16_t w : samples) smallest = std::min(smallest, value(w));
    for (std::uint16_t& w : samples) w = static_cast<std::uint16_t>(value(w) - smallest);
    return true;
  }
  // A word beyond the header's depth: not the image the header describes.
  return header.bits > 8 || std::none_of(samples.begin(), samples.end(), [](std::uint16_t w) { return w > 0xFF; });
}

namespace {

int load_pgx(const std::string& path) {
  Current_Image.jpeg2000_compressible = 1;
  File f = open_with_magic(path, 'P', 'G');
  if (!f) return 0;
  Pgx_Header header;
  if (!read_pgx_header(f.get(), header)) return 0;
  Current_Image.loaded = 1;
  std::vector<std::uint16_t> words;
  std::int32_t smallest = 0;
  if (!read_pgx_samples(f.get(), header, words, smallest)) return 0;
  Loaded l;
  if (header.is_signed) {
    // The smallest is kept as the sign offset, as for a signed DICOM image; unit slope,
    // so that the offset tells where 0 lies.
    l.sign_offset = float(smallest);
    Current_Image.rescale_slope = 1.0f;
  }
  const int width = header.width, height = header.height;
  const std::size_t n = words.size();
  Raw_Parameters.width = width;
  Raw_Parameters.height = height;
  if (header.bits <= 8) {
    // One-byte samples, width x height, as PGM's are kept; the display is the same bit
    // window as of the words.
    Raw_Parameters.bits = 8;
    l.pixels8 = malloc_array<std::uint8_t>(n);
    if (!l.pixels8) return 0;
    std::copy(words.begin(), words.end(), l.pixels8);
    return finish_8(l, width, height);
  }
  Raw_Parameters.bits = 16;
  l.bytes_per_sample = 2;
  l.pixels16 = malloc_array<std::uint16_t>(n);
  if (!l.pixels16) return 0;
  std::copy(words.begin(), words.end(), l.pixels16);
  return finish_16(l, width, height, false);
}

// ---- RAW ----

int load_raw(platform::Window window, std::string& path) {
  const int answer = run_raw_params_dialog(window);
  if (answer < 0) return 0;
  if (answer == 0) {
    Current_Image.loaded = 0;
    return 1;
  }
  Current_Image.loaded = 1;
  Current_Image.jpeg2000_compressible = 0;
  if (Raw_Parameters.header_offset > 0) {
    if (!copy_after_offset(path, Raw_Parameters.header_offset)) return 0;
    path = "out_temp.raw";
  }
  const int width = Raw_Parameters.width, height = Raw_Parameters.height;
  if (!side_ok(width) || !side_ok(height)) return 0;
  File f(std::fopen(path.c_str(), "rb"));
  if (!f) return 0;
  const std::size_t n = std::size_t(width) * std::size_t(height);
  Loaded l;
  l.bytes_per_sample = Raw_Parameters.bits / 8 == 2 ? 2 : 1;
  // The sides come from the dialog: a file too short for them is refused before its
  // samples are allocated.
  const std::int64_t file_bytes = size_of(f.get());
  if (file_bytes < 0 || std::uint64_t(file_bytes) < n * l.bytes_per_sample) return 0;
  if (l.bytes_per_sample == 1) return read_and_finish_8(l, f.get(), width, height);
  std::vector<std::uint8_t> raw(n * 2);
  if (std::fread(raw.data(), 1, raw.size(), f.get()) != raw.size()) return 0;
  l.pixels16 = malloc_array<std::uint16_t>(n);
  if (!l.pixels16) return 0;
  for (std::size_t i = 0; i < n; ++i) l.pixels16[i] = static_cast<std::uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
  return finish_16(l, width, height, false);
}

// ---- DICOM ----

int load_dicom(const std::string& path) {
  Current_Image.loaded = 1;
  Current_Image.jpeg2000_compressible = 0;
  Dicom_Image* images = nullptr;
  int count = 0;
  if (dicom_read(path.c_str(), &images, &count, 1) != 0 || count < 1) {
    dicom_free(images, count);
    return 0;
  }
  Dicom_Image& first = images[0];
  // Colour images are shown as grey.
  if (first.rgb && dicom_gray(&first) != 0) {
    dicom_free(images, count);
    return 0;
  }
  if (!side_ok(first.width) || !side_ok(first.height)) {
    dicom_free(images, count);
    return 0;
  }
  Current_Image.rescale_intercept = first.rescale_intercept;
  Current_Image.rescale_slope = first.rescale_slope;
  Raw_Parameters.bits = 16;
  Raw_Parameters.width = first.width;
  Raw_Parameters.height = first.height;
  Loaded l;
  l.sign_offset = first.sign_offset;
  l.bytes_per_sample = 2;
  l.pixels16 = static_cast<std::uint16_t*>(first.data);
  first.data = nullptr;  // kept as the current image's samples
  dicom_free(images, count);
  return finish_16(l, Raw_Parameters.width, Raw_Parameters.height, true);
}

// ---- Analyze ----

int load_analyze(const std::string& path) {
  Current_Image.loaded = 1;
  Current_Image.jpeg2000_compressible = 0;
  if (Current_Image.volume_slice == 0) {
    if (!read_analyze_volume(path)) return 0;
    Current_Image.volume_slices = Analyze_Volume.slices;
  }
  const Analyze_Slice* slice = analyze_slice(Current_Image.volume_slice);
  if (!slice || Analyze_Volume.slice_list.empty()) return 0;
  const Analyze_Slice& first = Analyze_Volume.slice_list.front();
  if (!side_ok(first.width) || !side_ok(first.height) || slice->width != first.width || slice->height != first.height)
    return 0;
  Current_Image.rescale_intercept = first.rescale_intercept;
  Current_Image.rescale_slope = first.rescale_slope;
  Raw_Parameters.bits = 16;
  Raw_Parameters.width = first.width;
  Raw_Parameters.height = first.height;
  const std::size_t n = std::size_t(first.width) * std::size_t(first.height);
  Loaded l;
  l.bytes_per_sample = 2;
  l.pixels16 = malloc_array<std::uint16_t>(n);
  if (!l.pixels16) return 0;
  std::memcpy(l.pixels16, slice->samples.data(), n * 2);
  if (slice->type == analyze_int16) {
    // Signed slices: rows top to bottom, raised by their smallest sample.
    const int w = first.width, h = first.height;
    for (int i = 0; i < h / 2; ++i)
      std::swap_ranges(l.pixels16 + std::size_t(i) * w, l.pixels16 + std::size_t(i + 1) * w,
                       l.pixels16 + std::size_t(h - 1 - i) * w);
    // The samples are signed: their smallest value is found as signed numbers, so that
    // negative samples end below the others rather than above them.
    std::int16_t smallest = INT16_MAX;
    for (std::size_t i = 0; i < n; ++i) smallest = std::min(smallest, static_cast<std::int16_t>(l.pixels16[i]));
    for (std::size_t i = 0; i < n; ++i)
      l.pixels16[i] = static_cast<std::uint16_t>(static_cast<std::int16_t>(l.pixels16[i]) - smallest);
    // Signed volumes hold CT + 1024, water at 1024 + the volume's intercept, or, when their
    // air lies near -1024, the CT numbers themselves, water at the stored 0 (plus that
    // intercept). The smallest sample is kept as the sign offset, as a signed DICOM
    // image keeps it, and the intercept as the negative of that water level, so that one
    // offset rule serves both kinds and a comparison of two volumes puts each one's
    // smallest sample back.
    const float water = Analyze_Volume.ct_numbers ? 0.0f : 1024.0f;
    l.sign_offset = float(smallest);
    Current_Image.rescale_intercept = -(Current_Image.rescale_intercept + water);
  }
  return finish_16(l, first.width, first.height, true);
}

}  // namespace

std::size_t extension_offset_of(const std::string& path) {
  std::size_t dot = path.rfind('.');
  return dot == std::string::npos ? 0 : dot + 1;
}

int image_pixel_offset(float rescale_slope, float rescale_intercept, float sign_offset) {
  if (rescale_slope == 0.0f) return 0;
  // A sample s stands for s + sign_offset + intercept: water is at -(intercept + sign_offset).
  // The slope is not applied, as the window/level and the chain's thresholds work in sample
  // units. Each term is held within 2^20, far beyond any 16-bit sample, so that a corrupt
  // header cannot overflow the conversion; one that is not a number counts as 0.
  constexpr float limit = 1 << 20;
  auto term = [&](float v) { return std::isfinite(v) ? static_cast<int>(std::clamp(v, -limit, limit)) : 0; };
  return -(term(rescale_intercept) + term(sign_offset));
}

void pnm_skip_space(std::FILE* file) {
  for (;;) {
    int c = std::fgetc(file);
    if (c == EOF) return;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '#') {
      while ((c = std::fgetc(file)) != '\n')
        if (c == EOF) return;
      continue;
    }
    std::ungetc(c, file);
    return;
  }
}

int open_image_file(const char* path) {
  if (!path) return 0;
  // The caller's path stays as it is: the loader works on a copy that it may rename.
  std::string copy = path;
  const std::size_t extension = extension_offset_of(copy);
  platform::File_Dialog.file_extension = static_cast<std::uint16_t>(std::min<std::size_t>(extension, 0xFFFF));
  return load_image_file(platform::Window{}, copy, extension);
}

int load_image_file(platform::Window window, std::string& path, std::size_t extension_offset) {
  Current_Image.rescale_intercept = 0.0f;
  Current_Image.rescale_slope = 0.0f;
  const std::string ext = extension_offset > 0 && extension_offset <= path.size() ? path.substr(extension_offset) : "";
  if (extension_is(ext, "bmp", "BMP")) return load_bmp(path);
  if (extension_is(ext, "raw", "RAW")) return load_raw(window, path);
  if (extension_is(ext, "pgm", "PGM")) return load_pgm(path);
  if (extension_is(ext, "pgx", "PGX")) return load_pgx(path);
  if (extension_is(ext, "dcm", "DCM")) return load_dicom(path);
  if (extension_is(ext, "hdr", "HDR")) return load_analyze(path);
  Current_Image.loaded = 0;
  return 1;
}
