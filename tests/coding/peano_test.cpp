#include "coding/peano.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "pipeline/pipeline_buffers.h"
#include "tests/coding/coding_samples.h"
#include "tests/support/test_support.h"

namespace {

using coding_samples::Bytes;
using coding_samples::read_file;

class PeanoCoder : public ::testing::Test {
 protected:
  void SetUp() override { saved_width = Pipeline_Buffers.width; }
  void TearDown() override { Pipeline_Buffers.width = saved_width; }

  // Encodes, then decodes into a cleared image; returns the decoded image.
  Bytes round_trip(Bytes image, int width, int height, int bits, int predict, bool top_bits = false) {
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    peano_code_image(bits + (top_bits ? 20 : 0), image.data(), predict, static_cast<std::uint16_t>(height));
    Bytes decoded(image.size(), 0);
    peano_code_image(-bits - (top_bits ? 20 : 0), decoded.data(), predict, static_cast<std::uint16_t>(height));
    return decoded;
  }

  Bytes encode(Bytes image, int width, int height, int mode, int predict) {
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    peano_code_image(mode, image.data(), predict, static_cast<std::uint16_t>(height));
    return read_file("buf.bbb");
  }

  std::uint16_t saved_width = 0;
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard in_dir{dir.path()};
};

TEST_F(PeanoCoder, StatedStreams) {
  struct Case {
    const char* what;
    Bytes image;
    int width, height, mode, predict;
    Bytes stream;
  };
  const std::vector<Case> cases = {
      {"2 x 2, fixed reference", {10, 20, 30, 40}, 2, 2, 8, 0, {10, 20, 30, 10}},
      {"2 x 2, running difference", {10, 20, 30, 40}, 2, 2, 8, 1, {10, 30, 10, 236}},
      {"top 8 bits of 0xB7", {0xB7}, 1, 1, 28, 0, {0xB7}},
      {"top 4 bits of 0xB7", {0xB7}, 1, 1, 24, 0, {0xB0}},
      {"3 bits of 5 pixels: 15 bits", {1, 2, 3, 4, 5}, 5, 1, 3, 0, {0b00100101, 0b00111000}},
      {"mode 9 codes nothing", {1, 2, 3, 4}, 2, 2, 9, 0, {}},
      {"mode 20 codes nothing", {1, 2, 3, 4}, 2, 2, 20, 0, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.image, c.width, c.height, c.mode, c.predict), c.stream) << c.what;
  // "pean.raw" holds every residual after the first pixel plus 128.
  encode({10, 20, 30, 40}, 2, 2, 8, 1);
  EXPECT_EQ(read_file("pean.raw"), (Bytes{158, 138, 108}));
}

TEST_F(PeanoCoder, CurveVisitsEveryPixelOnceInItsOrder) {
  // On a 16 x 16 image of distinct values the stream is the scan order itself.
  Bytes image(256);
  for (int i = 0; i < 256; ++i) image[i] = static_cast<std::uint8_t>(i);
  const Bytes stream = encode(image, 16, 16, 8, 0);
  ASSERT_EQ(stream.size(), 256u);
  const std::vector<std::pair<int, int>> start = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {2, 1}};
  for (std::size_t i = 0; i < start.size(); ++i) EXPECT_EQ(stream[i], start[i].first + 16 * start[i].second) << i;
  EXPECT_EQ(stream.back(), 0 + 16 * 15) << "odd levels end at (0, side - 1)";
  EXPECT_EQ(std::set<std::uint8_t>(stream.begin(), stream.end()).size(), 256u);
}

TEST_F(PeanoCoder, LevelFollowsTheLargerSide) {
  const std::vector<std::pair<int, int>> cases = {{1, 3},   {16, 3},   {17, 4},    {32, 4},    {64, 5},    {256, 7},
                                                  {512, 8}, {1024, 9}, {1025, 10}, {4096, 11}, {65535, 15}};
  for (const auto& [side, level] : cases) EXPECT_EQ(peano_level(side), level) << side;
}

TEST_F(PeanoCoder, RoundTripsAnySizeAndMode) {
  struct Case {
    int width, height, bits, predict;
    bool top_bits;
  };
  const std::vector<Case> cases = {
      {17, 5, 8, 0, false},    {17, 5, 8, 1, false},  {33, 70, 8, 1, false},
      {1, 1, 8, 0, false},     {300, 2, 8, 1, false}, {1100, 40, 8, 1, false},
      {40, 2000, 8, 0, false}, {64, 64, 4, 1, true},  {64, 64, 1, 0, true},
  };
  for (const auto& c : cases) {
    Bytes image = coding_samples::random_bytes(static_cast<std::size_t>(c.width) * c.height, c.width + c.height);
    Bytes expected = image;
    if (c.top_bits)
      for (auto& p : expected) p = static_cast<std::uint8_t>(p & (0xFF00 >> c.bits));
    EXPECT_EQ(round_trip(image, c.width, c.height, c.bits, c.predict, c.top_bits), expected)
        << c.width << " x " << c.height << " bits " << c.bits;
  }
}

