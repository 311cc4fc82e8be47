// Analyze 7.5 volumes through XMedCon's libmdc.
#include <medcon.h>

#include <cstdio>
#include <cstring>
#include <mutex>

#include "images/current_image.h"
#include "images/image_files_internal.h"

Analyze_Volume_Record Analyze_Volume;

namespace {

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

// The 348-byte header must say so in one byte order or the other and give dimensions the
// loader can hold, before the library is asked to read it.
bool plausible_analyze_header(const std::string& path) {
  std::uint8_t h[348];
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool read = std::fread(h, 1, sizeof h, f) == sizeof h;
  std::fclose(f);
  if (!read) return false;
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
    if (dims < 2 || dims > 7) return false;
    for (int d = 1; d <= 3; ++d) {
      int side = i16(40 + 2 * d, big);
      if (d <= dims && (side < 1 || side > image_side_limit)) return false;
    }
    return true;
  }
  return false;
}

}  // namespace

bool read_analyze_volume(const std::string& path) {
  init_library();
  Analyze_Volume = {};
  if (!plausible_analyze_header(path)) return false;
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
