// Analyze 7.5 volumes through XMedCon's libmdc.
#include <medcon.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <optional>

#include "images/current_image.h"
#include "images/image_files_internal.h"

Analyze_Volume_Record Analyze_Volume;

namespace {

// The header's datatype of signed 16-bit samples.
constexpr int datatype_int16 = 4;

void init_library() {
  static std::once_flag once;
  std::call_once(once, [] {
    MdcInit();
    // No header print-outs, questions or messages from the library.
    MDC_INFO = MDC_NO;
    MDC_VERBOSE = MDC_NO;
    MDC_INTERACTIVE = MDC_NO;
    MDC_ANLZ_OPTIONS = MDC_NO;
    MDC_BLOCK_MESSAGES = MDC_YES;
  });
}

// Size of the image file beside the header ("x.hdr" -> "x.img" or "x.IMG"), -1 without one.
std::int64_t image_file_size(const std::string& header_path) {
  const std::size_t dot = header_path.rfind('.');
  if (dot == std::string::npos) return -1;
  for (const char* extension : {"img", "IMG"}) {
    std::error_code error;
    const auto size = std::filesystem::file_size(header_path.substr(0, dot + 1) + extension, error);
    if (!error) return static_cast<std::int64_t>(size);
  }
  return -1;
}

// Whether the library reads the header's samples as 16-bit ones, the only ones the loader
// takes: it reads signed shorts as such whatever the bit count, refuses or widens the
// other types it knows, and reads a datatype it does not know by the bit count.
bool sixteen_bit_samples(int datatype, int bits) {
  // Bits, bytes, int, float, complex, double, RGB and "all".
  constexpr int other_types[] = {1, 2, 8, 16, 32, 64, 128, 255};
  if (datatype == datatype_int16) return true;
  return bits == 16 && std::find(std::begin(other_types), std::end(other_types), datatype) == std::end(other_types);
}

// The 348-byte header must say so in one byte order or the other and give a sample type
// and dimensions the loader can hold, before the library is asked to read it; every
// dimension counts, and all of them together (in 64 bits) must fit the image file, so that
// a header alone never makes the library allocate what the file cannot fill. Gives the
// header's datatype when it passes.
std::optional<int> plausible_analyze_header(const std::string& path) {
  std::uint8_t h[348];
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  bool read = std::fread(h, 1, sizeof h, f) == sizeof h;
  std::fclose(f);
  if (!read) return std::nullopt;
  auto i32 = [&](int at, bool big) {
    return big ? std::int32_t(std::uint32_t(h[at]) << 24 | std::uint32_t(h[at + 1]) << 16 |
                              std::uint32_t(h[at + 2]) << 8 | h[at + 3])
               : std::int32_t(std::uint32_t(h[at + 3]) << 24 | std::uint32_t(h[at + 2]) << 16 |
                              std::uint32_t(h[at + 1]) << 8 | h[at]);
  };
  auto i16 = [&](int at, bool big) {
    return big ? std::int16_t(h[at] << 8 | h[at + 1]) : std::int16_t(h[at + 1] << 8 | h[at]);
  };
  for (bool big : {false, true}) {
    if (i32(0, big) != 348) continue;
    const int dims = i16(40, big);
    if (dims < 2 || dims > 7) return std::nullopt;
    std::uint64_t voxels = 1;
    for (int d = 1; d <= dims; ++d) {
      const int side = i16(40 + 2 * d, big);
      if (side < 1 || (d <= 3 && side > image_side_limit)) return std::nullopt;
      voxels *= std::uint64_t(side);  // below 2^40 * 2^15 after each step
      if (voxels > (std::uint64_t{1} << 40)) return std::nullopt;
    }
    // Any other sample type is refused here: the library would size its buffers from a
    // bit count this check never sees (a negative one wraps to half a gigabyte).
    const int datatype = i16(70, big);
    if (!sixteen_bit_samples(datatype, i16(72, big))) return std::nullopt;
    const std::uint64_t bytes = voxels * 2;
    const std::int64_t available = image_file_size(path);
    if (available < 0 || bytes > std::uint64_t(available)) return std::nullopt;
    return datatype;
  }
  return std::nullopt;
}

// Signed volumes are read as CT + 1024 (air near 0, water at 1024) unless they plainly hold
// the CT numbers themselves. Padding outside the field of view, a blank filler slice or a
// stray voxel can take any value far below the rest, and resampling leaves a ring of values
// between the padding and the air, so neither the smallest value nor the negatives decide.
// CT numbers, when the volume goes below 0 and:
// - a value from -1024 to -1000 fills a region on its own (air clipped or masked there);
// - or 1 sample in 1000 that is not padding lies from -1124 to -500 in the middle of a
//   7 x 7 square of its slice that holds only such samples: air (or lung) of CT numbers.
//   Read as CT + 1024 these would be far below air; such a volume holds them only in the
//   thin ring beside its padding;
// - or, read as CT + 1024, it would hold no soft tissue (fewer than 1 sample in 1000 from
//   924 to 1123), as a crop of brain without air.
// Padding is a value that fills a region on its own: 1 sample in 1000 or more (at least
// 64), and more than 8 times as many samples as either neighbouring value. Below -1124
// nothing is taken for air. Types other than 4 in the header (read as 16 bits by the
// library all the same) are a writer's unsigned samples.
bool holds_ct_numbers(int datatype, const std::vector<Analyze_Slice>& slices) {
  if (datatype != datatype_int16) return false;
  constexpr int air_low = -1124, air_high = -500, margin = 3;
  std::vector<std::uint64_t> counts(65536, 0);  // by sample + 32768
  std::uint64_t total = 0;
  bool negative = false;
  for (const Analyze_Slice& s : slices)
    if (s.type == analyze_int16) {
      for (std::uint16_t v : s.samples) ++counts[v ^ 0x8000u];
      total += s.samples.size();
    }
  auto at = [&](int v) { return v < -32768 || v > 32767 ? std::uint64_t{0} : counts[std::size_t(v + 32768)]; };
  for (int v = -32768; v < 0 && !negative; ++v) negative = at(v) != 0;
  if (!negative) return false;
  auto region = [&](std::uint64_t n) { return n * 1000 >= total; };
  std::vector<bool> padding(65536, false);
  std::uint64_t padded = 0;
  for (int v = -32768; v <= 32767; ++v) {
    const std::uint64_t n = at(v);
    if (n < 64 || !region(n) || n <= 8 * std::max(at(v - 1), at(v + 1))) continue;
    if (v >= -1024 && v <= -1000) return true;
    padding[std::size_t(v + 32768)] = true;
    padded += n;
  }
  const std::uint64_t rest = total - padded;
  auto plenty = [&](std::uint64_t n) { return n * 1000 >= rest && n > 0; };
  // Samples of the air band, padding aside, whose square holds nothing else, slice by slice.
  std::uint64_t air = 0;
  std::vector<std::uint8_t> other, by_rows;
  std::vector<int> run;
  for (const Analyze_Slice& s : slices) {
    if (s.type != analyze_int16 || s.samples.empty()) continue;
    const int w = s.width, h = s.height;
    const std::size_t n = s.samples.size();
    auto value = [&](std::size_t i) { return int(std::int16_t(s.samples[i])); };
    auto in_band = [&](std::size_t i) {
      const int v = value(i);
      return v >= air_low && v <= air_high && !padding[std::size_t(v + 32768)];
    };
    bool any = false;
    for (std::size_t i = 0; i < n && !any; ++i) any = in_band(i);
    if (!any) continue;
    other.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) other[i] = !in_band(i);
    // Marks every sample within `margin` of one outside the band: along the rows, then
    // along the columns, back into `other`.
    by_rows.assign(n, 0);
    run.assign(std::size_t(std::max(w, h)), 0);
    auto spread = [&](std::vector<std::uint8_t>& from, std::vector<std::uint8_t>& to, std::size_t lines,
                      std::size_t length, std::size_t line_step, std::size_t step) {
      for (std::size_t l = 0; l < lines; ++l) {
        int last = -2 * margin - 2;  // the last marked sample before
        for (std::size_t k = 0; k < length; ++k) {
          if (from[l * line_step + k * step]) last = int(k);
          run[k] = int(k) - last;
        }
        last = int(length) + 2 * margin + 2;
        for (std::size_t k = length; k-- > 0;) {
          if (from[l * line_step + k * step]) last = int(k);
          to[l * line_step + k * step] = std::min(run[k], last - int(k)) <= margin;
        }
      }
    };
    spread(other, by_rows, std::size_t(h), std::size_t(w), std::size_t(w), 1);
    spread(by_rows, other, std::size_t(w), std::size_t(h), 1, std::size_t(w));
    for (std::size_t i = 0; i < n; ++i) air += !other[i];
  }
  if (plenty(air)) return true;
  std::uint64_t tissue = 0;
  for (int v = 924; v <= 1123; ++v) tissue += at(v);
  return !plenty(tissue);
}

}  // namespace

