#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>

#include "images/current_image.h"
#include "images/dicom/dicom_image.h"
#include "images/display_conversion.h"
#include "platform/system.h"
#include "tests/images/analyze_files.h"
#include "tests/images/ct_encodings.h"
#include "tests/images/dicom_files.h"
#include "tests/images/plain_pgx.h"
#include "tests/pipeline/ct_study.h"
#include "tests/support/file_size_limit.h"

using namespace std::string_literals;

namespace {

std::string fixture(const char* name) { return (test_support::fixture_dir() / "images" / name).string(); }

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void write_text(const std::string& path, const std::string& text) {
  write_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Stores a little-endian 32-bit field.
void put32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[at + std::size_t(k)] = std::uint8_t(v >> (8 * k));
}

// Takes over what a load left, as a window does, so that every test starts clean.
struct Taken_Image {
  std::unique_ptr<platform::Dib> dib;
  std::uint8_t* pixels8 = nullptr;
  std::uint16_t* pixels16 = nullptr;
  Taken_Image() {
    dib = std::move(Current_Image.dib);
    if (Current_Image.pixels8 && Current_Image.pixels8 != Current_Image.dib_bits) pixels8 = Current_Image.pixels8;
    pixels16 = Current_Image.pixels16;
    Current_Image.pixels8 = nullptr;
    Current_Image.pixels16 = nullptr;
  }
  ~Taken_Image() {
    std::free(pixels8);
    std::free(pixels16);
  }
};

int dib_byte(const Taken_Image& taken, int x, int y) {
  const auto& d = *taken.dib;
  return d.bits()[std::size_t(y) * d.stride() + std::size_t(x)];
}

unsigned long long sum8(const std::uint8_t* p, std::size_t n) {
  unsigned long long s = 0;
  for (std::size_t i = 0; i < n; ++i) s += p[i];
  return s;
}

TEST(ImageFiles, PgmWrittenByNetpbm) {
  // diagonal_21x9.pgm: `pgmramp -diagonal 21 9`; sum and corners read with Python.
  ASSERT_EQ(open_image_file(fixture("diagonal_21x9.pgm").c_str()), 1);
  Taken_Image taken;
  EXPECT_EQ(Current_Image.loaded, 1);
  EXPECT_EQ(Current_Image.image_present, 1);
  EXPECT_EQ(Current_Image.jpeg2000_compressible, 1);
  EXPECT_EQ(Current_Image.width, 21);
  EXPECT_EQ(Current_Image.height, 9);
  EXPECT_EQ(Current_Image.high_bit, 8);
  EXPECT_EQ(Current_Image.low_bit, 0);
  EXPECT_EQ(Current_Image.raw_16bit, 0);
  EXPECT_EQ(taken.pixels16, nullptr);
  ASSERT_NE(taken.pixels8, nullptr);
  EXPECT_EQ(sum8(taken.pixels8, 21 * 9), 24004u);
  EXPECT_EQ(taken.pixels8[20], 182);
  EXPECT_EQ(taken.pixels8[8 * 21], 72);
  EXPECT_EQ(taken.pixels8[2 * 21 + 3], 45);
  ASSERT_TRUE(taken.dib);
  EXPECT_EQ(taken.dib->width(), 24);
  EXPECT_EQ(taken.dib->height(), 12);
  EXPECT_TRUE(taken.dib->top_down());
  for (int y = 0; y < 12; ++y) {
    int sy = std::min(y, 8);
    EXPECT_EQ(dib_byte(taken, 3, y), taken.pixels8[sy * 21 + 3]);
    EXPECT_EQ(dib_byte(taken, 23, y), taken.pixels8[sy * 21 + 20]);  // padding repeats the last column
  }
  EXPECT_EQ(Raw_Parameters.width, 21);
  EXPECT_EQ(Raw_Parameters.bits, 8);
  EXPECT_FLOAT_EQ(Current_Image.dicom_sign_offset, 0.0f);
}

TEST(ImageFiles, PgmHeaderForms) {
  test_support::Temp_Dir dir;
  struct Case {
    const char* header;
    int expected;
  } cases[] = {
      {"P5\n2 # width\n# a comment line\n2\n255\n", 1},
      {"P5 2\r\n2\t255\n", 1},
      {"P5\n2 2\n256\n", 0},
      {"P6\n2 2\n255\n", 0},
      {"P5\n0 2\n255\n", 0},
      {"P5\n2 x\n255\n", 0},
      {"P5\n40000 1\n255\n", 0},  // wider than the record holds
  };
  for (const Case& c : cases) {
    std::string text = std::string(c.header) + "\x01\x02\x03\x04";
    write_text(dir.file("a.pgm"), text);
    EXPECT_EQ(open_image_file(dir.file("a.pgm").c_str()), c.expected) << c.header;
    Taken_Image taken;
    if (c.expected) {
      EXPECT_EQ(taken.pixels8[3], 4);
    }
  }
  write_text(dir.file("short.pgm"), "P5\n4 4\n255\n\x01\x02");
  EXPECT_EQ(open_image_file(dir.file("short.pgm").c_str()), 0);
  Taken_Image taken;
}

TEST(ImageFiles, PnmSkipSpace) {
  struct Case {
    const char* text;
    int next;  // the character read after skipping, EOF at the end
  } cases[] = {{"  \t\r\n7", '7'}, {"# comment\n  42", '4'}, {"#only a comment", EOF}, {"", EOF},
               {"x", 'x'},         {"#a\n#b\n\n9", '9'}};
  for (const Case& c : cases) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s", c.text);
    std::FILE* f = fmemopen(buffer, std::strlen(buffer) ? std::strlen(buffer) : 1, "r");
    if (!std::strlen(buffer)) std::fgetc(f);
    pnm_skip_space(f);
    EXPECT_EQ(std::fgetc(f), c.next) << c.text;
    std::fclose(f);
  }
}

TEST(ImageFiles, PgxWrittenByOpenJpeg) {
  // 12-bit samples in big-endian words ("ML"), from `pgmramp -diagonal -maxval 4095 9 6`
  // through opj_compress and opj_decompress; sum and corners of the PGM read with Python.
  ASSERT_EQ(open_image_file(fixture("diagonal_9x6_12bit.pgx").c_str()), 1);
  {
    Taken_Image taken;
    EXPECT_EQ(Current_Image.jpeg2000_compressible, 1);
    EXPECT_EQ(Current_Image.width, 9);
    EXPECT_EQ(Current_Image.height, 6);
    EXPECT_EQ(Current_Image.high_bit, 12);
    EXPECT_EQ(Current_Image.low_bit, 4);
    EXPECT_EQ(Current_Image.raw_16bit, 1);
    ASSERT_NE(taken.pixels16, nullptr);
    unsigned long long sum = 0;
    for (int i = 0; i < 54; ++i) sum += taken.pixels16[i];
    EXPECT_EQ(sum, 110565u);
    EXPECT_EQ(taken.pixels16[8], 2520);
    EXPECT_EQ(taken.pixels16[5 * 9], 1575);
    EXPECT_EQ(taken.pixels16[53], 4095);
    EXPECT_EQ(dib_byte(taken, 8, 0), 2520 >> 4);
    EXPECT_EQ(taken.pixels8, nullptr);  // the DIB's bits, not a buffer of its own
  }
  // 8-bit samples take one byte each: a one-byte image.
  ASSERT_EQ(open_image_file(fixture("diagonal_7x5_8bit.pgx").c_str()), 1);
  Taken_Image pgx;
  ASSERT_EQ(open_image_file(fixture("diagonal_7x5.pgm").c_str()), 1);
  Taken_Image pgm;
  EXPECT_EQ(pgx.pixels16, nullptr);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) EXPECT_EQ(pgx.dib->bits()[y * 8 + x], pgm.pixels8[y * 7 + x]) << x << "," << y;
}

TEST(ImageFiles, PgxHeadersAndRoundTrips) {
  test_support::Temp_Dir dir;
  struct Case {
    const char* header;
    int expected;
  } cases[] = {
      {"PG LM + 12 2 1\n", 1}, {"PG\tML\t-\t16 2 1\n", 1}, {"PG XX + 12 2 1\n", 0}, {"PG LM + 17 2 1\n", 0},
      {"PG LM + 0 2 1\n", 0},  {"PX LM + 12 2 1\n", 0},    {"PG LM + 12 2\n", 0},   {"PG LM + 12 2 1", 0},
  };
  for (const Case& c : cases) {
    std::string text = std::string(c.header) + std::string("\x01\x02\x03\x04", 4);
    write_text(dir.file("a.pgx"), text);
    EXPECT_EQ(open_image_file(dir.file("a.pgx").c_str()), c.expected) << c.header;
    Taken_Image taken;
  }
  // Comment lines after the first line are skipped.
  write_text(dir.file("c.pgx"), "PG LM + 12 2 1\n# note\n"s + std::string("\x01\x02\x03\x04", 4));
  ASSERT_EQ(open_image_file(dir.file("c.pgx").c_str()), 1);
  {
    Taken_Image taken;
    EXPECT_EQ(taken.pixels16[0], 0x0201);
    EXPECT_EQ(taken.pixels16[1], 0x0403);
  }
  const std::uint16_t samples[6] = {0, 1, 4095, 2048, 7, 100};
  ASSERT_EQ(save_image_file(dir.file("w12.pgx").c_str(), nullptr, samples, 3, 2, 12), 1);
  auto bytes = file_bytes(dir.file("w12.pgx"));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 16), "PG LM  12 3 2\n\x00\x00"s.substr(0, 16));
  ASSERT_EQ(open_image_file(dir.file("w12.pgx").c_str()), 1);
  {
    Taken_Image taken;
    ASSERT_NE(taken.pixels16, nullptr);
    EXPECT_EQ(std::vector<std::uint16_t>(taken.pixels16, taken.pixels16 + 6),
              std::vector<std::uint16_t>(samples, samples + 6));
    EXPECT_EQ(Current_Image.high_bit, 12);
  }
  const std::uint16_t small[6] = {0, 1, 255, 128, 7, 100};
  ASSERT_EQ(save_image_file(dir.file("w8.pgx").c_str(), nullptr, small, 3, 2, 8), 1);
  EXPECT_EQ(file_bytes(dir.file("w8.pgx")).size(), std::string("PG LM  8 3 2\n").size() + 6);
  ASSERT_EQ(open_image_file(dir.file("w8.pgx").c_str()), 1);
  Taken_Image taken;
  EXPECT_EQ(taken.pixels16, nullptr);
  EXPECT_EQ(Current_Image.raw_16bit, 0);
  EXPECT_EQ(dib_byte(taken, 2, 0), 255);
  EXPECT_EQ(dib_byte(taken, 2, 1), 100);
}

