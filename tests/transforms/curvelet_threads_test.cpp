// What the curvelet transform keeps between calls and spreads over threads:
// results the same bit for bit whatever the thread cap, coefficients reused
// from an earlier call as good as fresh ones, the worker pool itself, and the
// shrinkage's quick modulus against the library's.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "transforms/curvelet_engine.h"
#include "transforms/curvelet_transform.h"
#include "transforms/transform_threads.h"

namespace {

Real_Matrix noisy_image(int n1, int n2, std::uint32_t seed) {
  Real_Matrix image(n1, n2);
  std::uint32_t state = seed;
  for (int y = 0; y < n2; ++y)
    for (int x = 0; x < n1; ++x) {
      state = state * 1664525u + 1013904223u;
      const double noise = static_cast<double>(state >> 8) / (1u << 24) - 0.5;
      const double r = std::hypot(x - n1 / 2.0, (y - n2 / 2.0) * 1.2);
      image.at(x, y) = (r < n1 * 0.35 ? 1040.0 : 0.0) + 40.0 * noise;
    }
  return image;
}

// Sets a thread cap for a scope and restores the default.
struct Thread_Cap {
  explicit Thread_Cap(int threads) { set_transform_thread_limit(threads); }
  ~Thread_Cap() { set_transform_thread_limit(0); }
};

struct Pass {
  Curvelet_Coefficients c;
  Real_Matrix back;
};

Pass run(int n1, int n2, int scales, int angles, int all, const Real_Matrix& image, float threshold) {
  Pass p;
  EXPECT_EQ(curvelet_forward(n1, n2, scales, angles, all, image, p.c, &threshold), 0);
  EXPECT_EQ(curvelet_inverse(n1, n2, scales, angles, all, p.c, p.back), 0);
  return p;
}

bool same_bits(const void* a, const void* b, std::size_t bytes) { return bytes == 0 || std::memcmp(a, b, bytes) == 0; }

void expect_same(const Pass& a, const Pass& b) {
  ASSERT_EQ(a.c.size(), b.c.size());
  for (std::size_t s = 0; s < a.c.size(); ++s) {
    ASSERT_EQ(a.c[s].size(), b.c[s].size());
    for (std::size_t k = 0; k < a.c[s].size(); ++k) {
      const Complex_Matrix &x = a.c[s][k], &y = b.c[s][k];
      ASSERT_EQ(x.extent_i(), y.extent_i());
      ASSERT_EQ(x.extent_j(), y.extent_j());
      EXPECT_TRUE(same_bits(x.data(), y.data(), x.size() * sizeof(Matrix_Complex))) << "scale " << s << " entry " << k;
      EXPECT_TRUE(same_bits(&x.statistics(), &y.statistics(), sizeof(x.statistics())))
          << "scale " << s << " entry " << k;
    }
  }
  ASSERT_EQ(a.back.extent_i(), b.back.extent_i());
  ASSERT_EQ(a.back.extent_j(), b.back.extent_j());
  EXPECT_TRUE(same_bits(a.back.data(), b.back.data(),
                        sizeof(double) * std::size_t(a.back.extent_i()) * std::size_t(a.back.extent_j())));
}

// 256 x 256 takes the large band's FFT in blocks of rows and columns; the
// others are wedges and bands spread as whole pieces.
TEST(CurveletThreads, ResultsAreTheSameBitForBitWhateverTheThreadCount) {
  struct Case {
    int n1, n2, scales, angles, all;
    float threshold;
  };
  const Case cases[] = {{256, 256, 6, 8, 0, 3.0f}, {96, 80, 4, 12, 1, 2.0f}, {45, 37, 3, 8, 0, 0.0f}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n1 << " x " << k.n2 << " allcurvelets " << k.all);
    const Real_Matrix image = noisy_image(k.n1, k.n2, 7u);
    Pass one, three, every;
    {
      const Thread_Cap cap(1);
      one = run(k.n1, k.n2, k.scales, k.angles, k.all, image, k.threshold);
    }
    {
      const Thread_Cap cap(3);
      three = run(k.n1, k.n2, k.scales, k.angles, k.all, image, k.threshold);
    }
    every = run(k.n1, k.n2, k.scales, k.angles, k.all, image, k.threshold);
    expect_same(one, three);
    expect_same(one, every);
  }
}