TEST_F(PeanoCoder, LowBitsFormKeepsTheResidualModuloTwoToTheN) {
  // The first pixel keeps its n low bits; the others come back as it plus their residual
  // modulo 2^n.
  Bytes image(24 * 24);
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i % 16);
  EXPECT_EQ(round_trip(image, 24, 24, 4, 0), image);
  image[0] = 0x13;
  Bytes expected = image;
  expected[0] = 0x03;  // decoded reference 3: residuals (v - 0x13) mod 16 land on v or v + 16
  for (std::size_t i = 1; i < expected.size(); ++i)
    if (expected[i] < 3) expected[i] = static_cast<std::uint8_t>(expected[i] + 16);
  EXPECT_EQ(round_trip(image, 24, 24, 4, 0), expected);
}

TEST_F(PeanoCoder, RoundTripsACtBytePlane) {
  const Bytes plane = coding_samples::ct_byte_plane();
  if (plane.empty()) GTEST_SKIP() << "CT study absent";
  EXPECT_EQ(round_trip(plane, 512, 512, 8, 1), plane);
  EXPECT_EQ(std::filesystem::file_size("buf.bbb"), plane.size());
}

TEST_F(PeanoCoder, DecodingPastTheEndGivesTheBitFilesEndValue) {
  Pipeline_Buffers.width = 2;
  coding_samples::write_file("buf.bbb", {7});
  Bytes image(4, 0);
  peano_code_image(-8, image.data(), 0, 2);
  // The first pixel is 7; the others read 500, kept as 244, plus the reference 7.
  EXPECT_EQ(image, (Bytes{7, 251, 251, 251}));
}

// The 16-bit twin: the stated 2 x 2 streams with 16-bit values (first pixel included),
// and round trips of 12-bit samples, whole or by their top bits.
TEST_F(PeanoCoder, SixteenBitTwin) {
  using Words = std::vector<std::uint16_t>;
  Pipeline_Buffers.width = 2;
  Words image{1000, 2000, 3000, 4000};
  peano_code_image16(16, image.data(), 0, 2);
  EXPECT_EQ(read_file("buf.bbb"), (Bytes{0x03, 0xE8, 0x07, 0xD0, 0x0B, 0xB8, 0x03, 0xE8}));
  // Residuals 2000, 3000, 1000 plus 128, low byte.
  EXPECT_EQ(read_file("pean.raw"), (Bytes{80, 56, 104}));
  peano_code_image16(16, image.data(), 1, 2);
  EXPECT_EQ(read_file("buf.bbb"), (Bytes{0x03, 0xE8, 0x0B, 0xB8, 0x03, 0xE8, 0xF8, 0x30}));
  EXPECT_EQ(image, (Words{1000, 2000, 3000, 4000}));

  // Whole samples (mode 16) and top bits come back as they were; with 12 low bits the
  // residuals are kept modulo 2^12, so only the low 12 bits of each sample are sure to come
  // back, and with the first pixel as the reference a sample below it returns 4096 higher.
  struct Case {
    int width, height, mode, predict;
    std::uint16_t kept;  // bits that come back
  };
  const Case cases[] = {{37, 21, 12, 0, 0x0FFF},
                        {37, 21, 12, 1, 0x0FFF},
                        {300, 3, 16, 1, 0xFFFF},
                        {20, 20, 28, 0, 0xFF00},
                        {20, 20, 24, 1, 0xF000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " mode " << c.mode << " predict " << c.predict);
    const Bytes bytes = coding_samples::random_bytes(std::size_t(2) * c.width * c.height, c.width * c.height);
    Words original(std::size_t(c.width) * c.height);
    for (std::size_t i = 0; i < original.size(); ++i) original[i] = std::uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    if (c.mode == 12)
      for (auto& v : original) v &= 0x0FFF;  // 12-bit samples
    Pipeline_Buffers.width = std::uint16_t(c.width);
    Words coded = original;
    peano_code_image16(c.mode, coded.data(), c.predict, std::uint16_t(c.height));
    EXPECT_EQ(coded, original);
    Words decoded(original.size(), 0);
    peano_code_image16(-c.mode, decoded.data(), c.predict, std::uint16_t(c.height));
    for (std::size_t i = 0; i < original.size(); ++i) {
      ASSERT_EQ(decoded[i] & c.kept, original[i] & c.kept) << i;
      if (c.kept != 0x0FFF) {
        ASSERT_EQ(decoded[i] & ~c.kept, 0) << i;
      }
      if (c.mode == 12 && c.predict == 0) {
        ASSERT_EQ(decoded[i], original[i] + (original[i] < original[0] ? 4096 : 0)) << i;
      }
    }
  }
}

using PeanoCoderDeathTest = PeanoCoder;

TEST_F(PeanoCoderDeathTest, UnwritableScratchFilesAreFatal) {
  std::filesystem::create_directory("pean.raw");
  Bytes image(4, 1);
  Pipeline_Buffers.width = 2;
  KESTROVA_EXPECT_CODING_FATAL(peano_code_image(8, image.data(), 0, 2), 255, "Fatal error: .*pean.raw");
  std::filesystem::remove("pean.raw");
  KESTROVA_EXPECT_CODING_FATAL(peano_code_image(-8, image.data(), 0, 2), 255, "cannot open buf.bbb");
}

}  // namespace
