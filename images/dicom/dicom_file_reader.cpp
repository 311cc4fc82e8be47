/*
 * Reads a DICOM file through a POSIX descriptor, keeping the slice thickness, the group 0028 image
 * attributes and the bytes of element (7FE0,0010). open_and_read checks for "DICM" after the
 * 128-byte preamble and reads the explicit-VR meta group to choose the data set's form. It then
 * walks element headers in file order. Every read goes through read_bytes, which refuses counts
 * beyond size_ minus position_, so a length in a header never reads past the file's end. The
 * descriptor is closed before open_and_read returns.
 */
#include "images/dicom/dicom_file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

// In explicit form these VRs carry two reserved bytes and a 32-bit length; all other VRs carry a
// 16-bit length.
bool is_long_vr(const char vr[2]) {
  static const char* const long_vrs[] = {"OB", "OW", "OF", "SQ", "UT", "UN"};
  for (const char* v : long_vrs)
    if (vr[0] == v[0] && vr[1] == v[1]) return true;
  return false;
}

}  // namespace

Dicom_File_Reader::Dicom_File_Reader() = default;

Dicom_File_Reader::~Dicom_File_Reader() { close_file(); }

// Setting fd_ to -1 makes a second call, such as the destructor's after a failed read, do nothing.
void Dicom_File_Reader::close_file() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::int64_t Dicom_File_Reader::bytes_left() const { return size_ > position_ ? size_ - position_ : 0; }

// Loops because read may return fewer bytes than asked; a zero or error return fails. position_
// advances only when all n bytes arrive.
bool Dicom_File_Reader::read_bytes(void* out, std::size_t n) {
  if (std::int64_t(n) > bytes_left()) return false;
  auto* p = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd_, p + done, n - done);
    if (got <= 0) return false;
    done += std::size_t(got);
  }
  position_ += std::int64_t(n);
  return true;
}

// Seeks to the absolute position instead of reading the value, and succeeds only if lseek lands
// exactly there.
bool Dicom_File_Reader::skip_value() {
  if (std::int64_t(header.length) > bytes_left()) return false;
  position_ += header.length;
  return ::lseek(fd_, position_, SEEK_SET) == position_;
}

bool Dicom_File_Reader::read_value(std::string& out) {
  if (std::int64_t(header.length) > bytes_left()) return false;
  out.assign(header.length, '\0');
  return read_bytes(out.data(), out.size());
}

bool Dicom_File_Reader::read_explicit_header() {
  std::uint8_t b[8];
  if (!read_bytes(b, 8)) return false;
  // Group and element are copied in the file's byte order, which this reader requires to be little
  // endian.
  std::memcpy(&header.group, b, 2);
  std::memcpy(&header.element, b + 2, 2);
  header.vr[0] = char(b[4]);
  header.vr[1] = char(b[5]);
  if (is_long_vr(header.vr)) {
    header.reserved[0] = b[6];
    header.reserved[1] = b[7];
    return read_bytes(&header.length, 4);
  }
  std::uint16_t length;
  std::memcpy(&length, b + 6, 2);
  header.length = length;
  return true;
}

bool Dicom_File_Reader::read_implicit_header() {
  std::uint8_t b[8];
  if (!read_bytes(b, 8)) return false;
  std::memcpy(&header.group, b, 2);
  std::memcpy(&header.element, b + 2, 2);
  header.vr[0] = header.vr[1] = '\0';
  // The implicit form has no VR: bytes 4 to 7 are the 32-bit length, and vr is left empty.
  std::memcpy(&header.length, b + 4, 4);
  return true;
}

bool Dicom_File_Reader::read_header() { return explicit_vr ? read_explicit_header() : read_implicit_header(); }

bool Dicom_File_Reader::skip_to_group(std::uint16_t group) {
  for (;;) {
    if (!read_header()) return false;
    if (header.group >= group) return true;
    // An undefined length (0xFFFFFFFF) is not skipped; the next header read is the first one
    // inside it.
    if (header.length == 0xFFFFFFFFu) continue;  // sequence contents follow as elements
    if (!skip_value()) return false;
  }
}

