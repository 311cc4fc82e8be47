/*
 * Round-trip and error tests for the hashed context coder, which encodes one FILE into another
 * under a context limit passed as a byte. The fixture writes input to plain, encodes to packed,
 * decodes to unpacked and returns the file bytes; both directions must be given the same limit.
 * Later tests check the empty stream, the bounding of limits, fatal errors on damaged or cut
 * input, and the incremental and budgeted entry points that take the limit from
 * Codec_Settings.bit_coder_order and count into Coding_Budget.
 */
#include "coding/context_coder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "coding/bit_file.h"
#include "experiments/codec_state.h"
#include "tests/coding/coding_samples.h"
#include "tests/support/test_support.h"

namespace {

using coding_samples::Bytes;
using coding_samples::read_file;
using coding_samples::write_file;

class HashedContextCoder : public ::testing::Test {
 protected:
  Bytes encode(const Bytes& input, int limit) {
    write_file(plain, input);
    // The coder only reads and writes the given streams; the helper opens and closes both itself,
    // and read_file runs after fclose so every byte is on disk.
    std::FILE* in = std::fopen(plain.c_str(), "rb");
    std::FILE* out = std::fopen(packed.c_str(), "wb");
    // The limit is narrowed to uint8_t, so 200 arrives as 200 and 0 as 0, leaving the bounding to
    // the coder.
    hcc_encode_file(in, out, static_cast<std::uint8_t>(limit));
    std::fclose(out);
    std::fclose(in);
    return read_file(packed);
  }

  Bytes decode(const Bytes& stream, int limit) {
    write_file(packed, stream);
    std::FILE* in = std::fopen(packed.c_str(), "rb");
    std::FILE* out = std::fopen(unpacked.c_str(), "wb");
    hcc_decode_file(in, out, static_cast<std::uint8_t>(limit));
    std::fclose(out);
    std::fclose(in);
    return read_file(unpacked);
  }

