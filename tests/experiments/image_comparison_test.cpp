#include "experiments/image_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "experiments/codec_state.h"
#include "images/current_image.h"
#include "pipeline/pipeline_buffers.h"
#include "platform/headless_gtest.h"
#include "resources/resources.h"
#include "tests/support/test_support.h"

namespace {

using platform::headless::act::click;
using platform::headless::act::expect_text;
using platform::headless::act::set_text;

class ImageComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_codec_state();
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.output_image = nullptr;
    Pipeline_Buffers.output_image16 = nullptr;
  }
  void TearDown() override {
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.output_image = nullptr;
    Pipeline_Buffers.output_image16 = nullptr;
    platform::reset_windows();
  }
  // The reference of width x height and the whole image as the region.
  void use_reference(std::vector<float>& reference, int width, int height) {
    Pipeline_Buffers.work_image = reference.data();
    Pipeline_Buffers.width = static_cast<std::uint16_t>(width);
    Image_Comparison.reference_height = static_cast<std::uint16_t>(height);
    Image_Comparison.roi_x = Image_Comparison.roi_y = 0;
    Image_Comparison.roi_width = static_cast<std::uint16_t>(width);
    Image_Comparison.roi_height = static_cast<std::uint16_t>(height);
  }
};

// Rounding, clamping at both ends, and the chi-square's division by l + 1, worked by hand:
// l = 255 (255.6 rounds to 256), 0 (-0.4), 10, 3; errors 5, 2, 0, 3.
TEST_F(ImageComparison, TwoByTwoPairWorkedByHand) {
  std::vector<float> reference = {255.6f, -0.4f, 10.0f, 3.0f};
  const std::vector<std::uint8_t> test = {250, 2, 10, 0};
  use_reference(reference, 2, 2);
  std::uint8_t out8 = 0;
  std::uint16_t out16 = 0;
  Pipeline_Buffers.output_image = &out8;
  Pipeline_Buffers.output_image16 = &out16;
  float squares = -1.0f;
  std::uint16_t largest = 99;
  compare_images(test.data(), nullptr, 2, &squares, &largest, 0);
  EXPECT_EQ(squares, 38.0f);
  EXPECT_EQ(largest, 5);
  EXPECT_DOUBLE_EQ(Image_Comparison.abs_error_sum, 10.0);
  EXPECT_DOUBLE_EQ(Image_Comparison.reference_square_sum, 65025.0 + 100.0 + 9.0);
  EXPECT_DOUBLE_EQ(Image_Comparison.cross_sum, 250.0 * 255 + 100.0);
  EXPECT_DOUBLE_EQ(Image_Comparison.reference_sum, 268.0);
  EXPECT_DOUBLE_EQ(Image_Comparison.chi_square_sum, 25.0 / 256 + 4.0 + 9.0 / 4);
  // An 8-bit comparison drops the 16-bit result pointer and keeps the 8-bit one.
  EXPECT_EQ(Pipeline_Buffers.output_image16, nullptr);
  EXPECT_EQ(Pipeline_Buffers.output_image, &out8);

  Image_Comparison.pqs_factor1 = 0.001;
  Image_Comparison.pqs_factor4 = 2.0;
  Image_Comparison.pqs_factor5 = 1.5;
  const Comparison_Measures m = derive_comparison_measures(squares, largest, 4, comparison_peak_square(false, 8));
  EXPECT_DOUBLE_EQ(*m.mse, 9.5);
  EXPECT_NEAR(*m.psnr, 38.353567555790626, 1e-12);  // 10 log10(65025 x 4 / 38)
  EXPECT_DOUBLE_EQ(*m.ad, 2.5);
  EXPECT_NEAR(*m.image_fidelity, 1.0 - 38.0 / 65134.0, 1e-15);
  EXPECT_NEAR(*m.correlation_quality, 63850.0 / 268.0, 1e-12);
  EXPECT_NEAR(*m.chi_square, 6.34765625 / 4, 1e-15);
  // -0.011878 AD + 0.001042 M + 0.640216 F4 - 0.045676 F5 + 18805.557 F1 - 0.334955 chi
  EXPECT_NEAR(*m.vqm, 19.46144, 1e-4);
  const float expected_vam[6] = {2.5f, 5.0f, 2.0f, 1.5f, 0.001f, 6.34765625f / 4};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m.vam[i], expected_vam[i]) << i;
}