TEST(ImageFiles, BmpWrittenByImageMagick) {
  // The bitmaps are `convert diagonal_21x9.pgm -type Palette -compress None` as BMP3
  // (40-byte header) and BMP (124-byte header); every pixel must show the PGM's grey.
  ASSERT_EQ(open_image_file(fixture("diagonal_21x9.pgm").c_str()), 1);
  Taken_Image pgm;
  for (const char* file : {"diagonal_21x9_BMP3.bmp", "diagonal_21x9_BMP.bmp", "diagonal_21x9_rgb.bmp"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(open_image_file(fixture(file).c_str()), 1);
    Taken_Image bmp;
    EXPECT_EQ(Current_Image.loaded, 1);
    EXPECT_EQ(Current_Image.jpeg2000_compressible, 0);
    EXPECT_EQ(Current_Image.width, 21);
    EXPECT_EQ(Current_Image.height, 9);
    EXPECT_EQ(bmp.pixels16, nullptr);
    EXPECT_EQ(Current_Image.raw_16bit, 0);
    // The samples are the greys shown, width x height from the top, as the PGM's.
    ASSERT_NE(bmp.pixels8, nullptr);
    EXPECT_EQ(std::vector<std::uint8_t>(bmp.pixels8, bmp.pixels8 + 21 * 9),
              std::vector<std::uint8_t>(pgm.pixels8, pgm.pixels8 + 21 * 9));
    EXPECT_EQ(Current_Image.high_bit, 8);
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 21; ++x) {
        std::uint32_t grey = pgm.pixels8[y * 21 + x];
        ASSERT_EQ(bmp.dib->pixel_rgb(x, y), grey << 16 | grey << 8 | grey) << x << "," << y;
      }
  }
  ASSERT_EQ(open_image_file(fixture("diagonal_7x5.pgm").c_str()), 1);
  Taken_Image small;
  ASSERT_EQ(open_image_file(fixture("diagonal_7x5_BMP3.bmp").c_str()), 1);  // 4 bits per pixel
  Taken_Image bmp4;
  ASSERT_NE(bmp4.pixels8, nullptr);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) {
      std::uint32_t grey = small.pixels8[y * 7 + x];
      EXPECT_EQ(bmp4.dib->pixel_rgb(x, y), grey << 16 | grey << 8 | grey);
      EXPECT_EQ(bmp4.pixels8[y * 7 + x], grey);
    }
  // An OS/2 bitmap (12-byte header) is not read.
  EXPECT_EQ(open_image_file(fixture("diagonal_7x5_BMP2.bmp").c_str()), 0);
}

TEST(ImageFiles, BmpBoundsAndOffsets) {
  test_support::Temp_Dir dir;
  const auto good = file_bytes(fixture("diagonal_21x9_BMP3.bmp"));
  // A gap between palette and pixels: the pixels are read at the file's offset.
  auto gap = good;
  gap.insert(gap.begin() + 1078, 10, 0xAB);
  put32(gap, 10, 1078 + 10);
  put32(gap, 2, std::uint32_t(gap.size()));
  write_bytes(dir.file("gap.bmp"), gap);
  ASSERT_EQ(open_image_file(fixture("diagonal_21x9_BMP3.bmp").c_str()), 1);
  Taken_Image reference;
  ASSERT_EQ(open_image_file(dir.file("gap.bmp").c_str()), 1);
  Taken_Image shifted;
  EXPECT_EQ(std::vector<std::uint8_t>(shifted.dib->bits(), shifted.dib->bits() + shifted.dib->bits_size()),
            std::vector<std::uint8_t>(reference.dib->bits(), reference.dib->bits() + reference.dib->bits_size()));
  // A file size far beyond the DIB reads no more than the DIB holds.
  auto big = good;
  put32(big, 2, 0x7FFFFFFF);
  big.resize(big.size() + 5000, 0x11);
  write_bytes(dir.file("big.bmp"), big);
  EXPECT_EQ(open_image_file(dir.file("big.bmp").c_str()), 1);
  { Taken_Image t; }
  struct Bad {
    const char* what;
    std::size_t at;
    std::uint32_t value;
  } bad[] = {{"too many palette entries", 46, 300},
             {"pixels missing", 2, 0},
             {"huge width", 18, 100000},
             {"small header", 14, 12}};
  for (const Bad& b : bad) {
    auto bytes = good;
    put32(bytes, b.at, b.value);
    if (std::string(b.what) == "pixels missing") {
      bytes.resize(1078 + 50);
      put32(bytes, 2, 1078 + 24 * 9);
    }
    write_bytes(dir.file("bad.bmp"), bytes);
    EXPECT_EQ(open_image_file(dir.file("bad.bmp").c_str()), 0) << b.what;
    Taken_Image t;
  }
}

// Bitmaps whose file-size field is left 0 or wrong, as several writers leave it: the
// pixels are the rows that the header's geometry needs, read from the pixel-data offset,
// and a file too short for them is refused whatever its size field says.
TEST(ImageFilesFromOtherWriters, BmpSizeFieldIsNotTrusted) {
  ASSERT_EQ(open_image_file(fixture("diagonal_21x9.pgm").c_str()), 1);
  Taken_Image pgm;
  const auto bmp3 = file_bytes(fixture("diagonal_21x9_BMP3.bmp"));  // 8 bits, 1078 + 24 x 9 bytes
  const auto rgb = file_bytes(fixture("diagonal_21x9_rgb.bmp"));    // 24 bits, 54 + 64 x 9 bytes
  // The same bitmap with the 64-byte header of OS/2 2.x: 24 more header bytes, palette
  // and pixels moved along.
  auto os2 = bmp3;
  os2.insert(os2.begin() + 54, 24, 0);
  put32(os2, 14, 64);
  put32(os2, 10, 1078 + 24);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    std::size_t cut_to;  // 0: kept whole
    std::uint32_t size_field;
    int result;
  } cases[] = {
      {"8 bits, size field 0", bmp3, 0, 0, 1},
      {"8 bits, half the size", bmp3, 0, std::uint32_t(bmp3.size() / 2), 1},
      {"24 bits, size field 0", rgb, 0, 0, 1},
      {"8-bit OS/2 2.x header, size field 16", os2, 0, 16, 1},
      {"8 bits cut to half its pixels, size field the cut length", bmp3, 1078 + 24 * 9 / 2, 1078 + 24 * 9 / 2, 0},
      {"24 bits one byte short, size field the cut length", rgb, rgb.size() - 1, std::uint32_t(rgb.size() - 1), 0},
  };
  test_support::Temp_Dir dir;
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.cut_to) c.bytes.resize(c.cut_to);
    put32(c.bytes, 2, c.size_field);
    write_bytes(dir.file("a.bmp"), c.bytes);
    const int result = open_image_file(dir.file("a.bmp").c_str());
    Taken_Image bmp;
    EXPECT_EQ(result, c.result);
    if (!c.result || !result) continue;
    ASSERT_EQ(Current_Image.width, 21);
    ASSERT_EQ(Current_Image.height, 9);
    int wrong = 0;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 21; ++x) {
        std::uint32_t grey = pgm.pixels8[y * 21 + x];
        wrong += bmp.dib->pixel_rgb(x, y) != (grey << 16 | grey << 8 | grey);
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_NE(bmp.pixels8, nullptr);
    if (bmp.pixels8) {
      EXPECT_EQ(std::vector<std::uint8_t>(bmp.pixels8, bmp.pixels8 + 21 * 9),
                std::vector<std::uint8_t>(pgm.pixels8, pgm.pixels8 + 21 * 9));
    }
  }
}

// The values fed to opj_compress (-F 5,3,1,<bits>,s -n 1) and read back by opj_decompress
// into signed_5x3_<bits>bit.pgx ("PG ML - <bits> 5 3", one byte a sample for 8 bits, else
// sign-extended big-endian words). The little-endian copies ("LM") swap every word.
std::vector<int> signed_pgx_values(int bits) {
  const int lowest = -(1 << (bits - 1)), highest = (1 << (bits - 1)) - 1;
  return {-1, 0, 1, lowest + 3, highest, -2, 5, -7, 9, -11, 13, -15, 17, -19, 21};
}