  test_support::Temp_Dir dir;
  std::string plain = dir.file("plain.bin");
  std::string packed = dir.file("packed.hcc");
  std::string unpacked = dir.file("unpacked.bin");
};

TEST_F(HashedContextCoder, RoundTripsAtSeveralLimits) {
  struct Case {
    const char* what;
    Bytes input;
  };
  std::vector<Case> cases = {
      {"one byte", {0x00}},
      {"short text", coding_samples::text_bytes("to be or not to be, that is the question")},
      {"random bytes", coding_samples::random_bytes(30000, 21)},
      {"bytes 0xFF", Bytes(5000, 0xFF)},
  };
  const Bytes text = coding_samples::english_text();
  if (!text.empty()) cases.push_back({"English text", text});
  for (const auto& c : cases) {
    for (int limit : {1, 2, 6, 10, 24}) {
      EXPECT_EQ(decode(encode(c.input, limit), limit), c.input) << c.what << " at limit " << limit;
    }
  }
}

TEST_F(HashedContextCoder, RoundTripsACtBytePlane) {
  const Bytes plane = coding_samples::ct_byte_plane();
  if (plane.empty()) GTEST_SKIP() << "CT study absent";
  const Bytes stream = encode(plane, 10);
  // For this plane the stream must be under half of its 262144 bytes.
  EXPECT_LT(stream.size(), plane.size() / 2);
  EXPECT_EQ(decode(stream, 10), plane);
}

TEST_F(HashedContextCoder, EmptyInputIsTheSixteenBitsOfLow) {
  for (int limit : {1, 6, 24}) {
    const Bytes stream = encode({}, limit);
    // At every limit an empty input gives the same two zero bytes.
    EXPECT_EQ(stream, (Bytes{0x00, 0x00})) << limit;
    EXPECT_TRUE(decode(stream, limit).empty()) << limit;
  }
}

TEST_F(HashedContextCoder, ZeroWeightNeverFillsACell) {
  // A long run of zeros drives one cell through its halving at 60000 with only 0 decisions;
  // the 1 decisions after it must still fit the interval.
  Bytes input(120000, 0x00);
  // Sixty-four distinct bytes, 0xFF down to 0xC0, sit between the two long zero runs, and a final
  // 1 follows the second run.
  for (int i = 0; i < 64; ++i) input.push_back(static_cast<std::uint8_t>(0xFF - i));
  input.insert(input.end(), 70000, 0x00);
  input.push_back(0x01);
  for (int limit : {2, 3}) EXPECT_EQ(decode(encode(input, limit), limit), input) << limit;
}

TEST_F(HashedContextCoder, CompressesTextAndBarelyExpandsNoise) {
  const Bytes text = coding_samples::english_text();
  if (!text.empty()) {
    // Under 3.5 bits per input byte.
    EXPECT_LT(8.0 * encode(text, 6).size() / text.size(), 3.5);
  }
  const Bytes noise = coding_samples::random_bytes(65536, 9);
  // For 65536 noise bytes the stream must stay under 67502 bytes, about 3 percent growth.
  EXPECT_LT(encode(noise, 6).size(), noise.size() * 103 / 100);
}

using HashedContextCoderDeathTest = HashedContextCoder;

TEST_F(HashedContextCoderDeathTest, DecodingNeedsTheEncodersLimit) {
  // With another limit the decoder loses the end marker and runs into the end of the file.
  const Bytes input = coding_samples::text_bytes("a context coder must be decoded with the limit it was coded with");
  const Bytes stream = encode(input, 6);
  KESTROVA_EXPECT_CODING_FATAL(decode(stream, 3), 255, "Fatal error: < Hashed_Context_Coder > corrupt or truncated");
}

TEST_F(HashedContextCoderDeathTest, TruncatedStreamEndsWithAnError) {
  const Bytes input = coding_samples::random_bytes(4000, 17);
  Bytes stream = encode(input, 6);
  stream.resize(stream.size() / 2);
  KESTROVA_EXPECT_CODING_FATAL(decode(stream, 6), 255, "corrupt or truncated stream");
  // An empty stream, shorter than the two bytes even an empty input produces, is also fatal.
  KESTROVA_EXPECT_CODING_FATAL(decode({}, 6), 255, "corrupt or truncated stream");
}

TEST_F(HashedContextCoder, LimitsOutsideOneToTwentyFourAreBounded) {
  const Bytes input = coding_samples::text_bytes("bounded limits, bounded limits");
  // Limit 0 is raised to 1 and 200 lowered to 24, so the streams are byte for byte equal.
  EXPECT_EQ(encode(input, 0), encode(input, 1));
  EXPECT_EQ(encode(input, 200), encode(input, 24));
  EXPECT_EQ(decode(encode(input, 0), 0), input);
}

TEST_F(HashedContextCoder, IncrementalAndBudgetedFormsUseTheSettingsLimit) {
  const auto saved_settings = Codec_Settings;
  const auto saved_buffers = Codec_Buffers;
  const auto saved_budget = Coding_Budget;
  // The settings limit of 5 matches the fixed-limit reference below, so all three forms must give
  // the same stream.
  Codec_Settings.bit_coder_order = 5;
  // A very large byte limit keeps the budget from stopping the first budgeted run.
  Codec_Buffers.output_byte_limit = 1 << 30;
  Coding_Budget = {};
  const Bytes input = coding_samples::text_bytes("incremental hashed contexts, incremental hashed contexts");
  const Bytes reference = encode(input, 5);

  write_file(plain, input);
  std::FILE* in = std::fopen(plain.c_str(), "rb");
  std::FILE* out = std::fopen(packed.c_str(), "wb");
  hcc_begin_encode(in);
  // One call per input byte; the incremental encoder reads its byte from in on each call.
  for (std::size_t i = 0; i < input.size(); ++i) hcc_encode_byte(in, out);
  hcc_end_encode(in, out);
  std::fclose(out);
  std::fclose(in);
  EXPECT_EQ(read_file(packed), reference);

  in = std::fopen(packed.c_str(), "rb");
  out = std::fopen(unpacked.c_str(), "wb");
  hcc_begin_decode(in);
  std::size_t decoded = 0;
  while (hcc_decode_byte(in, out) == 0) ++decoded;
  hcc_end_decode(in, out);
  std::fclose(out);
  std::fclose(in);
  EXPECT_EQ(decoded, input.size());
  EXPECT_EQ(read_file(unpacked), input);

  Coding_Budget = {};
  in = std::fopen(plain.c_str(), "rb");
  out = std::fopen(packed.c_str(), "wb");
  hcc_encode_file_budget(in, out);
  std::fclose(out);
  std::fclose(in);
  EXPECT_EQ(read_file(packed), reference);
  // The budgeted form counts each byte it writes in Coding_Budget.byte_count, which must equal the
  // stream length.
  EXPECT_EQ(Coding_Budget.byte_count, static_cast<int>(reference.size()));

  // A budget of a few bytes cuts the input short, and the cut stream still decodes.
  Coding_Budget = {};
  // An 8-byte limit raises stop before all the input is coded, yet the shorter stream decodes
  // without error to a leading part of the input.
  Codec_Buffers.output_byte_limit = 8;
  in = std::fopen(plain.c_str(), "rb");
  out = std::fopen(packed.c_str(), "wb");
  hcc_encode_file_budget(in, out);
  std::fclose(out);
  std::fclose(in);
  EXPECT_EQ(Coding_Budget.stop, 1);
  in = std::fopen(packed.c_str(), "rb");
  out = std::fopen(unpacked.c_str(), "wb");
  hcc_decode_file_settings(in, out);
  std::fclose(out);
  std::fclose(in);
  const Bytes prefix = read_file(unpacked);
  ASSERT_LT(prefix.size(), input.size());
  // The decoded bytes must match the start of the input one for one.
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), input.begin()));

  // Restores the three process-wide structures saved at the start.
  Codec_Settings = saved_settings;
  Codec_Buffers = saved_buffers;
  Coding_Budget = saved_budget;
}

}  // namespace
