/*
 * Tests the Bit_File layer, which packs single bits and multi-bit values into bytes most
 * significant bit first and reads them back. Each test opens a Bit_File on one temporary file,
 * puts or gets bits, then closes or releases it; closing or releasing pads the last partial byte
 * with zeros, and the test compares the raw bytes. Further tests cover the end-of-input results,
 * append and offset opens, the byte budget kept in Coding_Budget, and the fatal errors for
 * unopenable files and failed writes.
 */
#include "coding/bit_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "experiments/codec_state.h"
#include "tests/coding/coding_samples.h"
#include "tests/support/test_support.h"

namespace {

using coding_samples::Bytes;
using coding_samples::read_file;
using coding_samples::write_file;

class BitFile : public ::testing::Test {
 protected:
  test_support::Temp_Dir dir;
  // dir is declared before path, so the temporary directory exists when path is built from it.
  std::string path = dir.file("bits.bin");
};

TEST_F(BitFile, WrittenBytesFollowTheMostSignificantBitFirst) {
  struct Case {
    const char* what;
    std::vector<int> bits;  // -1 marks put_bits(5, 3)
    Bytes expected;
  };
  // The last case traced: six ones then 101 give 11111110 and a lone 1, which closes as 0xFE and
  // 0x80.
  const std::vector<Case> cases = {
      {"nothing written leaves an empty file", {}, {}},
      {"1 0 1 padded with zeros", {1, 0, 1}, {0xA0}},
      {"eight bits make one byte", {1, 1, 0, 0, 1, 0, 1, 1}, {0xCB}},
      {"nine bits make two bytes", {0, 0, 0, 0, 0, 0, 0, 1, 1}, {0x01, 0x80}},
      {"value 5 in 3 bits after six bits straddles a byte", {1, 1, 1, 1, 1, 1, -1}, {0xFE, 0x80}},
  };
  for (const auto& c : cases) {
    // Every case reopens the same path, so the empty-file case relies on opening for output
    // discarding the previous case's bytes.
    Bit_File* out = bitfile_open_output(path.c_str());
    for (int bit : c.bits) {
      if (bit < 0)
        bitfile_put_bits(out, 5, 3);
      else
        bitfile_put_bit(out, bit);
    }
    // Closing writes the partial byte padded with zeros; for 1 0 1 that is 10100000, 0xA0.
    bitfile_close_output(out);
    EXPECT_EQ(read_file(path), c.expected) << c.what;
  }
}

TEST_F(BitFile, ByteIsWrittenAsSoonAsItsEighthBitIsPut) {
  Bit_File* out = bitfile_open_output(path.c_str());
  // The reporting form returns 0 while a byte is still filling and 1 for the bit that completes
  // it.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(bitfile_put_bit_reporting(out, 1), 0);
  EXPECT_EQ(bitfile_put_bit_reporting(out, 0), 1);
  // The finished byte may still sit in the stdio buffer; flushing lets the read before closing
  // show that it was already handed to the FILE.
  std::fflush(out->file);
  EXPECT_EQ(read_file(path), Bytes{0xFE});
  bitfile_close_output(out);
  // With no bits pending, closing adds no padding byte.
  EXPECT_EQ(read_file(path), Bytes{0xFE});
}

TEST_F(BitFile, ThirtyTwoBitValuesRoundTrip) {
  Bit_File* out = bitfile_open_output(path.c_str());
  bitfile_put_bits(out, 0xDEADBEEFu, 32);
  bitfile_put_bits(out, 3, 2);
  bitfile_close_output(out);
  // The 2-bit value 11 is padded to 11000000, the fifth byte 0xC0.
  EXPECT_EQ(read_file(path), (Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0xC0}));
  Bit_File* in = bitfile_open_input(path.c_str());
  EXPECT_EQ(bitfile_get_bits(in, 32), 0xDEADBEEFu);
  EXPECT_EQ(bitfile_get_bits(in, 2), 3u);
  bitfile_close_input(in);
}

TEST_F(BitFile, ReadingPastTheEndGivesMinusOneAndFiveHundred) {
  write_file(path, {});
  Bit_File* in = bitfile_open_input(path.c_str());
  EXPECT_EQ(bitfile_get_bit(in), -1);
  EXPECT_EQ(bitfile_get_bit(in), -1);
  // Once the input is exhausted, a multi-bit read gives bitfile_end_value rather than -1.
  EXPECT_EQ(bitfile_get_bits(in, 4), bitfile_end_value);
  EXPECT_TRUE(in->ended);
  bitfile_close_input(in);

  // A 3-bit stream reads back as its bits, then the five padding zeros, then the end.
  Bit_File* out = bitfile_open_output(path.c_str());
  for (int bit : {1, 0, 1}) bitfile_put_bit(out, bit);
  bitfile_close_output(out);
  in = bitfile_open_input(path.c_str());
  std::vector<int> bits;
  for (int i = 0; i < 9; ++i) bits.push_back(bitfile_get_bit(in));
  EXPECT_EQ(bits, (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0, -1}));
  bitfile_close_input(in);

  // A value that ends inside the last byte comes back whole; the next one is the end.
  in = bitfile_open_input(path.c_str());
  // The first six bits of 10100000 are 101000, 0x28, and ended stays false because they all lay
  // inside the byte.
  EXPECT_EQ(bitfile_get_bits(in, 6), 0x28u);
  EXPECT_FALSE(in->ended);
  // Only two bits remain for this 6-bit read, so it gives the end value and sets ended.
  EXPECT_EQ(bitfile_get_bits(in, 6), bitfile_end_value);
  EXPECT_TRUE(in->ended);
  bitfile_close_input(in);
}