// Signed samples are two's complement numbers, lowered by the smallest, which is kept as
// the sign offset (unit slope): the display, the water level and the comparison see the
// values themselves.
TEST(ImageFilesFromOtherWriters, SignedPgxInBothByteOrders) {
  test_support::Temp_Dir dir;
  for (int bits : {8, 12, 16})
    for (bool little_endian : {false, true}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << (little_endian ? "LM" : "ML"));
      auto bytes = file_bytes(fixture(("signed_5x3_" + std::to_string(bits) + "bit.pgx").c_str()));
      const std::size_t header = bytes.size() - 15 * (bits > 8 ? 2 : 1);
      ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "PG ML - ");
      if (little_endian) {
        bytes[3] = 'L';
        bytes[4] = 'M';
        if (bits > 8)
          for (std::size_t i = header; i + 1 < bytes.size(); i += 2) std::swap(bytes[i], bytes[i + 1]);
      }
      write_bytes(dir.file("s.pgx"), bytes);
      ASSERT_EQ(open_image_file(dir.file("s.pgx").c_str()), 1);
      Taken_Image taken;
      const std::vector<int> values = signed_pgx_values(bits);
      const int smallest = *std::min_element(values.begin(), values.end());
      ASSERT_EQ(Current_Image.width, 5);
      ASSERT_EQ(Current_Image.height, 3);
      EXPECT_FLOAT_EQ(Current_Image.dicom_sign_offset, float(smallest));
      EXPECT_FLOAT_EQ(Current_Image.rescale_slope, 1.0f);
      EXPECT_FLOAT_EQ(Current_Image.rescale_intercept, 0.0f);
      // The pixel offset is the lowered sample that stands for 0.
      EXPECT_EQ(image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept,
                                   Current_Image.dicom_sign_offset),
                -smallest);
      EXPECT_EQ(Current_Image.raw_16bit, bits > 8 ? 1 : 0);
      std::vector<int> read(15);
      for (int i = 0; i < 15; ++i) {
        ASSERT_TRUE(bits > 8 ? taken.pixels16 != nullptr : taken.pixels8 != nullptr);
        read[i] = (bits > 8 ? taken.pixels16[i] : taken.pixels8[i]) + smallest;
      }
      EXPECT_EQ(read, values);
      // Drawn through the bit window of the lowered samples: the largest value is bright.
      const int top = values[4] - smallest;
      EXPECT_EQ(Current_Image.high_bit, std::bit_width(unsigned(top)));
      EXPECT_EQ(dib_byte(taken, 4, 0),
                (top >> Current_Image.low_bit) << (8 - Current_Image.high_bit + Current_Image.low_bit) & 0xFF);
      EXPECT_EQ(dib_byte(taken, 3, 0), 0);  // the smallest value is black
    }
}

// Samples of 8 bits or fewer: one byte each from OpenJPEG, a little-endian word each in
// files of this program's older writer ("PG LM  <bits> <w> <h>"); either way the image
// keeps width x height one-byte samples, as a PGM does, and shows them in the same bit
// window. A data size that is neither is refused.
TEST(ImageFilesFromOtherWriters, PgxOfEightBitsOrFewerKeepTheirSamples) {
  // diagonal_37x5.pgm through opj_compress -n 1 and opj_decompress: "PG ML + 8 37 5".
  ASSERT_EQ(open_image_file(fixture("diagonal_37x5.pgm").c_str()), 1);
  Taken_Image pgm;
  const std::vector<int> pgm_samples(pgm.pixels8, pgm.pixels8 + 37 * 5);
  // The values fed to opj_compress -F 5,3,1,4,u; opj_decompress writes "PG ML + 4 5 3".
  const std::vector<int> ramp4 = {0, 1, 15, 7, 8, 3, 14, 2, 9, 12, 5, 6, 11, 10, 4};
  auto words = [](const std::string& header, const std::vector<int>& values, bool big) {
    std::vector<std::uint8_t> b(header.begin(), header.end());
    for (int v : values) {
      b.push_back(std::uint8_t(big ? v >> 8 : v));
      b.push_back(std::uint8_t(big ? v : v >> 8));
    }
    return b;
  };
  test_support::Temp_Dir dir;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    int width, height, high_bit;
    std::vector<int> samples;
  } cases[] = {
      {"OpenJPEG, 8 bits, 37 wide", file_bytes(fixture("diagonal_37x5_8bit.pgx")), 37, 5, 8, pgm_samples},
      {"OpenJPEG, 4 bits", file_bytes(fixture("ramp_5x3_4bit.pgx")), 5, 3, 4, ramp4},
      {"words, 8 bits, 37 wide", words("PG LM  8 37 5\n", pgm_samples, false), 37, 5, 8, pgm_samples},
      {"words, 4 bits", words("PG LM  4 5 3\n", ramp4, false), 5, 3, 4, ramp4},
      {"big-endian words, 4 bits", words("PG ML + 4 5 3\n", ramp4, true), 5, 3, 4, ramp4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(dir.file("a.pgx"), c.bytes);
    ASSERT_EQ(open_image_file(dir.file("a.pgx").c_str()), 1);
    Taken_Image pgx;
    ASSERT_EQ(Current_Image.width, c.width);
    ASSERT_EQ(Current_Image.height, c.height);
    EXPECT_EQ(Current_Image.raw_16bit, 0);
    EXPECT_EQ(pgx.pixels16, nullptr);
    EXPECT_EQ(Current_Image.high_bit, c.high_bit);
    ASSERT_NE(pgx.pixels8, nullptr);
    EXPECT_EQ(std::vector<int>(pgx.pixels8, pgx.pixels8 + c.samples.size()), c.samples);
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x)
        ASSERT_EQ(dib_byte(pgx, x, y), c.samples[std::size_t(y * c.width + x)] << (8 - c.high_bit) & 0xFF)
            << x << "," << y;
  }
  // Neither one byte nor one word a sample, or words beyond the depth the header gives.
  std::vector<int> too_deep = ramp4;
  too_deep[7] = 256;
  const std::vector<std::uint8_t> one_byte_a_sample = file_bytes(fixture("ramp_5x3_4bit.pgx"));
  auto one_more = one_byte_a_sample, one_less_word = words("PG LM  4 5 3\n", ramp4, false);
  one_more.push_back(0);
  one_less_word.pop_back();
  auto one_more_word = words("PG LM  4 5 3\n", ramp4, false);
  one_more_word.push_back(0);
  for (const auto& bytes : {one_more, one_less_word, one_more_word, words("PG LM  8 5 3\n", too_deep, false)}) {
    write_bytes(dir.file("b.pgx"), bytes);
    EXPECT_EQ(open_image_file(dir.file("b.pgx").c_str()), 0) << bytes.size();
    Taken_Image t;
  }
}

bool under_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Lets the process map only `extra` bytes more than it has now, for its lifetime.
class Address_Space_Allowance final {
 public:
  explicit Address_Space_Allowance(std::size_t extra) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    getrlimit(RLIMIT_AS, &old_);
    rlimit limit = old_;
    limit.rlim_cur = std::min<rlim_t>(old_.rlim_max, pages * std::size_t(sysconf(_SC_PAGESIZE)) + extra);
    set_ = pages > 0 && setrlimit(RLIMIT_AS, &limit) == 0;
  }
  ~Address_Space_Allowance() {
    if (set_) setrlimit(RLIMIT_AS, &old_);
  }
  Address_Space_Allowance(const Address_Space_Allowance&) = delete;
  Address_Space_Allowance& operator=(const Address_Space_Allowance&) = delete;

 private:
  rlimit old_{};
  bool set_ = false;
};

// Headers that claim far more than the file holds are refused before anything is
// allocated for them: with 512 MiB of address space left, a 2 GiB allocation would end
// the load with std::bad_alloc. (The sanitizer's shadow memory rules the limit out there.)
TEST(ImageFilesFromOtherWriters, HugeHeadersAreRefusedBeforeAllocating) {
  auto bmp = file_bytes(fixture("diagonal_21x9_BMP3.bmp"));
  put32(bmp, 18, 32767);
  put32(bmp, 22, 32767);
  const std::string pgx16 = "PG ML + 16 32767 32767\n" + std::string(10, '\x01');
  ASSERT_EQ(pgx16.size(), 33u);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"a.pgx", std::vector<std::uint8_t>(pgx16.begin(), pgx16.end())},
      {"b.pgx",
       [] {
         const std::string s = "PG LM - 8 32767 32767\n" + std::string(10, '\x01');
         return std::vector<std::uint8_t>(s.begin(), s.end());
       }()},
      {"c.bmp", bmp},
  };
  test_support::Temp_Dir dir;
  for (const Case& c : cases) write_bytes(dir.file(c.name), c.bytes);
  std::vector<int> results;
  {
    std::optional<Address_Space_Allowance> allowance;
    if (!under_address_sanitizer()) allowance.emplace(std::size_t{512} << 20);
    for (const Case& c : cases) results.push_back(open_image_file(dir.file(c.name).c_str()));
  }
  EXPECT_EQ(results, std::vector<int>(3, 0));
  Taken_Image t;
}

// The largest address space this process has had, in KiB; -1 when it cannot be read.
long long peak_address_space_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmPeak:", 0) == 0) return std::atoll(line.c_str() + 7);
  return -1;
}

// A small file whose header claims what it cannot hold: its name, its bytes, and the
// bytes of the Analyze image file beside it (none for the other kinds).
struct Tiny_File {
  const char* name;
  std::string bytes;
  std::string image;
};

// Loads the file in a death test's child (a fresh process) under a 2 GiB address-space
// allowance: 0 when it was refused and the load reserved less than 64 MiB on the way,
// else 1 with the reason.
int load_tiny_file(const Tiny_File& c) {
  test_support::Temp_Dir dir;
  write_text(dir.file(c.name), c.bytes);
  if (!c.image.empty()) write_text(dir.file("v.img"), c.image);
  std::optional<Address_Space_Allowance> allowance;
  if (!under_address_sanitizer()) allowance.emplace(std::size_t{2} << 30);
  Current_Image.volume_slice = 0;
  const long long before = peak_address_space_kib();
  const int result = open_image_file(dir.file(c.name).c_str());
  const long long reserved = peak_address_space_kib() - before;
  Taken_Image taken;
  if (before < 0) return std::fprintf(stderr, "no peak address space\n"), 1;
  if (result != 0) return std::fprintf(stderr, "loaded\n"), 1;
  if (reserved >= 64 << 10) return std::fprintf(stderr, "reserved %lld MiB\n", reserved >> 10), 1;
  return 0;
}

