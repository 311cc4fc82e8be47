/*
 * Exercises the MBWT experiment end to end. The fixture's run loads the shared buffers and
 * settings, calls run_mbwt under a scripted message box and parses the figures of the RESULTS box
 * out of the trace. The figures are checked against errors measured here from the output buffers.
 * For the spiht coding they are also checked against a fresh decode of comp.qrn, rebuilt through
 * the dequantiser, inverse transform and reconstruction. Other tests cover refusals, the
 * reconstruction's clamping, clipped low-band indices, and the OK rules of dialogs 109 and 121,
 * both as tables and through their templates.
 */
#include "experiments/mbwt_experiment.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <regex>

#include "coding/adaptive_arithmetic.h"
#include "coding/spiht_coders.h"
#include "coding/spiht_header.h"
#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "resources/resources.h"
#include "subband/subband_image.h"
#include "tests/experiments/mbwt_fixture.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/ct_study.h"
#include "transforms/codec_decomposition.h"
#include "transforms/filter_bank_catalogue.h"
#include "transforms/filter_bank_selection.h"
#include "transforms/filter_bank_wavelet.h"

namespace {

namespace act = platform::headless::act;
using platform::headless::Script;
using platform::headless::Session;

// pixels8 is what run_mbwt receives as its byte image; bits sets peak_bits and max_sample.
struct Slice {
  int width = 0, height = 0, bits = 8;
  std::vector<std::uint16_t> pixels16;  // empty for an 8-bit slice
  std::vector<std::uint8_t> pixels8;
};

// The depth is the bit width of the largest value, at least 8. top starts at 1, so an all-zero
// image still counts as 8 bits. The byte view keeps the top 8 of those bits: with a largest value
// of 4095, bits is 12 and each value is shifted right by 4, so 4095 becomes 255.
Slice slice16(const std::vector<std::uint16_t>& pixels, int width, int height) {
  Slice s;
  s.width = width, s.height = height;
  s.pixels16 = pixels;
  std::uint16_t top = 1;
  for (auto v : pixels) top = std::max(top, v);
  s.bits = std::max(8, static_cast<int>(std::bit_width(top)));
  for (auto v : pixels) s.pixels8.push_back(static_cast<std::uint8_t>(v >> (s.bits - 8)));
  return s;
}

// result is run_mbwt's return. Each figure left at -1 was not found in the report.
struct Outcome {
  int result = 0;
  std::string report;
  long output = -1, basic = -1;
  double mse = -1, psnr = -1;
  int max_error = -1;
};

// Returns the 1-based position of name among the 59 codec filter names, or 0 when none matches.
// Names are compared in full, trailing spaces included.
int codec_filter(const char* name) {
  for (int k = 0; k < 59; ++k)
    if (std::string(Filter_Bank_Catalogue.codec_names[static_cast<std::size_t>(k)]) == name) return k + 1;
  return 0;
}

// Returns the first number after label and optional whitespace, or -1 when none follows. The label
// is used in the regular expression as it stands.
double figure(const std::string& text, const char* label) {
  std::smatch m;
  const std::regex re(std::string(label) + R"(\s*([-0-9.]+))");
  return std::regex_search(text, m, re) ? std::stod(m[1]) : -1;
}

class MbwtRun : public mbwt_test::Fixture {
 protected:
  // Prepares the buffers as the study window does, runs the experiment and reads its report.
  // With `refusal` the run must end in an "MBWT" box holding that text instead.
  Outcome run(const Slice& s, int coding, float quality, int levels = 5, int quantiser = 0,
              const char* refusal = nullptr) {
    use_image(s.width, s.height);
    const bool sixteen = !s.pixels16.empty();
    double sum = 0;
    for (std::size_t i = 0; i < work_.size(); ++i) sum += sixteen ? s.pixels16[i] : s.pixels8[i];
    // The mean is rounded half up: pixels averaging 100.5 give trunc(101.0) = 101. For an 8-bit
    // slice it passes through uint8_t, which cannot change a mean of bytes.
    const auto mean_value = static_cast<std::uint32_t>(std::trunc(sum / work_.size() + 0.5));
    const std::uint16_t mean = sixteen ? static_cast<std::uint16_t>(mean_value) : static_cast<std::uint8_t>(mean_value);
    mean_ = mean;
    for (std::size_t i = 0; i < work_.size(); ++i)
      work_[i] = static_cast<float>(sixteen ? s.pixels16[i] : s.pixels8[i]) - mean;
    out8_.assign(work_.size(), 0);
    out16_.assign(work_.size(), 0);
    // Only the output buffer of the image's depth is given, and the other pointer is null.
    Pipeline_Buffers.output_image = sixteen ? nullptr : out8_.data();
    Pipeline_Buffers.output_image16 = sixteen ? out16_.data() : nullptr;
    Codec_Buffers.peak_bits = static_cast<std::uint8_t>(s.bits);
    // max_sample is 2^bits − 1, which is 4095 for 12 bits.
    Codec_Buffers.max_sample = static_cast<float>((1 << s.bits) - 1);
    Processing_Options.levels = static_cast<std::uint8_t>(levels);
    Processing_Options.decomposition = 0;
    // filter_type is the catalogue position of filter_, 0 if the name is unknown, while
    // kernel_name keeps the name itself.
    Processing_Options.filter_type = static_cast<std::uint8_t>(codec_filter(filter_.c_str()));
    Processing_Options.kernel_name = filter_;
    Processing_Options.coefficient_method = static_cast<std::uint8_t>(quantiser);
    Codec_Settings.mbwt_coding = static_cast<std::uint8_t>(coding);
    Codec_Settings.quality_factor = quality;
    Codec_Settings.coder_order = 2;

    Outcome o;
    {
      // The script expects either the refusal text under the MBWT caption or the RESULTS box.
      Session session(refusal ? Script().box(platform::box_ok, "MBWT", refusal)
                              : Script().box(platform::box_ok, "RESULTS"));
      o.result = run_mbwt({}, static_cast<std::uint16_t>(s.height), s.pixels8.data(),
                          sixteen ? s.pixels16.data() : nullptr, mean);
      // The report is the last traced line that starts with the RESULTS box. After a refusal it
      // stays empty and every figure reads -1.
      for (const auto& line : platform::trace_lines())
        if (line.rfind("message_box caption=\"RESULTS\"", 0) == 0) o.report = line;
    }
    o.output = static_cast<long>(figure(o.report, "Size of Output File:"));
    o.basic = static_cast<long>(figure(o.report, "size of Basic File:"));
    o.mse = figure(o.report, "Mean Square Error:");
    o.psnr = figure(o.report, "Peak Signal to Noise Ratio:");
    o.max_error = static_cast<int>(figure(o.report, "Maximum Error:"));
    return o;
  }

