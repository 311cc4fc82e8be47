#include "coding/spiht_header.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coding/adaptive_arithmetic.h"
#include "coding/raw_bit_file.h"
#include "tests/support/test_support.h"

namespace {

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SpihtHeader, ByteBudget) {
  struct Case {
    float rate;
    int width, height, budget;
  };
  const Case cases[] = {
      {0.5f, 512, 512, 16383},  // exactly rate x pixels / 8 - 1
      {0.5f, 520, 520, 16898},  // single-precision f: one below 16899
      {1.0f, 300, 300, 11248},  // one below 11249
      {8.0f, 512, 512, 262143},
      {0.25f, 512, 512, 8191},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spiht_byte_budget(c.rate, c.width, c.height), c.budget) << c.width << "x" << c.height << " @" << c.rate;
}

TEST(SpihtHeader, RawHeaderBitsOf512Square) {
  test_support::Temp_Dir dir;
  const std::string path = dir.file("h.n");
  Bit_Encoder encoder;
  encoder.open(path.c_str());
  Spiht_File_Header header;
  header.width = header.height = 512;
  write_spiht_header(encoder, header);
  encoder.close();
  const std::vector<unsigned char> bytes = file_bytes(path);
  ASSERT_GE(bytes.size(), 4u);
  // 000010 000010 00000000 00000000, packed from bit 0 upward.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
            (std::vector<unsigned char>{0x6E, 0x10, 0x04, 0x00}));
  EXPECT_EQ(bytes.size(), 1u + 7u);  // 51 bits in 7 bytes
}

TEST(SpihtHeader, FieldsRoundTripThroughBothCoders) {
  test_support::Temp_Dir dir;
  struct Case {
    Spiht_File_Header written;
    Spiht_File_Header read;
  };
  const Case cases[] = {
      {{300, 200, 12, 1, 0, 2, 313}, {300, 200, 12, 1, 0, 2, 313}},
      {{512, 512, 15, 2, 3, 0, 1000}, {512, 512, 15, 2, 3, 0, 1000}},
      // A mean above 1023 and a plane above 31 keep their low bits.
      {{64, 16383, 33, 2, 0, 15, 1500}, {64, 16383, 1, 2, 0, 15, 1500 & 1023}},
  };
  for (const Case& c : cases) {
    {
      Bit_Encoder e;
      e.open(dir.file("r.n").c_str());
      write_spiht_header(e, c.written);
      e.close();
      Bit_Decoder d;
      d.open(dir.file("r.n").c_str());
      const Spiht_File_Header h = read_spiht_header(d);
      d.close();
      EXPECT_EQ(h.width, c.read.width);
      EXPECT_EQ(h.height, c.read.height);
      EXPECT_EQ(h.top_plane, c.read.top_plane);
      EXPECT_EQ(h.bytes, c.read.bytes);
      EXPECT_EQ(h.smoothing, c.read.smoothing);
      EXPECT_EQ(h.mean_shift, c.read.mean_shift);
      EXPECT_EQ(h.mean, c.read.mean);
    }
    {
      Encoder e;
      e.open(dir.file("a.o").c_str());
      write_spiht_header(e, c.written);
      e.close();
      Decoder d;
      d.open(dir.file("a.o").c_str());
      const Spiht_File_Header h = read_spiht_header(d);
      d.close();
      EXPECT_EQ(h.width, c.read.width);
      EXPECT_EQ(h.height, c.read.height);
      EXPECT_EQ(h.top_plane, c.read.top_plane);
      EXPECT_EQ(h.bytes, c.read.bytes);
      EXPECT_EQ(h.mean_shift, c.read.mean_shift);
      EXPECT_EQ(h.mean, c.read.mean);
    }
  }
}

}  // namespace