bool read_analyze_volume(const std::string& path) {
  init_library();
  Analyze_Volume = {};
  const std::optional<int> datatype = plausible_analyze_header(path);
  if (!datatype) return false;
  FILEINFO fi;
  std::memset(&fi, 0, sizeof fi);
  // The library takes a writable path.
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  if (MdcOpenFile(&fi, name.data()) != MDC_OK) {
    MdcCleanUpFI(&fi);
    return false;
  }
  // The version of the library here needs the format and the file's byte order settled
  // before its reader runs; only the Analyze check is asked (the checks of other formats
  // are not safe on every file).
  std::rewind(fi.ifp);
  fi.iformat = MdcCheckANLZ(&fi);
  std::rewind(fi.ifp);
  fi.endian = MDC_FILE_ENDIAN;
  bool ok = fi.iformat == MDC_FRMT_ANLZ && MdcReadANLZ(&fi) == nullptr;
  if (ok) {
    Analyze_Volume.slices = fi.dim[3];
    for (Uint32 i = 0; i < fi.number && fi.image; ++i) {
      const IMG_DATA& id = fi.image[i];
      Analyze_Slice s;
      s.width = int(id.width);
      s.height = int(id.height);
      s.type = id.type;
      s.rescale_slope = id.rescale_slope;
      s.rescale_intercept = id.rescale_intercept;
      // The samples are copied: the library's record keeps and releases its own buffers.
      if ((id.type == BIT16_S || id.type == BIT16_U) && id.buf && id.width <= image_side_limit &&
          id.height <= image_side_limit) {
        s.samples.resize(std::size_t(id.width) * id.height);
        std::memcpy(s.samples.data(), id.buf, s.samples.size() * 2);
        // The reader leaves the samples in the file's byte order.
        if (fi.endian != MDC_HOST_ENDIAN)
          for (std::uint16_t& v : s.samples) v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
      }
      Analyze_Volume.slice_list.push_back(std::move(s));
    }
    Analyze_Volume.ct_numbers = holds_ct_numbers(*datatype, Analyze_Volume.slice_list);
  }
  MdcCloseFile(fi.ifp);
  MdcCleanUpFI(&fi);
  return ok;
}

const Analyze_Slice* analyze_slice(int index) {
  if (index < 0 || std::size_t(index) >= Analyze_Volume.slice_list.size()) return nullptr;
  const Analyze_Slice& s = Analyze_Volume.slice_list[std::size_t(index)];
  return s.samples.empty() ? nullptr : &s;
}
