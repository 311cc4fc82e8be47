#include "coding/ppm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "tests/coding/coding_samples.h"
#include "tests/support/test_support.h"

namespace {

using coding_samples::Bytes;
using coding_samples::read_file;
using coding_samples::write_file;

class Ppm : public ::testing::Test {
 protected:
  Bytes compress(const Bytes& input, int order) {
    write_file(plain, input);
    std::FILE* in = std::fopen(plain.c_str(), "rb");
    Bit_File* out = bitfile_open_output(packed.c_str());
    ppm_compress_file(in, out, order);
    bitfile_close_output(out);
    std::fclose(in);
    return read_file(packed);
  }

  Bytes expand(const Bytes& stream, int order) {
    write_file(packed, stream);
    Bit_File* in = bitfile_open_input(packed.c_str());
    std::FILE* out = std::fopen(unpacked.c_str(), "wb");
    ppm_expand_file(in, out, order);
    std::fclose(out);
    bitfile_close_input(in);
    return read_file(unpacked);
  }

  test_support::Temp_Dir dir;
  std::string plain = dir.file("plain.bin");
  std::string packed = dir.file("packed.ppm");
  std::string unpacked = dir.file("unpacked.bin");
  std::string side = dir.file("side.bin");
};

TEST_F(Ppm, RoundTripsAtEveryOrder) {
  struct Case {
    const char* what;
    Bytes input;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"short text", coding_samples::text_bytes("abracadabra, abracadabra, abracadabra!")},
      {"random bytes", coding_samples::random_bytes(20000, 7)},
      {"a long run", Bytes(70000, 'z')},
      {"every byte value", {}},
  };
  for (int i = 0; i < 256 * 3; ++i) cases.back().input.push_back(static_cast<std::uint8_t>(i * 7));
  const Bytes text = coding_samples::english_text();
  if (!text.empty()) cases.push_back({"English text", text});
  for (const auto& c : cases) {
    for (int order = 0; order <= ppm_highest_order; ++order) {
      const Bytes stream = compress(c.input, order);
      EXPECT_EQ(expand(stream, order), c.input) << c.what << " at order " << order;
    }
  }
}

TEST_F(Ppm, RoundTripsARealCtSlice) {
  const Bytes slice = coding_samples::ct_slice_bytes();
  if (slice.empty()) GTEST_SKIP() << "CT study absent";
  for (int order : {3}) {
    const Bytes stream = compress(slice, order);
    EXPECT_LT(stream.size(), slice.size() * 3 / 4) << order;
    EXPECT_EQ(expand(stream, order), slice) << order;
  }
}

TEST_F(Ppm, EmptyInputCodesOnlyTheEndSymbol) {
  // Escapes from the empty tables cost nothing, the order -1 escape is 1 of 257 (eight 1
  // bits), the end symbol [0, 1) of 3 one 0 bit, the closing bits 0 then 1.
  for (int order : {0, 3, 7}) EXPECT_EQ(compress({}, order), (Bytes{0xFF, 0x20})) << order;
}

TEST_F(Ppm, CompressesEnglishTextWellUnderThreeBitsPerByte) {
  const Bytes text = coding_samples::english_text();
  if (text.empty()) GTEST_SKIP() << "no English text on this system";
  // Order 2 comes near 2.8 bits per byte on this 35 KB text; orders 3 to 5 near 2.3-2.4.
  const double limits[] = {3.0, 2.5, 2.5, 2.5};
  for (int order : {2, 3, 4, 5}) {
    const double bits_per_byte = 8.0 * compress(text, order).size() / text.size();
    EXPECT_LT(bits_per_byte, limits[order - 2]) << order;
  }
}

TEST_F(Ppm, RandomBytesExpandOnlyByTheCodersOverhead) {
  const Bytes noise = coding_samples::random_bytes(65536, 3);
  EXPECT_LT(compress(noise, 0).size(), noise.size() * 101 / 100);
  // Higher orders pay for escaping out of contexts that random data never repeats.
  EXPECT_LT(compress(noise, 2).size(), noise.size() * 120 / 100);
}