// An Analyze header of 2 x 1 x 1 voxels of the given datatype and bit count.
std::string analyze_header(std::int16_t datatype, std::int16_t bits) {
  std::vector<std::uint8_t> h(348, 0);
  put32(h, 0, 348);
  h[38] = 'r';
  const std::int16_t dims[] = {3, 2, 1, 1, 1, 1, 1, 1};
  for (int d = 0; d < 8; ++d) {
    h[40 + 2 * d] = std::uint8_t(dims[d]);
    h[41 + 2 * d] = std::uint8_t(dims[d] >> 8);
  }
  for (auto [at, v] : {std::pair{70, datatype}, std::pair{72, bits}}) {
    h[std::size_t(at)] = std::uint8_t(v);
    h[std::size_t(at) + 1] = std::uint8_t(std::uint16_t(v) >> 8);
  }
  return std::string(h.begin(), h.end());
}

// A file too short for its header's sides, or an Analyze header with a sample type the
// loader does not take, is refused before anything is reserved for it: a PGM's sides
// are checked against the file's size, and an Analyze bit count that the library would
// wrap (-8 reserved 512 MiB for two voxels) never reaches it.
TEST(ImageFilesFromOtherWriters, TinyFilesReserveNothing) {
  const Tiny_File cases[] = {
      {"a.pgm", "P5 32767 32767 255\n" + std::string(4, '\x01'), ""},
      {"b.pgm", "P5\n16384 16384\n255\n" + std::string(4, '\x01'), ""},
      {"v.hdr", analyze_header(-1, -8), std::string(1, '\x01')},
      {"v.hdr", analyze_header(0, -8), std::string(1, '\x01')},
  };
  for (const Tiny_File& c : cases) {
    SCOPED_TRACE(c.bytes.substr(0, 20));
    EXPECT_EXIT(std::_Exit(load_tiny_file(c)), testing::ExitedWithCode(0), "");
  }
}

TEST(ImageFiles, HeadCtSlice) {
  KESTROVA_REQUIRE_DATA();
  const std::string path = (ct_head_dir() / "05.dcm").string();
  Dicom_Image* images = nullptr;
  int count = 0;
  ASSERT_EQ(dicom_read(path.c_str(), &images, &count, 1), 0);
  ASSERT_EQ(open_image_file(path.c_str()), 1);
  Taken_Image taken;
  EXPECT_EQ(Current_Image.loaded, 1);
  EXPECT_EQ(Current_Image.jpeg2000_compressible, 0);
  EXPECT_EQ(Current_Image.raw_16bit, 1);
  EXPECT_EQ(Current_Image.width, 512);
  EXPECT_EQ(Current_Image.height, 512);
  EXPECT_FLOAT_EQ(Current_Image.rescale_intercept, 0.0f);
  EXPECT_FLOAT_EQ(Current_Image.rescale_slope, 1.0f);
  EXPECT_FLOAT_EQ(Current_Image.dicom_sign_offset, -1500.0f);
  ASSERT_NE(taken.pixels16, nullptr);
  const auto* reference = static_cast<const std::uint16_t*>(images[0].data);
  EXPECT_EQ(std::memcmp(taken.pixels16, reference, 512 * 512 * 2), 0);
  // Hounsfield units: sample - 1500; pydicom reads 570 HU at (256, 256).
  EXPECT_EQ(int(taken.pixels16[256 * 512 + 256]) - image_pixel_offset(1.0f, 0.0f, -1500.0f), 570);
  std::vector<std::uint8_t> expected(512 * 512);
  Dib_Geometry g = dib_geometry_for(512, 512);
  apply_window_level(&g, expected.data(), reference, 1500, Display_Window_Level.window_width,
                     Display_Window_Level.window_level);
  EXPECT_EQ(std::memcmp(Current_Image.dib_bits, expected.data(), expected.size()), 0);
  std::uint32_t bits_or = 0;
  for (int i = 0; i < 512 * 512; ++i) bits_or |= reference[i];
  EXPECT_EQ(Current_Image.high_bit, std::bit_width(bits_or));
  dicom_free(images, count);
}

// The offset is the lowered sample of water: a sample s stands for s + sign + intercept.
TEST(ImageFiles, PixelOffsetRule) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    float slope, intercept, sign;
    int offset;
  } cases[] = {
      {"signed, smallest below 0", 1, -1024, -2000, 3024},
      {"slope 0", 0, -1024, -2000, 0},
      {"signed, intercept 0", 1, 0, -1500, 1500},
      {"unsigned", 1, -1024, 0, 1024},
      {"unsigned, intercept 0", 1, 0, 0, 0},
      {"truncated intercept", 1, -1024.7f, 0, 1024},
      {"slope not applied", 2.5f, -1024, -100, 1124},
      {"signed, smallest 128", 1, -1024, 128, 896},
      {"signed, smallest 100", 1, -1024, 100, 924},
      {"positive intercept", 1, 1000, -1924, 924},
      {"every sample above water", 1, 0, 3, -3},
      {"positive intercept, unsigned", 1, 20.9f, 0, -20},
      {"both positive", 1, 20.9f, 5, -25},
      {"corrupt intercept", 1, 1e30f, -100, -(1 << 20) + 100},
      {"no intercept", 1, nan, -100, 100},
      {"infinite intercept", 1, -inf, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(image_pixel_offset(c.slope, c.intercept, c.sign), c.offset) << c.what;
}

// The same CT values in every encoding: each loaded sample less the pixel offset is the
// value pydicom reads, and the display is the window/level of those values. The head
// slice has its air raised to -924 (so unsigned with intercept -1024 starts at 100); in
// the brain crop every value lies above water, so its signed copies get a negative
// offset; CT_small is also read as it was written (signed, smallest stored value 128).
TEST(ImageFiles, EncodingsOfTheSameValuesShowTheSameBytes) {
  KESTROVA_REQUIRE_DATA();
  struct Source {
    const char* what;
    std::filesystem::path file;
    std::vector<std::string> args;
    bool source_too;
    std::vector<int> offsets;  // per encoding, then the source
  };
  std::vector<Source> sources = {
      {"head slice", ct_encodings::head_slice(), {}, false, {1024, 924, 924, 924, 924}},
      {"brain crop", ct_encodings::crop_slice(), ct_encodings::brain_crop, false, {1024, -6, -6, -6, -6}},
  };
  if (!pydicom_files().empty())
    sources.push_back(
        {"CT_small", pydicom_files() / "CT_small.dcm", {"--floor", "-32768"}, true, {1024, 896, 896, 896, 896, 896}});
  for (const Source& source : sources) {
    SCOPED_TRACE(source.what);
    test_support::Temp_Dir dir;
    const int code = ct_encodings::write(source.file, dir.path(), source.args);
    if (ct_encodings::python_missing(code)) GTEST_SKIP() << "python3 with pydicom and numpy not available";
    ASSERT_EQ(code, 0);
    const std::vector<int> values = ct_encodings::values(dir.path());
    std::vector<std::string> files;
    for (const auto& name : ct_encodings::names) files.push_back(ct_encodings::file(dir.path(), name));
    if (source.source_too) files.push_back(source.file.string());
    ASSERT_EQ(files.size(), source.offsets.size());

    // The window/level of the values, through samples raised by a known offset.
    const int side = int(std::lround(std::sqrt(double(values.size()))));
    ASSERT_EQ(std::size_t(side) * side, values.size());
    std::vector<std::uint16_t> raised(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) raised[i] = std::uint16_t(values[i] + 2000);
    Dib_Geometry g = dib_geometry_for(side, side);
    std::vector<std::uint8_t> expected(std::size_t(g.dib_width) * g.dib_height);
    apply_window_level(&g, expected.data(), raised.data(), 2000, Display_Window_Level.window_width,
                       Display_Window_Level.window_level);

    for (std::size_t f = 0; f < files.size(); ++f) {
      SCOPED_TRACE(files[f]);
      ASSERT_EQ(open_image_file(files[f].c_str()), 1);
      Taken_Image taken;
      ASSERT_EQ(Current_Image.width, side);
      const int offset = image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept,
                                            Current_Image.dicom_sign_offset);
      EXPECT_EQ(offset, source.offsets[f]);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < values.size(); ++i) wrong += int(taken.pixels16[i]) - offset != values[i];
      EXPECT_EQ(wrong, 0u);
      EXPECT_EQ(std::memcmp(taken.dib->bits(), expected.data(), expected.size()), 0);
    }
  }
}

TEST(ImageFiles, UnknownExtensionsAndFailures) {
  KESTROVA_REQUIRE_PYDICOM();
  test_support::Temp_Dir dir;
  // A gzip-compressed DICOM named with the extra extension is not recognised.
  Current_Image.loaded = 1;
  Current_Image.rescale_slope = 3.0f;
  EXPECT_EQ(open_image_file((pydicom_files() / "zipMR.gz").c_str()), 1);
  EXPECT_EQ(Current_Image.loaded, 0);
  EXPECT_FLOAT_EQ(Current_Image.rescale_slope, 0.0f);
  for (const char* name : {"a.Dcm", "a.txt", "noextension"}) {
    EXPECT_EQ(open_image_file(dir.file(name).c_str()), 1) << name;
    EXPECT_EQ(Current_Image.loaded, 0);
  }
  EXPECT_EQ(open_image_file(dir.file("missing.dcm").c_str()), 0);
  EXPECT_EQ(open_image_file(dir.file("missing.PGM").c_str()), 0);
  EXPECT_EQ(open_image_file((pydicom_files() / "JPEG2000.dcm").c_str()), 0);
  { Taken_Image t; }
  // CT_small: intercept -1024 and a positive smallest sample.
  ASSERT_EQ(open_image_file((pydicom_files() / "CT_small.dcm").c_str()), 1);
  Taken_Image taken;
  EXPECT_FLOAT_EQ(Current_Image.rescale_intercept, -1024.0f);
  EXPECT_FLOAT_EQ(Current_Image.dicom_sign_offset, 128.0f);
  EXPECT_EQ(taken.pixels16[20 * 128 + 10], 206);
}