TEST_F(ImageComparison, SixteenBitPathClampsAtTheMaximumSample) {
  std::vector<float> reference = {5000.0f, 4094.6f, -3.0f, 100.0f};
  const std::vector<std::uint16_t> test = {4095, 4000, 0, 90};
  use_reference(reference, 2, 2);
  Codec_Buffers.max_sample = 4095.0f;
  std::uint8_t out8 = 0;
  Pipeline_Buffers.output_image = &out8;
  float squares = 0;
  std::uint16_t largest = 0;
  compare_images(nullptr, test.data(), 2, &squares, &largest, 0);
  // l = 4095, 4095, 0, 100
  EXPECT_EQ(squares, 95.0f * 95 + 100.0f);
  EXPECT_EQ(largest, 95);
  EXPECT_DOUBLE_EQ(Image_Comparison.reference_sum, 4095.0 * 2 + 100.0);
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
}

// MSE and PSNR from scikit-image (skimage.metrics), AD, IF, CQ and chi-square from numpy,
// on reference r and test t of 16 x 12 pixels:
//   8-bit:  r = (37 x + 11 y) mod 256,  t = clip(r + (x y mod 7) - 3, 0, 255), data range 255
//   12-bit: r = (523 x + 97 y) mod 4096, t = clip(r + ((x + 2 y) mod 21) - 10, 0, 4095), range 4095
TEST_F(ImageComparison, MeasuresMatchScikitImageAndNumpy) {
  struct Case {
    bool wide;
    double mse, psnr;
    int max_error;
    double ad, fidelity, cq, chi;
  };
  const Case cases[] = {
      {false, 4.963541666666667, 41.17288688933134, 3, 1.953125, 0.9997488912216798, 163.50565435082873,
       0.10824167051425837},
      {true, 34.770833333333336, 56.83292712889215, 10, 5.0625, 0.9999935022838168, 2700.779273216689,
       0.05791977453485744},
  };
  const int width = 16, height = 12;
  for (const Case& c : cases) {
    std::vector<float> reference(width * height);
    std::vector<std::uint8_t> test8(reference.size());
    std::vector<std::uint16_t> test16(reference.size());
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int i = x + y * width;
        const int r = c.wide ? (523 * x + 97 * y) % 4096 : (37 * x + 11 * y) % 256;
        const int t = c.wide ? std::clamp(r + (x + 2 * y) % 21 - 10, 0, 4095) : std::clamp(r + (x * y) % 7 - 3, 0, 255);
        reference[i] = static_cast<float>(r);
        test8[i] = static_cast<std::uint8_t>(t);
        test16[i] = static_cast<std::uint16_t>(t);
      }
    }
    use_reference(reference, width, height);
    Codec_Buffers.max_sample = 255.0f;  // another window's peak: the comparison uses its own
    std::string error;
    const auto m = measure_comparison({c.wide, c.wide ? 12 : 8},
                                      {test8.data(), c.wide ? test16.data() : nullptr, width, height}, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(Codec_Buffers.max_sample, 255.0f);
    EXPECT_EQ(Pipeline_Buffers.pixel_count, width * height);
    EXPECT_NEAR(*m->mse, c.mse, 1e-9) << c.wide;
    EXPECT_NEAR(*m->psnr, c.psnr, 1e-9) << c.wide;
    EXPECT_EQ(m->max_error, c.max_error);
    EXPECT_NEAR(*m->ad, c.ad, 1e-12);
    EXPECT_NEAR(*m->image_fidelity, c.fidelity, 1e-12);
    EXPECT_NEAR(*m->correlation_quality, c.cq, 1e-9);
    EXPECT_NEAR(*m->chi_square, c.chi, 1e-12);
    // The VAM components went into the record.
    EXPECT_FLOAT_EQ(Image_Comparison.vam_v1, static_cast<float>(c.ad));
    EXPECT_FLOAT_EQ(Image_Comparison.vam_v2, static_cast<float>(c.max_error));
    EXPECT_EQ(Image_Comparison.vqm, *m->vqm);
  }
}

