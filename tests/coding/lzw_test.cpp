/*
 * Tests the LZW compressor and expander, which work on Bit_File streams of input symbols n bits
 * wide, n from 1 to 8. The fixture compresses plain to packed and expands packed to unpacked
 * through Bit_File handles, closing output before input and returning the file bytes; both
 * directions take the same n. The tests check round trips, the exact bits of small streams, where
 * the first widen code falls, and the fatal errors for cut or corrupt streams and for a width
 * outside 1..8.
 */
#include "coding/lzw.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/coding/coding_samples.h"
#include "tests/support/test_support.h"

namespace {

using coding_samples::Bytes;
using coding_samples::read_file;
using coding_samples::write_file;

class Lzw : public ::testing::Test {
 protected:
  Bytes compress(const Bytes& input, int n) {
    write_file(plain, input);
    Bit_File* in = bitfile_open_input(plain.c_str());
    Bit_File* out = bitfile_open_output(packed.c_str());
    lzw_compress(in, out, n);
    bitfile_close_output(out);
    bitfile_close_input(in);
    return read_file(packed);
  }

  Bytes expand(const Bytes& stream, int n) {
    write_file(packed, stream);
    Bit_File* in = bitfile_open_input(packed.c_str());
    Bit_File* out = bitfile_open_output(unpacked.c_str());
    lzw_expand(in, out, n);
    bitfile_close_output(out);
    bitfile_close_input(in);
    return read_file(unpacked);
  }

  test_support::Temp_Dir dir;
  std::string plain = dir.file("plain.bin");
  std::string packed = dir.file("packed.lzw");
  std::string unpacked = dir.file("unpacked.bin");
};

TEST_F(Lzw, RoundTripsEverySymbolWidth) {
  struct Case {
    const char* what;
    Bytes input;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"random bytes", coding_samples::random_bytes(2520, 1)},  // whole symbols for every n
      {"a run", Bytes(2520, 'a')},
      {"short text", coding_samples::text_bytes("TOBEORNOTTOBEORTOBEORNOT#TOBEORNOTTOBEORTOBEORNOT####")},
  };
  for (const auto& c : cases) {
    for (int n = 1; n <= 8; ++n) {
      Bytes input = c.input;
      // 2520 is divisible by every n from 1 to 8, so only the 53-byte text is cut, for example to
      // 51 bytes when n is 3.
      if (8 % n) input.resize(input.size() / n * n);  // a whole number of symbols
      EXPECT_EQ(expand(compress(input, n), n), input) << c.what << " n " << n;
    }
  }
}

TEST_F(Lzw, RoundTripsLargeInputsThroughWideningAndRestarts) {
  const Bytes noise = coding_samples::random_bytes(150000, 2);
  // 150000 random bytes make the code width grow well past 9 bits.
  EXPECT_EQ(expand(compress(noise, 8), 8), noise);
  const Bytes text = coding_samples::english_text();
  if (!text.empty()) {
    const Bytes stream = compress(text, 8);
    EXPECT_LT(stream.size(), text.size() / 2);
    EXPECT_EQ(expand(stream, 8), text);
  }
  const Bytes slice = coding_samples::ct_slice_bytes();
  if (!slice.empty()) {
    EXPECT_EQ(expand(compress(slice, 8), 8), slice);
  }
}

TEST_F(Lzw, StatedStreams) {
  // An empty input is two end codes of n + 1 bits.
  EXPECT_EQ(compress({}, 8), (Bytes{0x80, 0x40, 0x00}));  // 100000000 100000000
  // With n = 1 the end code is 2 in two bits, so the stream 1010 is padded to 0xA0.
  EXPECT_EQ(compress({}, 1), (Bytes{0xA0}));              // 10 10
  // The first widen code of an 8-bit stream follows the code that reaches 512: it is the
  // 254th 9-bit code.
  const Bytes stream = compress(coding_samples::random_bytes(4000, 3), 8);
  std::vector<int> codes;
  for (int i = 0; i < 254; ++i) {
    int code = 0;
    // Code i is read as nine bits from bit p = i * 9 + b, most significant first: byte p / 8, bit
    // 7 - p % 8.
    for (int b = 0; b < 9; ++b) code = (code << 1) | ((stream[(i * 9 + b) / 8] >> (7 - (i * 9 + b) % 8)) & 1);
    codes.push_back(code);
  }
  // The 254th code, codes[253], is 257 and the check below finds 257 nowhere before it.
  EXPECT_EQ(codes.back(), 257);
  for (int i = 0; i < 253; ++i) EXPECT_NE(codes[i], 257) << i;
}

using LzwDeathTest = Lzw;

TEST_F(LzwDeathTest, TruncatedOrCorruptStreamsEndWithAnError) {
  const Bytes stream = compress(coding_samples::random_bytes(3000, 4), 8);
  // Cutting at half keeps a valid start but drops the end code.
  const Bytes truncated(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
  KESTROVA_EXPECT_CODING_FATAL(expand(truncated, 8), 255, "Fatal error: < LZW > stream ends without its end code");
  KESTROVA_EXPECT_CODING_FATAL(expand({}, 8), 255, "stream ends without its end code");
  // The first 9-bit code is 111111111, 511, which no dictionary holds at that point.
  KESTROVA_EXPECT_CODING_FATAL(expand({0xFF, 0xFF, 0xFF}, 8), 255, "< LZW > corrupt stream");
  // A code far beyond the dictionary after a valid first code.
  KESTROVA_EXPECT_CODING_FATAL(expand({0x20, 0xFF, 0xC0, 0x00}, 8), 255, "< LZW > corrupt stream: code .* undefined");
  // A width of 9 is fatal on the compressing side as well.
  KESTROVA_EXPECT_CODING_FATAL(compress({1, 2}, 9), 255, "symbol width 9 outside 1..8");
}

}  // namespace
