#include "experiments/mbwt_variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>

#include "coding/bit_file.h"
#include "experiments/mbwt_experiment.h"
#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/experiments/mbwt_fixture.h"
#include "transforms/filter_bank_catalogue.h"

namespace {

using platform::headless::Script;
using platform::headless::Session;

double figure(const std::string& text, const char* label) {
  std::smatch m;
  const std::regex re(std::string(label) + R"(\s*([-0-9.]+))");
  return std::regex_search(text, m, re) ? std::stod(m[1]) : -1;
}

int codec_filter(const char* name) {
  for (int k = 0; k < 59; ++k)
    if (std::string(Filter_Bank_Catalogue.codec_names[static_cast<std::size_t>(k)]) == name) return k + 1;
  return 0;
}

// ---------------------------------------------------------------------------
// The older driver.

class MbwtOldRun : public mbwt_test::Fixture {
 protected:
  // An 8-bit slice as the study window hands it over: samples minus their mean.
  void load(int width, int height) {
    use_image(width, height);
    pixels8_.clear();
    for (std::uint16_t v : spiht_test::natural_image(width, height, 255))
      pixels8_.push_back(static_cast<std::uint8_t>(v));
    double sum = 0;
    for (std::uint8_t v : pixels8_) sum += v;
    mean_ = static_cast<std::uint8_t>(std::trunc(sum / static_cast<double>(pixels8_.size()) + 0.5));
    for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = static_cast<float>(pixels8_[i]) - mean_;
    out8_.assign(work_.size(), 0);
    Pipeline_Buffers.output_image = out8_.data();
    Pipeline_Buffers.output_image16 = nullptr;
  }
  std::string report_of(int (*run)(platform::Window, std::uint16_t, const std::uint8_t*, const std::uint16_t*,
                                   std::uint16_t),
                        int expected = 1) {
    Session session(Script().box(platform::box_ok, "RESULTS"));
    testing::internal::CaptureStdout();  // the integer coder's switching message
    EXPECT_EQ(run({}, static_cast<std::uint16_t>(height_), pixels8_.data(), nullptr, mean_), expected);
    testing::internal::GetCapturedStdout();
    for (const auto& line : platform::trace_lines())
      if (line.rfind("message_box caption=\"RESULTS\"", 0) == 0) return line;
    return {};
  }
  void use_filter(const char* name, int levels, int decomposition = 0) {
    Processing_Options.levels = static_cast<std::uint8_t>(levels);
    Processing_Options.decomposition = static_cast<std::uint8_t>(decomposition);
    Processing_Options.reversible = 0;
    Processing_Options.filter_type = static_cast<std::uint8_t>(codec_filter(name));
    Processing_Options.kernel_name = name;
  }