TEST_F(ImageComparison, RegionIsWalkedOverItsColumnsAndRowsOnly) {
  const int width = 40, height = 6;
  std::vector<float> reference(width * height, 100.0f);
  std::vector<std::uint8_t> test(reference.size(), 100);
  for (int y = 0; y < height; ++y) {
    test[9 + y * width] = 0;    // column 9: left of the region
    test[10 + y * width] = 99;  // first column of the region
    test[29 + y * width] = 98;  // last column
    test[30 + y * width] = 0;   // right of the region
  }
  use_reference(reference, width, height);
  Image_Comparison.roi_x = 10;
  Image_Comparison.roi_width = 20;
  Image_Comparison.roi_y = 1;
  Image_Comparison.roi_height = 4;
  float squares = 0;
  std::uint16_t largest = 0;
  compare_images(test.data(), nullptr, height, &squares, &largest, 0);
  EXPECT_EQ(largest, 2);
  EXPECT_EQ(squares, 4.0f * (1 + 4));
  EXPECT_DOUBLE_EQ(Image_Comparison.reference_sum, 100.0 * 20 * 4);
}

TEST_F(ImageComparison, IdenticalImagesHaveNoPsnrLineAndFullFidelity) {
  std::vector<float> reference(64);
  std::vector<std::uint8_t> test(64);
  for (int i = 0; i < 64; ++i) test[i] = static_cast<std::uint8_t>(reference[i] = static_cast<float>(3 * i));
  use_reference(reference, 8, 8);
  const auto m = measure_comparison({}, {test.data(), nullptr, 8, 8}, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->mse, 0.0);
  EXPECT_EQ(m->max_error, 0);
  EXPECT_FALSE(m->errors);
  EXPECT_EQ(*m->image_fidelity, 1.0);
  EXPECT_EQ(*m->chi_square, 0.0);
  const std::string report = comparison_report(*m, false);
  EXPECT_EQ(report.find("Peak Signal"), std::string::npos);
  EXPECT_NE(report.find("\tIF:  1.000\n"), std::string::npos);
  EXPECT_NE(report.find("\tPQS:  5.797\n\n"), std::string::npos);
}

TEST_F(ImageComparison, ReportKeepsItsTextsAndOrder) {
  Comparison_Measures m;
  m.mse = 9.5;
  m.max_error = 5;
  m.errors = true;
  m.psnr = 38.3535675;
  m.ad = 2.5;
  m.image_fidelity = 0.99941659;
  m.correlation_quality = 238.2462686;
  m.chi_square = 1.5869140625;
  for (int i = 0; i < 5; ++i) m.pqs_factor[i] = 0.5 * (i + 1);
  m.pqs = 4.25;
  m.vqm = 19.461445f;
  EXPECT_EQ(comparison_report(m, false),
            "\tComparison of images !!!\n\n"
            "\tMean Square Error:  9.500\n"
            "\tMaximum Error:  5\n"
            "\tPeak Signal to Noise Ratio: 38.354\n"
            "\tAD:  2.500\n"
            "\tIF:  0.999\n"
            "\tCQ:  238.246\n"
            "\tChi kwadrat:  1.587\n\n"
            "\tPQS-factor1:  0.500000\n"
            "\tPQS-factor2:  1.000000\n"
            "\tPQS-factor3:  1.500000\n"
            "\tPQS-factor4:  2.000000\n"
            "\tPQS-factor5:  2.500000\n"
            "\tPQS:  4.250\n\n"
            "\tVQM:  19.461\n");
  EXPECT_EQ(comparison_report(m, true), "\tComparison of images !!!\n\n\tVQM:  19.461\n");
}