  // Mean squared error of the result buffer against the source, computed here.
  double measured_mse(const Slice& s) const {
    double sse = 0;
    for (std::size_t i = 0; i < work_.size(); ++i) {
      const double d = s.pixels16.empty() ? double(out8_[i]) - s.pixels8[i] : double(out16_[i]) - s.pixels16[i];
      sse += d * d;
    }
    return sse / static_cast<double>(work_.size());
  }

  // What "comp.qrn" gives back: decoded afresh by the plain integer decoder (objects
  // the run never used) into a pyramid of our own, rebuilt as the experiment rebuilds
  // (dequantiser over the decoded indices, inverse transform, reconstruction) and
  // measured against the source. Also the low-band mean its header carries.
  struct From_File {
    double mse = -1;
    int max_error = -1;
    int low_band_mean = 0;
  };
  // Reads the low-band mean from the header with a separate decoder. It then decodes the file into
  // a padded 16-bit pyramid prefilled with 12345, with precomputed set, a bit rate of 16 and the
  // decoder's printed output captured and dropped.
  From_File decode_written_file(const Slice& s, int levels, int quantiser) {
    From_File r;
    {
      Decoder in;
      in.open(spiht_file_name);
      r.low_band_mean = read_spiht_header(in, Spiht_Mean_Field::signed_mean).mean;
      in.close();
    }
    // The pyramid has the padded sides, and work_stride gives the decoder its row length.
    const int pw = subband_padded_side(s.width), ph = subband_padded_side(s.height);
    std::vector<std::int16_t> pyramid(static_cast<std::size_t>(pw) * ph, 12345);
    Codec_Buffers.work_image16 = pyramid.data();
    Codec_Buffers.work_stride = static_cast<std::uint16_t>(pw);
    Codec_Buffers.precomputed = 1;
    Codec_Buffers.compare_after_decoding = 0;
    Codec_Settings.bit_rate = 16.0f;
    Processing_Options.levels = static_cast<std::uint8_t>(levels);
    testing::internal::CaptureStdout();
    spiht_decode_int(nullptr, nullptr);
    testing::internal::GetCapturedStdout();
    Codec_Buffers.work_image16 = nullptr;
    // The pointer to the local pyramid and the precomputed flag are cleared so that later runs do
    // not use them.
    Codec_Buffers.precomputed = 0;

    // Only the image's own width × height corner is copied into the work image before the same
    // dequantise, inverse transform and reconstruct steps as the experiment.
    for (int y = 0; y < s.height; ++y)
      for (int x = 0; x < s.width; ++x) work_[at(x, y)] = pyramid[static_cast<std::size_t>(y) * pw + x];
    mbwt_dequantise_indices(quantiser, static_cast<std::uint16_t>(s.height));
    Filter_Bank_Wavelet* wavelet = nullptr;
    select_codec_filter_bank(&wavelet);
    mbwt_dwt2d_inverse(static_cast<std::uint16_t>(s.height), wavelet);
    delete wavelet;
    std::vector<std::uint8_t> rebuilt8(work_.size());
    std::vector<std::uint16_t> rebuilt16(work_.size());
    Pipeline_Buffers.output_image = rebuilt8.data();
    Pipeline_Buffers.output_image16 = rebuilt16.data();
    float sse = -1;
    std::uint16_t max_error = 0;
    // The slice's depth selects which buffer is measured, and mean_ is the mean of the last run,
    // which the file was written with.
    mbwt_reconstruct(s.pixels8.data(), s.pixels16.empty() ? nullptr : s.pixels16.data(),
                     static_cast<std::uint16_t>(s.height), &sse, &max_error, mean_);
    // sse is a float total; dividing by the pixel count gives the MSE.
    r.mse = sse / static_cast<double>(work_.size());
    r.max_error = max_error;
    return r;
  }

