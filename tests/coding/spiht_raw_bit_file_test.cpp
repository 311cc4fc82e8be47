/*
 * Tests Bit_Encoder and Bit_Decoder, the raw bit file. It checks the exact bytes of small streams,
 * round trips of random-width values, the zero padding at the end and every fatal misuse. The
 * expected bytes show a tag byte 0x6E first, then bits packed from bit 0 upward. Closing writes
 * the pending byte, so bytes_written grows by one at close.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "coding/raw_bit_file.h"
#include "subband/fatal_error.h"
#include "tests/support/test_support.h"

namespace {

std::vector<unsigned char> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SpihtRawBitFile, StatedStreams) {
  test_support::Temp_Dir dir;
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> writes;  // (width, value)
    std::vector<unsigned char> bytes;
    int written_before_close;
  };
  // put_bits(3, 5) gives 0x05, so the first bit written lands in bit 0. Even an empty stream gets
  // one zero byte at close, and eight bits fill a byte before close, so close adds a zero byte
  // after it.
  const std::vector<Case> cases = {
      {"empty", {}, {0x6E, 0x00}, 1},
      {"three bits 101", {{3, 5}}, {0x6E, 0x05}, 1},
      {"eight bits", {{8, 0xA5}}, {0x6E, 0xA5, 0x00}, 2},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(std::string(c.name) + ".n");
    Bit_Encoder encoder;
    encoder.open(path.c_str());
    for (auto [n, v] : c.writes) encoder.put_bits(n, v);
    EXPECT_EQ(encoder.bytes_written(), c.written_before_close) << c.name;
    encoder.close();
    EXPECT_EQ(encoder.bytes_written(), c.written_before_close + 1) << c.name;
    EXPECT_EQ(file_bytes(path), c.bytes) << c.name;
  }
}

TEST(SpihtRawBitFile, ValuesRoundTripAndTheEndIsFatal) {
  test_support::Temp_Dir dir;
  const std::string path = dir.file("r.n");
  std::mt19937 random(3);
  std::vector<std::pair<int, int>> writes;
  for (int i = 0; i < 3000; ++i) {
    const int n = 1 + static_cast<int>(random() % 31);
    // Widths are 1..31, and each value is masked to its width so the decoder must return it
    // unchanged.
    writes.emplace_back(n, static_cast<int>(random() & ((1u << n) - 1)));
  }
  int total_bits = 0;
  {
    Bit_Encoder encoder;
    encoder.open(path.c_str());
    // put_bit returns its argument as given but writes a single 1 bit.
    EXPECT_EQ(encoder.put_bit(7), 7);  // any non-zero writes 1
    for (auto [n, v] : writes) {
      encoder.put_bits(n, v);
      total_bits += n;
    }
    encoder.close();
  }
  Bit_Decoder decoder;
  decoder.open(path.c_str());
  EXPECT_EQ(decoder.get_bit(), 1);
  for (auto [n, v] : writes) ASSERT_EQ(decoder.get_bits(n), v);
  // The rest of the final byte reads as zeros, then the file ends.
  const int padding = (static_cast<int>(file_bytes(path).size()) - 1) * 8 - (total_bits + 1);
  EXPECT_LE(padding, 8);
  for (int i = 0; i < padding; ++i) EXPECT_EQ(decoder.get_bit(), 0);
  // bytes_read counts the tag byte too, so it equals the whole file size once the padding is
  // consumed.
  EXPECT_EQ(decoder.bytes_read(), static_cast<int>(file_bytes(path).size()));
  // The read past the end happens in a child process, so the decoder in this process can still be
  // closed.
  EXPECT_EXIT(decoder.get_bit(), ::testing::ExitedWithCode(fatal_exit_code), "< Decoder > cannot read from file");
  decoder.close();
}

TEST(SpihtRawBitFile, FaultsAreFatalWithTheirMessages) {
  test_support::Temp_Dir dir;
  const std::string good = dir.file("g.n");
  {
    Bit_Encoder e;
    e.open(good.c_str());
    e.close();
  }
  {
    // A file starting with 'o' carries the arithmetic coder's tag, which the raw decoder refuses.
    std::ofstream(dir.file("bad.n"), std::ios::binary) << "o";
  }
  // The directory does not exist, so opening this path fails for both writing and reading.
  const std::string missing = dir.file("missing/x.n");
  struct Case {
    const char* message;
    std::function<void()> action;
  };
  const std::vector<Case> cases = {
      {"< Encoder > file already open", [&] { Bit_Encoder e; e.open(dir.file("a.n").c_str()); e.open(dir.file("a.n").c_str()); }},
      {"< Encoder > cannot write to file", [&] { Bit_Encoder e; e.open(missing.c_str()); }},
      {"< Encoder > file already closed", [&] { Bit_Encoder e; e.open(dir.file("a.n").c_str()); e.close(); e.close(); }},
      {"< Decoder > file already open", [&] { Bit_Decoder d; d.open(good.c_str()); d.open(good.c_str()); }},
      {"< Decoder > cannot read from file", [&] { Bit_Decoder d; d.open(missing.c_str()); }},
      {"invalid < Decoder > file", [&] { Bit_Decoder d; d.open(dir.file("bad.n").c_str()); }},
      {"< Decoder > file already closed", [&] { Bit_Decoder d; d.open(good.c_str()); d.close(); d.close(); }},
  };
  for (const Case& c : cases)
    EXPECT_EXIT(c.action(), ::testing::ExitedWithCode(fatal_exit_code), c.message) << c.message;
}

}  // namespace