TEST_F(BitFile, AppendStartsOnAByteBoundaryAfterTheContent) {
  write_file(path, {0x11, 0x22});
  Bit_File* out = bitfile_open_append(path.c_str());
  bitfile_close_output(out);
  EXPECT_EQ(read_file(path), (Bytes{0x11, 0x22}));
  out = bitfile_open_append(path.c_str());
  bitfile_put_bit(out, 1);
  bitfile_close_output(out);
  // The bit starts a new byte after 0x22 and is padded to 0x80.
  EXPECT_EQ(read_file(path), (Bytes{0x11, 0x22, 0x80}));
}

TEST_F(BitFile, InputAtAnOffsetAndWrappedStreams) {
  write_file(path, {0x00, 0xF0});
  // Offset 1 skips the leading 0x00, so the eight bits read are the second byte.
  Bit_File* in = bitfile_open_input_at(path.c_str(), 1);
  EXPECT_EQ(bitfile_get_bits(in, 8), 0xF0u);
  bitfile_close_input(in);

  std::FILE* file = std::fopen(path.c_str(), "wb");
  Bit_File* out = bitfile_wrap_stream(file);
  bitfile_put_bits(out, 0x3, 2);
  // Releasing writes the pending 11000000 but leaves the FILE open, which the following fputc and
  // fclose depend on.
  bitfile_release_output(out);
  std::fputc(0x55, file);  // the file stays open for its owner
  std::fclose(file);
  EXPECT_EQ(read_file(path), (Bytes{0xC0, 0x55}));
}

TEST_F(BitFile, PrintsBitsAsCharacters) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // The value 5 printed in 4 bits, most significant first, is the characters 0101.
  bitfile_print_bits(file, 5, 4);
  std::fclose(file);
  EXPECT_EQ(read_file(path), coding_samples::text_bytes("0101"));
}

TEST_F(BitFile, BudgetedOutputRaisesTheStopAtTheLimitLessOne) {
  // Coding_Budget and the byte limit are process-wide, so they are saved here and restored at the
  // end.
  const auto saved_budget = Coding_Budget;
  const auto saved_limit = Codec_Buffers.output_byte_limit;
  Coding_Budget = {};
  Codec_Buffers.output_byte_limit = 10;
  Bit_File* out = bitfile_open_output(path.c_str());
  for (int byte = 1; byte <= 9; ++byte) {
    // stop stays 0 before each of the nine bytes and is 1 after the ninth, one short of the limit
    // of 10.
    EXPECT_EQ(Coding_Budget.stop, 0) << "before byte " << byte;
    for (int i = 0; i < 8; ++i) bitfile_put_bit_budget(out, 1);
  }
  EXPECT_EQ(Coding_Budget.bit_byte_count, 9);
  EXPECT_EQ(Coding_Budget.stop, 1);
  bitfile_close_output(out);

  Coding_Budget = {};
  out = bitfile_open_output(path.c_str());
  bitfile_put_bit(out, 1);
  bitfile_close_output_counted(out);
  EXPECT_EQ(Coding_Budget.byte_count, 2);  // the partial byte and one more
  Coding_Budget = saved_budget;
  Codec_Buffers.output_byte_limit = saved_limit;
}

using BitFileDeathTest = BitFile;

TEST_F(BitFileDeathTest, UnopenableFileIsAFatalErrorNamingIt) {
  const std::string missing = dir.file("no-such-folder/absent.bin");
  KESTROVA_EXPECT_CODING_FATAL(bitfile_open_input(missing.c_str()), 255,
                               "Fatal error: < Bit_File > cannot open .*no-such-folder/absent.bin");
  KESTROVA_EXPECT_CODING_FATAL(bitfile_open_output(missing.c_str()), 255, "cannot open .*absent.bin");
}

TEST_F(BitFileDeathTest, FailedWriteIsFatal) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "/dev/full absent";
  // Writes to /dev/full fail; unbuffered, the eighth put, which emits a whole byte, fails at once
  // instead of at a later flush.
  KESTROVA_EXPECT_CODING_FATAL(
      {
        std::FILE* full = std::fopen("/dev/full", "wb");
        std::setvbuf(full, nullptr, _IONBF, 0);
        Bit_File* out = bitfile_wrap_stream(full);
        for (int i = 0; i < 8; ++i) bitfile_put_bit(out, 1);
      },
      255, "Fatal error: Fatal error in OutputBit!");
  // A single pending bit is only written at close, so the failure appears with the close's own
  // message.
  KESTROVA_EXPECT_CODING_FATAL(
      {
        std::FILE* full = std::fopen("/dev/full", "wb");
        std::setvbuf(full, nullptr, _IONBF, 0);
        Bit_File* out = bitfile_wrap_stream(full);
        bitfile_put_bit(out, 1);
        bitfile_close_output(out);
      },
      255, "Fatal error in CloseBitFile!!!");
}

}  // namespace