  // Result buffers the pipeline writes during run; measured_mse reads them afterwards.
  std::vector<std::uint8_t> out8_;
  std::vector<std::uint16_t> out16_;
  // Mean used by the last run, needed again to rebuild from the file.
  std::uint16_t mean_ = 0;
  // Looked up in the catalogue on each run; tests may change it, and names may carry trailing
  // spaces.
  std::string filter_ = "Coif22_14";
};

// A failed read is recorded as a test failure, and the slice is still converted.
Slice head_slice(const char* name) {
  ct_study::Slice slice;
  EXPECT_TRUE(ct_study::read(test_support::data_dir() / "ct-head" / name, slice)) << name;
  return slice16(slice.pixels, slice.width, slice.height);
}

// Indexed by the coding number 0 to 4 stored in Codec_Settings.mbwt_coding.
const char* const coding_names[] = {"COPEZ", "normal", "Peano normal", "Zerotree normal", "spiht"};

TEST_F(MbwtRun, EveryCodingOnThePhantom) {
  // The 256-side phantom is 16-bit, so its input is 256 × 256 × 2 = 131072 bytes.
  const ct_phantom::Phantom p = ct_phantom::make({.size = 256});
  const Slice s = slice16(p.pixels, p.width, p.height);
  for (int coding = 0; coding <= 4; ++coding) {
    const Outcome o = run(s, coding, 4.0f);
    SCOPED_TRACE(coding_names[coding]);
    ASSERT_EQ(o.result, 1);
    EXPECT_NE(o.report.find("MBWT Compression is FINISHED !!!"), std::string::npos);
    EXPECT_NE(o.report.find("Filters: Coif22_14, Levels: 5, Quality: 4.00"), std::string::npos);
    EXPECT_NE(o.report.find("Size of Input File: 131072"), std::string::npos);
    // Codings 1 to 3 write comp1.zzz, while 0 and 4 write comp.qrn. The reported output must be
    // that file's size, with the basic size no larger.
    const char* coded = coding >= 1 && coding <= 3 ? "comp1.zzz" : "comp.qrn";
    EXPECT_EQ(o.output, static_cast<long>(mbwt_test::read_file(coded).size()));
    EXPECT_GT(o.output, 0);
    EXPECT_LE(o.basic, o.output);
    // The report's error is the one of the buffer the monitor window shows.
    EXPECT_NEAR(o.mse, measured_mse(s), 5e-4);
    EXPECT_GT(o.psnr, 40.0);
    // After each run the byte output pointer is still null for this 16-bit image, the bit files
    // are gone, levels are back at 5 and work_image16 is cleared.
    EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
    EXPECT_EQ(Pipeline_Buffers.output_image16, out16_.data());
    EXPECT_EQ(Pipeline_Buffers.level_map, plane_.data()) << "the run's plane is gone, the previous one back";
    EXPECT_FALSE(mbwt_test::exists("bi.out") || mbwt_test::exists("bia.out") || mbwt_test::exists("bib.out"));
    EXPECT_EQ(Processing_Options.levels, 5);
    EXPECT_EQ(Codec_Buffers.work_image16, nullptr);
  }
}

TEST_F(MbwtRun, PsnrFallsAsTheStepGrowsForEveryQuantiser) {
  const ct_phantom::Phantom p = ct_phantom::make({.size = 128});
  const Slice s = slice16(p.pixels, p.width, p.height);
  // For each quantiser 0 to 3 at 4 levels with COPEZ, the PSNR must drop strictly as the step
  // grows from 0.5 to 32.
  for (int quantiser = 0; quantiser <= 3; ++quantiser) {
    double previous = 1e9;
    for (float d : {0.5f, 2.0f, 8.0f, 32.0f}) {
      const Outcome o = run(s, 0, d, 4, quantiser);
      ASSERT_EQ(o.result, 1);
      EXPECT_LT(o.psnr, previous) << "quantiser " << quantiser << " D " << d;
      previous = o.psnr;
    }
  }
  // "new" rounds the coefficients: a near-lossless reconstruction whatever the step. Its
  // indices live in the work image only, which the spiht coding codes.
  EXPECT_GT(run(s, 4, 50.0f, 4, 4).psnr, 55.0);
}

TEST_F(MbwtRun, EightBitImageUsesItsOwnPeakAndMean) {
  Slice s;
  s.width = s.height = 64;
  // A 64 × 64 ramp of (4x + y) mod 256 takes the 8-bit path. The input is 4096 bytes and the PSNR
  // peak is 255² = 65025.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) s.pixels8.push_back(static_cast<std::uint8_t>((x * 4 + y) % 256));
  const Outcome o = run(s, 0, 1.0f, 3);
  ASSERT_EQ(o.result, 1);
  EXPECT_NE(o.report.find("Size of Input File: 4096"), std::string::npos);
  EXPECT_NEAR(o.mse, measured_mse(s), 5e-4);
  EXPECT_NEAR(o.psnr, 10 * std::log10(65025.0 / measured_mse(s)), 1e-3);
  EXPECT_EQ(Pipeline_Buffers.output_image16, nullptr);
}

TEST_F(MbwtRun, ReconstructionClampsAndMeasures) {
  struct Case {
    bool sixteen;
    float coefficient;
    std::uint16_t source;
    int value;
  };
  // Reconstruction adds the mean of 100, rounds and clamps to the image's own range. For bytes,
  // −300 gives 0, 200 gives 300 clamped to 255, and 3.4 gives 103. With peak_bits 12 the 16-bit
  // range ends at 4095, so 9000 becomes 4095, 900.5 gives 1000.5 and becomes 1001, and NaN becomes
  // 0.
  const std::vector<Case> cases = {{false, -300.0f, 10, 0},    {false, 200.0f, 250, 255},   {false, 3.4f, 100, 103},
                                   {true, -5000.0f, 7, 0},     {true, 9000.0f, 4000, 4095}, {true, 900.5f, 1000, 1001},
                                   {true, std::nanf(""), 3, 0}};
  for (const Case& c : cases) {
    use_image(1, 1);
    work_[0] = c.coefficient;
    std::uint8_t out8 = 99, src8 = static_cast<std::uint8_t>(c.source);
    std::uint16_t out16 = 99, src16 = c.source;
    Pipeline_Buffers.output_image = &out8;
    Pipeline_Buffers.output_image16 = &out16;
    Codec_Buffers.peak_bits = 12;
    Codec_Buffers.max_sample = 255.0f;  // another window's: the clamp is this image's own
    float sse = -1;
    std::uint16_t max_error = 0;
    // The error figures use the clamped value: max_error is |value − source| and sse its square
    // for the single pixel.
    mbwt_reconstruct(&src8, c.sixteen ? &src16 : nullptr, 1, &sse, &max_error, 100);
    const int got = c.sixteen ? out16 : out8;
    EXPECT_EQ(got, c.value) << c.coefficient;
    EXPECT_EQ(max_error, std::abs(c.value - c.source));
    EXPECT_FLOAT_EQ(sse, float(c.value - c.source) * float(c.value - c.source));
    // The output pointer of the other depth must be null after the call.
    EXPECT_EQ(c.sixteen ? static_cast<void*>(Pipeline_Buffers.output_image)
                        : static_cast<void*>(Pipeline_Buffers.output_image16),
              nullptr);
  }
}

TEST_F(MbwtRun, LosslessRunPrintsNoPsnr) {
  // A flat image: every coefficient but the mean's is zero, the mean comes back exactly.
  Slice s;
  s.width = s.height = 32;
  // A flat image of 77 must come back with a maximum error of 0 and no PSNR line.
  s.pixels8.assign(32 * 32, 77);
  const Outcome o = run(s, 0, 0.6f, 2);
  ASSERT_EQ(o.result, 1);
  EXPECT_EQ(o.max_error, 0);
  EXPECT_EQ(o.report.find("Peak Signal"), std::string::npos);
}

TEST_F(MbwtRun, RefusedRunsSayWhy) {
  struct Case {
    int width, height, levels, coding;
    float quality;
    const char* text;
    int quantiser = 0;
  };
  // 64 with 7 levels needs a multiple of 128, and any quality of 0 or below is refused. Quantiser
  // 4 is refused with each of codings 0 to 3.
  const std::vector<Case> cases = {
      {48, 40, 4, 0, 1.0f, "multiples of 2^levels"},  // 40 is not a multiple of 16
      {64, 64, 7, 1, 1.0f, "multiples of 2^levels"},
      {64, 64, 3, 0, 0.0f, "quality factor"},
      {64, 64, 3, 0, -2.0f, "quality factor"},
      {64, 64, 3, 4, 1.0f, "spiht coding"},  // the integer coder needs sides of 128
      // "new" writes no byte plane: the codings of the plane would code nothing of it.
      {64, 64, 3, 0, 1.0f, "choose the coding \"spiht\"", 4},
      {64, 64, 3, 1, 1.0f, "choose the coding \"spiht\"", 4},
      {64, 64, 3, 2, 1.0f, "choose the coding \"spiht\"", 4},
      {64, 64, 3, 3, 1.0f, "choose the coding \"spiht\"", 4},
  };
  for (const Case& c : cases) {
    use_image(c.width, c.height);
    Processing_Options.levels = static_cast<std::uint8_t>(c.levels);
    Processing_Options.coefficient_method = static_cast<std::uint8_t>(c.quantiser);
    Codec_Settings.mbwt_coding = static_cast<std::uint8_t>(c.coding);
    Codec_Settings.quality_factor = c.quality;
    std::vector<std::uint8_t> pixels(work_.size(), 1);
    // This copy shows the refusal came before anything wrote to the work image.
    const std::vector<float> before = work_;
    Session session(Script().box(platform::box_ok, "MBWT", c.text));
    EXPECT_EQ(run_mbwt({}, static_cast<std::uint16_t>(c.height), pixels.data(), nullptr, 0), 0) << c.text;
    // Refused before anything ran: no file, no report, the work image untouched.
    EXPECT_FALSE(mbwt_test::exists("bi.out") || mbwt_test::exists("comp.qrn") || mbwt_test::exists("comp1.zzz"));
    EXPECT_EQ(work_, before);
    // No traced line may mention RESULTS.
    for (const auto& line : platform::trace_lines()) EXPECT_EQ(line.find("RESULTS"), std::string::npos) << line;
  }
}

TEST_F(MbwtRun, RealSliceWithEveryCoding) {
  KESTROVA_REQUIRE_DATA();
  const auto files = ct_study::files(test_support::data_dir());
  ASSERT_FALSE(files.empty());
  ct_study::Slice slice;
  // The middle file of the study is used. Each coding's output must stay under 2 × w × h / 4
  // bytes, a quarter of the 16-bit input.
  ASSERT_TRUE(ct_study::read(files[files.size() / 2], slice));
  const Slice s = slice16(slice.pixels, slice.width, slice.height);
  double copez_psnr = 0;
  for (int coding = 0; coding <= 4; ++coding) {
    const Outcome o = run(s, coding, 2.0f, 5);
    SCOPED_TRACE(coding_names[coding]);
    ASSERT_EQ(o.result, 1);
    EXPECT_NEAR(o.mse, measured_mse(s), 1e-3);
    EXPECT_GT(o.psnr, 45.0);
    EXPECT_LT(o.output, 2L * slice.width * slice.height / 4) << "at least 4:1";
    if (coding == 0) copez_psnr = o.psnr;
    // Every coding is lossless on the byte plane: the same quantiser gives the same error.
    EXPECT_NEAR(o.psnr, copez_psnr, 1e-3);
  }
}

// The report of the "spiht" coding measures the image that its "comp.qrn" gives
// back, read afresh; indices its 16-bit pyramid cannot hold refuse the run before
// it codes. Slices of the head study with the filter dialog 121 offers first.
TEST_F(MbwtRun, SpihtReportMeasuresWhatTheWrittenFileGives) {
  KESTROVA_REQUIRE_DATA();
  struct Case {
    const char* name;
    const char* slice;
    int levels, quantiser;
    float quality;
    bool negative_mean;   // of the low band, as the header carries it
    const char* refusal;  // with the counts first measured on these slices
  };
  const Case cases[] = {
      {"new, 4 levels, low-band mean -2.29", "10.dcm", 4, 4, 1.0f, true, nullptr},
      {"CTSUQ, 4 levels, quality 1, negative low-band mean", "10.dcm", 4, 0, 1.0f, true, nullptr},
      {"new, 4 levels, positive mean", "05.dcm", 4, 4, 1.0f, false, nullptr},
      {"CTSUQ, 3 levels, quality 8", "05.dcm", 3, 0, 8.0f, false, nullptr},
      {"new, 6 levels: low-band indices up to 63114", "05.dcm", 6, 4, 1.0f, false,
       "35 quantisation indices exceed 32767"},
      {"CTSUQ, 4 levels, quality 0.6", "05.dcm", 4, 0, 0.6f, false, "11 quantisation indices exceed 32767"},
  };
  // The name keeps its trailing spaces, since codec_filter compares names in full.
  filter_ = "F28_28   ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Slice s = head_slice(c.slice);
    // The spiht file is removed first so a refused run can be shown to write none.
    std::remove(spiht_file_name);
    const Outcome o = run(s, 4, c.quality, c.levels, c.quantiser, c.refusal);
    if (c.refusal) {
      EXPECT_EQ(o.result, 0);
      EXPECT_FALSE(mbwt_test::exists(spiht_file_name));
      EXPECT_FALSE(mbwt_test::exists("bi.out") || mbwt_test::exists("bib.out"));
      // A refusal leaves levels and the level map as they were.
      EXPECT_EQ(Processing_Options.levels, c.levels);
      EXPECT_EQ(Pipeline_Buffers.level_map, plane_.data());
      continue;
    }
    ASSERT_EQ(o.result, 1);
    // The file is decoded afresh. The header mean must have the case's sign, the report's MSE must
    // match within 5e-4 plus a millionth of the value, and the maximum error must match exactly.
    const From_File f = decode_written_file(s, c.levels, c.quantiser);
    EXPECT_EQ(f.low_band_mean < 0, c.negative_mean) << f.low_band_mean;
    EXPECT_NEAR(o.mse, f.mse, 5e-4 + f.mse * 1e-6);
    EXPECT_EQ(o.max_error, f.max_error);
  }
}

