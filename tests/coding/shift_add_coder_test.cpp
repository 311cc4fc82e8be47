/*
 * Tests the shift-add arithmetic coder through adaptive binary contexts, a fixed cumulative table
 * and multi-symbol contexts that escape to install new symbols. Each test encodes into a temporary
 * file, then decodes those bytes with freshly created contexts that make the same calls with the
 * same totals, since the decoder only stays in step by mirroring the encoder. The fixture helpers
 * wrap each body in a fixed order: set the streams, start bit I/O, start the coder, run the body,
 * finish the coder, then finish bit I/O. Death tests check that corrupt or short streams exit with
 * code 1 and that an unescapable novel symbol aborts.
 */
#include "coding/shift_add_coder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <vector>

#include "tests/coding/coding_samples.h"

namespace {

using coding_samples::Bytes;

Bytes contents(std::FILE* file) {
  Bytes bytes;
  // Writing leaves the position at the end, so the file is rewound before reading it back.
  std::rewind(file);
  for (int c; (c = std::getc(file)) != EOF;) bytes.push_back(static_cast<std::uint8_t>(c));
  return bytes;
}

std::FILE* file_with(const Bytes& bytes) {
  std::FILE* file = std::tmpfile();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  return file;
}

class ShiftAddCoder : public ::testing::Test {
 protected:
  // Each helper closes its file, so the streams are cleared so no file pointer outlives its file.
  void TearDown() override { sac_set_streams(nullptr, nullptr); }

  // Runs an encoding into a fresh file and returns its bytes.
  template <typename Body>
  Bytes encode(Body body) {
    std::FILE* out = std::tmpfile();
    sac_set_streams(nullptr, out);
    sac_start_output_bits();
    sac_start_encode();
    body();
    sac_finish_encode();
    sac_finish_output_bits();
    Bytes bytes = contents(out);
    std::fclose(out);
    return bytes;
  }

  template <typename Body>
  void decode(const Bytes& stream, Body body) {
    std::FILE* in = file_with(stream);
    sac_set_streams(in, nullptr);
    sac_start_input_bits();
    start_decode();
    body();
    sac_finish_decode();
    sac_finish_input_bits();
    std::fclose(in);
  }
};

TEST_F(ShiftAddCoder, CodingNothingWritesTheThirtyTwoBitsOfLow) {
  // With nothing coded, finishing writes low, which is still zero: four zero bytes.
  EXPECT_EQ(encode([] {}), Bytes(4, 0));
}

TEST_F(ShiftAddCoder, BinaryContextKeepsItsTotalWithinTheFrequencyBits) {
  auto context = sac_binary_context_create();
  // A new context starts with both counts and the increment at 2^26, a total of 2^27.
  EXPECT_EQ(context->count0, 1u << 26);
  EXPECT_EQ(context->count1, 1u << 26);
  EXPECT_EQ(context->increment, 1u << 26);
  encode([&] { sac_binary_context_encode(context.get(), 1); });
  // After one coded 1 the total falls from 2^27 to 3 * 2^25 and the increment halves.
  EXPECT_EQ(context->count0, 1u << 25);
  EXPECT_EQ(context->count1, 1u << 26);
  EXPECT_EQ(context->increment, 1u << 25);
  encode([&] {
    for (int i = 0; i < 1000; ++i) sac_binary_context_encode(context.get(), 1);
  });
  // The sum is widened to 64 bits so two counts near 2^31 cannot wrap.
  EXPECT_LE(std::uint64_t{context->count0} + context->count1, 1u << 27);
  EXPECT_GE(context->increment, 1u);
}

TEST_F(ShiftAddCoder, BitsRoundTripThroughAdaptiveContexts) {
  std::mt19937 generator(5);
  std::vector<int> bits(20000);
  // Every third bit is 1 with probability 0.9, the rest with 0.2, so each of the three contexts
  // sees one steady skew.
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = (generator() % 100) < (i % 3 == 0 ? 90u : 20u);
  std::vector<std::unique_ptr<Sac_Binary_Context>> contexts;
  for (int i = 0; i < 3; ++i) contexts.push_back(sac_binary_context_create());
  const Bytes stream = encode([&] {
    for (std::size_t i = 0; i < bits.size(); ++i) sac_binary_context_encode(contexts[i % 3].get(), bits[i]);
  });
  // Under three quarters of the packed size: 20000 / 8 * 3 / 4 = 1875 bytes.
  EXPECT_LT(stream.size(), bits.size() / 8 * 3 / 4) << "skewed bits compress";
  // The decoder needs contexts in the same starting state the encoder had.
  contexts.clear();
  for (int i = 0; i < 3; ++i) contexts.push_back(sac_binary_context_create());
  std::vector<int> decoded;
  decode(stream, [&] {
    for (std::size_t i = 0; i < bits.size(); ++i) decoded.push_back(sac_binary_context_decode(contexts[i % 3].get()));
  });
  EXPECT_EQ(decoded, bits);
}

TEST_F(ShiftAddCoder, IntervalsOfAFixedTableRoundTrip) {
  // Symbol s owns [cumulative[s], cumulative[s + 1]) of 1000; symbol 0 gets 1 of 1000, symbol 4
  // gets 600.
  const std::vector<std::uint32_t> cumulative = {0, 1, 50, 51, 400, 1000};
  std::mt19937 generator(8);
  std::vector<int> symbols(5000);
  for (auto& s : symbols) s = static_cast<int>(generator() % 5);
  const Bytes stream = encode([&] {
    for (int s : symbols) sac_encode(cumulative[s], cumulative[s + 1], 1000);
  });
  std::vector<int> decoded;
  decode(stream, [&] {
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      // The linear search finds the s with cumulative[s] <= target < cumulative[s + 1]; a target
      // of 50 gives s = 2.
      const std::uint32_t target = sac_decode_target(1000);
      int s = 0;
      while (cumulative[s + 1] <= target) ++s;
      sac_decode(cumulative[s], cumulative[s + 1], 1000);
      decoded.push_back(s);
    }
  });
  EXPECT_EQ(decoded, symbols);
}

