// Builds small DICOM files byte by byte for the reader's tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// Appends DICOM bytes to `bytes` in call order, and `big_endian` sets the byte order of every
// number written while it holds, so the caller writes the preamble, meta group and elements in
// file order.
struct Dicom_Builder {
  std::vector<std::uint8_t> bytes;
  bool big_endian = false;

  Dicom_Builder& raw(const std::vector<std::uint8_t>& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
  // Little endian puts the low byte first, so 0x1234 is stored as 34 12, and big endian stores it
  // as 12 34.
  Dicom_Builder& u16(std::uint16_t v) {
    if (big_endian)
      raw({std::uint8_t(v >> 8), std::uint8_t(v)});
    else
      raw({std::uint8_t(v), std::uint8_t(v >> 8)});
    return *this;
  }
  Dicom_Builder& u32(std::uint32_t v) {
    // Writes the two 16-bit halves, the high half first for big endian: 0x00010002 becomes 00 01
    // 00 02 big endian and 02 00 01 00 little endian.
    if (big_endian) return u16(std::uint16_t(v >> 16)).u16(std::uint16_t(v));
    return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16));
  }
  Dicom_Builder& preamble() {
    // Replaces whatever `bytes` already held with 128 zero bytes, so it has to be the first call
    // on a builder.
    bytes.assign(128, 0);
    return raw({'D', 'I', 'C', 'M'});
  }
  static bool long_vr(const std::string& vr) {
    // In explicit VR these take two zero reserved bytes and a 32-bit length, and the other VRs
    // take a 16-bit length.
    return vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT";
  }
  // Explicit VR element; `length` overrides the value's size (for undefined or wrong lengths).
  Dicom_Builder& el(std::uint16_t g, std::uint16_t e, const std::string& vr, const std::vector<std::uint8_t>& value,
                    long long length = -1) {
    u16(g).u16(e);
    raw({std::uint8_t(vr[0]), std::uint8_t(vr[1])});
    // An override of 0xFFFFFFFF gives an undefined length, and with a short VR only its low 16
    // bits are written.
    std::uint32_t n = length < 0 ? std::uint32_t(value.size()) : std::uint32_t(length);
    if (long_vr(vr))
      u16(0).u32(n);
    else
      u16(std::uint16_t(n));
    return raw(value);
  }
  // Implicit VR element.
  Dicom_Builder& iel(std::uint16_t g, std::uint16_t e, const std::vector<std::uint8_t>& value, long long length = -1) {
    u16(g).u16(e).u32(length < 0 ? std::uint32_t(value.size()) : std::uint32_t(length));
    return raw(value);
  }
  static std::vector<std::uint8_t> text(std::string s, char pad = ' ') {
    if (s.size() % 2) s += pad;
    return {s.begin(), s.end()};
  }
  // A separate builder with the same byte order encodes the values, so `bytes` is left untouched.
  std::vector<std::uint8_t> us(std::initializer_list<std::uint16_t> values) const {
    Dicom_Builder b;
    b.big_endian = big_endian;
    for (auto v : values) b.u16(v);
    return b.bytes;
  }
  std::vector<std::uint8_t> words(const std::vector<std::uint16_t>& values) const {
    Dicom_Builder b;
    b.big_endian = big_endian;
    for (auto v : values) b.u16(v);
    return b.bytes;
  }
  // Meta group in explicit VR little endian with the transfer syntax.
  Dicom_Builder& meta(const std::string& uid) {
    bool saved = big_endian;
    // The meta group is written little endian whatever the body's order, and the saved order is
    // restored afterwards.
    big_endian = false;
    el(0x0002, 0x0000, "UL", {4, 0, 0, 0});
    // The UID is padded to an even length with a zero byte instead of a space.
    el(0x0002, 0x0010, "UI", text(uid, '\0'));
    big_endian = saved;
    return *this;
  }
  // The item and delimiter tags carry no VR and follow this builder's byte order.
  Dicom_Builder& item(std::uint32_t length) { return u16(0xFFFE).u16(0xE000).u32(length); }
  Dicom_Builder& item_end() { return u16(0xFFFE).u16(0xE00D).u32(0); }
  Dicom_Builder& sequence_end() { return u16(0xFFFE).u16(0xE0DD).u32(0); }
  // Pads the file to at least 132 bytes with a private element so that the opening read succeeds.
  Dicom_Builder& pad_to_132(bool explicit_vr = true) {
    if (bytes.size() >= 132) return *this;
    std::size_t header = explicit_vr ? 8 : 8;
    // Both element headers take 8 bytes, so from 100 bytes, 32 are missing and 24 spaces fill
    // them; when 8 or fewer are missing the value is empty and the file can end past 132.
    std::size_t n = 132 - bytes.size() > header ? 132 - bytes.size() - header : 0;
    if (n % 2) ++n;
    std::vector<std::uint8_t> fill(n, ' ');
    return explicit_vr ? el(0x0009, 0x0010, "LO", fill) : iel(0x0009, 0x0010, fill);
  }
  void save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
};

// Counts the lines of captured log text that contain `needle`.
inline int count_lines(const std::string& log, const std::string& needle) {
  int n = 0;
  // Each search starts one character after the last match, so repeated or overlapping matches on
  // the same line each add one.
  for (std::size_t p = log.find(needle); p != std::string::npos; p = log.find(needle, p + 1)) ++n;
  return n;
}