// Low-band indices of plain MBWT (CTSUQ, COPEZ) beyond the escape word's 16
// magnitude bits are clipped: the report says how many, counted here from the
// transform itself (the low band's step is D, its dead zone D / 2).
TEST_F(MbwtRun, ReportCountsClippedIndices) {
  KESTROVA_REQUIRE_DATA();
  struct Case {
    const char* slice;
    int levels;
    long clipped;  // first seen as 5-7 on these slices (MSE 186 and 519, against 0.011 at 3 levels)
  };
  const Case cases[] = {{"05.dcm", 5, 7}, {"10.dcm", 5, 5}, {"05.dcm", 3, 0}};
  const float quality = 0.6f;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.slice) + " " + std::to_string(c.levels) + " levels");
    const Slice s = head_slice(c.slice);
    const Outcome o = run(s, 0, quality, c.levels, 0);
    ASSERT_EQ(o.result, 1);
    const long reported = static_cast<long>(figure(o.report, "Coefficients clipped to 65535:"));

    // The same transform of the same work image, and its low-band indices counted.
    double sum = 0;
    for (auto v : s.pixels16) sum += v;
    // The mean is recomputed as run computes it, rounded half up, so the forward transform sees
    // the same work image.
    const float mean = std::trunc(static_cast<float>(sum / s.pixels16.size() + 0.5));
    for (std::size_t i = 0; i < work_.size(); ++i) work_[i] = static_cast<float>(s.pixels16[i]) - mean;
    Processing_Options.levels = static_cast<std::uint8_t>(c.levels);
    Filter_Bank_Wavelet* wavelet = nullptr;
    select_codec_filter_bank(&wavelet);
    mbwt_dwt2d_forward(static_cast<std::uint16_t>(s.height), wavelet);
    delete wavelet;
    long beyond = 0;
    // The LL band is the top-left (width >> levels) × (height >> levels) corner, and each index is
    // floor((|c| − D/2) / D) + 1. With D 0.6, |c| 39321.6 gives floor(65535.5) + 1 = 65536, which
    // is over 65535 and so counted.
    for (int y = 0; y < (s.height >> c.levels); ++y)
      for (int x = 0; x < (s.width >> c.levels); ++x)
        beyond += std::floor((std::fabs(work_[at(x, y)]) - quality / 2) / quality) + 1 > 65535;
    EXPECT_EQ(beyond, c.clipped);
    // With clipping, the report's count must equal this one; without it, the report must not
    // mention clipping.
    if (beyond > 0)
      EXPECT_EQ(reported, beyond);
    else
      EXPECT_EQ(o.report.find("clipped"), std::string::npos) << "a run without clipping reads as before";
  }
}