TEST_F(ImageComparison, EmptyRegionAndZeroReferenceAreNotAvailable) {
  std::vector<float> reference(100, 0.0f);
  std::vector<std::uint8_t> test(100, 7);
  use_reference(reference, 10, 10);
  Image_Comparison.roi_width = 0;
  auto m = measure_comparison({}, {test.data(), nullptr, 10, 10}, nullptr);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->mse);
  EXPECT_FALSE(m->ad);
  EXPECT_FALSE(m->chi_square);
  EXPECT_FALSE(m->vqm);
  EXPECT_FALSE(m->pqs_factor[0]);  // a reference of zeros: nothing to relate the noise to
  EXPECT_EQ(Image_Comparison.vqm, 0.0f);
  EXPECT_EQ(Image_Comparison.vam_v5, 0.0f);
  std::string report = comparison_report(*m, false);
  EXPECT_NE(report.find("\tMean Square Error:  not available\n"), std::string::npos);
  EXPECT_NE(report.find("\tVQM:  not available\n"), std::string::npos);
  EXPECT_EQ(report.find("nan"), std::string::npos);
  EXPECT_EQ(report.find("inf"), std::string::npos);

  // The whole region of a zero reference: errors are measured, IF and CQ are not.
  Image_Comparison.roi_width = 10;
  m = measure_comparison({}, {test.data(), nullptr, 10, 10}, nullptr);
  ASSERT_TRUE(m);
  EXPECT_DOUBLE_EQ(*m->mse, 49.0);
  EXPECT_FALSE(m->image_fidelity);
  EXPECT_FALSE(m->correlation_quality);
  report = comparison_report(*m, false);
  EXPECT_NE(report.find("\tIF:  not available\n\tCQ:  not available\n"), std::string::npos);
  EXPECT_EQ(report.find("nan"), std::string::npos);
}

TEST_F(ImageComparison, TestImageOfAnotherSizeIsRefused) {
  std::vector<float> reference(12 * 10, 1.0f);
  use_reference(reference, 12, 10);
  std::vector<std::uint8_t> small(10 * 10, 1);
  Image_Comparison.abs_error_sum = 123.0;
  std::string error;
  EXPECT_FALSE(measure_comparison({}, {small.data(), nullptr, 10, 10}, &error));
  EXPECT_EQ(error, "The test image (10 x 10) must have the size of the reference image (12 x 10)!");
  EXPECT_EQ(Image_Comparison.abs_error_sum, 123.0);  // nothing was measured
  EXPECT_EQ(Pipeline_Buffers.width, 12);
  // A region reaching past the image is cut to it by the walk itself.
  std::vector<std::uint8_t> same(12 * 10, 1);
  Image_Comparison.roi_width = 60000;
  Image_Comparison.roi_height = 60000;
  float squares = 1;
  std::uint16_t largest = 1;
  compare_images(same.data(), nullptr, 10, &squares, &largest, 0);
  EXPECT_DOUBLE_EQ(Image_Comparison.reference_sum, 120.0);
}

