// Passes of the chain that take a faster road against plain renderings of the
// same steps, bit for bit: the wavelet's column passes, the restriction of
// coefficients to the brain, the error sums in the mask and the byte stretch.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "pipeline/brain_segmentation.h"
#include "pipeline/coefficient_processing.h"
#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "tests/pipeline/ct_phantom.h"
#include "transforms/decomposition_passes.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

// SetUp and TearDown both reset the options, so one test's choice of bank, levels or decomposition
// never reaches the next. TearDown also clears work_image and level_map, which may still point
// into a test's own vectors after those vectors are destroyed.
class PassIdentity : public ::testing::Test {
 protected:
  void SetUp() override { reset_processing_options(); }
  void TearDown() override {
    Pipeline_Buffers.work_image = nullptr;
    Pipeline_Buffers.level_map = nullptr;
    reset_processing_options();
  }
};

struct Size {
  int width, height;
};
// Odd, non-square, very wide and very tall shapes make the passes handle lengths that are not
// powers of two and one side much shorter than the other.
constexpr Size sizes[] = {{64, 64}, {37, 53}, {300, 17}, {5, 90}};

std::vector<float> noise_image(int width, int height, unsigned seed) {
  ct_phantom::Noise noise(seed);
  std::vector<float> image(std::size_t(width) * height);
  // The fixed seed makes every call with the same seed give the same image, values spread around
  // 1000.
  for (float& v : image) v = float(1000.0 + 200.0 * noise.next());
  return image;
}

TEST_F(PassIdentity, WaveletPassesAsOneLineAtATime) {
  for (const int decomposition : {0, 1}) {  // an orthogonal and a biorthogonal bank
    Processing_Options.decomposition = std::uint8_t(decomposition);
    Processing_Options.filter_type = 1;
    Filter_Bank_Wavelet* raw = nullptr;
    select_filter_bank(&raw);
    // wavelet takes ownership of what select_filter_bank made, and plain_wavelet is a separate
    // object built by wavelet_twin, so each road runs through its own bank. A null raw leaves both
    // null, and the next assert stops the test.
    std::unique_ptr<Filter_Bank_Wavelet> wavelet(raw), plain_wavelet(raw ? wavelet_twin(*raw).release() : nullptr);
    ASSERT_TRUE(wavelet);
    for (const Size s : sizes) {
      SCOPED_TRACE(testing::Message() << "bank family " << decomposition << ", " << s.width << " x " << s.height);
      const Decomposition_Plan plan = plan_dyadic(s.width, s.height, 4, true);
      std::vector<float> fast = noise_image(s.width, s.height, 3), plain = fast;
      // Scratch as long as the longer side, for the plain road to hand one row or column at a time
      // to its callback.
      std::vector<float> column(std::size_t(std::max(s.width, s.height)));
      // Forward then inverse on the same two buffers, so the inverse pass starts from coefficients
      // already shown to be identical.
      for (const bool inverse : {false, true}) {
        run_wavelet_decomposition(plan, fast.data(), s.width, std::max(s.width, s.height), inverse, *wavelet);
        run_decomposition(plan, plain.data(), s.width, inverse, column.data(), [&](float* line, int n) {
          if (inverse)
            plain_wavelet->inverse_1d(line, line, n, 1, -1);
          else
            plain_wavelet->forward_1d(line, line, n, 1, -1);
        });
        // Equality on float vectors demands bit-identical results, not close ones.
        ASSERT_TRUE(fast == plain) << (inverse ? "inverse" : "forward");
      }
    }
  }
}

TEST_F(PassIdentity, RestrictionToTheRegionAsOneCoefficientAtATime) {
  Processing_Options.levels = 3;
  ct_phantom::Noise noise(5);
  for (const Size s : sizes) {
    SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
    Pipeline_Buffers.width = std::uint16_t(s.width);
    const std::size_t n = std::size_t(s.width) * s.height;
    std::vector<std::uint8_t> mask(n), map(n);
    // Mask values 0, 1 or 2: for example, a noise value of 0.7 gives 1.4, which truncates to 1,
    // and 1.2 gives 2.
    for (auto& m : mask) m = std::uint8_t(int(std::fabs(noise.next()) * 2.0) % 3);
    fill_dyadic_level_map(map.data(), s.width, s.height, 3, true);
    for (const bool keep_stroke : {false, true}) {
      std::vector<std::uint8_t> fast = map, plain = map;
      restrict_to_region(s.height, mask.data(), fast.data(), keep_stroke);
      for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
          std::uint8_t& level = plain[std::size_t(y) * s.width + x];
          // Level 0 entries are outside every coefficient band and stay as they are.
          if (level == 0) continue;
          const auto [px, py] = coef_level_position(s.height, x, y, level);
          const std::uint8_t m =
              px >= 0 && py >= 0 && px < s.width && py < s.height ? mask[std::size_t(py) * s.width + px] : 0;
          if (!(m == 1 || (keep_stroke && m == 2))) level = 0;
        }
      EXPECT_TRUE(fast == plain) << (keep_stroke ? "keeping stroke pixels" : "brain only");
    }
  }
}