TEST(ImageFiles, AnalyzeVolumesWrittenByNibabel) {
  // analyze_int16_le/be: 5 x 4 x 3 signed samples x*7 + y*13 + z*100 - 50, written by
  // nibabel in both byte orders.
  for (const char* file : {"analyze_int16_le.hdr", "analyze_int16_be.hdr"}) {
    SCOPED_TRACE(file);
    for (int z = 0; z < 3; ++z) {
      Current_Image.volume_slice = z;
      ASSERT_EQ(open_image_file(fixture(file).c_str()), 1);
      Taken_Image taken;
      EXPECT_EQ(Current_Image.volume_slices, 3);
      EXPECT_EQ(Current_Image.width, 5);
      EXPECT_EQ(Current_Image.height, 4);
      EXPECT_EQ(Current_Image.raw_16bit, 1);
      const int smallest = z * 100 - 50;
      // The smallest sample is the sign offset. Slice 0 goes below 0, so the volume holds
      // CT numbers: water is the stored 0 in every slice, the intercept 0.
      EXPECT_FLOAT_EQ(Current_Image.dicom_sign_offset, float(smallest));
      EXPECT_FLOAT_EQ(Current_Image.rescale_intercept, 0.0f);
      EXPECT_FLOAT_EQ(Current_Image.rescale_slope, 1.0f);
      EXPECT_EQ(image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept,
                                   Current_Image.dicom_sign_offset),
                -smallest);
      for (int row = 0; row < 4; ++row)
        for (int x = 0; x < 5; ++x) {
          int y = 3 - row;  // rows come top to bottom
          EXPECT_EQ(taken.pixels16[row * 5 + x], x * 7 + y * 13 + z * 100 - 50 - smallest) << x << "," << row;
        }
    }
  }
  Current_Image.volume_slice = 0;
  test_support::Temp_Dir dir;
  write_text(dir.file("bad.hdr"), std::string(348, 'x'));
  EXPECT_EQ(open_image_file(dir.file("bad.hdr").c_str()), 0);
  Current_Image.volume_slice = 7;  // beyond the volume read last
  EXPECT_EQ(open_image_file(fixture("analyze_int16_le.hdr").c_str()), 0);
  Current_Image.volume_slice = 0;
  Taken_Image t;
}

// One head (air, skull, brain, CSF; a third slice inside the brain, every value above
// water) stored as Int16 CT numbers in both byte orders, as Int16 CT + 1024 and as unsigned
// CT + 1024, and padded outside a round field of view or with its air remade in the ways
// scanners and converters store it: every slice reads back the CT values stored (sample
// less pixel offset) and shows the picture of those values under each window, the picture
// of the plain CT numbers, in every encoding. The slices without a negative sample of a
// CT-number volume are read as its other slices are. The real slice of pydicom's CT_small
// goes through the encodings that keep its own air.
TEST(ImageFiles, AnalyzeEncodingsOfOneHeadShowOnePicture) {
  struct Head {
    const char* what;
    analyze_files::Head_Volume volume;
    bool own_air;  // only the encodings that keep the volume's air
  };
  std::vector<Head> heads = {{"phantom", analyze_files::head_volume(96), false}};
  if (!pydicom_files().empty()) {
    // CT_small: 128 x 128, CT numbers -896 to 1167, 3514 of them below -500 (as pydicom reads it).
    ASSERT_EQ(open_image_file((pydicom_files() / "CT_small.dcm").c_str()), 1);
    Taken_Image taken;
    analyze_files::Head_Volume real;
    real.side = 128;
    real.slices = 1;
    const int offset = image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept,
                                          Current_Image.dicom_sign_offset);
    for (std::size_t i = 0; i < real.slice_size(); ++i) real.ct.push_back(int(taken.pixels16[i]) - offset);
    ASSERT_EQ(*std::min_element(real.ct.begin(), real.ct.end()), -896);
    ASSERT_EQ(*std::max_element(real.ct.begin(), real.ct.end()), 1167);
    ASSERT_EQ(std::count_if(real.ct.begin(), real.ct.end(), [](int v) { return v < -500; }), 3514);
    heads.push_back({"CT_small.dcm", std::move(real), true});
  }
  test_support::Temp_Dir dir;
  struct Restore {
    Display_Window_Level_Record saved = Display_Window_Level;
    ~Restore() {
      Display_Window_Level = saved;
      Current_Image.volume_slice = 0;
    }
  } restore;
  const Display_Window_Level_Record windows[] = {{90, 158.0f}, {80, 168.0f}};  // centre 30; brain, centre 40
  std::vector<analyze_files::Encoding> encodings = analyze_files::encodings;
  encodings.insert(encodings.end(), analyze_files::padding_and_air_encodings.begin(),
                   analyze_files::padding_and_air_encodings.end());
  // The plain CT numbers first: their pictures are the ones every other encoding shows.
  std::stable_partition(encodings.begin(), encodings.end(), [](const analyze_files::Encoding& e) {
    return e.stored_water == 0 && e.padding == 0 && e.air_hu == 0;
  });
  for (const Head& h : heads) {
    SCOPED_TRACE(h.what);
    const analyze_files::Head_Volume& head = h.volume;
    const int side = head.side;
    const std::size_t n = head.slice_size();
    std::map<std::pair<int, int>, std::vector<int>> ct_number_pictures;  // by window and slice
    for (const analyze_files::Encoding& e : encodings) {
      if (h.own_air && e.air_hu != 0) continue;
      SCOPED_TRACE(e.name);
      const std::string path = analyze_files::write(dir.path(), head, e);
      const std::vector<int> stored = analyze_files::stored_ct(head, e);
      for (int w = 0; w < int(std::size(windows)); ++w) {
        const Display_Window_Level_Record& window = windows[w];
        SCOPED_TRACE(window.window_width);
        Display_Window_Level = window;
        for (int z = 0; z < head.slices; ++z) {
          SCOPED_TRACE(z);
          Current_Image.volume_slice = z;
          ASSERT_EQ(open_image_file(path.c_str()), 1);
          Taken_Image taken;
          ASSERT_EQ(Current_Image.width, side);
          ASSERT_EQ(Current_Image.height, side);
          const std::vector<int> ct(stored.begin() + std::ptrdiff_t(z * n),
                                    stored.begin() + std::ptrdiff_t((z + 1) * n));
          const int offset = image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept,
                                                Current_Image.dicom_sign_offset);
          EXPECT_EQ(offset, -*std::min_element(ct.begin(), ct.end()));
          std::size_t wrong = 0;
          for (std::size_t i = 0; i < n; ++i) wrong += int(taken.pixels16[i]) - offset != ct[i];
          EXPECT_EQ(wrong, 0u);
          // The picture an unsigned DICOM slice of these values (CT + 1024, intercept -1024,
          // padding at 0) shows.
          std::vector<std::uint16_t> raised(n);
          for (std::size_t i = 0; i < n; ++i) raised[i] = std::uint16_t(std::max(ct[i] + 1024, 0));
          Dib_Geometry g = dib_geometry_for(side, side);
          std::vector<std::uint8_t> expected(std::size_t(g.dib_width) * std::size_t(g.dib_height));
          apply_window_level(&g, expected.data(), raised.data(), 1024, window.window_width, window.window_level);
          std::size_t differing = 0, brain_black = 0;
          std::vector<int> picture(n);
          for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
              const int shown = dib_byte(taken, x, y), value = ct[std::size_t(y) * side + x];
              picture[std::size_t(y) * side + x] = shown;
              differing += shown != expected[std::size_t(y) * std::size_t(g.dib_width) + std::size_t(x)];
              brain_black += value >= 5 && value < 100 && shown == 0;  // CSF and brain
            }
          EXPECT_EQ(differing, 0u);
          EXPECT_EQ(brain_black, 0u);
          // Within the field of view, the picture of the plain CT numbers; black outside it.
          auto [plain, first] = ct_number_pictures.try_emplace({w, z}, picture);
          if (!first) {
            std::size_t other = 0;
            for (std::size_t i = 0; i < n; ++i)
              other += e.padding != 0 && analyze_files::outside_field_of_view(head, z * n + i)
                           ? picture[i] != 0
                           : picture[i] != plain->second[i];
            EXPECT_EQ(other, 0u);
          }
        }
      }
    }
  }
}