// Dialog OK tables.
Mbwt_Dialog_Entries entries(const char* levels, const char* quality, const char* filter = "Coif22_14") {
  // Only levels, quality and filter are filled; every other entry keeps its default.
  Mbwt_Dialog_Entries e;
  e.levels = levels;
  e.quality = quality;
  e.filter = filter;
  return e;
}

TEST_F(MbwtRun, Dialog109Table) {
  struct Case {
    Mbwt_Dialog_Entries e;
    bool accepted;
  };
  // Quality must be above 0 and at most 500, levels 1 to 10, and the filter a full catalogue name.
  // Blank quality is refused, but letters alone are accepted and keep the factor, as the check
  // after the loop shows.
  const std::vector<Case> cases = {
      {entries("4", "500"), true},
      {entries("4", "0.25"), true},
      {entries("4", "500.1"), false},
      {entries("4", "0"), false},
      {entries("4", "-499.9"), false},
      {entries("0", "1"), false},
      {entries("11", "1"), false},
      {entries("10", "1"), true},
      {entries("4", ""), false},
      {entries("4", "   "), false},
      {entries("4", "1", "Coif22_1"), false},
      {entries("261", "1"), false},
      {entries("x", "1"), false},
      {entries("1", "1", "Antonini "), true},
  };
  for (const Case& c : cases) {
    // Settings are reset before each case, and coding 3 and method 2 are set so that an acceptance
    // is seen to return both to 0.
    reset_codec_state();
    reset_processing_options();
    Codec_Settings.mbwt_coding = 3;
    Processing_Options.coefficient_method = 2;
    EXPECT_EQ(mbwt_dialog_accept(c.e), c.accepted) << c.e.levels << " / " << c.e.quality << " / " << c.e.filter;
    // A refused entry changes neither the coding nor the reset quality factor of 0.6.
    if (!c.accepted) {
      EXPECT_EQ(Codec_Settings.mbwt_coding, 3);
      EXPECT_FLOAT_EQ(Codec_Settings.quality_factor, 0.6f);
      continue;
    }
    EXPECT_EQ(Codec_Settings.mbwt_coding, 0);
    EXPECT_EQ(Processing_Options.coefficient_method, 0);
    // Acceptance also sets coder orders 2 and 5, and stores the filter's name and catalogue
    // position.
    EXPECT_EQ(Codec_Settings.coder_order, 2);
    EXPECT_EQ(Codec_Settings.bit_coder_order, 5);
    EXPECT_EQ(Processing_Options.kernel_name, c.e.filter);
    EXPECT_EQ(Processing_Options.filter_type, codec_filter(c.e.filter.c_str()));
  }
  // Letters only keep the current factor.
  Codec_Settings.quality_factor = 3.5f;
  EXPECT_TRUE(mbwt_dialog_accept(entries("3", "abc")));
  EXPECT_FLOAT_EQ(Codec_Settings.quality_factor, 3.5f);
}