TEST_F(PassIdentity, ErrorSumsInTheMaskAsOnePixelAtATime) {
  const int width = 300, height = 200;
  const std::size_t n = std::size_t(width) * height;
  ct_phantom::Noise noise(9);
  std::vector<float> work(n);
  std::vector<std::uint16_t> source(n);
  std::vector<std::uint8_t> mask(n);
  for (std::size_t i = 0; i < n; ++i) {
    source[i] = std::uint16_t(1000 + int(std::fabs(noise.next()) * 300.0));
    // Work values sit about 40 below the source plus noise; roi_mean of 40 adds that back in the
    // reconstruction.
    work[i] = float(source[i]) - 40.0f + float(noise.next() * 30.0);
    mask[i] = std::uint8_t(int(std::fabs(noise.next()) * 2.0) % 3);
  }
  Pipeline_Buffers.width = std::uint16_t(width);
  Pipeline_Buffers.work_image = work.data();
  Pipeline_Buffers.roi_mean = 40;
  struct Case {
    const char* name;
    double start_sum;
    float far_off;  // one pixel's work value, 0 for none
  };
  // "sum carried in" checks that the function adds to the sum it is given instead of overwriting
  // it. With the 3e6 value the error's square is about 9e12, far past the 32-bit range.
  const Case cases[] = {{"plain", 0.0, 0.0f}, {"sum carried in", 0.1, 0.0f}, {"error beyond 2^20", 0.0, 3.0e6f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Forced into the mask so that the far-off value in the third case is counted.
    mask[1234] = 1;
    const float kept = work[1234];
    if (c.far_off != 0.0f) work[1234] = c.far_off;
    double fast_sum = c.start_sum, plain_sum = c.start_sum;
    int fast_largest = 0, plain_largest = 0;
    const std::int64_t measured =
        measure_errors_in_mask(nullptr, source.data(), std::uint16_t(height), fast_sum, fast_largest, 3, mask.data());
    std::int64_t plain_measured = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (mask[i] != 1) continue;
      // Reconstruction is trunc(3 + work + 0.5 + roi_mean). For example, work 960.2 gives 1003.7,
      // so 1003, and the source is read as a signed 16-bit value.
      const int e = std::abs(int(std::trunc(3 + work[i] + 0.5f + 40.0f)) - int(std::int16_t(source[i])));
      plain_sum += double(e) * double(e);
      plain_largest = std::max(plain_largest, e);
      ++plain_measured;
    }
    // Restored so that later cases see the original work value.
    work[1234] = kept;
    EXPECT_EQ(measured, plain_measured);
    EXPECT_EQ(fast_largest, plain_largest);
    // The sums are compared exactly, with no tolerance.
    EXPECT_EQ(fast_sum, plain_sum);
  }
}

TEST_F(PassIdentity, ByteStretchAsOneValueAtATime) {
  struct Case {
    int smallest, largest;
    std::size_t values;  // many: through the table; few: worked out each time
  };
  // The cases cover a narrow range through the table and computed one by one, an empty range (7 ..
  // 7), a range below zero and the full 12-bit range.
  const Case cases[] = {{1000, 1400, 100000}, {1000, 1400, 10}, {7, 7, 100000}, {-30, 300, 100000}, {0, 4095, 9000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smallest << " .. " << c.largest << ", " << c.values << " values");
    const Byte_Stretch stretch(c.smallest, c.largest, c.values);
    // The probes run 300 past each end, so values outside the range are compared too.
    for (int v = c.smallest - 300; v <= c.largest + 300; ++v)
      ASSERT_EQ(stretch(v), std::uint8_t(stretch_to_byte(v, c.smallest, c.largest))) << v;
  }
}

}  // namespace
