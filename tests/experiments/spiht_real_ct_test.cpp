// The SPIHT experiments on a real head CT slice (512 x 512, 12 significant bits
// once the loader has shifted the signed range), read in place from the shared study.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "experiments/spiht_e_experiment.h"
#include "experiments/spiht_experiment.h"
#include "images/current_image.h"
#include "platform/system.h"
#include "tests/experiments/experiment_fixture.h"

namespace {

using namespace experiment_test;

// For example, a peak of 4095 and an MSE of 1 give about 72.2 dB; an MSE of 0 gives infinity.
double psnr(double mse, double peak) { return 10.0 * std::log10(peak * peak / mse); }

class SpihtRealCt : public Experiment_Test {
 protected:
  void SetUp() override {
    KESTROVA_REQUIRE_DATA();
    Experiment_Test::SetUp();
    const std::string path = (test_support::data_dir() / "ct-head" / "05.dcm").string();
    ASSERT_NE(open_image_file(path.c_str()), 0);
    ASSERT_NE(Current_Image.pixels16, nullptr);
    width_ = Current_Image.width;
    height_ = Current_Image.height;
    bits_ = Current_Image.high_bit;
    // Copies the samples so the slices do not depend on Current_Image afterwards.
    pixels_.assign(Current_Image.pixels16, Current_Image.pixels16 + static_cast<std::size_t>(width_) * height_);
  }

  // Runs SPIHT with the "9/7 Transform" and returns the slice's error against its source.
  double run_lossy(Slice& slice, float rate) {
    Codec_Settings.bit_rate = rate;
    Processing_Options.filter_type = 12;
    Processing_Options.kernel_name = "9/7 Transform";
    slice.prepare();
    platform::headless::Session session(results_box());
    EXPECT_EQ(run_spiht({}, static_cast<std::uint16_t>(slice.height), slice.pixels8.data(), slice.source16()), 1);
    // At 0.5 bits per pixel on 512 x 512 the file may hold at most 16384 + 4 bytes.
    EXPECT_LE(std::filesystem::file_size("comp.qrn"), static_cast<std::uintmax_t>(rate * width_ * height_ / 8 + 4));
    return slice.mse();
  }

  int width_ = 0, height_ = 0, bits_ = 0;
  std::vector<std::uint16_t> pixels_;
};

TEST_F(SpihtRealCt, LossyRatesRaiseThePsnr) {
  ASSERT_EQ(width_, 512);
  ASSERT_EQ(bits_, 12);
  Slice slice(pixels_, width_, height_, bits_);
  const double low = psnr(run_lossy(slice, 0.5f), 4095.0);
  const double high = psnr(run_lossy(slice, 1.0f), 4095.0);
  RecordProperty("psnr_at_0_5", std::to_string(low));
  RecordProperty("psnr_at_1_0", std::to_string(high));
  EXPECT_GT(low, 40.0);
  // Doubling the rate must gain more than 2 dB.
  EXPECT_GT(high, low + 2.0);
}

TEST_F(SpihtRealCt, ReversibleSpihtEIsLossless) {
  Slice slice(pixels_, width_, height_, bits_);
  Processing_Options.reversible = 1;
  Codec_Settings.spiht_lossless = 1;
  Processing_Options.filter_type = 1;
  Processing_Options.kernel_name = "S+P      ";
  // The level count comes from spiht_e_level_count for the slice's size.
  Processing_Options.levels = static_cast<std::uint8_t>(spiht_e_level_count(width_, height_));
  slice.prepare();
  platform::headless::Session session(results_box());
  testing::internal::CaptureStdout();
  EXPECT_EQ(run_spiht_experimental({}, static_cast<std::uint16_t>(height_), slice.pixels8.data(), slice.source16()), 1);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(slice.result16, slice.pixels16);
  // Lossless at well under the 16 bits of the raw samples.
  EXPECT_LT(std::filesystem::file_size("comp.qrn"), static_cast<std::uintmax_t>(width_) * height_ * 2 / 3);
}

// OpenJPEG's irreversible 9/7 at the same rate on the slice's 8-bit view: SPIHT
// should be within 1.5 dB of it or better.
TEST_F(SpihtRealCt, EightBitViewMatchesOpenJpeg) {
  std::vector<std::uint16_t> view(pixels_.size());
  // Shifting right by bits_ - 8, which is 4 for 12 bits, keeps each sample's top 8 bits.
  for (std::size_t i = 0; i < view.size(); ++i) view[i] = static_cast<std::uint16_t>(pixels_[i] >> (bits_ - 8));
  Slice slice(view, width_, height_, 8);
  const double spiht = psnr(run_lossy(slice, 0.5f), 255.0);

  {
    std::ofstream pgm("view.pgm", std::ios::binary);
    // A binary PGM header with a maximum value of 255, followed by the raw 8-bit samples.
    pgm << "P5\n" << width_ << " " << height_ << "\n255\n";
    pgm.write(reinterpret_cast<const char*>(slice.pixels8.data()), static_cast<std::streamsize>(slice.pixels8.size()));
  }
  // Ratio 16 of 8-bit samples is 0.5 bits per pixel.
  if (platform::run_program({"opj_compress", "-i", "view.pgm", "-o", "view.j2k", "-r", "16", "-I"}, "opj.log") != 0)
    GTEST_SKIP() << "opj_compress (libopenjp2-tools) not available";
  ASSERT_EQ(platform::run_program({"opj_decompress", "-i", "view.j2k", "-o", "back.pgm"}, "opj.log"), 0);
  // 512 * 512 / 16 = 16384 bytes, plus 64 bytes of slack for the codestream headers.
  EXPECT_LE(std::filesystem::file_size("view.j2k"), static_cast<std::uintmax_t>(width_ * height_ / 16 + 64));

  std::ifstream back("back.pgm", std::ios::binary);
  std::string magic;
  back >> magic;
  // The header's numbers, past the comment line OpenJPEG writes.
  auto number = [&back] {
    back >> std::ws;
    while (back.peek() == '#') {
      std::string comment;
      std::getline(back, comment);
      back >> std::ws;
    }
    int value = 0;
    back >> value;
    return value;
  };
  const int w = number(), h = number();
  // The maximum value is read and discarded.
  number();
  // Consumes the single whitespace byte between the header and the raster.
  back.get();
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(w, width_);
  ASSERT_EQ(h, height_);
  std::vector<unsigned char> decoded(static_cast<std::size_t>(w) * h);
  back.read(reinterpret_cast<char*>(decoded.data()), static_cast<std::streamsize>(decoded.size()));
  ASSERT_TRUE(back);
  double sum = 0;
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const double d = double(decoded[i]) - slice.pixels8[i];
    sum += d * d;
  }
  // The error is measured against the same 8-bit view SPIHT coded, over every pixel.
  const double openjpeg = psnr(sum / static_cast<double>(decoded.size()), 255.0);
  RecordProperty("spiht_psnr", std::to_string(spiht));
  RecordProperty("openjpeg_psnr", std::to_string(openjpeg));
  EXPECT_GT(spiht, openjpeg - 1.5) << "SPIHT " << spiht << " dB, OpenJPEG " << openjpeg << " dB";
}

}  // namespace
