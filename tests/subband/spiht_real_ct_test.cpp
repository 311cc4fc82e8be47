// The subband transforms and SPIHT coders on a real head CT slice (512 x 512,
// 16-bit signed samples), read in place from the shared study.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "experiments/codec_state.h"
#include "images/dicom/dicom_image.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_options.h"
#include "subband/int_wavelet2d.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/support/test_support.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

// Fixture that loads the first image of the study's 01.dcm into pixels_ and points the global
// codec and pipeline buffer records at its own vectors. Each test runs inside a fresh temporary
// folder, so scratch files the coders write relative to the current folder land there and go with
// it.
class SpihtRealCt : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip comes before any global state is touched, so a skipped test leaves nothing to undo.
    KESTROVA_REQUIRE_DATA();
    // The globals are reset so that the bit rate, filter type, levels or decomposition set by one
    // test never reach the next.
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
    const std::string path = (test_support::data_dir() / "ct-head" / "01.dcm").string();
    Dicom_Image* images = nullptr;
    int count = 0;
    // dicom_read returns 0 on success and hands back an array of count images, which must be
    // released with dicom_free.
    ASSERT_EQ(dicom_read(path.c_str(), &images, &count, 0), 0);
    ASSERT_GE(count, 1);
    width_ = images[0].width;
    height_ = images[0].height;
    // The samples are read as unsigned 16-bit and copied out before dicom_free releases the block.
    const auto* data = static_cast<const std::uint16_t*>(images[0].data);
    pixels_.assign(data, data + static_cast<std::size_t>(width_) * height_);
    dicom_free(images, count);
    // peak_ is used only by the PSNR test, which rounds it up to a full power-of-two range.
    peak_ = *std::max_element(pixels_.begin(), pixels_.end());
    // pixels8_ is a zero-filled 8-bit original the buffer record points at, and result_ receives
    // the decoded image at the same size.
    pixels8_.assign(pixels_.size(), 0);
    result_.assign(pixels_.size(), 0);
    // The records hold raw pointers into the vectors, so these stay valid only while the vectors
    // keep their size for the rest of the test.
    Codec_Buffers.original8 = pixels8_.data();
    Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(pixels8_.size());
    Codec_Buffers.original16 = pixels_.data();
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width_);
    Pipeline_Buffers.output_image16 = result_.data();
  }
  // The wavelet and work-image pointers are cleared before the reset, so no pointer into a
  // finished test's objects outlives it.
  void TearDown() override {
    Codec_Buffers.wavelet = nullptr;
    Codec_Buffers.work_image16 = nullptr;
    reset_codec_state();
    reset_processing_options();
    Pipeline_Buffers = Pipeline_Buffers_Record{};
  }

  std::unique_ptr<Filter_Bank_Wavelet> wavelet_;
  int width_ = 0, height_ = 0;
  std::uint16_t peak_ = 0;
  std::vector<std::uint16_t> pixels_, result_;
  std::vector<std::uint8_t> pixels8_;
  // dir_ is declared before in_dir_, so the folder exists when the guard enters it. Members are
  // destroyed in reverse order, so the old current folder is restored before the temporary folder
  // is removed.
  test_support::Temp_Dir dir_;
  test_support::Current_Dir_Guard in_dir_{dir_.path()};
};

// The integer S+P coder at the full 16 bits per pixel, with compare_after_decoding set, must
// decode the exact samples. The file must also stay under 512 * 512 * 2 * 6 / 10 = 314572 bytes,
// that is below 9.6 bits per pixel.
TEST_F(SpihtRealCt, IntegerCoderIsLossless) {
  ASSERT_EQ(width_, 512);
  Codec_Settings.bit_rate = 16.0f;
  Codec_Buffers.compare_after_decoding = 1;
  Processing_Options.filter_type = 1;
  // Standard output is captured only to keep the coder's printing out of the log; the captured
  // text is discarded.
  testing::internal::CaptureStdout();
  // spiht_encode_int returns 1 on success; the row count it takes is the slice height.
  ASSERT_EQ(spiht_encode_int(static_cast<std::uint16_t>(height_), 0), 1);
  // mse and max_error start at non-zero values, so the zero expectations below prove that the
  // decoder wrote them.
  float mse = -1;
  std::uint16_t max_error = 1;
  spiht_decode_int(&mse, &max_error);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(mse, 0.0f);
  EXPECT_EQ(max_error, 0);
  EXPECT_EQ(result_, pixels_);
  // Lossless coding of a CT slice takes well under its 16 bits per pixel.
  EXPECT_LT(std::filesystem::file_size(spiht_file_name), 512u * 512u * 2u * 6u / 10u);
}

// The arithmetic coder, using the Antonini filter bank, must gain more than 3 dB of PSNR going
// from 0.5 to 2 bits per pixel, and each file must keep within the byte budget for its rate.
TEST_F(SpihtRealCt, ArithmeticCoderQualityRisesWithTheRate) {
  wavelet_ = spiht_test::use_antonini();
  ASSERT_NE(wavelet_, nullptr);
  // The peak is rounded up to 2^bit_width - 1, the full range of the bits the largest sample uses.
  // For example, a peak_ of 40000 has bit width 16, giving 65535.
  const double peak = std::ldexp(1.0, std::bit_width(static_cast<unsigned>(peak_))) - 1;
  double previous = 0;
  for (float rate : {0.5f, 2.0f}) {
    Codec_Settings.bit_rate = rate;
    ASSERT_EQ(spiht_encode_ac(static_cast<std::uint16_t>(height_), 0), 1);
    float sse = 0;
    std::uint16_t max_error = 0;
    spiht_decode_ac(&sse, &max_error);
    // Dividing the decoder's sse by the pixel count gives the mean squared error, and PSNR = 10
    // log10(peak^2 / MSE).
    const double psnr = 10.0 * std::log10(peak * peak / (sse / (width_ * height_)));
    // On the first pass previous is 0, so the 0.5 rate only needs more than 3 dB; the 2.0 rate
    // must beat it by more than 3 dB.
    EXPECT_GT(psnr, previous + 3.0) << rate;
    // The stream file may exceed spiht_byte_budget for the rate and size by at most 4 bytes.
    EXPECT_LE(static_cast<long long>(std::filesystem::file_size(spiht_file_name)),
              spiht_byte_budget(rate, width_, height_) + 4);
    previous = psnr;
  }
}

