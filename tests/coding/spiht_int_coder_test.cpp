/*
 * Tests the integer-transform SPIHT coder and its precomputed pair, which codes a pyramid the
 * caller has already made in Codec_Buffers.work_image16 and hands it back untransformed. The
 * fixture resets the global state and turns on compare_after_decoding, so the decoder reports its
 * squared error and largest error. It also runs in a temporary directory. code() sets the rate and
 * lifting filter type, then encodes and measures the file. It then decodes while capturing stdout
 * so printed messages can be counted. Tests cover lossless full-rate coding, rising quality and
 * the byte budget, outputs left alone without comparison, and exact precomputed round trips,
 * including negative low-band means. They also cover a stored file, fatal damaged files, and
 * decoders refusing a header whose sides differ from the caller's buffers.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "coding/adaptive_arithmetic.h"
#include "coding/raw_bit_file.h"
#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "subband/fatal_error.h"
#include "subband/int_wavelet2d.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/support/test_support.h"

namespace {

using namespace spiht_test;

class SpihtIntCoder : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
    // With comparison on, the decoder writes its error figures; WithoutComparisonTheOutputsStay
    // turns it off to check that they are left alone.
    Codec_Buffers.compare_after_decoding = 1;
  }
  void TearDown() override {
    // Tests point this global at local vectors that die with the test, so it is cleared before the
    // next test can use it.
    Codec_Buffers.work_image16 = nullptr;
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
  }

  struct Result {
    // The defaults -1 and 999 differ from the 0 the lossless tests expect, so outputs the decoder
    // never writes make those checks fail.
    float mse = -1;
    std::uint16_t max_error = 999;
    long long size = 0;
    std::string printed;
  };
  Result code(Coded_Image& image, float rate, int type) {
    Codec_Settings.bit_rate = rate;
    // The type selects the integer lifting pair: the cases below use 1 for S+P, 4 for 5/3 and 8
    // for 13/7c.
    Processing_Options.filter_type = static_cast<std::uint8_t>(type);
    image.install();
    Result r;
    // Capture starts before the encoder and ends after the decoder, so printed holds both runs'
    // messages.
    testing::internal::CaptureStdout();
    EXPECT_EQ(spiht_encode_int(static_cast<std::uint16_t>(image.height), image.flag()), 1);
    r.size = static_cast<long long>(std::filesystem::file_size(spiht_file_name));
    EXPECT_EQ(spiht_decode_int(&r.mse, &r.max_error), 0);
    r.printed = testing::internal::GetCapturedStdout();
    return r;
  }

  test_support::Temp_Dir dir_;
  test_support::Current_Dir_Guard in_dir_{dir_.path()};
};

TEST_F(SpihtIntCoder, LosslessAtFullRate) {
  struct Case {
    const char* name;
    int side;
    bool eight_bit;
    float rate;
    int type;
  };
  const Case cases[] = {
      {"8-bit natural, S+P, rate 0 means 8 bpp", 512, true, 0.0f, 1},
      {"8-bit natural, 5/3", 256, true, 8.0f, 4},
      {"12-bit phantom, S+P", 512, false, 16.0f, 1},
      {"12-bit phantom, 13/7c", 256, false, 16.0f, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Coded_Image image(c.eight_bit ? natural_image(c.side, c.side, 255) : ct_phantom(c.side), c.side, c.side,
                      c.eight_bit);
    const Result r = code(image, c.rate, c.type);
    EXPECT_EQ(r.mse, 0.0f);
    EXPECT_EQ(r.max_error, 0);
    if (c.eight_bit) {
      EXPECT_EQ(image.result8, image.pixels8);
    } else {
      EXPECT_EQ(image.result16, image.pixels16);
    }
    // The final stage announces itself once while encoding and once while decoding.
    int announcements = 0;
    // Each search restarts one character past the last match, so every occurrence is counted once.
    for (std::size_t at = r.printed.find("Switching coding method at rate"); at != std::string::npos;
         at = r.printed.find("Switching coding method at rate", at + 1))
      ++announcements;
    // Two announcements: one from the encoder and one from the decoder.
    EXPECT_EQ(announcements, 2);
  }
}

TEST_F(SpihtIntCoder, QualityRisesWithTheRate) {
  Coded_Image phantom(ct_phantom(512), 512, 512, false);
  double previous = 0;
  for (float rate : {0.25f, 0.5f, 1.0f, 2.0f}) {
    const Result r = code(phantom, rate, 1);
    const double quality = psnr(r.mse, 4095.0);
    EXPECT_GT(quality, previous) << rate;
    // The budget grows with the rate; at 0.25 bpp on 512 x 512 it is 8191, so the file may be at
    // most 8195 bytes.
    EXPECT_LE(r.size, spiht_byte_budget(rate, 512, 512) + 4) << rate;
    previous = quality;
  }
}

TEST_F(SpihtIntCoder, WithoutComparisonTheOutputsStay) {
  Coded_Image image(natural_image(128, 128, 255), 128, 128, true);
  Codec_Settings.bit_rate = 1.0f;
  Codec_Buffers.compare_after_decoding = 0;
  testing::internal::CaptureStdout();
  spiht_encode_int(128, 1);
  float mse = 123.0f;
  std::uint16_t max_error = 77;
  // With comparison off, the decoder must not write its outputs, so the values 123 and 77 set
  // before the call must survive.
  spiht_decode_int(&mse, &max_error);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mse, 123.0f);
  EXPECT_EQ(max_error, 77);
}

// The precomputed pair codes a pyramid the caller made with the 2-D integer
// transform and gives it back for the caller to invert.
TEST_F(SpihtIntCoder, PrecomputedPyramidRoundTrip) {
  const int side = 256;
  const std::vector<std::uint16_t> source = ct_phantom(side);
  std::vector<std::int16_t> work(source.begin(), source.end());
  // The pipeline globals point at this vector and its sides, which int_wavelet2d_forward reads and
  // transforms in place.
  Codec_Buffers.work_image16 = work.data();
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(work.size());
  Codec_Buffers.work_stride = side;
  Pipeline_Buffers.width = side;
  Processing_Options.filter_type = 4;
  Processing_Options.decomposition = 0;
  Processing_Options.levels = 5;
  ASSERT_TRUE(int_wavelet2d_forward(side, side));
  // Snapshot of the transformed pyramid, which the decode below must reproduce exactly.
  const std::vector<std::int16_t> pyramid = work;
  // 16 bpp is enough for the pyramid to be coded losslessly.
  Codec_Settings.bit_rate = 16.0f;
  testing::internal::CaptureStdout();
  EXPECT_EQ(spiht_encode_int_precomputed(side, 0), 1);
  EXPECT_EQ(Codec_Buffers.precomputed, 1);
  EXPECT_EQ(Codec_Buffers.precomputed_coder_ran, 1);
  // Zeroed, so everything the decoder leaves in work must come from the file.
  std::fill(work.begin(), work.end(), 0);
  EXPECT_EQ(spiht_decode_int_precomputed(), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(work, pyramid);
  // The level count must be unchanged after decoding, so the inverse below undoes exactly five
  // levels.
  EXPECT_EQ(Processing_Options.levels, 5);
  ASSERT_TRUE(int_wavelet2d_inverse(side, side));
  // The integer transform is exactly reversible, so a lossless pyramid inverts back to every
  // source sample.
  EXPECT_EQ(std::vector<std::uint16_t>(work.begin(), work.end()), source);
}

// A pyramid whose low band has a negative mean (the MBWT experiment's: the image's
// mean was removed before the transform) comes back exactly, the mean carried by the
// header; beyond -1000 it is scaled by 1/4 per step, as a positive one.
TEST_F(SpihtIntCoder, NegativeLowBandMeanComesBack) {
  struct Case {
    int low_band;  // the low band's value; the details are the same in every case
    int mean, shift;
  };
  // The shift rises with the magnitude: 0 for low bands of -3 and -2, 2 for -5000 and 3 for
  // -30000.
  const Case cases[] = {{-3, -2, 0}, {-2, -1, 0}, {-5000, -312, 2}, {-30000, -468, 3}, {5000, 313, 2}};
  // With three levels the low band is the top-left 128 >> 3 = 16 samples square.
  const int side = 128, levels = 3, low = side >> levels;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.low_band);
    std::vector<std::int16_t> work(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        work[static_cast<std::size_t>(y) * side + x] = static_cast<std::int16_t>(
            x < low && y < low ? c.low_band : ((x * 7 + y * 3) % 11) - 5 + ((x ^ y) % 97 == 0 ? 900 : 0));
    const std::vector<std::int16_t> pyramid = work;
    Codec_Buffers.work_image16 = work.data();
    Codec_Buffers.work_stride = side;
    Pipeline_Buffers.width = side;
    Pipeline_Buffers.pixel_count = side * side;
    Processing_Options.levels = levels;
    Codec_Settings.bit_rate = 16.0f;
    testing::internal::CaptureStdout();
    spiht_encode_int_precomputed(side, 0);
    std::fill(work.begin(), work.end(), 0);
    spiht_decode_int_precomputed();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(work, pyramid);
    Decoder in;
    in.open(spiht_file_name);
    // The header is read back in the signed form to check the mean and shift the encoder chose.
    const Spiht_File_Header h = read_spiht_header(in, Spiht_Mean_Field::signed_mean);
    in.close();
    EXPECT_EQ(h.mean, c.mean);
    EXPECT_EQ(h.mean_shift, c.shift);
  }
}

// The pixels of the image in tests/data/coding/int_spiht_12bit_128.qrn.
std::vector<std::uint16_t> stored_file_image() {
  // Each sample is 1500 plus 0..612 plus 0, 200 or 400, so every value lies in 1500..2512, inside
  // 12 bits.
  std::vector<std::uint16_t> pixels(128 * 128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      pixels[static_cast<std::size_t>(y) * 128 + x] =
          static_cast<std::uint16_t>(1500 + (x * 37 + y * 91 + (x * y) / 7) % 613 + (x / 16 + y / 16) % 3 * 200);
  return pixels;
}

// A file the integer coder wrote before a negative mean had a form of its own (12-bit
// samples, 128 x 128, "S+P", 16 bits per pixel: lossless; a positive mean with a
// shift) still decodes to its image sample for sample.
TEST_F(SpihtIntCoder, StoredFileWithPositiveMeanReadsAsBefore) {
  // The fixture file is copied under the name the decoder opens, inside the temporary directory.
  std::filesystem::copy_file(test_support::fixture_dir() / "coding" / "int_spiht_12bit_128.qrn", spiht_file_name);
  {
    Decoder in;
    in.open(spiht_file_name);
    const Spiht_File_Header h = read_spiht_header(in, Spiht_Mean_Field::signed_mean);
    in.close();
    EXPECT_EQ(h.width, 128);
    EXPECT_EQ(h.bytes, 2);
    EXPECT_EQ(h.mean_shift, 1);
    EXPECT_EQ(h.mean, 501);
  }
  // No encode runs here. The image provides the source samples that the decoded result and error
  // figures are checked against.
  Coded_Image image(stored_file_image(), 128, 128, false);
  // The filter type and rate match those the stored file was coded with, as its description above
  // states.
  Processing_Options.filter_type = 1;
  Codec_Settings.bit_rate = 16.0f;
  float mse = -1;
  std::uint16_t max_error = 999;
  testing::internal::CaptureStdout();
  EXPECT_EQ(spiht_decode_int(&mse, &max_error), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mse, 0.0f);
  EXPECT_EQ(max_error, 0);
  EXPECT_EQ(image.result16, image.pixels16);
}

TEST_F(SpihtIntCoder, TruncatedOrCorruptFileIsFatal) {
  Coded_Image image(ct_phantom(256), 256, 256, false);
  Codec_Settings.bit_rate = 2.0f;
  testing::internal::CaptureStdout();
  // Flag 0 marks the 12-bit phantom, which is coded at 2 bpp.
  spiht_encode_int(256, 0);
  testing::internal::GetCapturedStdout();
  const auto bytes = file_bytes(spiht_file_name);
  // Half the stream: the arithmetic decoder runs out of data and must report the end of the file.
  write_bytes(spiht_file_name, std::vector<unsigned char>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  EXPECT_EXIT(spiht_decode_int(nullptr, nullptr), ::testing::ExitedWithCode(fatal_exit_code),
              "< Decoder > end of file reached");
  std::mt19937 random(4);
  for (int trial = 0; trial < 6; ++trial) {
    auto damaged = bytes;
    // The first 8 bytes are never altered, so the header stays readable and the damage falls on
    // coded data.
    for (int k = 0; k < 4; ++k) damaged[8 + random() % (damaged.size() - 8)] ^= static_cast<unsigned char>(1 + random() % 255);
    write_bytes(spiht_file_name, damaged);
    EXPECT_EXIT(
        {
          float mse = 0;
          std::uint16_t m = 0;
          spiht_decode_int(&mse, &m);
          std::exit(0);
        },
        [](int status) {
          return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == fatal_exit_code);
        },
        "");
  }
  // A header whose sides are below 64 is refused by the subband image.
  auto tiny = bytes;
  // Byte 0, the tag, is kept, so the file is still taken as this coder's and reaches the size
  // check.
  tiny[1] = tiny[2] = tiny[3] = 0;
  write_bytes(spiht_file_name, tiny);
  EXPECT_EXIT(spiht_decode_int(nullptr, nullptr), ::testing::ExitedWithCode(fatal_exit_code), "");
}

}  // namespace

namespace {

// Every decoder decodes the caller's image: a header of another width or height (one row
// more than the buffers hold, or the largest sides the header can say) is refused before
// anything is sized, decoded or written from it.
TEST_F(SpihtIntCoder, EveryDecoderRefusesAHeaderOfAnotherImage) {
  const int side = 64;
  Coded_Image image(ct_phantom(side), side, side, false);
  // A zeroed work buffer of the caller's 64 x 64 size, for the precomputed decoder.
  std::vector<std::int16_t> work(side * side, 0);
  Codec_Buffers.work_image16 = work.data();
  Codec_Buffers.work_stride = side;
  // The floating-point decoders need a wavelet in Codec_Buffers. The fixture's TearDown does not
  // clear it, so the test clears it itself at the end.
  const auto wavelet = use_antonini();
  Codec_Buffers.wavelet = wavelet.get();
  struct Decoder_Case {
    const char* name;
    bool raw_bits;
    int (*decode)();
  } decoders[] = {
      {"raw", true, [] { return spiht_decode_raw(nullptr, nullptr); }},
      {"arithmetic", false, [] { return spiht_decode_ac(nullptr, nullptr); }},
      {"integer", false, [] { return spiht_decode_int(nullptr, nullptr); }},
      {"precomputed", false, [] { return spiht_decode_int_precomputed(); }},
  };
  struct Side_Case {
    int width, height;
  } sides[] = {{side, side + 1}, {side, 2 * side}, {side + 8, side}, {16368, 16368}};
  for (const Decoder_Case& d : decoders)
    for (const Side_Case& s : sides) {
      Spiht_File_Header header;
      header.width = s.width;
      header.height = s.height;
      header.top_plane = 10;
      header.bytes = 2;
      // The raw decoder reads the raw bit file's format, so its header is written with
      // Bit_Encoder; the other three read the arithmetic coder's format.
      if (d.raw_bits) {
        Bit_Encoder out;
        out.open(spiht_file_name);
        write_spiht_header(out, header);
        out.close();
      } else {
        Encoder out;
        out.open(spiht_file_name);
        write_spiht_header(out, header);
        out.close();
      }
      // Each decoder must exit with the invalid-file message for every mismatched side.
      EXPECT_EXIT(d.decode(), ::testing::ExitedWithCode(fatal_exit_code), "invalid < Decoder > file")
          << d.name << " " << s.width << "x" << s.height;
    }
  // Cleared while the local wavelet still exists, so the global never points at a destroyed object
  // after the test.
  Codec_Buffers.wavelet = nullptr;
}

}  // namespace
