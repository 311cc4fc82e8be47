// The SPIHT coders' streams and reconstructions, pinned byte for byte: any
// change to the passes, the subband images or the transforms that alters a
// coded stream or a decoded image fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "subband/int_wavelet2d.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/support/test_support.h"

namespace {

using namespace spiht_test;

// The bits are copied out of the float so the pinned error figure is compared bit for bit rather
// than by value.
std::uint32_t float_bits(float v) {
  std::uint32_t b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Selects which encoder and decoder pair a case runs.
enum class Coder { raw, arithmetic, integer };

struct Case {
  const char* name;
  Coder coder;
  int width, height, peak;  // peak 255: an 8-bit image; otherwise 16-bit samples
  // decoding_rate is written to the rate global between encoding and decoding, so a lower value
  // decodes only part of the stream.
  float rate, decoding_rate;
  int filter_type;  // the integer coder's lifting pair
  // The factors go to Codec_Settings.test_factor1 and test_factor2. Most cases keep 0.0 and 1.2,
  // and one sets 0.3 and 0.0.
  float factor1, factor2;
  // Pinned: stream size and hash, reconstruction hash, error figure bits, largest error.
  long long size;
  std::uint64_t stream, reconstruction;
  std::uint32_t error;
  int max_error;
};

class SpihtStreamsPinned : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
    wavelet_ = use_antonini();
  }
  void TearDown() override {
    // Both globals may have been pointed at fixture or local storage, so both are cleared before
    // that storage goes away.
    Codec_Buffers.wavelet = nullptr;
    Codec_Buffers.work_image16 = nullptr;
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
  }

  test_support::Temp_Dir dir_;
  test_support::Current_Dir_Guard in_dir_{dir_.path()};
  std::unique_ptr<Filter_Bank_Wavelet> wavelet_;
};

