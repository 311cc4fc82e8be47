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

// A signed volume holds the CT numbers themselves (air near -1000) or CT + 1024 (air near
// 0, at times a little below), and either may fill the corners outside a round field of
// view with one padding value far below the rest. The whole volume is judged, not one
// sample, so that its slices without air read like its others:
// - never negative: CT + 1024;
// - the smallest value is set aside as padding when it holds 1 voxel in 1000 or more and no
//   sample lies within 100 above it, unless it is from -1024 to -1000: that is air of CT
//   numbers written without noise;
// - a region (1 voxel in 1000 or more) of the rest below -500 is the air of CT numbers;
// - without it, CT + 1024 when that reading shows more soft tissue than tissue edges (more
//   samples from 924 to 1123 than from 124 to 923), as a head does; CT numbers else, as a
//   volume without air whose negatives are fat or water.
// Types other than 4 in the header (read as 16 bits by the library all the same) are a
// writer's unsigned samples.
bool holds_ct_numbers(int datatype, const std::vector<Analyze_Slice>& slices) {
  if (datatype != datatype_int16) return false;
  std::vector<std::uint64_t> counts(65536, 0);  // by sample + 32768
  std::uint64_t total = 0;
  for (const Analyze_Slice& s : slices)
    if (s.type == analyze_int16) {
      for (std::uint16_t v : s.samples) ++counts[std::size_t(std::int16_t(v) + 32768)];
      total += s.samples.size();
    }
  auto count = [&](int low, int high) {  // samples from low to high
    std::uint64_t n = 0;
    for (int v = std::max(low, -32768); v <= std::min(high, 32767); ++v) n += counts[std::size_t(v + 32768)];
    return n;
  };
  auto region = [&](std::uint64_t n) { return n > 0 && n * 1000 >= total; };
  int smallest = -32768;
  while (smallest < 0 && counts[std::size_t(smallest + 32768)] == 0) ++smallest;
  if (smallest >= 0) return false;
  std::uint64_t padding = 0;
  if (region(counts[std::size_t(smallest + 32768)]) && count(smallest + 1, smallest + 100) == 0 &&
      (smallest < -1024 || smallest > -1000))
    padding = counts[std::size_t(smallest + 32768)];
  const std::uint64_t air_of_ct_numbers = count(-32768, -501) - (smallest <= -501 ? padding : 0);
  if (region(air_of_ct_numbers)) return true;
  return count(924, 1123) <= count(124, 923);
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