// Small volumes at the edges of telling CT numbers from CT + 1024: a disc of brain in a ring
// of skull with air around it, 32 x 32 x 2. The stored value of water read back is the
// pixel offset plus the smallest sample.
TEST(ImageFiles, AnalyzeVolumesJudgedByTheirAirAndTissue) {
  struct Case {
    const char* what;
    int brain, brain_spread;  // samples from brain to brain + spread, and so on
    int skull;
    int air, air_spread;
    int stray;  // one sample elsewhere, 0 for none
    int stored_water;
  };
  const Case cases[] = {
      {"CT + 1024 with one stray sample at -3000", 1059, 0, 2424, 0, 40, -3000, 1024},
      {"CT + 1024 whose air goes down to -60", 1059, 0, 2424, -60, 120, 0, 1024},
      {"CT numbers masked at -1024 around a skull of 1000", 35, 0, 1000, -1024, 0, 0, 0},
      {"CT numbers without air: brain, fat below 0, bone", 25, 20, 600, -80, 0, 0, 0},
  };
  test_support::Temp_Dir dir;
  const int side = 32, slices = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < std::size_t(side * side * slices); ++i) {
      const double r = std::hypot(double(i % side) - 15.5, double(i / side % side) - 15.5);
      const int value = r < 12   ? c.brain + int(i % std::size_t(c.brain_spread + 1))
                        : r < 14 ? c.skull
                                 : c.air + int(i % std::size_t(c.air_spread + 1));
      words.push_back(std::uint16_t(i == 5 && c.stray != 0 ? c.stray : value));
    }
    const std::string path =
        analyze_files::write(dir.path(), "v", side, side, slices, analyze_files::int16, false, words);
    for (int z = 0; z < slices; ++z) {
      Current_Image.volume_slice = z;
      ASSERT_EQ(open_image_file(path.c_str()), 1);
      Taken_Image taken;
      const int offset = image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept,
                                            Current_Image.dicom_sign_offset);
      EXPECT_EQ(offset + int(Current_Image.dicom_sign_offset), c.stored_water) << z;
    }
  }
  Current_Image.volume_slice = 0;
}

// The shared head CT stored as signed Analyze volumes in every way below reads back at its
// CT numbers, water at the stored 0 or 1024 as the encoding has it: the brain where a
// reader of CT numbers finds it, in every voxel of every slice. A CT + 1024 volume whose
// padding, stray voxel, filler slice or soft edge lies far below air, or which holds only
// the top of the head, is not taken for CT numbers; CT numbers are taken as such with their
// air however it is padded, clipped or blurred, and without it in a crop of brain.
TEST(ImageFiles, AnalyzeEncodingsOfTheRealHeadReadAtTheirCtNumbers) {
  const auto files = ct_study::files(test_support::data_dir());
  if (files.size() != 28) GTEST_SKIP() << "the shared head CT study is not found";
  std::vector<analyze_files::real_head::Slice> head;
  for (const auto& file : files) {
    ct_study::Slice s;
    ASSERT_TRUE(ct_study::read(file, s)) << file;
    ASSERT_EQ(s.width, s.height);
    analyze_files::real_head::Slice slice{s.width, {}};
    for (std::uint16_t v : s.pixels) slice.ct.push_back(int(v) - s.reference);
    head.push_back(std::move(slice));
  }
  // As pydicom reads 14.dcm: -1500 outside the field of view, brain of 24 at (256, 300).
  ASSERT_EQ(head[13].ct[0], -1500);
  ASSERT_EQ(head[13].ct[300 * 512 + 256], 24);
  using E = analyze_files::real_head::Encoding;
  const int whole = 3;  // every third slice of the head, top and bottom among them
  const std::vector<E> encodings = {
      {.name = "CT + 1024", .water = 1024, .step = whole},
      {.name = "CT + 1024 padded 0", .water = 1024, .step = whole, .padding = 0},
      {.name = "CT + 1024 padded -976", .water = 1024, .step = whole, .padding = -976, .big_endian = true},
      {.name = "CT + 1024 padded -1500", .water = 1024, .step = whole, .padding = -1500},
      {.name = "CT + 1024 padded -2000", .water = 1024, .step = whole, .padding = -2000},
      {.name = "CT + 1024 air noise", .water = 1024, .step = whole, .air_noise = 20},
      {.name = "CT + 1024 air at 0 +- 20", .water = 1024, .step = whole, .air_noise = 20, .air_remade = true},
      {.name = "CT + 1024 small field padded -2000",
       .water = 1024,
       .step = whole,
       .padding = -2000,
       .field_of_view = 160},
      {.name = "CT + 1024 bottom slices", .water = 1024, .count = 3, .padding = -2000},
      {.name = "CT + 1024 crop of brain", .water = 1024, .first = 10, .count = 4, .crop = 50},
      {.name = "CT + 1024 stray -3000 padded -2000", .water = 1024, .step = whole, .padding = -2000, .stray = -3000},
      {.name = "CT + 1024 one slice padded -3024, the rest -2000",
       .water = 1024,
       .step = whole,
       .padding = -2000,
       .slice_padding = {{4, -3024}}},
      {.name = "CT + 1024 half padded -3024, half -2000",
       .water = 1024,
       .step = whole,
       .padding = -2000,
       .slice_padding = {{0, -3024}, {1, -3024}, {2, -3024}, {3, -3024}, {4, -3024}}},
      {.name = "CT + 1024 blank filler slice first", .water = 1024, .step = whole, .padding = -2000, .blank_slice = -1},
      {.name = "CT + 1024 blank filler slice last", .water = 1024, .step = whole, .blank_slice = 1, .big_endian = true},
      {.name = "CT + 1024 soft edge from -2000", .water = 1024, .step = whole, .padding = -2000, .soft_edge = true},
      {.name = "CT + 1024 soft edge from -976", .water = 1024, .step = whole, .padding = -976, .soft_edge = true},
      {.name = "CT + 1024 soft edge from -1500", .water = 1024, .step = whole, .padding = -1500, .soft_edge = true},
      {.name = "CT + 1024 soft edge from -976, small field",
       .water = 1024,
       .step = whole,
       .padding = -976,
       .field_of_view = 160,
       .soft_edge = true},
      {.name = "CT + 1024 soft edge from -2000, air noise",
       .water = 1024,
       .step = whole,
       .padding = -2000,
       .air_noise = 20,
       .air_remade = true,
       .soft_edge = true},
      {.name = "CT + 1024 top slice, air noise", .water = 1024, .first = 27, .count = 1, .air_noise = 20},
      {.name = "CT + 1024 top slice, air at 0 +- 20",
       .water = 1024,
       .first = 27,
       .count = 1,
       .air_noise = 20,
       .air_remade = true},
      {.name = "CT + 1024 top slice padded -2000, air noise",
       .water = 1024,
       .first = 27,
       .count = 1,
       .padding = -2000,
       .air_noise = 20},
      {.name = "CT + 1024 top slice, soft edge from -2000",
       .water = 1024,
       .first = 27,
       .count = 1,
       .padding = -2000,
       .air_noise = 20,
       .air_remade = true,
       .soft_edge = true},
      {.name = "CT + 1024 top 2 slices, air noise", .water = 1024, .first = 26, .count = 2, .air_noise = 20},
      {.name = "CT + 1024 top 3 slices, air at 0 +- 20",
       .water = 1024,
       .first = 25,
       .count = 3,
       .air_noise = 20,
       .air_remade = true},
      {.name = "CT + 1024 top 5 slices padded -2000, air noise",
       .water = 1024,
       .first = 23,
       .count = 5,
       .padding = -2000,
       .air_noise = 20},
      {.name = "CT + 1024 top 5 slices padded 0", .water = 1024, .first = 23, .count = 5, .padding = 0},
      {.name = "CT numbers", .water = 0, .step = whole},
      {.name = "CT numbers padded -2000", .water = 0, .step = whole, .padding = -2000, .big_endian = true},
      {.name = "CT numbers padded -3024", .water = 0, .step = whole, .padding = -3024},
      {.name = "CT numbers padded -1024", .water = 0, .step = whole, .padding = -1024},
      {.name = "CT numbers padded -32768", .water = 0, .step = whole, .padding = -32768},
      {.name = "CT numbers air noise", .water = 0, .step = whole, .air_noise = 20},
      {.name = "CT numbers air at -1024 +- 20", .water = 0, .step = whole, .air_noise = 20, .air_remade = true},
      {.name = "CT numbers clipped at -1000", .water = 0, .step = whole, .clip = -1000},
      {.name = "CT numbers clipped at -1024, padded -1024", .water = 0, .step = whole, .padding = -1024, .clip = -1024},
      {.name = "CT numbers soft edge from -2000", .water = 0, .step = whole, .padding = -2000, .soft_edge = true},
      {.name = "CT numbers soft edge from -3024, small field",
       .water = 0,
       .step = whole,
       .padding = -3024,
       .field_of_view = 160,
       .soft_edge = true},
      {.name = "CT numbers stray -3000", .water = 0, .step = whole, .stray = -3000},
      {.name = "CT numbers blank slice first", .water = 0, .step = whole, .blank_slice = -1},
      {.name = "CT numbers top slice", .water = 0, .first = 27, .count = 1},
      {.name = "CT numbers top 3 slices, soft edge from -2000",
       .water = 0,
       .first = 25,
       .count = 3,
       .padding = -2000,
       .soft_edge = true},
      {.name = "CT numbers crop of brain without air or bone", .water = 0, .first = 10, .count = 4, .crop = 50},
  };
  test_support::Temp_Dir dir;
  for (const E& e : encodings) {
    SCOPED_TRACE(e.name);
    int side = 0;
    const auto volume = analyze_files::real_head::store(head, e, side);
    const std::string path = analyze_files::real_head::write(dir.path(), volume, side, e.big_endian);
    std::size_t brain = 0;
    for (int z = 0; z < int(volume.size()); ++z) {
      SCOPED_TRACE(z);
      Current_Image.volume_slice = z;
      ASSERT_EQ(open_image_file(path.c_str()), 1);
      Taken_Image taken;
      ASSERT_EQ(Current_Image.width, side);
      const int offset = image_pixel_offset(Current_Image.rescale_slope, Current_Image.rescale_intercept,
                                            Current_Image.dicom_sign_offset);
      // The stored value read as water.
      EXPECT_EQ(offset + int(Current_Image.dicom_sign_offset), e.water);
      std::size_t wrong = 0;
      for (std::size_t i = 0; i < volume[std::size_t(z)].size(); ++i) {
        const int ct = volume[std::size_t(z)][i] - e.water;
        wrong += int(taken.pixels16[i]) - offset != ct;
        brain += ct >= 20 && ct <= 50;
      }
      EXPECT_EQ(wrong, 0u);
    }
    EXPECT_GT(brain, 500u);
  }
  Current_Image.volume_slice = 0;
}