TEST_F(Ppm, OrdersOutsideZeroToSevenAreBounded) {
  // Orders above 7 do not fit the context slots: they code as order 7, never past it.
  const Bytes text = coding_samples::text_bytes("the quick brown fox jumps over the lazy dog; the quick brown fox");
  EXPECT_EQ(compress(text, 12), compress(text, 7));
  EXPECT_EQ(compress(text, 1000), compress(text, 7));
  EXPECT_EQ(compress(text, -3), compress(text, 0));
  EXPECT_EQ(expand(compress(text, 9), 9), text);
}

TEST_F(Ppm, SideFileBytesEnterTheContexts) {
  const Bytes input = coding_samples::random_bytes(3000, 11);
  for (std::size_t side_size : {std::size_t{0}, std::size_t{1000}, std::size_t{5000}}) {
    Bytes context(side_size);
    for (std::size_t i = 0; i < side_size; ++i) context[i] = static_cast<std::uint8_t>(i % 5);
    write_file(side, context);
    write_file(plain, input);
    std::FILE* in = std::fopen(plain.c_str(), "rb");
    std::FILE* side_in = std::fopen(side.c_str(), "rb");
    Bit_File* out = bitfile_open_output(packed.c_str());
    ppm_compress_with_side_file(in, out, side_in, 1);
    bitfile_close_output(out);
    std::fclose(in);
    std::fclose(side_in);
    const Bytes stream = read_file(packed);

    Bit_File* packed_in = bitfile_open_input(packed.c_str());
    side_in = std::fopen(side.c_str(), "rb");
    std::FILE* out_file = std::fopen(unpacked.c_str(), "wb");
    ppm_expand_with_side_file(packed_in, out_file, side_in, 1);
    std::fclose(out_file);
    std::fclose(side_in);
    bitfile_close_input(packed_in);
    EXPECT_EQ(read_file(unpacked), input) << side_size;
    if (side_size == 0) {
      EXPECT_EQ(stream, compress(input, 1)) << "an empty side file adds nothing";
    }
  }
}

TEST_F(Ppm, StreamsAppendedToOneFileStayApart) {
  const Bytes first = coding_samples::text_bytes("first stream, first stream");
  const Bytes second = coding_samples::random_bytes(500, 5);
  const Bytes a = compress(first, 2);
  const Bytes b = compress(second, 3);
  Bytes both = a;
  both.insert(both.end(), b.begin(), b.end());
  write_file(packed, both);
  Bit_File* in = bitfile_open_input(packed.c_str());
  std::FILE* out = std::fopen(unpacked.c_str(), "wb");
  ppm_expand_file(in, out, 2);
  std::fclose(out);
  EXPECT_EQ(read_file(unpacked), first);
  std::fseek(in->file, static_cast<long>(a.size()), SEEK_SET);
  in->mask = 0x80;
  out = std::fopen(unpacked.c_str(), "wb");
  ppm_expand_file(in, out, 3);
  std::fclose(out);
  bitfile_close_input(in);
  EXPECT_EQ(read_file(unpacked), second);
}

TEST_F(Ppm, IncrementalAndBudgetedFormsCodeTheSameStream) {
  const auto saved_budget = Coding_Budget;
  const auto saved_limit = Codec_Buffers.output_byte_limit;
  Codec_Buffers.output_byte_limit = 1 << 30;
  Coding_Budget = {};
  const Bytes input = coding_samples::text_bytes("incremental coding, incremental coding, one byte at a time");
  const Bytes reference = compress(input, 3);

  write_file(plain, input);
  std::FILE* in = std::fopen(plain.c_str(), "rb");
  Bit_File* out = bitfile_open_output(packed.c_str());
  ppm_begin_compress(3);
  while (ppm_compress_byte(in, out) >= 0) {
  }
  ppm_end_compress(out);
  bitfile_close_output(out);
  std::fclose(in);
  EXPECT_EQ(read_file(packed), reference);

  Bit_File* packed_in = bitfile_open_input(packed.c_str());
  std::FILE* out_file = std::fopen(unpacked.c_str(), "wb");
  ppm_begin_expand(packed_in, 3);
  for (std::size_t i = 0; i < input.size(); ++i) ppm_expand_byte(packed_in, out_file);
  ppm_end_expand();
  std::fclose(out_file);
  bitfile_close_input(packed_in);
  EXPECT_EQ(read_file(unpacked), input);

  in = std::fopen(plain.c_str(), "rb");
  out = bitfile_open_output(packed.c_str());
  ppm_compress_file_budget(in, out, 3);
  bitfile_close_output(out);
  std::fclose(in);
  EXPECT_EQ(read_file(packed), reference);
  EXPECT_GT(Coding_Budget.bit_byte_count, 0);

  // With the budget spent the compressor codes the end symbol at once.
  Coding_Budget.stop = 1;
  in = std::fopen(plain.c_str(), "rb");
  out = bitfile_open_output(packed.c_str());
  ppm_compress_file_budget(in, out, 3);
  bitfile_close_output(out);
  std::fclose(in);
  EXPECT_EQ(read_file(packed), (Bytes{0xFF, 0x20}));

  Coding_Budget = saved_budget;
  Codec_Buffers.output_byte_limit = saved_limit;
}