// The statistics that the forward transform gathers while it scales and shrinks
// each matrix (in pieces for the large ones) are those that compute_statistics
// finds in the stored coefficients, with or without a threshold.
TEST(CurveletThreads, GatheredStatisticsDescribeTheStoredCoefficients) {
  struct Case {
    int n1, n2, scales, all;
    bool shrink;
  };
  const Case cases[] = {{256, 256, 6, 0, true}, {96, 80, 4, 1, true}, {256, 256, 6, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.n1 << " x " << k.n2 << " allcurvelets " << k.all << " shrink " << k.shrink);
    const float threshold = 3.0f;
    Curvelet_Coefficients c;
    ASSERT_EQ(curvelet_forward(k.n1, k.n2, k.scales, 8, k.all, noisy_image(k.n1, k.n2, 5u), c,
                               k.shrink ? &threshold : nullptr),
              0);
    for (std::size_t s = 0; s < c.size(); ++s)
      for (std::size_t e = 0; e < c[s].size(); ++e) {
        Complex_Matrix found = c[s][e];
        found.statistics() = {};
        found.compute_statistics();
        EXPECT_TRUE(same_bits(&found.statistics(), &c[s][e].statistics(), sizeof(found.statistics())))
            << "scale " << s << " entry " << e;
      }
  }
}

// Coefficients handed in again (as the chain does from slice to slice) are
// refilled: the values and statistics of a fresh container, the running
// statistics back at their start, and spare entries of another layout emptied.
TEST(CurveletThreads, ReusedCoefficientsEqualFreshOnes) {
  const float threshold = 3.0f;
  Curvelet_Coefficients reused;
  ASSERT_EQ(curvelet_forward(64, 64, 4, 16, 0, noisy_image(64, 64, 1u), reused, &threshold), 0);
  for (auto& scale : reused)
    for (Complex_Matrix& m : scale) m.update_statistics(Matrix_Complex(1e6, -1e6));
  reused[1].resize(reused[1].size() + 3);  // spare entries another call might have left
  const Real_Matrix image = noisy_image(64, 64, 2u);
  ASSERT_EQ(curvelet_forward(64, 64, 4, 8, 0, image, reused, &threshold), 0);
  Curvelet_Coefficients fresh;
  ASSERT_EQ(curvelet_forward(64, 64, 4, 8, 0, image, fresh, &threshold), 0);
  Pass a{reused, {}}, b{fresh, {}};
  expect_same(a, b);
  EXPECT_EQ(reused[1][0].running_max_modulus(), 0.0);
}

TEST(CurveletThreads, PoolRunsEveryPieceOnceAndPassesOnTheFirstError) {
  const Thread_Cap cap(4);
  EXPECT_EQ(transform_thread_limit(), 4);
  std::vector<std::atomic<int>> seen(1000);
  parallel_for(1000, [&](int k) {
    seen[k]++;
    // A nested spread runs on the thread of its piece.
    parallel_for(3, [&](int) { seen[k] += 10; });
  });
  for (const auto& v : seen) EXPECT_EQ(v.load(), 31);
  EXPECT_THROW(parallel_for(100,
                            [](int k) {
                              if (k == 42) throw std::runtime_error("piece failed");
                            }),
               std::runtime_error);
  int after = 0;
  parallel_for(1, [&](int) { ++after; });  // the pool still serves after an error
  EXPECT_EQ(after, 1);
  set_transform_thread_limit(1);
  EXPECT_EQ(transform_thread_limit(), 1);
  set_transform_thread_limit(0);
  EXPECT_GE(transform_thread_limit(), 1);
}