TEST_F(SpihtStreamsPinned, StreamsAndReconstructionsStayTheSame) {
  const Case cases[] = {
      {"arithmetic, 8-bit 512 x 512, 0.5 bpp", Coder::arithmetic, 512, 512, 255, 0.5f, 0.5f, 0, 0.0f, 1.2f, 16385,
       0x505b0805a4d223deull, 0x87bd2b9bfe340910ull, 0x49054410u, 8},
      {"arithmetic, 12-bit 333 x 270, 1.0 bpp", Coder::arithmetic, 333, 270, 4095, 1.0f, 1.0f, 0, 0.0f, 1.2f, 11239,
       0x20c35a919f424021ull, 0x5ce99219e3deaeccull, 0x4c91f82eu, 131},
      {"arithmetic, decoded at a lower rate", Coder::arithmetic, 256, 192, 255, 1.0f, 0.3f, 0, 0.0f, 1.2f, 6144,
       0xabb6a3ed8569579full, 0x485203522aa2f6a3ull, 0x4978bd20u, 23},
      {"raw, 8-bit 512 x 512, 0.5 bpp", Coder::raw, 512, 512, 255, 0.5f, 0.5f, 0, 0.0f, 1.2f, 16385,
       0xd558a991abb68079ull, 0x44fb77f9e0b704d2ull, 0x492096f0u, 8},
      {"raw, 12-bit 200 x 136, factors set", Coder::raw, 200, 136, 4095, 1.5f, 1.5f, 0, 0.3f, 0.0f, 5100,
       0xad4f96b176ade090ull, 0xd686211e420f6251ull, 0x4cba240au, 275},
      {"integer S+P, 8-bit 333 x 270, lossy", Coder::integer, 333, 270, 255, 1.0f, 1.0f, 1, 0.0f, 1.2f, 11238,
       0xf3d2576fa0a588ddull, 0xe120c85dc3e6378dull, 0x409dba6cu, 11},
      {"integer 5/3, 12-bit 300 x 260, lossless", Coder::integer, 300, 260, 4095, 16.0f, 16.0f, 4, 0.0f, 1.2f, 78675,
       0xf4ebe3795616c055ull, 0x261496a4c3539a4full, 0x00000000u, 0},
      {"integer type 17, 8-bit 256 x 256, rate 0", Coder::integer, 256, 256, 255, 0.0f, 0.0f, 17, 0.0f, 1.2f, 31858,
       0x0bbf3cd5087661bfull, 0x5404e4a61fef360full, 0x00000000u, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool eight = c.peak == 255;
    // Every case uses seed 11, so a case's image depends only on its sides and peak.
    Coded_Image image(natural_image(c.width, c.height, c.peak, 11), c.width, c.height, eight);
    // Only peaks of 255 and 4095 appear, which map to 8 and 12 bits.
    Codec_Buffers.peak_bits = static_cast<std::uint8_t>(eight ? 8 : 12);
    // Turned on so the error figures pinned below are written by the decoder.
    Codec_Buffers.compare_after_decoding = 1;
    Codec_Settings.test_factor1 = c.factor1;
    Codec_Settings.test_factor2 = c.factor2;
    Processing_Options.filter_type = static_cast<std::uint8_t>(c.filter_type);
    Codec_Settings.bit_rate = c.rate;
    const auto rows = static_cast<std::uint16_t>(c.height);
    // Output is captured because the integer coder prints while it runs; the captured text is
    // discarded.
    testing::internal::CaptureStdout();
    switch (c.coder) {
      case Coder::raw:
        spiht_encode_raw(rows, image.flag());
        break;
      case Coder::arithmetic:
        spiht_encode_ac(rows, image.flag());
        break;
      case Coder::integer:
        spiht_encode_int(rows, image.flag());
        break;
    }
    // Read before decoding, so the pinned stream is what the encoder wrote.
    const auto stream = file_bytes(spiht_file_name);
    Codec_Settings.bit_rate = c.decoding_rate;
    float error = -1;
    std::uint16_t max_error = 0;
    switch (c.coder) {
      case Coder::raw:
        spiht_decode_raw(&error, &max_error);
        break;
      case Coder::arithmetic:
        spiht_decode_ac(&error, &max_error);
        break;
      case Coder::integer:
        spiht_decode_int(&error, &max_error);
        break;
    }
    testing::internal::GetCapturedStdout();
    // Hashed over raw bytes: 16-bit results count two bytes per sample.
    const std::uint64_t reconstruction = eight ? fnv1a(image.result8.data(), image.result8.size())
                                               : fnv1a(image.result16.data(), image.result16.size() * 2);
    const std::uint64_t stream_hash = fnv1a(stream.data(), stream.size());
    EXPECT_EQ(static_cast<long long>(stream.size()), c.size);
    EXPECT_EQ(stream_hash, c.stream);
    EXPECT_EQ(reconstruction, c.reconstruction);
    EXPECT_EQ(float_bits(error), c.error);
    EXPECT_EQ(max_error, c.max_error);
  }
}

// The precomputed pair: the stream of a caller's pyramid and the pyramid decoded from it.
TEST_F(SpihtStreamsPinned, PrecomputedPyramidStreamStaysTheSame) {
  const int width = 256, height = 192;
  const std::vector<std::uint16_t> source = natural_image(width, height, 4095, 13);
  std::vector<std::int16_t> work(source.begin(), source.end());
  Codec_Buffers.work_image16 = work.data();
  Codec_Buffers.work_stride = width;
  Pipeline_Buffers.width = width;
  Pipeline_Buffers.pixel_count = width * height;
  Processing_Options.filter_type = 4;
  Processing_Options.decomposition = 0;
  Processing_Options.levels = 4;
  // The forward transform takes the height first and then the width.
  ASSERT_TRUE(int_wavelet2d_forward(height, width));
  Codec_Settings.bit_rate = 0.8f;
  testing::internal::CaptureStdout();
  spiht_encode_int_precomputed(height, 0);
  const auto stream = file_bytes(spiht_file_name);
  std::fill(work.begin(), work.end(), 0);
  // The pyramid is zeroed first, so the pinned hash covers only what the decoder wrote.
  spiht_decode_int_precomputed();
  testing::internal::GetCapturedStdout();
  const std::uint64_t stream_hash = fnv1a(stream.data(), stream.size());
  const std::uint64_t pyramid = fnv1a(work.data(), work.size() * 2);
  EXPECT_EQ(stream.size(), 4915u);
  EXPECT_EQ(stream_hash, 0xa354b4064eb18e8bull);
  EXPECT_EQ(pyramid, 0x33c1e1d6a8629614ull);
}

}  // namespace