// The budgeted expander decodes as the plain one and, when the stream's last read ends on a
// byte boundary, reads and counts one byte more. Streams here are followed by other bytes
// in their file, as in the COPEZ files. The empty input's 2-byte stream ends mid-byte: the
// decoder's 16-bit look-ahead, the 8 bits the order -1 escape (1/257) shifts in and the 1
// of the end symbol (1/3) stop one bit into the fourth byte, and nothing is counted.
TEST_F(Ppm, BudgetedExpansionCountsTheByteAfterABoundary) {
  const auto saved_budget = Coding_Budget;
  struct Case {
    const char* text;
    int order;
    std::size_t stream_bytes;
    long end_position;
    int counted;
  };
  const Case cases[] = {{"", 3, 2, 4, 0},
                        {"aaaaaaaa", 1, 4, 5, 0},
                        {"aaaaaaaa", 3, 4, 6, 1},
                        {"hello world", 0, 13, 15, 1},
                        {"hello world", 1, 13, 15, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" order " << c.order);
    const Bytes input = coding_samples::text_bytes(c.text);
    Bytes stream = compress(input, c.order);
    ASSERT_EQ(stream.size(), c.stream_bytes);
    const Bytes trailer = coding_samples::text_bytes("QRSTUVWX");
    stream.insert(stream.end(), trailer.begin(), trailer.end());
    write_file(packed, stream);
    Bit_File* in = bitfile_open_input(packed.c_str());
    std::FILE* out = std::fopen(unpacked.c_str(), "wb");
    const std::int32_t before = Coding_Budget.byte_count;
    ppm_expand_file_budget(in, out, c.order);
    std::fclose(out);
    EXPECT_EQ(std::ftell(in->file), c.end_position);
    EXPECT_EQ(Coding_Budget.byte_count - before, c.counted);
    bitfile_close_input(in);
    EXPECT_EQ(read_file(unpacked), input);
  }
  Coding_Budget = saved_budget;
}

// The check compares the growth of both files since the previous check, as file positions:
// 1 when the output grew by more than 90 per cent of the input's growth; an output that did
// not grow counts as grown by 1.
TEST_F(Ppm, CompressionCheckComparesTheGrowthOfBothFiles) {
  write_file(plain, Bytes(4000, 'a'));
  std::FILE* in = std::fopen(plain.c_str(), "rb");
  Bit_File* out = bitfile_open_output(packed.c_str());
  std::fwrite(Bytes(4000, 0).data(), 1, 4000, out->file);
  std::fseek(out->file, 0, SEEK_SET);
  ppm_compression_check(in, out);  // both at 0: the positions the steps start from
  struct Step {
    long in_position, out_position;
    int expected;
  };
  const Step steps[] = {
      {100, 91, 1},    // 91 of 100: above 90 per cent
      {200, 181, 0},   // 90 of 100: not above
      {200, 181, 1},   // no growth on either side: 1 of 0
      {1000, 181, 0},  // the output did not grow: 1 of 800
      {1001, 182, 1},  // 1 of 1
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.in_position << ", " << s.out_position);
    std::fseek(in, s.in_position, SEEK_SET);
    std::fseek(out->file, s.out_position, SEEK_SET);
    EXPECT_EQ(ppm_compression_check(in, out), s.expected);
  }
  bitfile_close_output(out);
  std::fclose(in);
}

}  // namespace