TEST_F(MbwtRun, Dialog121Table) {
  struct Case {
    const char* quality;
    const char* bit_order;
    const char* order;
    const char* factor;
    bool accepted;
  };
  // Dialog 121 allows quality up to 2000. A bit-coder order of 0, an order of 300 and an empty
  // factor are refused, while a factor of letters is accepted and gives 16.
  const std::vector<Case> cases = {
      {"2000", "5", "2", "1.5", true},  {"2000.5", "5", "2", "1.5", false}, {"0", "5", "2", "1.5", false},
      {"-0.1", "5", "2", "1.5", false}, {"3", "0", "2", "1.5", false},      {"3", "5", "300", "1.5", false},
      {"3", "5", "2", "", false},       {"3", "5", "9", "x", true},
  };
  for (const Case& c : cases) {
    reset_codec_state();
    reset_processing_options();
    Mbwt_Dialog_Entries e = entries("6", c.quality, "F28_28   ");
    e.bit_coder_order = c.bit_order;
    e.coder_order = c.order;
    // All test factors are 0.25 except the third, which is the case's own.
    for (auto& f : e.test_factors) f = "0.25";
    e.test_factors[2] = c.factor;
    // On acceptance these radio ids become decomposition 2, method 3 and coding 4, and the coding
    // id is also stored as given.
    e.decomposition_radio = 1064;
    e.quantiser_radio = 1055;
    e.coding_radio = 1073;
    EXPECT_EQ(mbwt_exp_dialog_accept(e), c.accepted) << c.quality << " " << c.bit_order << " " << c.factor;
    // On refusal nothing is stored: the coding stays 0, levels stay at the reset default and
    // test_factor1 stays 0.
    if (!c.accepted) {
      EXPECT_EQ(Codec_Settings.mbwt_coding, 0);
      EXPECT_EQ(Processing_Options.levels, 6 - 0) << "default";
      EXPECT_FLOAT_EQ(Codec_Settings.test_factor1, 0.0f);
      continue;
    }
    EXPECT_EQ(Codec_Settings.mbwt_coding, 4);
    EXPECT_EQ(Processing_Options.coefficient_method, 3);
    EXPECT_EQ(Processing_Options.decomposition, 2);
    EXPECT_FLOAT_EQ(Codec_Settings.test_factor1, 0.25f);
    EXPECT_FLOAT_EQ(Codec_Settings.test_factor3, std::string(c.factor) == "x" ? 16.0f : 1.5f);
    EXPECT_EQ(Codec_Settings.mbwt_coding_radio, 1073);
    EXPECT_EQ(Codec_Settings.mbwt_exp_filter_name, "F28_28   ");
  }
}

