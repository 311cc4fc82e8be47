/*
 * Tests the context-bit compressor, driven through sac_main (0 compresses and 1 expands a path
 * pair) or directly through bits_model_encode and bits_model_decode. They check round trips at
 * several context sizes, exact header bytes, compression ratios, that standard streams stay open,
 * and the memory account with its limit. They also cover method lookup by name and the fatal
 * messages for bad headers and settings. The fixture saves and restores Codec_Settings,
 * Sac_Settings and Sac_Memory around each test, because every run changes these process-wide
 * records.
 */
#include "coding/bit_context.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "coding/shift_add_coder.h"
#include "experiments/codec_state.h"
#include "subband/fatal_error.h"
#include "tests/coding/coding_samples.h"
#include "tests/support/test_support.h"

namespace {

using coding_samples::Bytes;
using coding_samples::read_file;
using coding_samples::write_file;

class BitContextCompressor : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_settings = Codec_Settings;
    saved_sac = Sac_Settings;
    saved_memory = Sac_Memory;
  }
  void TearDown() override {
    Codec_Settings = saved_settings;
    Sac_Settings = saved_sac;
    Sac_Memory = saved_memory;
  }

  // The context size reaches the compressor through Codec_Settings.coder_order. The same three
  // files in the temporary folder are reused by every call.
  Bytes compress(const Bytes& input, int context_bits) {
    Codec_Settings.coder_order = static_cast<std::uint8_t>(context_bits);
    write_file(plain, input);
    const char* paths[2] = {plain.c_str(), packed.c_str()};
    sac_main(0, paths);
    return read_file(packed);
  }

  Bytes expand(const Bytes& stream) {
    write_file(packed, stream);
    const char* paths[2] = {packed.c_str(), unpacked.c_str()};
    sac_main(1, paths);
    return read_file(unpacked);
  }

  Codec_Settings_Record saved_settings;
  Sac_Settings_Record saved_sac;
  Sac_Memory_Record saved_memory;
  test_support::Temp_Dir dir;
  std::string plain = dir.file("z.z");
  std::string packed = dir.file("z.c");
  std::string unpacked = dir.file("z.out");
};

TEST_F(BitContextCompressor, RoundTripsAtSeveralContextSizes) {
  struct Case {
    const char* what;
    Bytes input;
  };
  std::vector<Case> cases = {
      {"empty", {}},
      {"one byte", {0xA5}},
      {"random bytes", coding_samples::random_bytes(20000, 4)},
      {"a run", Bytes(30000, 0)},
  };
  const Bytes text = coding_samples::english_text();
  if (!text.empty()) cases.push_back({"English text", text});
  for (const auto& c : cases) {
    // 20 context bits is the largest accepted; 21 is refused below.
    for (int bits : {0, 1, 8, 16, 20})
      EXPECT_EQ(expand(compress(c.input, bits)), c.input) << c.what << " bits " << bits;
  }
}

TEST_F(BitContextCompressor, RoundTripsARealCtSlice) {
  const Bytes slice = coding_samples::ct_slice_bytes();
  if (slice.empty()) GTEST_SKIP() << "CT study absent";
  const Bytes stream = compress(slice, 16);
  // A CT slice at 16 context bits must shrink below three quarters of its size.
  EXPECT_LT(stream.size(), slice.size() * 3 / 4);
  EXPECT_EQ(expand(stream), slice);
}

TEST_F(BitContextCompressor, EmptyFileIsTheHeaderTheEndDecisionAndLow) {
  // 12 header bytes, then one 0 bit for the end decision and the 32 zero bits of low.
  const Bytes expected = {0xFF, '2', '3', 'b', ' ', '2', '.', '0', 27, 32, 16, 16, 0, 0, 0, 0, 0};
  // 12 header bytes plus the 33 coded bits round up to 17 bytes.
  EXPECT_EQ(compress({}, 16), expected);
  Bytes header = compress({}, 7);
  // Byte 11 of the header holds the context bit count.
  EXPECT_EQ(header[11], 7);
}

TEST_F(BitContextCompressor, CompressesTextAndBarelyExpandsNoise) {
  const Bytes text = coding_samples::english_text();
  if (!text.empty()) {
    // Text must code below 3.5 bits per character, and random bytes may grow by less than 2%.
    EXPECT_LT(8.0 * compress(text, 16).size() / text.size(), 3.5);
  }
  const Bytes noise = coding_samples::random_bytes(65536, 6);
  EXPECT_LT(compress(noise, 8).size(), noise.size() * 102 / 100);
}

TEST_F(BitContextCompressor, LeavesTheStandardStreamsOpen) {
  const Bytes text = coding_samples::text_bytes("the compressor uses its own streams");
  EXPECT_EQ(expand(compress(text, 12)), text);
  // fcntl with F_GETFD returns -1 on a closed descriptor, and fflush fails on a closed stdout.
  EXPECT_NE(::fcntl(0, F_GETFD), -1);
  EXPECT_NE(::fcntl(1, F_GETFD), -1);
  EXPECT_NE(std::fflush(stdout), EOF);
}

TEST_F(BitContextCompressor, RunsGiveTheirMemoryBack) {
  // At 20 context bits a run takes a quarter of the 16 MB limit for its array alone.
  const Bytes input = coding_samples::random_bytes(4000, 2);
  const auto before = Sac_Memory.in_use;
  for (int run = 0; run < 6; ++run) EXPECT_EQ(expand(compress(input, 20)), input) << run;
  // Every run's memory is returned to the account, while a peak above 4 MB shows the large array
  // was counted.
  EXPECT_EQ(Sac_Memory.in_use, before);
  EXPECT_GT(Sac_Memory.peak, std::size_t{4} << 20);
}