TEST(ImageWriter, KindsContentsAndFailures) {
  test_support::Temp_Dir dir;
  const std::uint8_t bytes[6] = {1, 2, 3, 250, 251, 252};
  const std::uint16_t words[6] = {0x0102, 0x0304, 0xFFFF, 0, 1, 2};
  ASSERT_EQ(save_image_file(dir.file("a.pgm").c_str(), bytes, nullptr, 3, 2, 8), 1);
  EXPECT_EQ(file_bytes(dir.file("a.pgm")), (std::vector<std::uint8_t>{'P', '5', '\n', '3', ' ', '2', '\n', '2', '5',
                                                                      '5', '\n', 1, 2, 3, 250, 251, 252}));
  ASSERT_EQ(save_image_file(dir.file("a.RAW").c_str(), bytes, words, 3, 2, 16), 1);
  EXPECT_EQ(file_bytes(dir.file("a.RAW")), (std::vector<std::uint8_t>{2, 1, 4, 3, 255, 255, 0, 0, 1, 0, 2, 0}));
  ASSERT_EQ(save_image_file(dir.file("b.raw").c_str(), bytes, nullptr, 3, 2, 8), 1);
  EXPECT_EQ(file_bytes(dir.file("b.raw")), std::vector<std::uint8_t>(bytes, bytes + 6));
  // Round trip through the loader.
  ASSERT_EQ(open_image_file(dir.file("a.pgm").c_str()), 1);
  {
    Taken_Image taken;
    EXPECT_EQ(std::vector<std::uint8_t>(taken.pixels8, taken.pixels8 + 6), std::vector<std::uint8_t>(bytes, bytes + 6));
  }
  // An unknown kind, or none, is a failure that writes nothing and keeps an older file;
  // missing samples write nothing.
  std::filesystem::create_directory(dir.file("folder.d"));
  for (const char* name : {"new.txt", "new.png", "no_extension", "folder.d/no_extension"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(save_image_file(dir.file(name).c_str(), bytes, words, 3, 2, 8), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.file(name)));
  }
  write_text(dir.file("keep.bmp"), "keep");
  EXPECT_EQ(save_image_file(dir.file("keep.bmp").c_str(), bytes, words, 3, 2, 8), 0);
  EXPECT_EQ(file_bytes(dir.file("keep.bmp")), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(save_image_file((dir.file("no-folder") + "/a.txt").c_str(), bytes, nullptr, 3, 2, 8), 0);
  EXPECT_EQ(save_image_file(dir.file("none.pgm").c_str(), nullptr, words, 3, 2, 8), 0);
  EXPECT_EQ(save_image_file(dir.file("none.pgx").c_str(), bytes, nullptr, 3, 2, 8), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.pgm")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("none.pgx")));
  EXPECT_EQ(save_image_file((dir.file("no-folder") + "/a.pgm").c_str(), bytes, nullptr, 3, 2, 8), 0);
  // A short write (the file-size limit) leaves no partial file.
  std::vector<std::uint8_t> large(200 * 200, 7);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit = old;
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  int result = save_image_file(dir.file("short.pgm").c_str(), large.data(), nullptr, 200, 200, 8);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(result, 0);
  EXPECT_FALSE(std::filesystem::exists(dir.file("short.pgm")));
}

// One save over an older file at the target, run in a death test's child: 0 when the
// writer answered `expected` and the folder holds what it should, else 1 with the reason.
struct Save_Over {
  const char* name;     // the target's name; its extension chooses the kind
  bool folder_at_path;  // a folder, holding a file, stands at the target
  rlim_t size_limit;    // the disk fills up after this many bytes (0: no limit)
  int expected;
};

int save_over_older_file(const Save_Over& c) {
  test_support::Temp_Dir dir;
  const std::string path = dir.file(c.name);
  const std::vector<std::uint8_t> older = {'P', '5', '\n', '2', ' ', '1', '\n', '2', '5', '5', '\n', 7, 9};
  const std::string inside = (std::filesystem::path(path) / "kept.pgm").string();
  if (c.folder_at_path) {
    std::filesystem::create_directory(path);
    write_bytes(inside, older);
  } else {
    write_bytes(path, older);
  }
  std::vector<std::uint8_t> bytes(200 * 200);
  std::vector<std::uint16_t> words(200 * 200);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 7);
    words[i] = static_cast<std::uint16_t>(i % 4096);
  }
  const auto fail = [](const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  };
  if (c.size_limit && !test_support::limit_file_size(c.size_limit)) return fail("no file-size limit");
  const int result = save_image_file(path.c_str(), bytes.data(), words.data(), 200, 200, 12);
  if (result != c.expected) return fail("the writer answered " + std::to_string(result));
  const std::vector<std::uint8_t> now = file_bytes(c.folder_at_path ? inside : path);
  if (result == 0 && now != older) return fail("the older file changed: " + std::to_string(now.size()) + " bytes");
  if (result == 1 && now.size() < bytes.size()) return fail(std::to_string(now.size()) + " bytes written");
  if (std::distance(std::filesystem::directory_iterator(dir.path()), {}) != 1) return fail("files beside the target");
  return 0;
}

// A full disk (a file-size limit, which stops root too) or a folder at the target fails
// the save and leaves what stood there exactly as it was, with nothing beside it; a save
// that succeeds replaces the older file whole.
TEST(ImageWriter, FailedSaveKeepsTheOlderFile) {
  for (const Save_Over& c :
       {Save_Over{"full.pgm", false, 1000, 0}, Save_Over{"full.PGX", false, 1000, 0},
        Save_Over{"full.raw", false, 1000, 0}, Save_Over{"folder.pgm", true, 0, 0}, Save_Over{"folder.pgx", true, 0, 0},
        Save_Over{"older.pgm", false, 0, 1}, Save_Over{"older.RAW", false, 0, 1}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(std::_Exit(save_over_older_file(c)), testing::ExitedWithCode(0), "");
  }
}

}  // namespace