// The slice's streams and reconstructions, pinned byte for byte (FNV-1a hashes)
// for the three coders, so that no speed-up of the passes, the subband images
// or the transforms changes what a run codes or decodes.
TEST_F(SpihtRealCt, StreamsAndReconstructionsStayTheSame) {
  // The Antonini bank serves the arithmetic and raw-bit cases; the integer case instead selects
  // filter_type 1.
  wavelet_ = spiht_test::use_antonini();
  ASSERT_NE(wavelet_, nullptr);
  Codec_Buffers.compare_after_decoding = 1;
  struct Case {
    int coder;  // 0 arithmetic, 1 raw bits, 2 integer (S+P)
    float rate;
    std::uint64_t stream, reconstruction;
  };
  // Expected FNV-1a hashes of the stream and of the reconstruction; any deliberate change to a
  // coder's output needs new values here.
  const Case cases[] = {
      {0, 0.5f, 0x42e35c3a74d927ecull, 0xe6744c159a1819e4ull},
      {1, 0.5f, 0xe8328111a6ceaa96ull, 0x8f1e2a62d64fde3cull},
      {2, 1.0f, 0xd53a886e919277d0ull, 0x49d8fc04baa71fffull},
  };
  // The integer case comes last, so the filter_type it sets never reaches the arithmetic or raw
  // cases, which run with the value SetUp reset.
  for (const Case& c : cases) {
    Codec_Settings.bit_rate = c.rate;
    const auto rows = static_cast<std::uint16_t>(height_);
    float error = 0;
    std::uint16_t max_error = 0;
    testing::internal::CaptureStdout();
    if (c.coder == 0) {
      spiht_encode_ac(rows, 0);
    } else if (c.coder == 1) {
      spiht_encode_raw(rows, 0);
    } else {
      Processing_Options.filter_type = 1;
      spiht_encode_int(rows, 0);
    }
    // The stream is read back as soon as the encoder has written it, before decoding runs.
    std::ifstream in(spiht_file_name, std::ios::binary);
    const std::vector<char> stream{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (c.coder == 0)
      spiht_decode_ac(&error, &max_error);
    else if (c.coder == 1)
      spiht_decode_raw(&error, &max_error);
    else
      spiht_decode_int(&error, &max_error);
    testing::internal::GetCapturedStdout();
    const std::uint64_t stream_hash = spiht_test::fnv1a(stream.data(), stream.size());
    // result_ is hashed as raw bytes, two per 16-bit sample in the machine's byte order.
    const std::uint64_t reconstruction = spiht_test::fnv1a(result_.data(), result_.size() * 2);
    EXPECT_EQ(stream_hash, c.stream) << c.coder;
    EXPECT_EQ(reconstruction, c.reconstruction) << c.coder;
  }
}

// Integer 2D lifting, forward then inverse, must return the slice exactly for every combination of
// three decomposition layouts and four filter types, 12 runs in all.
TEST_F(SpihtRealCt, TwoDimensionalLiftingRoundTripsTheSlice) {
  // The reader spreads the slice over the full 16 bits; its top 12 bits fit the
  // signed 16-bit work image with room for the transform's growth.
  std::vector<std::int16_t> slice(pixels_.size());
  // Shifting right by 4 keeps the top 12 bits, so 65535 becomes 4095, well under the int16 maximum
  // of 32767.
  std::transform(pixels_.begin(), pixels_.end(), slice.begin(),
                 [](std::uint16_t v) { return static_cast<std::int16_t>(v >> 4); });
  // work is transformed in place, while slice stays as the reference.
  std::vector<std::int16_t> work = slice;
  Codec_Buffers.work_image16 = work.data();
  Pipeline_Buffers.pixel_count = static_cast<std::int32_t>(work.size());
  Codec_Buffers.work_stride = static_cast<std::uint16_t>(width_);
  // Six levels halve 512 down to 8 samples per side in the coarsest band.
  Processing_Options.levels = 6;
  for (int layout : {0, 1, 5})
    for (int type : {1, 4, 7, 21}) {
      Processing_Options.filter_type = static_cast<std::uint8_t>(type);
      Processing_Options.decomposition = static_cast<std::uint8_t>(layout);
      ASSERT_TRUE(int_wavelet2d_forward(static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(width_)));
      // Requiring the forward transform to change the image keeps an identity transform from
      // passing the round trip.
      ASSERT_NE(work, slice);
      ASSERT_TRUE(int_wavelet2d_inverse(static_cast<std::uint16_t>(height_), static_cast<std::uint16_t>(width_)));
      // Each pass starts from the restored image, and an assertion failure stops the loop at the
      // first layout and type that does not round-trip.
      ASSERT_EQ(work, slice) << "layout " << layout << ", type " << type;
    }
}

}  // namespace