TEST_F(BitContextCompressor, HistoriesShareContextsWhenTheLimitIsReached) {
  // With a 3 MB limit the contexts of 18 bits do not all fit (a 1 MB array and 12 bytes per
  // context): new histories borrow the context of their longest existing suffix, the same
  // way in both directions.
  const Bytes input = coding_samples::random_bytes(65536, 12);
  // Bypasses sac_main by handing tmpfile streams to the model directly. in_use is set back after
  // each run so the runs do not add up in the account.
  auto run = [&](int flag, const Bytes& data, int limit) {
    Sac_Settings.context_bits = 18;
    Sac_Settings.memory_limit_mb = limit;
    const auto before = Sac_Memory.in_use;
    std::FILE* in = std::tmpfile();
    if (!data.empty()) std::fwrite(data.data(), 1, data.size(), in);
    std::rewind(in);
    std::FILE* out = std::tmpfile();
    sac_set_streams(in, out);
    if (flag == 0)
      bits_model_encode();
    else
      bits_model_decode();
    sac_set_streams(nullptr, nullptr);
    Sac_Memory.in_use = before;
    Bytes result;
    std::rewind(out);
    for (int c; (c = std::getc(out)) != EOF;) result.push_back(static_cast<std::uint8_t>(c));
    std::fclose(in);
    std::fclose(out);
    return result;
  };
  const Bytes limited = run(0, input, 3);
  const Bytes roomy = run(0, input, 16);
  // The limited and roomy streams differ, yet each must decode under the same limit it was coded
  // with.
  EXPECT_NE(limited, roomy);
  EXPECT_EQ(run(1, limited, 3), input);
  EXPECT_EQ(run(1, roomy, 16), input);
}

TEST_F(BitContextCompressor, FindsMethodsByName) {
  EXPECT_EQ(sac_find_method("bits"), 0);
  EXPECT_EQ(sac_find_method("/some/path/bits"), 0);
  // The method is found wherever "bits" appears in the name, even after a path or inside a longer
  // word.
  EXPECT_EQ(sac_find_method("mybitsmodel"), 0);
  EXPECT_EQ(sac_find_method("words"), -1);
}

TEST_F(BitContextCompressor, MemoryAccountRefusesAtTheLimit) {
  Sac_Settings.memory_limit_mb = 1;
  Sac_Memory.in_use = 0;
  // With a 1 MB limit, reserving returns the new total. 16 more bytes would reach the limit
  // exactly and is refused with -1, as is a 100-byte malloc, while 15 bytes still fit.
  EXPECT_EQ(limited_reserve((1 << 20) - 16), (1 << 20) - 16);
  EXPECT_EQ(limited_reserve(16), -1);
  EXPECT_EQ(limited_malloc(100), nullptr);
  EXPECT_EQ(limited_reserve(15), (1 << 20) - 1);
  limited_purge();
  EXPECT_EQ(Sac_Memory.in_use, 0u);
  // Purging empties in_use but keeps the peak.
  EXPECT_EQ(Sac_Memory.peak, std::size_t{(1 << 20) - 1});
}

using BitContextCompressorDeathTest = BitContextCompressor;

TEST_F(BitContextCompressorDeathTest, RefusesBadHeadersAndSettings) {
  const Bytes stream = compress(coding_samples::text_bytes("header checks"), 8);
  Bytes bad_magic = stream;
  // Each corruption targets one header field: byte 3 in the magic, byte 5 the version digit, byte
  // 8 the first bit width (27), and byte 11 the context bits.
  bad_magic[3] = 'x';
  EXPECT_EXIT(expand(bad_magic), ::testing::ExitedWithCode(1), "Bad Magic Number");
  Bytes bad_version = stream;
  bad_version[5] = '3';
  EXPECT_EXIT(expand(bad_version), ::testing::ExitedWithCode(1),
              "Wrong version!\nThis is version  2.0\nCompression was with version  3.0");
  Bytes bad_bits = stream;
  bad_bits[8] = 26;
  EXPECT_EXIT(expand(bad_bits), ::testing::ExitedWithCode(1), "F_bits=26, B_bits=32");
  Bytes bad_context = stream;
  bad_context[11] = 40;
  EXPECT_EXIT(expand(bad_context), ::testing::ExitedWithCode(1), "Bits of context must be between 0 and 20");
  // Twelve header bytes plus two coded bytes are too few to read the stream.
  Bytes truncated(stream.begin(), stream.begin() + 14);
  EXPECT_EXIT(expand(truncated), ::testing::ExitedWithCode(1), "Bad input file");
  EXPECT_EXIT(expand({}), ::testing::ExitedWithCode(1), "Bad Magic Number");
}

TEST_F(BitContextCompressorDeathTest, TooManyContextBitsLeaveTheOutputEmpty) {
  EXPECT_EXIT(compress({1, 2, 3}, 21), ::testing::ExitedWithCode(1), "Bits of context must be between 0 and 20");
  // What the refused run leaves is looked at in this process: a death test's child may be
  // a fresh run of the executable, in a temporary folder of its own.
  const Fatal_Hook previous = set_fatal_hook([](const char* message) { throw std::runtime_error(message); });
  EXPECT_THROW(compress({1, 2, 3}, 21), std::runtime_error);
  set_fatal_hook(previous);
  // The refused run has still created the output file, with nothing in it.
  EXPECT_TRUE(std::filesystem::exists(packed));
  EXPECT_EQ(std::filesystem::file_size(packed), 0u);
  const std::string absent = dir.file("absent");
  const char* paths[2] = {absent.c_str(), packed.c_str()};
  // A missing input is reported with its path before any compression starts.
  EXPECT_EXIT(sac_main(0, paths), ::testing::ExitedWithCode(1), "cannot read file .*absent");
}

}  // namespace
