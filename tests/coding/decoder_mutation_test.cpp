// Decoders fed cut and damaged streams of real data: each either decodes something or ends
// with its fatal error, never crashes, hangs or reads out of bounds (run under the sanitizers).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "coding/bit_context.h"
#include "coding/bit_file.h"
#include "coding/context_coder.h"
#include "coding/lzw.h"
#include "coding/ppm.h"
#include "experiments/codec_state.h"
#include "subband/fatal_error.h"
#include "tests/coding/coding_samples.h"
#include "tests/support/test_support.h"

namespace {

using coding_samples::Bytes;
using coding_samples::read_file;
using coding_samples::write_file;

// Exit code 0 (decoded), 255 (fatal coding error) or 1 (shift-add coder failure).
bool ended_cleanly(int status) {
  if (!WIFEXITED(status)) return false;
  const int code = WEXITSTATUS(status);
  return code == 0 || code == 255 || code == 1;
}

// Damaged copies: cut at several lengths, and single bytes flipped across the stream.
std::vector<Bytes> mutations(const Bytes& stream) {
  std::vector<Bytes> result;
  for (std::size_t keep : {std::size_t{0}, std::size_t{1}, stream.size() / 3, stream.size() - 1})
    if (keep < stream.size()) result.emplace_back(stream.begin(), stream.begin() + static_cast<long>(keep));
  for (int k = 1; k <= 5; ++k) {
    Bytes flipped = stream;
    flipped[flipped.size() * k / 6] ^= static_cast<std::uint8_t>(0x5A + k);
    result.push_back(flipped);
  }
  return result;
}

Bytes sample() {
  Bytes slice = coding_samples::ct_slice_bytes();
  if (slice.size() > 60000) slice.resize(60000);
  return slice;
}

const char* const expand_paths[2] = {"damaged", "unpacked"};

class DecoderMutation : public ::testing::Test {
 protected:
  test_support::Temp_Dir dir;
  test_support::Current_Dir_Guard in_dir{dir.path()};
};

TEST_F(DecoderMutation, PpmExpander) {
  const Bytes input = sample();
  if (input.empty()) GTEST_SKIP() << "CT study absent";
  write_file("plain", input);
  std::FILE* in = std::fopen("plain", "rb");
  Bit_File* out = bitfile_open_output("packed");
  ppm_compress_file(in, out, 3);
  bitfile_close_output(out);
  std::fclose(in);
  for (const Bytes& damaged : mutations(read_file("packed"))) {
    write_file("damaged", damaged);
    EXPECT_EXIT(
        {
          platform::headless::install(platform::headless::Script().box(platform::box_ok));
          Bit_File* packed = bitfile_open_input("damaged");
          std::FILE* plain = std::fopen("unpacked", "wb");
          ppm_expand_file(packed, plain, 3);
          std::exit(0);
        },
        ended_cleanly, "");
  }
}

TEST_F(DecoderMutation, HashedContextDecoder) {
  const Bytes input = sample();
  if (input.empty()) GTEST_SKIP() << "CT study absent";
  write_file("plain", input);
  std::FILE* in = std::fopen("plain", "rb");
  std::FILE* out = std::fopen("packed", "wb");
  hcc_encode_file(in, out, 6);
  std::fclose(out);
  std::fclose(in);
  for (const Bytes& damaged : mutations(read_file("packed"))) {
    write_file("damaged", damaged);
    EXPECT_EXIT(
        {
          platform::headless::install(platform::headless::Script().box(platform::box_ok));
          std::FILE* packed = std::fopen("damaged", "rb");
          std::FILE* plain = std::fopen("unpacked", "wb");
          hcc_decode_file(packed, plain, 6);
          std::exit(0);
        },
        ended_cleanly, "");
  }
}

TEST_F(DecoderMutation, LzwExpander) {
  const Bytes input = sample();
  if (input.empty()) GTEST_SKIP() << "CT study absent";
  write_file("plain", input);
  Bit_File* in = bitfile_open_input("plain");
  Bit_File* out = bitfile_open_output("packed");
  lzw_compress(in, out, 8);
  bitfile_close_output(out);
  bitfile_close_input(in);
  for (const Bytes& damaged : mutations(read_file("packed"))) {
    write_file("damaged", damaged);
    EXPECT_EXIT(
        {
          platform::headless::install(platform::headless::Script().box(platform::box_ok));
          Bit_File* packed = bitfile_open_input("damaged");
          Bit_File* plain = bitfile_open_output("unpacked");
          lzw_expand(packed, plain, 8);
          std::exit(0);
        },
        ended_cleanly, "");
  }
}

TEST_F(DecoderMutation, BitContextExpander) {
  const Bytes input = sample();
  if (input.empty()) GTEST_SKIP() << "CT study absent";
  write_file("plain", input);
  const auto saved = Codec_Settings.coder_order;
  Codec_Settings.coder_order = 12;
  const char* compress_paths[2] = {"plain", "packed"};
  sac_main(0, compress_paths);
  Codec_Settings.coder_order = saved;
  for (const Bytes& damaged : mutations(read_file("packed"))) {
    write_file("damaged", damaged);
    EXPECT_EXIT(
        {
          sac_main(1, expand_paths);
          std::exit(0);
        },
        ended_cleanly, "");
  }
}

}  // namespace