// The shrinkage takes float(|z|) from a square root when that cannot round
// otherwise; values at float rounding edges, tiny and huge ones must shrink as
// with the library's modulus.
TEST(CurveletThreads, ShrinkageMatchesTheLibraryModulus) {
  const float t = 2.5f;
  std::vector<Matrix_Complex> values;
  for (float f : {2.5f, 3.0f, 7.25f, 1e20f, 1e-20f}) {
    const double edge = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1e30f))) / 2;  // a tie
    for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300), static_cast<double>(f)})
      for (double angle : {0.0, 0.3, 1.1, 2.9}) values.emplace_back(std::polar(v, angle));
  }
  values.emplace_back(1e300, 1e300);
  values.emplace_back(1e-300, -2e-300);
  values.emplace_back(0.0, 0.0);
  Complex_Matrix m(static_cast<int>(values.size()), 1);
  for (std::size_t k = 0; k < values.size(); ++k) m.at(static_cast<int>(k), 0) = values[k];
  curvelet_shrink(m, &t);
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Matrix_Complex z = values[k];
    const float a = static_cast<float>(std::abs(z));
    const float excess = a - t;
    const Matrix_Complex expected =
        excess > 0 ? Matrix_Complex(z.real() * excess / a, z.imag() * excess / a) : Matrix_Complex(0.0);
    EXPECT_TRUE(same_bits(&m.at(static_cast<int>(k), 0), &expected, sizeof expected)) << z;
  }
}

// Scaled runs of every length parity, moduli spread over many magnitudes
// around the threshold (float rounding edges included): each element shrinks
// as z / scale with the library's modulus would, whatever its neighbours.
TEST(CurveletThreads, ScaledShrinkageMatchesThePlainFormula) {
  std::uint32_t state = 77u;
  const auto uniform = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / (1u << 24);
  };
  for (const double scale : {1.0, 512.0, std::sqrt(43.0 * 171.0), 0.37})
    for (const float t : {0.0f, 1.0f, 2.5f, 6.0f}) {
      std::vector<Matrix_Complex> values;
      for (int k = 0; k < 3001; ++k) {
        const double modulus = scale * std::pow(10.0, uniform() * 12 - 5);
        values.push_back(std::polar(modulus, uniform() * 6.3));
      }
      for (float f : {t, std::nextafter(t, 1e30f), 7.25f}) {
        const double edge = (static_cast<double>(f) + static_cast<double>(std::nextafter(f, 1e30f))) / 2;
        for (double v : {edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300)})
          values.push_back(std::polar(v * scale, 0.7));
      }
      values.insert(values.begin() + 17,
                    {Matrix_Complex(0.0, 0.0), Matrix_Complex(-0.0, 5e3), Matrix_Complex(1e-300, 0.0),
                     Matrix_Complex(1e300, -1e300), Matrix_Complex(-3e5, 0.0)});
      for (const std::size_t count : {values.size(), values.size() - 1, values.size() - 2})
        for (const bool wide : {true, false}) {
          set_curvelet_wide_kernels(wide);
          std::vector<Matrix_Complex> z(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(count));
          curvelet_scale_and_shrink(z.data(), z.size(), scale, &t);
          set_curvelet_wide_kernels(true);
          for (std::size_t k = 0; k < count; ++k) {
            const Matrix_Complex v = values[k] / scale;
            const float a = static_cast<float>(std::abs(v));
            const float excess = a - t;
            const Matrix_Complex expected =
                excess > 0 ? Matrix_Complex(v.real() * excess / a, v.imag() * excess / a) : Matrix_Complex(0.0);
            ASSERT_TRUE(same_bits(&z[k], &expected, sizeof expected))
                << "element " << k << " of " << count << ": " << values[k] << " scale " << scale << " t " << t
                << (wide ? " wide" : "");
          }
        }
    }
}

// A scale's division done as a product only where both give the same bits:
// powers of two, subnormal quotients included.
TEST(CurveletThreads, DivisorGivesTheQuotientsBits) {
  const double values[] = {1.0, -3.3, 1e-310, 5e-324, -2.5e-320, 1.7e308, 0.1, 7e-300, -0.0};
  for (const double d : {512.0, 0.25, std::ldexp(1.0, -1000), std::ldexp(1.0, 1000), 3.0, 85.75, 1e-310, 0.1}) {
    const Curvelet_Divisor divide(d);
    EXPECT_EQ(divide.exact(), d == 512.0 || d == 0.25 || d == std::ldexp(1.0, -1000) || d == std::ldexp(1.0, 1000))
        << d;
    for (const double x : values) {
      const double got = divide(x), expected = x / d;
      EXPECT_TRUE(same_bits(&got, &expected, sizeof got)) << x << " / " << d;
      const Matrix_Complex z = divide(Matrix_Complex(x, -x)), w = Matrix_Complex(x, -x) / d;
      EXPECT_TRUE(same_bits(&z, &w, sizeof z)) << x << " / " << d;
    }
  }
}

}  // namespace