TEST_F(MbwtRun, DialogsThroughTheirTemplates) {
  // This radio id is what dialog 109 turns into decomposition 1 on OK.
  Processing_Options.decomposition_radio = 1063;
  {
    // A refused entry keeps dialog 109 open without a message; then OK stores.
    Session session(
        Script().dialog(109, {act::expect_text(1068, "0.600000"), act::expect_text(1033, "Coif22_14"),
                              act::set_text(1068, "-3"), act::click(platform::id_ok), act::set_text(1068, "2.5"),
                              act::set_text(1072, "3"), act::click(platform::id_ok)}));
    // The first OK, with -3, is refused and the dialog stays open. The second stores 2.5 and 3
    // levels and returns 1.
    EXPECT_EQ(platform::dialog_box(resources::dialog(109), {}, mbwt_dlg_proc), 1);
  }
  EXPECT_FLOAT_EQ(Codec_Settings.quality_factor, 2.5f);
  EXPECT_EQ(Processing_Options.levels, 3);
  EXPECT_EQ(Processing_Options.decomposition, 1);
  {
    // Clicking 1060 unticks 1057. The OK with quality 3000 is refused as above 2000, and Cancel
    // then closes the dialog with 0.
    Session session(Script().dialog(
        121,
        {act::expect_checked(1057, true), act::click(1060), act::expect_checked(1057, false), act::click(1053),
         act::click(1065), act::set_text(1068, "3000"), act::click(platform::id_ok), act::click(platform::id_cancel)}));
    EXPECT_EQ(platform::dialog_box(resources::dialog(121), {}, mbwt_exp_dlg_proc), 0);
  }
  EXPECT_EQ(Codec_Settings.mbwt_coding, 0) << "Cancel keeps every setting";
  EXPECT_FLOAT_EQ(Codec_Settings.quality_factor, 2.5f);
  {
    // The same clicks with a chosen filter and an accepted OK store coding 3, method 1,
    // decomposition 3 and the filter name.
    Session session(Script().dialog(121, {act::click(1060), act::click(1053), act::click(1065),
                                          act::choose(1033, "Antonini "), act::click(platform::id_ok)}));
    EXPECT_EQ(platform::dialog_box(resources::dialog(121), {}, mbwt_exp_dlg_proc), 1);
  }
  EXPECT_EQ(Codec_Settings.mbwt_coding, 3);
  EXPECT_EQ(Processing_Options.coefficient_method, 1);
  EXPECT_EQ(Processing_Options.decomposition, 3);
  EXPECT_EQ(Codec_Settings.mbwt_exp_filter_name, "Antonini ");
}

}  // namespace