bool Dicom_File_Reader::open_and_read(const char* path) {
  close_file();
  pixel_data.clear();
  fd_ = path ? ::open(path, O_RDONLY) : -1;
  if (fd_ < 0) return false;
  struct stat st {};
  size_ = ::fstat(fd_, &st) == 0 ? st.st_size : 0;
  position_ = 0;
  char preamble[132];
  if (!read_bytes(preamble, sizeof preamble) || std::memcmp(preamble + 128, "DICM", 4) != 0) {
    close_file();
    return false;
  }
  // Meta group, always explicit VR. The data set's form follows from the transfer syntax's
  // value: only implicit VR little endian ("1.2.840.10008.1.2" exactly) is implicit.
  explicit_vr = true;
  // The meta group is explicit whatever form the data set uses, so the form is switched only after
  // the loop.
  bool data_set_explicit = true;
  for (;;) {
    if (!read_explicit_header()) {
      close_file();
      return false;
    }
    if (header.group != 0x0002) break;
    std::string value;
    if (!read_value(value)) {
      close_file();
      return false;
    }
    if (header.element == 0x0010) {
      while (!value.empty() && (value.back() == '\0' || value.back() == ' ')) value.pop_back();
      // This reader takes little-endian values only.
      if (value == "1.2.840.10008.1.2.2") {
        close_file();
        return false;
      }
      data_set_explicit = value != "1.2.840.10008.1.2";
    }
  }
  explicit_vr = data_set_explicit;
  if (!explicit_vr) {
    // Steps back 8 bytes, the size of a short explicit header, and reads again from there in
    // implicit form.
    position_ -= 8;
    ::lseek(fd_, position_, SEEK_SET);
    if (!read_header()) {
      close_file();
      return false;
    }
  }
  // Up to group 0028: only the slice thickness is kept.
  while (header.group < 0x0028) {
    if (header.group == 0x0018 && header.element == 0x0050) {
      std::string value;
      if (!read_value(value)) break;
      slice_thickness = std::strtof(value.c_str(), nullptr);
    } else if (header.length != 0xFFFFFFFFu && !skip_value()) {
      break;
    }
    if (!read_header()) {
      close_file();
      return false;
    }
  }
  while (header.group == 0x0028) {
    // Copies the first two value bytes in file order. A shorter value leaves the field as it was,
    // while a failed read stops the whole parse.
    auto read_raw16 = [&](std::uint16_t& field) {
      std::string value;
      if (!read_value(value)) return false;
      if (value.size() >= 2) std::memcpy(&field, value.data(), 2);
      return true;
    };
    bool ok = true;
    std::string value;
    switch (header.element) {
      case 0x0002:
        ok = read_raw16(samples_per_pixel);
        break;
      case 0x0010:
        ok = read_raw16(rows);
        break;
      case 0x0011:
        ok = read_raw16(columns);
        break;
      case 0x0034:
        ok = read_raw16(pixel_aspect_ratio);
        break;
      case 0x0100:
        ok = read_raw16(bits_allocated);
        break;
      case 0x0101:
        ok = read_raw16(bits_stored);
        break;
      case 0x0103:
        ok = read_raw16(pixel_representation);
        break;
      case 0x0030: {
        ok = read_value(value);
        for (char& c : value)
          if (c == ',') c = '.';
        // Without a backslash both spacings are the one value.
        std::size_t slash = value.find('\\');
        // Commas become dots before strtof so that a decimal comma still parses; "0,5\0,7" gives
        // 0.5 and 0.7, and "0,5" gives 0.5 for both.
        pixel_spacing_row = std::strtof(value.c_str(), nullptr);
        pixel_spacing_column =
            slash == std::string::npos ? pixel_spacing_row : std::strtof(value.c_str() + slash + 1, nullptr);
        break;
      }
      case 0x1050:
        ok = read_value(value);
        window_center = std::atoi(value.c_str());
        break;
      case 0x1051:
        ok = read_value(value);
        window_width = std::atoi(value.c_str());
        break;
      case 0x1052:
        ok = read_value(rescale_intercept_text);
        rescale_intercept = std::strtof(rescale_intercept_text.c_str(), nullptr);
        break;
      case 0x1053:
        ok = read_value(rescale_slope_text);
        rescale_slope = std::strtof(rescale_slope_text.c_str(), nullptr);
        break;
      default:
        ok = header.length == 0xFFFFFFFFu || skip_value();
    }
    if (!ok || !read_header()) {
      close_file();
      return false;
    }
  }
  // Skips the value of the element that ended the group 0028 loop, then jumps over whole elements
  // until it reaches group 7FE0 or above.
  if (header.group < 0x7FE0 && (header.length == 0xFFFFFFFFu || skip_value())) {
    if (!skip_to_group(0x7FE0)) {
      close_file();
      return false;
    }
  }
  while (!(header.group == 0x7FE0 && header.element == 0x0010)) {
    if ((header.length != 0xFFFFFFFFu && !skip_value()) || !read_header()) {
      close_file();
      return false;
    }
  }
  // The pixel data must have a defined length that fits in what remains of the file; data of
  // undefined length is refused.
  if (header.length == 0xFFFFFFFFu || std::int64_t(header.length) > bytes_left()) {
    close_file();
    return false;
  }
  pixel_data.assign(header.length, 0);
  bool ok = read_bytes(pixel_data.data(), pixel_data.size());
  close_file();
  if (!ok) pixel_data.clear();
  return ok;
}