// The same pair of stored values in several encodings: unsigned files keep their values
// as samples, signed ones lose their smallest value (the sign offset). Each image gets its
// own offset back, so the errors are those of the stored values in every encoding:
// differences 0, 1, -2, 3 repeating, and one test pixel 60 below the reference's minimum
// (so the test's minimum moves), on a 12-bit reference of 8 x 4 pixels.
TEST_F(ImageComparison, EncodingsOfTheSameValuesMeasureTheSame) {
  const int width = 8, height = 4, n = width * height;
  struct Case {
    const char* name;
    int base;  // the stored values are base + 300 x + 7 y (+ the differences)
    bool reference_signed, test_signed;
  };
  const Case cases[] = {
      {"both unsigned", 500, false, false},
      {"both signed below zero", -2000, true, true},
      {"both signed above zero", 128, true, true},
      {"unsigned reference, signed test", 500, false, true},
      {"signed reference, unsigned test", 500, true, false},
  };
  const int differences[4] = {0, 1, -2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int> stored_ref(n), stored_test(n);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const int i = x + y * width;
        stored_ref[i] = c.base + 300 * x + 7 * y;
        stored_test[i] = stored_ref[i] + differences[i % 4];
      }
    stored_test[0] = c.base - 60;  // reference 0 there: error 60
    const int ref_min = *std::min_element(stored_ref.begin(), stored_ref.end());
    const int test_min = *std::min_element(stored_test.begin(), stored_test.end());
    const int ref_offset = c.reference_signed ? ref_min : 0, test_offset = c.test_signed ? test_min : 0;
    std::vector<float> reference(n);
    std::vector<std::uint16_t> ref16(n), test16(n);
    for (int i = 0; i < n; ++i) {
      ref16[i] = static_cast<std::uint16_t>(stored_ref[i] - ref_offset);
      reference[i] = ref16[i];
      test16[i] = static_cast<std::uint16_t>(stored_test[i] - test_offset);
    }
    use_reference(reference, width, height);
    Codec_Buffers.max_sample = 255.0f;  // another window's
    const Comparison_Reference r = comparison_reference(ref16.data(), ref16.size(), static_cast<float>(ref_offset));
    std::string error;
    const auto m =
        measure_comparison(r, {nullptr, test16.data(), width, height, static_cast<float>(test_offset)}, &error);
    ASSERT_TRUE(m) << error;
    // Errors: 60 at pixel 0, then 1, 2 and 3 eight times each (0 at the other seven of
    // every fourth pixel).
    const double squares = 3600.0 + 8 * (1 + 4 + 9);
    EXPECT_NEAR(*m->mse, squares / n, 1e-12);
    EXPECT_EQ(m->max_error, 60);
    EXPECT_NEAR(*m->ad, (60.0 + 8 * 6) / n, 1e-12);
    // The peak is the reference's own: its samples span 12 bits in every encoding here.
    EXPECT_NEAR(*m->psnr, 10 * std::log10(4095.0 * 4095.0 * n / squares), 1e-9);
    EXPECT_EQ(Codec_Buffers.max_sample, 255.0f);
    EXPECT_EQ(Pipeline_Buffers.work_image, reference.data());
  }
}

// The same stored values, written unsigned and written signed (whose reader takes the
// smallest value, 128, off every sample), are the "identical" case.
TEST_F(ImageComparison, UnsignedAndSignedCopiesOfTheSameValuesAreIdentical) {
  std::vector<float> reference(64);
  std::vector<std::uint16_t> ref16(64), test16(64);
  for (int i = 0; i < 64; ++i) {
    ref16[i] = static_cast<std::uint16_t>(128 + 31 * i);
    reference[i] = ref16[i];
    test16[i] = static_cast<std::uint16_t>(31 * i);
  }
  use_reference(reference, 8, 8);
  const auto m =
      measure_comparison(comparison_reference(ref16.data(), 64, 0.0f), {nullptr, test16.data(), 8, 8, 128.0f}, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(*m->mse, 0.0);
  EXPECT_EQ(m->max_error, 0);
  EXPECT_FALSE(m->errors);
  EXPECT_EQ(*m->image_fidelity, 1.0);
  EXPECT_EQ(comparison_report(*m, false).find("Peak Signal"), std::string::npos);
}

// A 16-bit reference against an 8-bit test image: the reference keeps its own clamp
// rather than the 8-bit path's 255.
TEST_F(ImageComparison, ReferenceKeepsItsClampAgainstAnEightBitTest) {
  std::vector<float> reference = {1000.0f, 300.0f, 255.0f, 0.0f};
  const std::vector<std::uint16_t> ref16 = {1000, 300, 255, 0};
  const std::vector<std::uint8_t> test = {250, 255, 255, 0};
  use_reference(reference, 2, 2);
  const auto m = measure_comparison(comparison_reference(ref16.data(), 4, 0.0f), {test.data(), nullptr, 2, 2}, nullptr);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->max_error, 750);
  EXPECT_DOUBLE_EQ(*m->mse, (750.0 * 750 + 45.0 * 45) / 4);
  EXPECT_NEAR(*m->psnr, 10 * std::log10(1023.0 * 1023.0 * 4 / (750.0 * 750 + 45.0 * 45)), 1e-9);
}

