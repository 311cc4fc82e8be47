/*
 * Tests the plain SPIHT experiment. It covers how spiht_dialog_ok reads and checks the rate text,
 * how the dialog stores into and shows back Codec_Settings and Processing_Options, and whole runs
 * of run_spiht with the reversible integer coder and the lossy 9/7 coders. A ticked reversible box
 * chooses filter type 1 with the S+P transform and lossless coding; otherwise type 12 with the 9/7
 * transform is chosen. SpihtRun::run writes that same choice into the settings directly, so runs
 * can bypass the dialog, and it expects each run to release Codec_Buffers.wavelet. The last test
 * drives the dialog and then the run, as a user would.
 */
#include "experiments/spiht_experiment.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "coding/spiht_header.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/experiments/experiment_fixture.h"

namespace {

using namespace experiment_test;
namespace act = platform::headless::act;
using platform::headless::Script;
using platform::headless::Session;

TEST(SpihtDialogOk, AcceptsRefusesAndKeepsRates) {
  struct Case {
    const char* text;
    bool binary, reversible;
    float current;
    bool accepted;
    float rate;
  };
  // Rates above 0 up to 16 are accepted. The text is cut to 7 characters first, so "1.2345678"
  // reads as 1.23456 and "16.00001" as 16. Text with no number keeps the current rate, which is
  // then checked in the same way: 0.5 passes and 20 fails.
  const Case cases[] = {
      {"16", false, false, 0.5f, true, 16.0f},
      {"0.75", false, false, 0.5f, true, 0.75f},
      {" 2.5", false, false, 0.5f, true, 2.5f},
      {"1.2345678", false, false, 0.5f, true, 1.23456f},  // read as 7 characters
      {"16.5", false, false, 0.5f, false, 0},
      {"16.00001", false, false, 0.5f, true, 16.0f},  // "16.0000" once cut
      {"0", false, false, 0.5f, false, 0},
      {"-1", false, false, 0.5f, false, 0},
      {"", false, false, 0.5f, false, 0},
      {"   ", false, false, 0.5f, false, 0},
      {"abc", false, false, 0.5f, true, 0.5f},  // no number: the stored rate stays
      {"abc", false, false, 20.0f, false, 0},   // ... and is tested again
      {"0.25", true, false, 0.5f, true, 0.25f},
      {"0.25", true, true, 0.5f, true, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The result is empty when the rate is refused.
    const auto choice = spiht_dialog_ok({c.text, c.binary, c.reversible}, c.current);
    ASSERT_EQ(choice.has_value(), c.accepted);
    if (!choice) continue;
    EXPECT_FLOAT_EQ(choice->bit_rate, c.rate);
    EXPECT_EQ(choice->binary, c.binary);
    EXPECT_EQ(choice->lossless, c.reversible);
    // Only the reversible box picks the kernel and filter type; the binary box has no effect on
    // them.
    EXPECT_EQ(choice->kernel_name, c.reversible ? "S+P Transform" : "9/7 Transform");
    EXPECT_EQ(choice->filter_type, c.reversible ? 1 : 12);
  }
}

class SpihtDialog : public Experiment_Test {};

TEST_F(SpihtDialog, StoresOnOkShowsEverythingBackAndCancelKeeps) {
  // Set beforehand so the test can show that OK clears it.
  Codec_Buffers.precomputed_coder_ran = 1;
  {
    Session session(Script().dialog(
        115,
        {act::expect_text(spiht_bit_rate_edit, "0.500000"), act::expect_text(spiht_transform_edit, "9/7 Transform"),
         act::expect_enabled(spiht_transform_edit, false), act::expect_checked(spiht_binary_box, false),
         act::set_text(spiht_bit_rate_edit, "1.5"), act::check(spiht_binary_box), act::enter()}));
    EXPECT_EQ(run_spiht_dialog({}), 1);
  }
  EXPECT_FLOAT_EQ(Codec_Settings.bit_rate, 1.5f);
  EXPECT_EQ(Codec_Settings.spiht_binary, 1);
  EXPECT_EQ(Codec_Settings.spiht_lossless, 0);
  EXPECT_EQ(Processing_Options.filter_type, 12);
  EXPECT_EQ(Processing_Options.kernel_name, "9/7 Transform");
  EXPECT_EQ(Codec_Buffers.precomputed_coder_ran, 0);

  // "Binary" comes back ticked; "Reversible" disables it and names the S+P transform;
  // a refused rate keeps the dialog open until a good one is typed.
  {
    Session session(Script().dialog(
        115, {act::expect_checked(spiht_binary_box, true), act::check(spiht_reversible_box),
              act::expect_enabled(spiht_binary_box, false), act::expect_text(spiht_transform_edit, "S+P Transform"),
              act::set_text(spiht_bit_rate_edit, "0"), act::enter(), act::set_text(spiht_bit_rate_edit, "8"),
              act::enter()}));
    EXPECT_EQ(run_spiht_dialog({}), 1);
  }
  EXPECT_FLOAT_EQ(Codec_Settings.bit_rate, 8.0f);
  EXPECT_EQ(Codec_Settings.spiht_binary, 1);  // disabled but ticked counts
  EXPECT_EQ(Codec_Settings.spiht_lossless, 1);
  EXPECT_EQ(Processing_Options.filter_type, 1);
  EXPECT_EQ(Processing_Options.kernel_name, "S+P Transform");

  {
    Session session(Script().dialog(
        115, {act::expect_checked(spiht_reversible_box, true), act::expect_enabled(spiht_binary_box, false),
              act::click(spiht_reversible_box), act::expect_enabled(spiht_binary_box, true),
              act::set_text(spiht_bit_rate_edit, "3"), act::escape()}));
    // Escape returns 0 and leaves the 8.0 rate and lossless choice from the previous OK.
    EXPECT_EQ(run_spiht_dialog({}), 0);
  }
  EXPECT_FLOAT_EQ(Codec_Settings.bit_rate, 8.0f);
  EXPECT_EQ(Codec_Settings.spiht_lossless, 1);
}

class SpihtRun : public Experiment_Test {
 protected:
  // Runs with the coder choice and returns the report shown.
  std::string run(Slice& slice, float rate, bool lossless, bool binary) {
    Codec_Settings.bit_rate = rate;
    Codec_Settings.spiht_lossless = lossless ? 1 : 0;
    Codec_Settings.spiht_binary = binary ? 1 : 0;
    // Mirrors the dialog's choice: type 1 with S+P when lossless, type 12 with 9/7 otherwise.
    Processing_Options.filter_type = lossless ? 1 : 12;
    Processing_Options.kernel_name = lossless ? "S+P Transform" : "9/7 Transform";
    slice.prepare();
    Session session(results_box());
    testing::internal::CaptureStdout();
    const int result = run_spiht({}, static_cast<std::uint16_t>(slice.height), slice.pixels8.data(), slice.source16());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Codec_Buffers.wavelet, nullptr);
    return last_report();
  }
};

TEST_F(SpihtRun, IntegerCoderIsLosslessOnAwkwardSizes) {
  struct Case {
    const char* name;
    int width, height, bits;
  };
  const Case cases[] = {
      {"8-bit 131 x 121", 131, 121, 8}, {"12-bit 260 x 130", 260, 130, 12}, {"8-bit 250 x 127", 250, 127, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slice slice(spiht_test::natural_image(c.width, c.height, (1 << c.bits) - 1), c.width, c.height, c.bits);
    // Rates of 8 and 16 bits per pixel are applied to 8-bit and 12-bit images.
    const std::string report = run(slice, c.bits <= 8 ? 8.0f : 16.0f, true, false);
    EXPECT_EQ(slice.mse(), 0.0);
    EXPECT_NE(report.find("\tMean Square Error:  0.000\n\tMaximum Error:  0\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("Peak Signal"), std::string::npos);
    EXPECT_NE(report.find("Filters: S+P Transform"), std::string::npos);
    // One byte per sample up to 8 bits and two above, so 260 x 130 at 12 bits gives 67600.
    const long long input = static_cast<long long>(c.width) * c.height * (c.bits <= 8 ? 1 : 2);
    EXPECT_NE(report.find("\tSize of Input File: " + std::to_string(input) + "\n"), std::string::npos);
    // The run leaves the output byte limit at the coded file's actual size.
    EXPECT_EQ(Codec_Buffers.output_byte_limit, static_cast<long long>(std::filesystem::file_size("comp.qrn")));
  }
}

TEST_F(SpihtRun, SixteenBitSamplesAboveTheSignBitStayExact) {
  std::vector<std::uint16_t> pixels = spiht_test::natural_image(136, 128, 65535);
  // 65535 and 32768 both have bit 15 set, which a signed 16-bit value would read as negative.
  pixels[0] = 65535;
  pixels[1] = 32768;
  Slice slice(pixels, 136, 128, 16);
  run(slice, 16.0f, true, false);
  EXPECT_EQ(slice.result16, slice.pixels16);
}

TEST_F(SpihtRun, LossyCodersKeepTheBudgetAndReportTheirError) {
  struct Case {
    const char* name;
    bool binary;
    float rate;
  };
  const Case cases[] = {{"arithmetic 0.5", false, 0.5f}, {"arithmetic 1.0", false, 1.0f}, {"raw bits 0.5", true, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Slice slice(spiht_test::natural_image(192, 128, 255), 192, 128, 8);
    const std::string report = run(slice, c.rate, false, c.binary);
    const auto size = std::filesystem::file_size("comp.qrn");
    // The coders stop once at the budget; closing adds the last step's few bytes.
    EXPECT_LE(size, static_cast<std::uintmax_t>(192 * 128 * c.rate / 8 + 4));
    EXPECT_GT(size, static_cast<std::uintmax_t>(192 * 128 * c.rate / 8 * 0.9));
    char line[64];
    // The reported MSE must match the slice's own error to three decimals.
    std::snprintf(line, sizeof line, "\tMean Square Error:  %.3f\n", slice.mse());
    EXPECT_NE(report.find(line), std::string::npos) << report;
    EXPECT_NE(report.find("Peak Signal to Noise Ratio"), std::string::npos);
    EXPECT_NE(report.find("Filters: 9/7 Transform"), std::string::npos);
  }
}

// With both boxes ticked the lossless coder wins, so the 8-bit result must match exactly.
TEST_F(SpihtRun, BothBoxesTickedRunTheIntegerCoder) {
  Slice slice(spiht_test::natural_image(128, 128, 255), 128, 128, 8);
  run(slice, 8.0f, true, true);
  EXPECT_EQ(slice.result8, slice.pixels8);
}

}  // namespace

namespace {

TEST_F(SpihtRun, FromTheDialogToTheReport) {
  Slice slice(spiht_test::natural_image(160, 140, 255), 160, 140, 8);
  slice.prepare();
  Session session(Script()
                      .dialog(115, {act::set_text(spiht_bit_rate_edit, "1"), act::enter()})
                      .box(platform::box_ok, "RESULTS", "\tBit rate:  1.00"));
  ASSERT_EQ(run_spiht_dialog({}), 1);
  // An 8-bit slice passes no 16-bit source.
  EXPECT_EQ(run_spiht({}, static_cast<std::uint16_t>(slice.height), slice.pixels8.data(), nullptr), 1);
  EXPECT_NE(last_report().find("\tSPIHT Compression is FINISHED !!!\n\tFilters: 9/7 Transform, Levels: "),
            std::string::npos);
  EXPECT_GT(slice.mse(), 0.0);
  EXPECT_LT(slice.mse(), 50.0);
}

}  // namespace