TEST_F(ShiftAddCoder, MultiSymbolContextsEscapeToInstallNewSymbols) {
  std::mt19937 generator(13);
  std::vector<int> symbols(4000);
  // About one symbol in seven comes from 0 to 299, the rest from 0 to 4.
  for (auto& s : symbols) s = static_cast<int>(generator() % 7 == 0 ? generator() % 300 : generator() % 5);
  auto context = sac_context_create(4, 1);
  int escapes = 0;
  const Bytes stream = encode([&] {
    for (int s : symbols) {
      // A negative return means an escape was coded; the symbol then goes as 9 bits, most
      // significant first, each as [bit, bit + 1) of 2, enough for values up to 511.
      if (sac_context_encode(context.get(), s) < 0) {
        ++escapes;
        for (int i = 8; i >= 0; --i) sac_encode((s >> i) & 1, ((s >> i) & 1) + 1, 2);
        // Installing after the escape lets the next occurrence code directly; the decoder must
        // install at the same point.
        ASSERT_EQ(sac_context_install(context.get(), s), 0);
      }
    }
  });
  EXPECT_GT(escapes, 5);
  auto mirror = sac_context_create(4, 1);
  std::vector<int> decoded;
  decode(stream, [&] {
    for (std::size_t i = 0; i < symbols.size(); ++i) {
      // A negative result is the mirrored escape: the 9 raw bits follow.
      int s = sac_context_decode(mirror.get());
      if (s < 0) {
        s = 0;
        for (int k = 0; k < 9; ++k) {
          const int bit = static_cast<int>(sac_decode_target(2));
          sac_decode(static_cast<std::uint32_t>(bit), static_cast<std::uint32_t>(bit) + 1, 2);
          s = (s << 1) | bit;
        }
        sac_context_install(mirror.get(), s);
      }
      decoded.push_back(s);
    }
  });
  EXPECT_EQ(decoded, symbols);
  // A purge returns the table to its initial size with one symbol.
  sac_context_purge(context.get());
  EXPECT_EQ(context->size, context->initial_size);
  EXPECT_EQ(context->symbol_count, 1);
}

using ShiftAddCoderDeathTest = ShiftAddCoder;

TEST_F(ShiftAddCoderDeathTest, BadStreamsEndTheProcessWithCodeOne) {
  // A stream beginning with 0x80 is rejected when decoding starts.
  EXPECT_EXIT(decode(Bytes{0x80, 0, 0, 0, 0}, [] {}), ::testing::ExitedWithCode(1),
              "Corrupt input file \\(start_decode\\(\\)\\)");
  // Two bytes cannot supply the four that starting the decoder reads.
  EXPECT_EXIT(decode(Bytes{0x00, 0x01}, [] {}), ::testing::ExitedWithCode(1),
              "Bad input file - attempted read past end of file.");
  // One symbol is encoded; 100 decodes of it run past the stream's end.
  const Bytes stream = encode([] { sac_encode(0, 1, 2); });
  EXPECT_EXIT(decode(stream,
                     [] {
                       for (int i = 0; i < 100; ++i) sac_decode(0, 1, 2);
                     }),
              ::testing::ExitedWithCode(1), "attempted read past end of file");
}

TEST_F(ShiftAddCoderDeathTest, NovelSymbolWithoutEscapeAborts) {
  // Created with 0 as its second argument, this context cannot escape, so coding a symbol it has
  // never seen aborts.
  auto context = sac_context_create(4, 0);
  EXPECT_EXIT(encode([&] { sac_context_encode(context.get(), 3); }), ::testing::KilledBySignal(SIGABRT),
              "stats: cannot code zero-probability novel symbol");
}

}  // namespace
