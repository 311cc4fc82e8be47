/*
 * Runs the floating-point SPIHT coders, raw-bit and arithmetic, end to end through the shared
 * codec globals and the stream file named by spiht_file_name. Each test builds a synthetic image
 * with Coded_Image and sets Codec_Settings.bit_rate, which both encoders and decoders read. It
 * then encodes and decodes from that same file, so an encode must come before every decode. The
 * fixture clears codec state, processing options and pipeline buffers before and after each test,
 * and keeps the wavelet from use_antonini alive. Tests run inside a temporary directory, so the
 * stream file never outlives its test.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "subband/fatal_error.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/support/test_support.h"

namespace {

using namespace spiht_test;

class SpihtFloatCoders : public ::testing::Test {
 protected:
  // Every test starts from defaults, so a rate, peak or buffer pointer left by an earlier test
  // cannot change this one's streams.
  void SetUp() override {
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
    wavelet_ = use_antonini();
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the global is cleared while wavelet_
    // still owns the filter bank and never points at freed memory.
    Codec_Buffers.wavelet = nullptr;
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
  }

  // psnr is derived from the decoder's reported error sum, file_size is the stream's length on
  // disk, budget is spiht_byte_budget for the same rate and sides, and max_error is the decoder's
  // largest sample error.
  struct Result {
    double psnr;
    long long file_size;
    int budget;
    std::uint16_t max_error;
  };

  // Encodes and decodes with one coder at one rate.
  Result code(Coded_Image& image, bool raw, float rate, double peak) {
    // Set before encoding because the encoders take the rate only from this global, not from an
    // argument.
    Codec_Settings.bit_rate = rate;
    image.install();
    // The height is narrowed to 16 bits for the encoder's row argument. Both encoders are expected
    // to return 1 here, while the decoders are expected to return 0 below.
    EXPECT_EQ(raw ? spiht_encode_raw(static_cast<std::uint16_t>(image.height), image.flag())
                  : spiht_encode_ac(static_cast<std::uint16_t>(image.height), image.flag()),
              1);
    // Measured before decoding, from the file in the temporary working directory, as a long long
    // so it compares directly with the int budget.
    const long long size = static_cast<long long>(std::filesystem::file_size(spiht_file_name));
    float sse = -1;
    std::uint16_t max_error = 0;
    EXPECT_EQ(raw ? spiht_decode_raw(&sse, &max_error) : spiht_decode_ac(&sse, &max_error), 0);
    // The reported error sum is that of the reconstruction written to the result buffer.
    double check = 0;
    for (std::size_t i = 0; i < image.pixels16.size(); ++i) {
      // Differences are taken in double, so an unsigned result larger than its source gives a
      // negative difference instead of wrapping. 8-bit images compare their 8-bit buffers and
      // others their 16-bit ones.
      const double d = image.eight_bit ? static_cast<double>(image.pixels8[i]) - image.result8[i]
                                       : static_cast<double>(image.pixels16[i]) - image.result16[i];
      check += d * d;
    }
    // The decoder sums in float, so the tolerance grows with the sum: for check = 1e6 the two may
    // differ by up to 1001; the +1 covers sums near zero.
    EXPECT_NEAR(sse, check, 1e-3 * check + 1);
    // Mean squared error is the sum over width x height samples, taken against the caller's peak
    // of 255 or 4095.
    return {psnr(sse / (image.width * image.height), peak), size,
            spiht_byte_budget(rate, image.width, image.height), max_error};
  }

  test_support::Temp_Dir dir_;
  test_support::Current_Dir_Guard in_dir_{dir_.path()};
  std::unique_ptr<Filter_Bank_Wavelet> wavelet_;
};

// One 512 x 512 8-bit image is coded by both coders at three rates, each rate double the one
// before.
TEST_F(SpihtFloatCoders, QualityRisesWithTheRateWithinTheBudget) {
  Coded_Image natural(natural_image(512, 512, 255), 512, 512, true);
  for (bool raw : {true, false}) {
    // Starting at 0 means the first rate only has to exceed 1 dB; after that each rate must beat
    // the previous PSNR.
    double previous = 0;
    // Published SPIHT with arithmetic coding on natural 512 x 512 images: about
    // 34, 37 and 40 dB at 0.25, 0.5 and 1.0 bpp (Said and Pearlman 1996); a sanity band.
    const double published[] = {34.0, 37.0, 40.0};
    int step = 0;
    for (float rate : {0.25f, 0.5f, 1.0f}) {
      const Result r = code(natural, raw, rate, 255.0);
      SCOPED_TRACE(std::string(raw ? "raw" : "arithmetic") + " at " + std::to_string(rate));
      // Each doubling of the rate must gain more than 1 dB for both coders.
      EXPECT_GT(r.psnr, previous + 1.0);
      // The budget is checked between coding steps: the file ends a few bytes past it at most.
      EXPECT_LE(r.file_size, r.budget + 4);
      // The coder must also use nearly all of its budget: at 0.25 bpp on 512 x 512 the budget is
      // 8191, so the file must be 8189 to 8195 bytes long.
      EXPECT_GE(r.file_size, r.budget - 2);
      // step walks the rates in order. The raw coder gets a 2 dB margin and the arithmetic one 1
      // dB, so raw at 0.5 bpp must exceed 35 dB.
      EXPECT_GT(r.psnr, published[step++] - (raw ? 2.0 : 1.0));
      previous = r.psnr;
    }
  }
}

TEST_F(SpihtFloatCoders, TwelveBitPhantom) {
  Coded_Image phantom(ct_phantom(512), 512, 512, false);
  // Set once, before both coders and both rates, since code() does not touch it.
  Codec_Buffers.peak_bits = 12;
  for (bool raw : {true, false}) {
    // PSNR of the 12-bit image is taken against 4095, the largest 12-bit sample.
    const Result low = code(phantom, raw, 0.5f, 4095.0);
    const Result high = code(phantom, raw, 2.0f, 4095.0);
    // Quadrupling the rate from 0.5 to 2.0 bpp must gain more than 3 dB.
    EXPECT_GT(high.psnr, low.psnr + 3.0) << raw;
    EXPECT_GT(low.psnr, 40.0) << raw;
    EXPECT_LE(high.file_size, high.budget + 4);
  }
}

// Encoding twice with the same settings must give identical bytes and an identical decoded image,
// so no state left over from the first round may change the second.
TEST_F(SpihtFloatCoders, StreamsAreReproducible) {
  Coded_Image natural(natural_image(256, 128, 255, 3), 256, 128, true);
  for (bool raw : {true, false}) {
    Codec_Settings.bit_rate = 0.7f;
    // The row count and flag are passed as literals here rather than through the image, and the
    // encoder's return is checked before the file is read.
    ASSERT_EQ(raw ? spiht_encode_raw(128, 1) : spiht_encode_ac(128, 1), 1);
    const auto first = file_bytes(spiht_file_name);
    float sse1 = 0, sse2 = 0;
    std::uint16_t m1 = 0, m2 = 0;
    raw ? spiht_decode_raw(&sse1, &m1) : spiht_decode_ac(&sse1, &m1);
    // Copied before the second decode overwrites result8, so the two reconstructions can be
    // compared.
    const auto reconstruction = natural.result8;
    ASSERT_EQ(raw ? spiht_encode_raw(128, 1) : spiht_encode_ac(128, 1), 1);
    EXPECT_EQ(file_bytes(spiht_file_name), first);
    raw ? spiht_decode_raw(&sse2, &m2) : spiht_decode_ac(&sse2, &m2);
    // Exact equality rather than a tolerance, because the same stream must decode to the same
    // float sum.
    EXPECT_EQ(sse1, sse2);
    EXPECT_EQ(natural.result8, reconstruction);
    // The raw stream starts with 'n' and the sides; the arithmetic one with 'o'.
    EXPECT_EQ(first[0], raw ? 0x6E : 0x6F);
  }
}

// A lower rate at decoding reads a prefix of the stream.
TEST_F(SpihtFloatCoders, LowerDecodingRateDecodesAPrefix) {
  Coded_Image natural(natural_image(256, 256, 255, 5), 256, 256, true);
  for (bool raw : {true, false}) {
    Codec_Settings.bit_rate = 1.0f;
    // Coded at 1.0 bpp; the return values are not checked in this test.
    raw ? spiht_encode_raw(256, 1) : spiht_encode_ac(256, 1);
    float full = 0, prefix = 0;
    std::uint16_t m = 0;
    raw ? spiht_decode_raw(&full, &m) : spiht_decode_ac(&full, &m);
    // Only the decoder's rate is lowered, so it stops at the smaller budget inside the 1.0 bpp
    // stream.
    Codec_Settings.bit_rate = 0.3f;
    raw ? spiht_decode_raw(&prefix, &m) : spiht_decode_ac(&prefix, &m);
    // Stopping at 0.3 bpp must leave more than twice the error sum of the full decode.
    EXPECT_GT(prefix, full * 2) << raw;
  }
}

// Truncated or damaged "comp.qrn": a fatal end with a clear message.
TEST_F(SpihtFloatCoders, TruncatedOrCorruptFileIsFatal) {
  Coded_Image natural(natural_image(256, 256, 255, 9), 256, 256, true);
  for (bool raw : {true, false}) {
    Codec_Settings.bit_rate = 0.5f;
    raw ? spiht_encode_raw(256, 1) : spiht_encode_ac(256, 1);
    const auto bytes = file_bytes(spiht_file_name);
    // The coders report the end of data differently: the raw bit file fails a read, and the
    // arithmetic decoder reports the end of the file.
    const char* end_message = raw ? "< Decoder > cannot read from file" : "< Decoder > end of file reached";
    write_bytes(spiht_file_name, std::vector<unsigned char>(bytes.begin(), bytes.begin() + bytes.size() / 3));
    EXPECT_EXIT(raw ? spiht_decode_raw(nullptr, nullptr) : spiht_decode_ac(nullptr, nullptr),
                ::testing::ExitedWithCode(fatal_exit_code), end_message);
    // Three bytes cut into the header. For the arithmetic coder the message is not pinned, because
    // the empty pattern matches any output.
    write_bytes(spiht_file_name, std::vector<unsigned char>(bytes.begin(), bytes.begin() + 3));
    EXPECT_EXIT(raw ? spiht_decode_raw(nullptr, nullptr) : spiht_decode_ac(nullptr, nullptr),
                ::testing::ExitedWithCode(fatal_exit_code), raw ? "cannot read from file" : "");
    // Flipped bytes: the decoder ends cleanly or reports the damage, never reads outside.
    std::mt19937 random(raw ? 1 : 2);
    for (int trial = 0; trial < 6; ++trial) {
      auto damaged = bytes;
      // The first 8 bytes are never touched, so the header still reads and the damage lands in
      // coded data. Each XOR value lies in 1..255 and is never zero, though one byte may be hit
      // twice.
      for (int k = 0; k < 4; ++k) damaged[8 + random() % (damaged.size() - 8)] ^= static_cast<unsigned char>(1 + random() % 255);
      write_bytes(spiht_file_name, damaged);
      // EXPECT_EXIT needs the statement to end its child process, so a decode that runs to its end
      // calls exit(0). The predicate accepts 0 or fatal_exit_code, and any signal or other code
      // fails.
      EXPECT_EXIT(
          {
            float sse = 0;
            std::uint16_t m = 0;
            raw ? spiht_decode_raw(&sse, &m) : spiht_decode_ac(&sse, &m);
            std::exit(0);
          },
          [](int status) {
            return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == fatal_exit_code);
          },
          "");
    }
    // Each decoder gets the other coder's tag byte followed by two zero bytes, and must refuse the
    // file as invalid.
    write_bytes(spiht_file_name, {raw ? static_cast<unsigned char>('o') : static_cast<unsigned char>('n'), 0, 0});
    EXPECT_EXIT(raw ? spiht_decode_raw(nullptr, nullptr) : spiht_decode_ac(nullptr, nullptr),
                ::testing::ExitedWithCode(fatal_exit_code), "invalid < Decoder > file");
  }
}

}  // namespace