  std::vector<std::uint8_t> pixels8_, out8_;
  std::uint8_t mean_ = 0;
};

TEST_F(MbwtOldRun, ReversibleAtFullRateIsLossless) {
  load(128, 136);
  Processing_Options.reversible = 1;
  Processing_Options.filter_type = 4;
  Processing_Options.kernel_name = Filter_Bank_Catalogue.lifting_names[3];
  Processing_Options.levels = 3;
  Codec_Settings.test_factor3 = 0.0f;  // divisor 1
  Codec_Settings.bit_rate = 16.0f;
  const std::string report = report_of(run_mbwt_old);
  EXPECT_EQ(out8_, pixels8_);
  EXPECT_NE(report.find("text=\"\tMBWT Compression FINISHED !!!\n\tFilters: 5/3-Trans, Levels: 3\n\n\tOutput:\n"
                        "\tCompression Time:   "),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\tSize of Input File: 17408\n"), std::string::npos);
  EXPECT_EQ(figure(report, "Size of Output File:"), static_cast<double>(mbwt_test::read_file("comp.qrn").size()));
  EXPECT_NE(report.find("\tMean Square Error:  0.000\n\tMaximum Error:  0\n\""), std::string::npos) << report;
  EXPECT_EQ(report.find("Bit rate"), std::string::npos);
  EXPECT_EQ(Codec_Buffers.work_image16, nullptr);
  EXPECT_EQ(Codec_Buffers.wavelet, nullptr);
}

TEST_F(MbwtOldRun, SameFiguresAsTheSpihtCodingOfRoundedCoefficients) {
  // Dividing by 1 rounds the coefficients as quantiser "new" does; at 16 bits per
  // pixel both runs code the same pyramid and rebuild the same image.
  double figures[2][4];
  for (int old = 0; old < 2; ++old) {
    load(128, 128);
    use_filter("Coif22_14", 3);
    Processing_Options.coefficient_method = 4;
    Codec_Settings.mbwt_coding = 4;
    Codec_Settings.test_factor3 = 0.0f;
    Codec_Settings.bit_rate = 16.0f;
    const std::string report = report_of(old ? run_mbwt_old : run_mbwt);
    const char* labels[] = {"Size of Output File:", "Mean Square Error:", "Maximum Error:", "Compression Ratio:"};
    for (int i = 0; i < 4; ++i) figures[old][i] = figure(report, labels[i]);
    EXPECT_GT(figures[old][1], 0.0);
    EXPECT_EQ(Codec_Buffers.wavelet, nullptr);
  }
  for (int i = 0; i < 4; ++i) EXPECT_EQ(figures[0][i], figures[1][i]) << i;
}

TEST_F(MbwtOldRun, FloatPathWithMixedStructureGivesItsLevelsBack) {
  load(256, 128);
  use_filter("Antonini ", 2, 4);
  Codec_Settings.additional_levels = 1;
  Codec_Settings.bit_rate = 4.0f;
  const std::string report = report_of(run_mbwt_old);
  EXPECT_EQ(Processing_Options.levels, 2);
  EXPECT_NE(report.find("Filters: Antonini , Levels: 2\n"), std::string::npos) << report;
  EXPECT_GT(figure(report, "Peak Signal to Noise Ratio:"), 25.0);
  EXPECT_EQ(Codec_Buffers.wavelet, nullptr);
}

TEST_F(MbwtOldRun, RefusedRunsSayWhy) {
  struct Case {
    int width, height;
    float test_factor3;
    const char* text;
  };
  const Case cases[] = {{128, 128, -1.0f, "must not be 0"}, {64, 64, 16.0f, "at least 128"}};
  for (const Case& c : cases) {
    load(c.width, c.height);
    use_filter("Antonini ", 3);
    Codec_Settings.test_factor3 = c.test_factor3;
    Session session(Script().box(platform::box_ok, "MBWT"));
    EXPECT_EQ(run_mbwt_old({}, static_cast<std::uint16_t>(c.height), pixels8_.data(), nullptr, mean_), 0);
    EXPECT_NE(platform::trace_lines().back().find(c.text), std::string::npos) << platform::trace_lines().back();
    EXPECT_EQ(Codec_Buffers.wavelet, nullptr);
  }
}

// ---------------------------------------------------------------------------
// Quantiser variants.

class MbwtQuantiserVariants : public mbwt_test::Fixture {
 protected:
  // Quantises one 2 x 2 HL band (band 1, its parents in a zero low band) of a 4 x 4
  // image with D = 1 and returns its indices in row order.
  std::vector<float> hl_band(Ctsuq_Band_Function band_function, std::vector<float> values) {
    use_image(4, 4);
    Codec_Settings.quality_factor = 1.0f;
    work_[at(2, 0)] = values[0];
    work_[at(3, 0)] = values[1];
    work_[at(2, 1)] = values[2];
    work_[at(3, 1)] = values[3];
    mbwt_open_bit_files_for_output();
    band_function(2, 0, 2, 2, 1, 1);
    mbwt_close_bit_files();
    return {work_[at(2, 0)], work_[at(3, 0)], work_[at(2, 1)], work_[at(3, 1)]};
  }

  // Coefficients of a size x size image with two levels: small details, a strong low band.
  static std::vector<float> coefficients(int size) {
    std::mt19937 random(3);
    std::normal_distribution<float> value(0.0f, 3.0f);
    std::vector<float> c(static_cast<std::size_t>(size) * size);
    for (float& v : c) v = value(random);
    for (int y = 0; y < size / 4; ++y)
      for (int x = 0; x < size / 4; ++x) c[static_cast<std::size_t>(y) * size + x] *= 40.0f;
    return c;
  }

  // A whole-image walk; returns the indices and leaves the byte plane in plane_.
  std::vector<float> walk(std::uint16_t size, Ctsuq_Band_Function band_function) {
    use_image(size, size);
    work_ = coefficients(size);
    Pipeline_Buffers.work_image = work_.data();
    Processing_Options.levels = 2;
    Codec_Settings.quality_factor = 1.5f;
    mbwt_open_bit_files_for_output();
    ctsuq_walk(size, band_function);
    mbwt_close_bit_files();
    return work_;
  }
};

TEST_F(MbwtQuantiserVariants, ThresholdRulesOnOneBand) {
  // Hand-worked thresholds, D = 1, parents 0 (term 0.15), partners' states summed:
  // CTSUQ: 1.1 (partner 0.8 in state 1) has t = 0.3 * 25/36 + 0.65 = 0.858 -> 1;
  //        0.8 then sees 1.1 in state 1: t = 0.858 -> 0.
  // tf2 (factor 0 + 0.3): 0.8 is in state 2 from 0.7 D, so 1.1 has t = 0.783 -> 1;
  //        1.1 stays in state 1 (not above 2t): 0.8 has t = 0.858 -> 0.
  // new (T1 = 0): as tf2, but 1.1 > 1.4 t puts it in state 2: 0.8 has t = 0.783 -> 1.
  // A lone 0.7 with all partners 0: t = 0.95 under CTSUQ; a weight factor of 0
  // (factor -0.3) gives t = 0.65 -> 1.
  struct Case {
    const char* name;
    Ctsuq_Band_Function band_function;
    float test_factor1, test_factor2;
    std::vector<float> values, indices;
  };
  const std::vector<float> pair = {1.1f, 0.8f, 0.3f, 0.3f}, lone = {0.7f, 0.3f, 0.3f, 0.3f};
  const Case cases[] = {
      {"ctsuq pair", quantise_ctsuq_band, 0.0f, 0.0f, pair, {1, 0, 0, 0}},
      {"tf2 pair", quantise_ctsuq_band_tf2, 0.0f, 0.0f, pair, {1, 0, 0, 0}},
      {"new pair", quantise_ctsuq_band_new, 0.0f, 0.0f, pair, {1, 1, 0, 0}},
      {"ctsuq lone", quantise_ctsuq_band, -0.3f, -0.3f, lone, {0, 0, 0, 0}},
      {"tf2 lone", quantise_ctsuq_band_tf2, 0.0f, -0.3f, lone, {1, 0, 0, 0}},
      {"tf2 lone, default factor", quantise_ctsuq_band_tf2, 0.0f, 1.2f, lone, {0, 0, 0, 0}},
      {"new lone", quantise_ctsuq_band_new, -0.3f, 0.0f, lone, {1, 0, 0, 0}},
      {"ll copy acts as ctsuq", quantise_ctsuq_band_ll_copy, 0.0f, 0.0f, pair, {1, 0, 0, 0}},
      {"predicted with factor 0 acts as ctsuq", quantise_ctsuq_band_predicted, 0.0f, 0.0f, pair, {1, 0, 0, 0}},
      // |(1.1 - p) / 1.1| with p = 0 (no neighbours above or left, parent 0) is 1:
      // T1 = 0.5 raises t to 1.5 x 0.858 = 1.29 -> 0.
      {"predicted pair", quantise_ctsuq_band_predicted, 0.5f, 0.0f, pair, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Codec_Settings.test_factor1 = c.test_factor1;
    Codec_Settings.test_factor2 = c.test_factor2;
    EXPECT_EQ(hl_band(c.band_function, c.values), c.indices) << c.name;
  }
}

TEST_F(MbwtQuantiserVariants, WalksAgreeWithCtsuqWhereTheyShareIt) {
  const std::vector<float> ctsuq = walk(32, quantise_ctsuq_band);
  const mbwt_test::Bytes ctsuq_plane = plane_;

  // The predicted rule with test factor 1 = 0 multiplies every threshold by 1.
  EXPECT_EQ(walk(32, quantise_ctsuq_band_predicted), ctsuq);
  EXPECT_EQ(plane_, ctsuq_plane);
  // A larger factor only raises thresholds: no index appears that CTSUQ left at 0.
  Codec_Settings.test_factor1 = 2.0f;
  const std::vector<float> raised = walk(32, quantise_ctsuq_band_predicted);
  int fewer = 0;
  for (std::size_t i = 0; i < raised.size(); ++i) {
    if (ctsuq[i] == 0.0f) {
      EXPECT_EQ(raised[i], 0.0f) << i;
    }
    fewer += ctsuq[i] != 0.0f && raised[i] == 0.0f;
  }
  EXPECT_GT(fewer, 0);
  Codec_Settings.test_factor1 = 0.0f;

  // The low-band copy keeps the rounded low band (0 below D / 2); the indices stay CTSUQ's.
  const std::vector<float> input = coefficients(32);
  EXPECT_EQ(walk(32, quantise_ctsuq_band_ll_copy), ctsuq);
  ASSERT_EQ(Mbwt_Variant_State.ll_width, 8);
  ASSERT_EQ(Mbwt_Variant_State.ll_height, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const float c = input[static_cast<std::size_t>(y) * 32 + x];
      const int expected = std::fabs(c) < 0.75f ? 0 : static_cast<int>(std::round(c));
      EXPECT_EQ(Mbwt_Variant_State.ll_copy[static_cast<std::size_t>(y) * 8 + x], expected) << x << "," << y;
    }

  // The "new" walk is the CTSUQ walk over the "new" band rule.
  const std::vector<float> by_walker = walk(32, quantise_ctsuq_band_new);
  use_image(32, 32);
  work_ = input;
  Pipeline_Buffers.work_image = work_.data();
  Processing_Options.levels = 2;
  mbwt_open_bit_files_for_output();
  quantise_ctsuq_new(32);
  mbwt_close_bit_files();
  EXPECT_EQ(work_, by_walker);
}

TEST_F(MbwtQuantiserVariants, DequantisersAndDeadZoneVariant) {
  walk(32, quantise_ctsuq_band);
  const mbwt_test::Bytes plane = plane_;
  std::vector<float> live, v2;
  for (auto* out : {&live, &v2}) {
    Pipeline_Buffers.level_map = plane_.data();
    mbwt_open_bit_files_for_input();
    ctsuq_walk(32, out == &live ? dequantise_ctsuq_band : dequantise_ctsuq_band_v2);
    mbwt_close_bit_files();
    *out = work_;
  }
  // The low band (8 x 8) rebuilt as D/2 + D (q - 1/2), i.e. q D up to rounding; the rest as CTSUQ.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      const std::size_t i = at(x, y);
      if (x < 8 && y < 8)
        EXPECT_NEAR(v2[i], live[i], 1e-5 * std::fabs(live[i]) + 1e-6) << x << "," << y;
      else
        EXPECT_EQ(v2[i], live[i]) << x << "," << y;
    }
  EXPECT_EQ(dequantise_new, &dequantise_ctsuq);

  EXPECT_FLOAT_EQ(deadzone_dequantize_float(2.0f, 1, 1.16f, 0.58f), 2.32f);
  EXPECT_FLOAT_EQ(deadzone_dequantize_float(-2.0f, -1, 1.16f, 0.58f), -2.32f);
  EXPECT_EQ(deadzone_dequantize_float(5.0f, 0, 1.16f, 0.58f), 0.0f);
  EXPECT_EQ(deadzone_dequantize_float(2.5f, 1, 1.0f, 0.5f), 2.5f);  // a fractional index

  // deadzoneUTQ with test factor 2 in place of test factor 1.
  use_image(16, 4);
  for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = static_cast<float>(i % 13) * 0.37f - 2.0f;
  const std::vector<float> input = work_;
  Codec_Settings.quality_factor = 0.5f;
  Codec_Settings.test_factor1 = 0.4f;
  Codec_Settings.test_factor2 = 0.4f;
  std::vector<float> results[2];
  for (int k = 0; k < 2; ++k) {
    work_ = input;
    Pipeline_Buffers.work_image = work_.data();
    mbwt_open_bit_files_for_output();
    k == 0 ? quantise_deadzone_utq(4) : quantise_deadzone_utq_tf2(4);
    mbwt_close_bit_files();
    results[k] = work_;
  }
  EXPECT_EQ(results[0], results[1]);
  Codec_Settings.test_factor2 = 5.0f;  // a dead zone of 2.9: everything is 0
  work_ = input;
  Pipeline_Buffers.work_image = work_.data();
  mbwt_open_bit_files_for_output();
  quantise_deadzone_utq_tf2(4);
  mbwt_close_bit_files();
  EXPECT_EQ(work_, std::vector<float>(work_.size(), 0.0f));
}

// ---------------------------------------------------------------------------
// Bit allocation and small helpers.

class MbwtBandBits : public mbwt_test::Fixture {};

TEST_F(MbwtBandBits, AllocationsByTheLogarithmicRule) {
  // One level: four bands, each a quarter of the image. log2 statistics 6, 4, 4, 2
  // have the mean 4, so the allocations are Q + (6 - 4) / 2, Q, Q, Q - 1.
  Processing_Options.levels = 1;
  const int statistics[] = {64, 16, 16, 4};
  struct Case {
    float quality;
    std::vector<int> bits;
  };
  const Case cases[] = {{2.0f, {255, 170, 170, 85}}, {0.5f, {255, 85, 85, 0}}};
  for (const Case& c : cases) {
    Codec_Settings.quality_factor = c.quality;
    EXPECT_EQ(allocate_band_bits(statistics), 64);
    EXPECT_EQ(std::vector<int>(Mbwt_Variant_State.band_bits, Mbwt_Variant_State.band_bits + 4), c.bits);
    mbwt_test::Bytes written;
    for (int b : c.bits)
      if (b) written.push_back(static_cast<std::uint8_t>(b));
    EXPECT_EQ(mbwt_test::read_file("bud.bb"), written);
  }
  // Iterative: the band that went negative is dropped and the mean taken again over
  // 6, 4, 4 (14 / 3): allocations 0.5 + 2/3, 0.5 - 1/3, 0.5 - 1/3, 0.
  allocate_band_bits_iterative(statistics);
  EXPECT_EQ(std::vector<int>(Mbwt_Variant_State.band_bits, Mbwt_Variant_State.band_bits + 4),
            (std::vector<int>{255, 36, 36, 0}));

  // Levels beyond what the 30-entry tables hold are cut to 9 (28 bands); a band
  // without a positive statistic gets nothing.
  Processing_Options.levels = 12;
  Codec_Settings.quality_factor = 4.0f;
  int many[30];
  for (int b = 0; b < 30; ++b) many[b] = b == 5 ? 0 : 1000 - 30 * b;
  EXPECT_EQ(allocate_band_bits(many), 1000);
  EXPECT_EQ(Mbwt_Variant_State.band_bits[5], 0);
  EXPECT_EQ(Mbwt_Variant_State.band_bits[0], 255);
  EXPECT_GT(Mbwt_Variant_State.band_bits[27], 0);
  EXPECT_EQ(Mbwt_Variant_State.band_bits[28], 0);
}

TEST_F(MbwtBandBits, SmallHelpers) {
  Mbwt_Variant_State.ll_copy = {3, -1, 3, 7, -1, 0};
  Mbwt_Variant_State.ll_width = 3;
  Mbwt_Variant_State.ll_height = 2;
  EXPECT_EQ(ll_copy_mode(3, 2), -1);  // -1 and 3 twice each: the smaller
  EXPECT_EQ(ll_copy_mode(3, 1), 3);
  EXPECT_EQ(ll_copy_mode(300, 300), -1);  // never past the copy
  EXPECT_EQ(ll_copy_mode(0, 2), 0);

  EXPECT_EQ(copez_double(21), 42);
  EXPECT_EQ(copez_double(-7), -14);
  struct Activity {
    float values[5];
    float expected;
  };
  const Activity activities[] = {{{0, 0, 0, 0, 0}, 1.0f}, {{1, -2, 3, 0.5f, 9}, 0.0f}, {{1, 0, 2, 0, 3}, 0.064f}};
  for (const Activity& a : activities)
    EXPECT_FLOAT_EQ(
        ctsuq_neighbour_activity(a.values[0], a.values[1], a.values[2], a.values[3], a.values[4], 5, 5, 5, 5, 5),
        a.expected);
}

}  // namespace