// Values that no 16-bit scale holds (a full-range unsigned image against a signed one)
// are refused rather than cut.
TEST_F(ImageComparison, PairBeyondSixteenBitsIsRefused) {
  std::vector<float> reference = {0.0f, 65535.0f};
  const std::vector<std::uint16_t> ref16 = {0, 65535}, test16 = {0, 10};
  use_reference(reference, 2, 1);
  std::string error;
  EXPECT_FALSE(measure_comparison(comparison_reference(ref16.data(), 2, 0.0f), {nullptr, test16.data(), 2, 1, -3000.0f},
                                  &error));
  EXPECT_EQ(error, "The values of the two images span more than 16 bits and cannot be compared!");
}

TEST_F(ImageComparison, PeakIsThisImagesOwn) {
  EXPECT_EQ(comparison_peak_square(false, 12), 65025.0);
  EXPECT_EQ(comparison_peak_square(true, 12), 4095.0 * 4095.0);
  EXPECT_EQ(comparison_peak_square(true, 16), 65535.0 * 65535.0);
}

TEST_F(ImageComparison, RegionDialogStoresModuloAndClosesOnlyWhenTheRegionFits) {
  Pipeline_Buffers.width = 40;
  Image_Comparison.reference_height = 30;
  Image_Comparison.roi_width = 40;
  Image_Comparison.roi_height = 30;
  platform::headless::Session session(platform::headless::Script().dialog(
      118, {expect_text(1140, "40"), expect_text(1141, "30"), set_text(1139, "10"), set_text(1140, "31"), click(1),
            // 10 + 31 > 40: still open, the values already stored
            set_text(1140, "30"), set_text(1138, "70000"), click(1),
            // 4464 rows down: refused again
            set_text(1138, "0"), click(1)}));
  EXPECT_EQ(platform::dialog_box(resources::dialog(118), {}, roi_dlg_proc), 1);
  EXPECT_EQ(Image_Comparison.roi_x, 10);
  EXPECT_EQ(Image_Comparison.roi_width, 30);
  EXPECT_EQ(Image_Comparison.roi_y, 0);

  session.then(platform::headless::Script().dialog(118, {set_text(1138, "70000"), click(1), click(2)}));
  EXPECT_EQ(platform::dialog_box(resources::dialog(118), {}, roi_dlg_proc), 2);
  EXPECT_EQ(Image_Comparison.roi_y, 4464);  // a refused OK leaves what it stored
}

// A file loaded as a study window keeps it: the samples (16-bit, else 8-bit), the size
// and the sign offset.
struct Loaded_File {
  std::vector<std::uint16_t> pixels16;
  std::vector<std::uint8_t> pixels8;
  int width = 0, height = 0;
  float sign_offset = 0.0f;
};

Loaded_File load_file(const std::string& path) {
  Loaded_File f;
  Current_Image.volume_slice = 0;
  EXPECT_EQ(open_image_file(path.c_str()), 1) << path;
  f.width = Current_Image.width;
  f.height = Current_Image.height;
  f.sign_offset = Current_Image.dicom_sign_offset;
  const std::size_t n = static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height);
  if (Current_Image.pixels16)
    f.pixels16.assign(Current_Image.pixels16, Current_Image.pixels16 + n);
  else if (Current_Image.pixels8)
    f.pixels8.assign(Current_Image.pixels8, Current_Image.pixels8 + n);
  if (Current_Image.pixels8 != Current_Image.dib_bits) std::free(Current_Image.pixels8);
  std::free(Current_Image.pixels16);
  Current_Image.pixels8 = nullptr;
  Current_Image.pixels16 = nullptr;
  Current_Image.dib.reset();
  return f;
}