namespace {

// The smallest streams that once read out of bounds or never ended.
TEST_F(DecoderMutation, SmallestFaultingStreams) {
  // An escape below the lowest PPM table (order 0, three bytes).
  write_file("damaged", {0x00, 0x0D, 0x6B});
  EXPECT_EXIT(
      {
        platform::headless::install(platform::headless::Script().box(platform::box_ok));
        Bit_File* packed = bitfile_open_input("damaged");
        std::FILE* plain = std::fopen("unpacked", "wb");
        ppm_expand_file(packed, plain, 0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
  // A shift-add stream whose decodes soon consume almost no input: nine zero bytes after
  // its start give 14 MB, forty more than anyone can wait for; the output limit ends it.
  Bytes endless = {0xFF, '2', '3', 'b', ' ', '2', '.', '0', 27, 32, 16, 16, 0x40};
  endless.resize(endless.size() + 40, 0);
  write_file("damaged", endless);
  EXPECT_EXIT(
      {
        Sac_Settings.output_limit = 1 << 20;
        sac_main(1, expand_paths);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "output beyond its limit");
}

}  // namespace

namespace {

// Hosts that catch fatal ends (the fuzz targets) see every coder's fatal text through the
// fatal hook, and an expansion cut short that way gives its memory back.
TEST_F(DecoderMutation, FatalEndsReachTheFatalHook) {
  static std::string seen;
  const Fatal_Hook previous = set_fatal_hook([](const char* message) {
    seen = message;
    throw std::runtime_error(message);
  });
  EXPECT_THROW(coding_fatal_error("< PPM > corrupt stream at %d\n", 7), std::runtime_error);
  EXPECT_EQ(seen, "< PPM > corrupt stream at 7\n");
  write_file("damaged", {'n', 'o', 't', ' ', 's', 'a', 'c'});
  const std::size_t in_use = Sac_Memory.in_use;
  EXPECT_THROW(sac_main(1, expand_paths), std::runtime_error);
  EXPECT_EQ(seen, "Bad Magic Number\n");
  write_file("damaged", {0xFF, '2', '3', 'b', ' ', '1', '.', '0'});
  EXPECT_THROW(sac_main(1, expand_paths), std::runtime_error);
  EXPECT_EQ(seen, "Wrong version!\nThis is version  2.0\nCompression was with version  1.0\n");
  EXPECT_EQ(Sac_Memory.in_use, in_use);
  set_fatal_hook(previous);
}

}  // namespace
