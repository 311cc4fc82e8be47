/*
 * Tests the floating-point multilevel 2D decomposition, mbwt_dwt2d_forward and mbwt_dwt2d_inverse,
 * through the Work_Image_Test fixture's image_, original_, make_image, rows and max_error. The
 * decomposition structure, level count and extra levels are passed through global
 * Processing_Options and Codec_Settings fields, which forward() writes before the call. Structures
 * 4, 6 and 7 raise Processing_Options.levels during the forward transform, and inverse() reads the
 * globals forward left, then lowers the levels back. The tests cover round trips for structures 0
 * to 7, pairs of structures that give equal output, rejection of structure 8 and above, a null
 * filter bank and sizes that do not halve evenly.
 */
#include "transforms/codec_decomposition.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/transforms/work_image_fixture.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

class CodecDecomposition : public Work_Image_Test {
 protected:
  void SetUp() override {
    // Each test owns a copy of catalogue codec bank 12, so the transform never works on the
    // catalogue's own object.
    wavelet_ = std::make_unique<Filter_Bank_Wavelet>(*filter_bank_catalogue().codec_bank(12));
  }
  bool forward(int structure, int levels, int extra) {
    Processing_Options.decomposition = static_cast<std::uint8_t>(structure);
    Processing_Options.levels = static_cast<std::uint8_t>(levels);
    Codec_Settings.additional_levels = static_cast<std::uint8_t>(extra);
    return mbwt_dwt2d_forward(rows(), wavelet_.get());
  }
  // The inverse takes no settings of its own; it relies on the decomposition and the possibly
  // raised level count left by the matching forward call.
  bool inverse() { return mbwt_dwt2d_inverse(rows(), wavelet_.get()); }

  std::unique_ptr<Filter_Bank_Wavelet> wavelet_;
};

TEST_F(CodecDecomposition, EveryStructureRoundTripsAndRestoresTheLevels) {
  // Eight structures times two extra-level counts gives 16 round trips, each on a fresh 32 x 64
  // image made with the structure number as its last argument.
  for (int structure = 0; structure <= 7; ++structure) {
    for (int extra : {1, 2}) {
      make_image(32, 64, false, static_cast<unsigned>(structure));
      ASSERT_TRUE(forward(structure, 2, extra));
      EXPECT_NE(image_, original_);
      // For example, with 2 levels and extra 2, structures 4, 6 and 7 report 4 levels after the
      // forward transform, and every structure reports 2 again after the inverse.
      const bool adds = structure == 4 || structure == 6 || structure == 7;
      EXPECT_EQ(Processing_Options.levels, adds ? 2 + extra : 2) << structure;
      ASSERT_TRUE(inverse());
      EXPECT_EQ(Processing_Options.levels, 2) << structure;
      // The transform works in floating point, so the round trip is held to a 2e-2 tolerance
      // rather than exact equality.
      EXPECT_LT(max_error(), 2e-2) << structure;
    }
  }
}

TEST_F(CodecDecomposition, EquivalentStructures) {
  // mallat wide with one level is dyadic; uniform+wide_dyadic with one extra level is uniform+mallat.
  make_image(16, 16);
  forward(1, 1, 1);
  const std::vector<float> wide = image_;
  // Since forward() transforms image_ in place, the original is restored before each run that is
  // compared.
  image_ = original_;
  forward(0, 1, 1);
  EXPECT_EQ(image_, wide);
  image_ = original_;
  forward(7, 2, 1);
  const std::vector<float> seven = image_;
  image_ = original_;
  forward(4, 2, 1);
  EXPECT_EQ(image_, seven);
}

TEST_F(CodecDecomposition, StructuresEightAndAboveChangeNothing) {
  for (int structure : {8, 9, 200}) {
    make_image(16, 16);
    // Structures 8, 9 and 200 make both directions return false and leave the image and the level
    // count untouched.
    EXPECT_FALSE(forward(structure, 2, 1));
    EXPECT_FALSE(inverse());
    EXPECT_EQ(image_, original_);
    EXPECT_EQ(Processing_Options.levels, 2);
  }
}

TEST_F(CodecDecomposition, NullObjectOrSizesOutsideTheContract) {
  make_image(16, 16);
  Processing_Options.decomposition = 0;
  // A null filter bank makes the forward transform return false without touching the image.
  EXPECT_FALSE(mbwt_dwt2d_forward(rows(), nullptr));
  EXPECT_EQ(image_, original_);
  // 12 x 10 does not halve evenly over 3 levels: clipped, never past the image.
  make_image(12, 10);
  // Output is captured and discarded.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int structure = 1; structure <= 7; ++structure) {
    // Every structure must still report success on 12 x 10 with 3 levels and 2 extra; the
    // inverse's result is not checked.
    EXPECT_TRUE(forward(structure, 3, 2));
    inverse();
  }
  // Fourteen requested levels on a 12 x 10 image must still return true.
  EXPECT_TRUE(forward(3, 14, 0));
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
}

}  // namespace