std::string fixture(const char* name) { return (test_support::fixture_dir() / "images" / name).string(); }

std::vector<char> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of a nibabel Analyze volume (5 x 4 x 3 signed samples x*7 + y*13 + z*100 - 50)
// with the 16-bit sample at `index` of its image file changed by `change`.
std::string changed_analyze(const test_support::Temp_Dir& dir, const char* name, const char* order, int index,
                            int change) {
  const std::string source = fixture((std::string("analyze_int16_") + order + ".hdr").c_str());
  std::vector<char> image = bytes_of(source.substr(0, source.size() - 3) + "img");
  const bool big = std::string(order) == "be";
  char* p = image.data() + 2 * index;
  const auto lo = static_cast<std::uint8_t>(p[big ? 1 : 0]), hi = static_cast<std::uint8_t>(p[big ? 0 : 1]);
  const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(lo | hi << 8) + change);
  p[big ? 1 : 0] = static_cast<char>(value & 0xFF);
  p[big ? 0 : 1] = static_cast<char>(value >> 8);
  const std::vector<char> header = bytes_of(source);
  std::ofstream(dir.file(std::string(name) + ".hdr"), std::ios::binary)
      .write(header.data(), std::streamsize(header.size()));
  std::ofstream(dir.file(std::string(name) + ".img"), std::ios::binary)
      .write(image.data(), std::streamsize(image.size()));
  return dir.file(std::string(name) + ".hdr");
}

// Files of other writers, loaded and compared as the comparison window does: an 8-bit
// PGX 37 wide (OpenJPEG's, one byte a sample) holds its PGM's samples; two signed Analyze
// volumes that differ by 24 in one sample of slice 0 (20 samples) differ by just that,
// whether the change moves the smallest sample or not.
TEST_F(ImageComparison, FilesFromOtherWritersMeasureTheirValues) {
  test_support::Temp_Dir dir;
  struct Case {
    const char* what;
    std::string reference, test;
    double mse;
    int max_error;
  } cases[] = {
      {"PGM against the PGX of its samples", fixture("diagonal_37x5.pgm"), fixture("diagonal_37x5_8bit.pgx"), 0.0, 0},
      {"PGX against the PGM of its samples", fixture("diagonal_37x5_8bit.pgx"), fixture("diagonal_37x5.pgm"), 0.0, 0},
      {"signed Analyze against a copy whose smallest sample is 24 lower", fixture("analyze_int16_le.hdr"),
       changed_analyze(dir, "lower", "le", 0, -24), 576.0 / 20, 24},
      {"signed Analyze against a big-endian copy with another sample 24 higher", fixture("analyze_int16_le.hdr"),
       changed_analyze(dir, "higher", "be", 19, 24), 576.0 / 20, 24},
      {"the copy with the lower smallest sample as the reference", changed_analyze(dir, "lower", "le", 0, -24),
       fixture("analyze_int16_be.hdr"), 576.0 / 20, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Loaded_File reference = load_file(c.reference), test = load_file(c.test);
    std::vector<float> work(static_cast<std::size_t>(reference.width) * reference.height);
    for (std::size_t i = 0; i < work.size(); ++i)
      work[i] = reference.pixels16.empty() ? reference.pixels8[i] : reference.pixels16[i];
    use_reference(work, reference.width, reference.height);
    std::string error;
    const auto m = measure_comparison(
        comparison_reference(reference.pixels16.empty() ? nullptr : reference.pixels16.data(), work.size(),
                             reference.sign_offset),
        {test.pixels8.empty() ? nullptr : test.pixels8.data(), test.pixels16.empty() ? nullptr : test.pixels16.data(),
         test.width, test.height, test.sign_offset},
        &error);
    ASSERT_TRUE(m) << error;
    EXPECT_NEAR(*m->mse, c.mse, 1e-9);
    EXPECT_EQ(m->max_error, c.max_error);
  }
}

}  // namespace