namespace {

// The samples a load left, row by row: 16-bit samples, else 8-bit ones, else the colours
// the DIB shows (a bitmap's pixels through its palette).
std::vector<std::int64_t> loaded_samples(const Taken_Image& taken) {
  const int w = Current_Image.width, h = Current_Image.height;
  std::vector<std::int64_t> samples;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      samples.push_back(taken.pixels16  ? taken.pixels16[std::size_t(y) * w + x]
                        : taken.pixels8 ? taken.pixels8[std::size_t(y) * w + x]
                                        : std::int64_t(taken.dib->pixel_rgb(x, y)));
  return samples;
}

// Truncated and corrupted copies of the fixtures: every load is a clean refusal (0, nothing
// left behind) or a correct image. A cut file is never read as an image unless nothing of
// it was lost; bytes flipped in the pixel data give the reference with just those samples
// changed (PGM and PGX exactly as the bytes say); bytes flipped in a header give a refusal
// or an image whose samples the file holds.
TEST(ImageFilesMutation, TruncatedAndFlippedFiles) {
  test_support::Temp_Dir dir;
  std::mt19937 random(777);
  enum Kind { pgm, pgx, bmp, analyze };
  struct Source {
    const char* file;
    const char* name;
    Kind kind;
  } sources[] = {{"diagonal_21x9.pgm", "m.pgm", pgm},        {"diagonal_9x6_12bit.pgx", "m.pgx", pgx},
                 {"diagonal_21x9_BMP.bmp", "m.bmp", bmp},    {"diagonal_7x5_BMP3.bmp", "m.bmp", bmp},
                 {"analyze_int16_be.hdr", "m.hdr", analyze}, {"analyze_int16_le.hdr", "m.hdr", analyze}};
  for (const Source& s : sources) {
    SCOPED_TRACE(s.file);
    const auto bytes = file_bytes(fixture(s.file));
    const std::string path = dir.file(s.name);
    if (s.kind == analyze) {
      std::string image = fixture(s.file);
      image.replace(image.size() - 3, 3, "img");
      write_bytes(dir.file("m.img"), file_bytes(image));
    }
    struct Outcome {
      int result = 0;
      int width = 0, height = 0, bytes_per_sample = 1;
      std::vector<std::int64_t> samples;
    };
    auto attempt = [&](const std::vector<std::uint8_t>& b) {
      std::filesystem::remove(path);
      write_bytes(path, b);
      Current_Image.volume_slice = 0;
      Outcome o;
      o.result = open_image_file(path.c_str());
      if (o.result == 0) {
        EXPECT_EQ(Current_Image.pixels8, nullptr);
        EXPECT_EQ(Current_Image.pixels16, nullptr);
        EXPECT_EQ(Current_Image.dib, nullptr);
      }
      Taken_Image taken;
      if (o.result == 1) {
        o.width = Current_Image.width;
        o.height = Current_Image.height;
        o.bytes_per_sample = Current_Image.raw_16bit ? 2 : 1;
        EXPECT_NE(taken.dib, nullptr);
        if (taken.dib) o.samples = loaded_samples(taken);
      }
      return o;
    };
    const Outcome reference = attempt(bytes);
    ASSERT_EQ(reference.result, 1);
    const std::size_t n = std::size_t(reference.width) * reference.height;
    ASSERT_EQ(reference.samples.size(), n);
    // Where the pixel data starts, and how many samples one byte of it holds.
    std::size_t data_start = bytes.size();
    int samples_per_byte = 1;
    if (s.kind == pgm || s.kind == pgx) data_start = bytes.size() - n * reference.bytes_per_sample;
    if (s.kind == bmp) {
      data_start = bytes[10] | bytes[11] << 8 | bytes[12] << 16 | std::size_t(bytes[13]) << 24;
      samples_per_byte = 8 / (bytes[28] | bytes[29] << 8);
    }

    for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
      SCOPED_TRACE(cut);
      const Outcome o = attempt(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
      if (o.result == 1) {
        EXPECT_EQ(std::make_pair(o.width, o.height), std::make_pair(reference.width, reference.height));
        EXPECT_EQ(o.samples, reference.samples);
      }
    }
    for (int m = 0; m < 60; ++m) {
      auto mutant = bytes;
      std::vector<std::size_t> flipped;
      for (int k = 0; k < 1 + int(random() % 3); ++k) {
        flipped.push_back(random() % mutant.size());
        mutant[flipped.back()] = std::uint8_t(random());
      }
      SCOPED_TRACE(testing::Message() << "mutant " << m);
      const Outcome o = attempt(mutant);
      const bool pixels_only =
          std::all_of(flipped.begin(), flipped.end(), [&](std::size_t f) { return f >= data_start; });
      if (!pixels_only) {
        if (o.result != 1) continue;
        if (s.kind == bmp) {
          // The size its header gives; pixels the file's sizes leave out stay 0.
          const auto le32 = [&](std::size_t at) {
            return std::int32_t(mutant[at] | mutant[at + 1] << 8 | mutant[at + 2] << 16 |
                                std::uint32_t(mutant[at + 3]) << 24);
          };
          EXPECT_EQ(o.width, le32(18));
          EXPECT_EQ(o.height, std::abs(le32(22)));
        } else {
          // The loader read every sample it shows from the file.
          EXPECT_LE(std::size_t(o.width) * o.height * o.bytes_per_sample, s.kind == analyze ? 120u : bytes.size());
        }
        continue;
      }
      ASSERT_EQ(o.result, 1);
      ASSERT_EQ(std::make_pair(o.width, o.height), std::make_pair(reference.width, reference.height));
      if (s.kind == bmp) {
        std::size_t changed = 0;
        for (std::size_t i = 0; i < n; ++i) changed += o.samples[i] != reference.samples[i];
        EXPECT_LE(changed, flipped.size() * samples_per_byte);
        continue;
      }
      std::vector<std::int64_t> expected(n);
      for (std::size_t i = 0; i < n; ++i)
        expected[i] =
            s.kind == pgm ? mutant[data_start + i] : mutant[data_start + 2 * i] << 8 | mutant[data_start + 2 * i + 1];
      EXPECT_EQ(o.samples, expected);
    }
  }
  // The Analyze image file cut short.
  write_bytes(dir.file("m.hdr"), file_bytes(fixture("analyze_int16_le.hdr")));
  write_bytes(dir.file("m.img"), std::vector<std::uint8_t>(10, 0));
  Current_Image.volume_slice = 0;
  EXPECT_EQ(open_image_file(dir.file("m.hdr").c_str()), 0);
  Taken_Image taken;
}

// Every dimension of an Analyze header, and their product, must fit the image file before
// the library reads it: huge fourth or later dimensions would have it allocate gigabytes.
TEST(ImageFilesMutation, AnalyzeDimensionsBeyondTheImageFile) {
  test_support::Temp_Dir dir;
  const auto header = file_bytes(fixture("analyze_int16_le.hdr"));  // 5 x 4 x 3, 16 bits
  write_bytes(dir.file("m.img"), file_bytes(fixture("analyze_int16_le.img")));
  struct Case {
    const char* what;
    std::int16_t dims;
    int at;  // dimension index changed
    std::int16_t side;
    int result;
  } cases[] = {
      {"as written", 3, 3, 3, 1},
      {"a fourth dimension of 1", 4, 4, 1, 1},
      {"a huge fourth dimension", 4, 4, 32767, 0},
      {"huge dimensions up to the seventh", 7, 7, 32767, 0},
      {"a fourth dimension of 0", 4, 4, 0, 0},
      {"more slices than the file holds", 3, 3, 4, 0},
  };
  for (const Case& c : cases) {
    auto h = header;
    h[40] = std::uint8_t(c.dims);
    for (int d = 4; d <= 7; ++d) h[40 + 2 * d] = 1;
    h[40 + 2 * c.at] = std::uint8_t(c.side & 0xFF);
    h[41 + 2 * c.at] = std::uint8_t(c.side >> 8);
    write_bytes(dir.file("m.hdr"), h);
    Current_Image.volume_slice = 0;
    EXPECT_EQ(open_image_file(dir.file("m.hdr").c_str()), c.result) << c.what;
    Taken_Image taken;
  }
}

// Images saved as PGX while shown through a bit window that is not their own: `window` is
// the high bit the caller passes (the display's), which sets no depth. Signed images are
// given as their values; the writer gets them less the smallest, as their readers leave them.
struct Pgx_Depth_Case {
  const char* what;
  std::vector<int> values;  // 3 x 2
  bool is_signed;
  int window;
  const char* header;  // the file's first line
};

const Pgx_Depth_Case pgx_depth_cases[] = {
    {"12 bits, window narrowed to 8", {1000, 0, 4095, 2048, 7, 300}, false, 8, "PG LM  12 3 2\n"},
    {"12 bits, window's top bit 0", {1000, 0, 4095, 2048, 7, 300}, false, 0, "PG LM  12 3 2\n"},
    {"16 bits, window narrowed to 8", {65535, 0, 40000, 1, 32768, 12345}, false, 8, "PG LM  16 3 2\n"},
    {"10 bits, window wider than the samples", {1000, 3, 512, 0, 1023, 77}, false, 16, "PG LM  10 3 2\n"},
    {"8 bits, window narrowed to 4", {255, 0, 200, 17, 128, 1}, false, 4, "PG LM  8 3 2\n"},
    {"3 bits, window's top bit 0", {5, 7, 0, 1, 2, 3}, false, 0, "PG LM  3 3 2\n"},
    {"blank, a 12-bit window", {0, 0, 0, 0, 0, 0}, false, 12, "PG LM  1 3 2\n"},
    {"signed 12 bits, window narrowed to 8", {-1200, 0, 1000, -1, 2047, -2048}, true, 8, "PG LM -12 3 2\n"},
    {"signed 8 bits, window's top bit 0", {-5, 100, 0, 35, -128, 127}, true, 0, "PG LM -8 3 2\n"},
    {"signed 16 bits, window narrowed to 8", {-32768, 32767, 0, -1, 1, 1000}, true, 8, "PG LM -16 3 2\n"},
};

void write_pgx_case(const Pgx_Depth_Case& c, const std::string& path) {
  const int smallest = c.is_signed ? *std::min_element(c.values.begin(), c.values.end()) : 0;
  std::vector<std::uint16_t> samples;
  for (int v : c.values) samples.push_back(std::uint16_t(v - smallest));
  ASSERT_EQ(write_image_file(path.c_str(), path.size() - 3, nullptr, samples.data(), 3, 2, std::int16_t(c.window),
                             float(smallest)),
            1);
}

// The file's depth is that of the samples (the fewest bits that hold a signed image's
// values, the significant bits of an unsigned one, at least 1): read back by a plain
// reader of the format and by the loader it gives the image's values whatever the window.
TEST(ImageWriter, PgxDepthComesFromTheSamples) {
  test_support::Temp_Dir dir;
  for (const Pgx_Depth_Case& c : pgx_depth_cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir.file("saved.pgx");
    write_pgx_case(c, path);
    const plain_pgx::Image plain = plain_pgx::read(path);
    ASSERT_TRUE(plain.ok) << plain.header;
    EXPECT_EQ(plain.header, c.header);
    EXPECT_EQ(plain.values, c.values);

    ASSERT_EQ(open_image_file(path.c_str()), 1);
    const Taken_Image taken;
    const int offset = int(Current_Image.dicom_sign_offset);
    EXPECT_EQ(offset, c.is_signed ? *std::min_element(c.values.begin(), c.values.end()) : 0);
    std::vector<int> loaded;
    for (const std::int64_t sample : loaded_samples(taken)) loaded.push_back(int(sample) + offset);
    EXPECT_EQ(loaded, c.values);
  }
}

// The same files as OpenJPEG reads them: coded losslessly by opj_compress and decoded by
// opj_decompress, they give the image's values. Unsigned files of 8 bits or more only:
// OpenJPEG 2.5 takes a signed PGX's precision from its largest magnitude and drops the sign
// bit, and scales the samples of a file of fewer than 8 bits up.
TEST(ImageWriter, PgxDepthReadByOpenJpeg) {
  if (!std::filesystem::exists("/usr/bin/opj_compress") || !std::filesystem::exists("/usr/bin/opj_decompress"))
    GTEST_SKIP() << "OpenJPEG tools (libopenjp2-tools) not installed";
  test_support::Temp_Dir dir;
  for (const Pgx_Depth_Case& c : pgx_depth_cases) {
    SCOPED_TRACE(c.what);
    write_pgx_case(c, dir.file("saved.pgx"));
    const plain_pgx::Image saved = plain_pgx::read(dir.file("saved.pgx"));
    if (saved.is_signed || saved.depth < 8) continue;
    ASSERT_EQ(platform::run_program(
                  {"/usr/bin/opj_compress", "-i", dir.file("saved.pgx"), "-o", dir.file("saved.j2k"), "-n", "1"},
                  dir.file("compress.out")),
              0);
    // The decoder names its one component's file "<name>_0.pgx".
    ASSERT_EQ(
        platform::run_program({"/usr/bin/opj_decompress", "-i", dir.file("saved.j2k"), "-o", dir.file("decoded.pgx")},
                              dir.file("decompress.out")),
        0);
    const plain_pgx::Image decoded = plain_pgx::read(dir.file("decoded_0.pgx"));
    ASSERT_TRUE(decoded.ok) << decoded.header;
    EXPECT_FALSE(decoded.is_signed);
    EXPECT_EQ(decoded.values, c.values);
  }
}

}  // namespace
