/*
 * Tests the SPIHT header and byte-budget helpers: the rounding of spiht_byte_budget, the exact
 * bits write_spiht_header lays down through the raw Bit_Encoder, and the round trip of each field
 * through both the raw bit file and the adaptive arithmetic Encoder/Decoder. It also tests the
 * signed low-band mean form used by the integer coders, including its limits. Each case writes a
 * file in a temporary directory and closes the encoder, then reopens the file with the matching
 * decoder and reads the header back with the same mean form. file_bytes supplies whole files for
 * byte-for-byte comparisons.
 */
#include "coding/spiht_header.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "coding/adaptive_arithmetic.h"
#include "coding/raw_bit_file.h"
#include "subband/fatal_error.h"
#include "tests/support/test_support.h"

namespace {

// Reads the file whole in binary mode; a file that cannot be opened gives an empty vector.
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
  // The expected budget is rate x width x height / 8 less 1: for example 0.25 x 262144 / 8 = 8192,
  // less 1 gives 8191. The two cases with their own comments come out one lower still.
  for (const Case& c : cases)
    EXPECT_EQ(spiht_byte_budget(c.rate, c.width, c.height), c.budget) << c.width << "x" << c.height << " @" << c.rate;
}

TEST(SpihtHeader, RawHeaderBitsOf512Square) {
  test_support::Temp_Dir dir;
  const std::string path = dir.file("h.n");
  Bit_Encoder encoder;
  encoder.open(path.c_str());
  // Only the sides are set; every other field keeps its default, so the bytes below depend only on
  // 512 x 512.
  Spiht_File_Header header;
  header.width = header.height = 512;
  write_spiht_header(encoder, header);
  encoder.close();
  const std::vector<unsigned char> bytes = file_bytes(path);
  // Stops the test before the four-byte slice below could read past a short file.
  ASSERT_GE(bytes.size(), 4u);
  // 000010 000010 00000000 00000000, packed from bit 0 upward.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4),
            (std::vector<unsigned char>{0x6E, 0x10, 0x04, 0x00}));
  // 51 bits round up to 7 bytes, leaving 5 padding bits in the last one.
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
      // The same header goes through the adaptive arithmetic coder. Smoothing is compared only in
      // the raw block above.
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

// The integer coders' form: a negative low-band mean comes back; a mean of 0 or
// more is written byte for byte as the plain form, so files written before read
// the same.
TEST(SpihtHeader, SignedMeanOfTheIntegerCoders) {
  test_support::Temp_Dir dir;
  struct Case {
    int mean, shift;
    int plain_mean, plain_shift;  // what the plain reading makes of the file
  };
  // The plain reading of a negative signed mean gives its magnitude and a shift raised by 8: -312
  // with shift 2 reads as 312 with shift 10.
  const Case cases[] = {
      {-1, 0, 1, 8},       // a low band averaging -2.29
      {-312, 2, 312, 10},  // an average of -5000
      {-1000, 7, 1000, 15},
      {0, 0, 0, 0},
      {313, 2, 313, 2},
      {1000, 7, 1000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mean);
    Spiht_File_Header written;
    written.width = 300;
    written.height = 200;
    written.top_plane = 17;
    written.bytes = 2;
    written.mean = c.mean;
    written.mean_shift = c.shift;
    // write takes its path so the plain form can go to a second file, while read always opens s.o.
    auto write = [&](const std::string& path, Spiht_Mean_Field field) {
      Encoder e;
      e.open(path.c_str());
      write_spiht_header(e, written, field);
      e.close();
    };
    auto read = [&](Spiht_Mean_Field field) {
      Decoder d;
      d.open(dir.file("s.o").c_str());
      const Spiht_File_Header h = read_spiht_header(d, field);
      d.close();
      return h;
    };
    write(dir.file("s.o"), Spiht_Mean_Field::signed_mean);
    const Spiht_File_Header h = read(Spiht_Mean_Field::signed_mean);
    // The signed form must return both the mean and the shift exactly, alongside unchanged sides
    // and plane.
    EXPECT_EQ(h.mean, c.mean);
    EXPECT_EQ(h.mean_shift, c.shift);
    EXPECT_EQ(h.width, 300);
    EXPECT_EQ(h.height, 200);
    EXPECT_EQ(h.top_plane, 17);
    const Spiht_File_Header p = read(Spiht_Mean_Field::plain);
    EXPECT_EQ(p.mean, c.plain_mean);
    EXPECT_EQ(p.mean_shift, c.plain_shift);
    // Only non-negative means are compared byte for byte, because a negative mean is stored
    // differently from the plain form.
    if (c.mean >= 0) {
      write(dir.file("p.o"), Spiht_Mean_Field::plain);
      EXPECT_EQ(file_bytes(dir.file("s.o")), file_bytes(dir.file("p.o")));
    }
  }
}

// A mean the signed form cannot hold ends the encoder instead of writing a file
// that decodes to another image.
TEST(SpihtHeader, SignedMeanBeyondItsFormIsFatal) {
  test_support::Temp_Dir dir;
  // The cases bracket the form: shift 8 and magnitude 1024 are refused, while shift 7 and
  // magnitude 1000 pass in the test above.
  const std::pair<int, int> cases[] = {{-1, 8}, {-1024, 0}, {5, 8}, {1024, 0}};
  for (const auto& [mean, shift] : cases) {
    Spiht_File_Header header;
    header.width = header.height = 128;
    header.mean = mean;
    header.mean_shift = shift;
    // The encoder is never closed because the fatal exit has to come from write_spiht_header
    // inside the child process.
    EXPECT_EXIT(
        {
          Encoder e;
          e.open(dir.file("f.o").c_str());
          write_spiht_header(e, header, Spiht_Mean_Field::signed_mean);
        },
        ::testing::ExitedWithCode(fatal_exit_code), "cannot store the low-band mean")
        << mean << " " << shift;
  }
}

}  // namespace
