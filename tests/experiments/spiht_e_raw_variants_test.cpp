/*
 * Tests the raw SPIHT_E variants: the band-order walk over a decomposed work image, the
 * sign-magnitude and raw 16-bit coefficient files that are written from that image and read back
 * into it, the expansion of the coded sign file, and whole raw runs set against the ordinary
 * reversible run. The SpihtERawFiles fixture's use() points the shared Codec_Buffers work image at
 * a vector the test owns and sets stride, levels and decomposition in Processing_Options. Each
 * write is therefore read back under the same settings, and TearDown clears the pointer before the
 * vector goes. SpihtERawRun captures stdout and stderr around each experiment and returns the
 * report the results box showed.
 */
#include "experiments/spiht_e_raw_variants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "coding/bit_context.h"
#include "experiments/spiht_e_experiment.h"
#include "subband/fatal_error.h"
#include "tests/coding/spiht_test_images.h"
#include "tests/experiments/experiment_fixture.h"
#include "transforms/filter_bank_catalogue.h"

namespace {

using namespace experiment_test;
using platform::headless::Session;
using Bytes = std::vector<std::uint8_t>;

// Yields an empty vector both for an empty file and for one that cannot be opened, so an empty
// result alone does not show that a file exists.
Bytes read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Collects the indices visit_band_order passes to its callback, in call order, so a whole walk can
// be compared at once.
std::vector<std::size_t> order_of(int stride, int rows, int levels, int decomposition) {
  std::vector<std::size_t> order;
  visit_band_order(stride, rows, levels, decomposition, [&](std::size_t i) { order.push_back(i); });
  return order;
}

// Indices are row-major positions in a stride-wide image. In the first case the low band covers
// columns 0 to 2 of rows 0 and 1, so walking it column by column gives 0, 5, 1, 6, 2, 7.
TEST(SpihtERawBandOrder, HandWorkedOrders) {
  // 5 x 3, one level: low band 3 x 2 column by column, right band 2 x 2 column by
  // column, band below 3 x 1, diagonal 2 x 1.
  EXPECT_EQ(order_of(5, 3, 1, 0), (std::vector<std::size_t>{0, 5, 1, 6, 2, 7, 3, 8, 4, 9, 10, 11, 12, 13, 14}));
  // Decomposition 5: the right band over the full height, no diagonal band.
  EXPECT_EQ(order_of(5, 3, 1, 5), (std::vector<std::size_t>{0, 5, 1, 6, 2, 7, 3, 8, 13, 4, 9, 14, 10, 11, 12}));
  // No level: the whole image is the low band.
  EXPECT_EQ(order_of(2, 2, 0, 0), (std::vector<std::size_t>{0, 2, 1, 3}));
}

// Sorting the walk and comparing it with 0 to n-1 proves each position is visited exactly once.
// The cases include single-pixel, single-row and single-column images, and level counts such as 40
// on 16 x 16 that are more than the size can be halved.
TEST(SpihtERawBandOrder, EveryPositionOnceForAnySize) {
  struct Case {
    int stride, rows, levels;
  };
  const Case cases[] = {{1, 1, 3}, {7, 1, 2}, {1, 9, 4}, {13, 11, 3}, {104, 33, 4}, {131, 121, 12}, {16, 16, 40}};
  for (const Case& c : cases)
    for (int decomposition : {0, 1, 5}) {
      std::vector<std::size_t> order = order_of(c.stride, c.rows, c.levels, decomposition);
      std::sort(order.begin(), order.end());
      // The element count is formed in size_t before the multiply.
      std::vector<std::size_t> all(static_cast<std::size_t>(c.stride) * c.rows);
      for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
      EXPECT_EQ(order, all) << c.stride << "x" << c.rows << " levels " << c.levels << " layout " << decomposition;
    }
}

class SpihtERawFiles : public Experiment_Test {
 protected:
  // Moves the values into work_ and points Codec_Buffers.work_image16 at its storage. That pointer
  // is valid only until the next use() or TearDown. Stride and levels are narrowed to the option
  // fields' widths.
  void use(std::vector<std::int16_t> values, int stride, int levels, int decomposition) {
    work_ = std::move(values);
    Codec_Buffers.work_image16 = work_.data();
    Codec_Buffers.work_stride = static_cast<std::uint16_t>(stride);
    Processing_Options.levels = static_cast<std::uint8_t>(levels);
    Processing_Options.decomposition = static_cast<std::uint8_t>(decomposition);
  }
  // Clears the shared pointer before work_ is destroyed, so no later code is left holding its
  // storage.
  void TearDown() override {
    Codec_Buffers.work_image16 = nullptr;
    Experiment_Test::TearDown();
  }
  std::vector<std::int16_t> work_;
};

TEST_F(SpihtERawFiles, SignMagnitudeRoundTrip) {
  // Extremes of the 16-bit range, both signs, an odd size.
  const std::vector<std::int16_t> values = {-32768, 32767, 0, -1, 1, 300, -300, 5, -7, 1024, 0, -2, 9, 0, -32767};
  // The extreme values must come back exactly under every layout tried, including layout 3.
  for (int decomposition : {0, 1, 5, 3}) {
    use(values, 5, 2, decomposition);
    testing::internal::CaptureStderr();  // the sign coder reports its settings there
    write_sign_magnitude(3);
    testing::internal::GetCapturedStderr();
    // The largest magnitude is 32768, from -32768, which sets bit 15, so the top mask is 0x8000.
    EXPECT_EQ(sign_magnitude_top_mask, 0x8000u);
    // 16 planes of 15 bits and one sign bit each, completed to bytes.
    EXPECT_EQ(read_file("buf.raw").size(), (16u * 15 + 7) / 8);
    // z.z holds one sign bit per coefficient: 15 values give 15 bits, which round up to 2 bytes.
    EXPECT_EQ(read_file("z.z").size(), 2u);
    EXPECT_TRUE(std::filesystem::exists("z.c"));
    // The image is zeroed, so only the read can bring the values back.
    std::fill(work_.begin(), work_.end(), std::int16_t{0});
    read_sign_magnitude(3);
    EXPECT_EQ(sign_magnitude_top_mask, 0u);
    EXPECT_EQ(work_, values) << "layout " << decomposition;
  }
}

// With every magnitude zero the top mask stays 0 and buf.raw gets no bytes; reading then leaves
// the image all zero.
TEST_F(SpihtERawFiles, AllZeroImageHasNoPlane) {
  use(std::vector<std::int16_t>(12, 0), 4, 1, 0);
  testing::internal::CaptureStderr();
  write_sign_magnitude(3);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(sign_magnitude_top_mask, 0u);
  EXPECT_TRUE(read_file("buf.raw").empty());
  read_sign_magnitude(3);
  EXPECT_EQ(work_, std::vector<std::int16_t>(12, 0));
}

TEST_F(SpihtERawFiles, ShortMagnitudeFileIsFatal) {
  use({3, -2, 1, 0, 7, 6}, 3, 1, 0);
  testing::internal::CaptureStderr();
  write_sign_magnitude(2);
  testing::internal::GetCapturedStderr();
  // Cutting the magnitude file to one byte leaves the reader short of the bits the header
  // promises, which must end the process with the fatal code and message.
  std::filesystem::resize_file("buf.raw", 1);
  EXPECT_EXIT(read_sign_magnitude(2), ::testing::ExitedWithCode(fatal_exit_code), "buf.raw ends before its bits");
}

TEST_F(SpihtERawFiles, CodedSignFileExpandsToWhatTheWriterLeft) {
  std::vector<std::int16_t> values(37 * 11);
  // (i * 7919) % 601 lies in 0 to 600, so the values run from -300 to 300 in a scattered pattern.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<std::int16_t>((i * 7919) % 601) - 300;
  use(values, 37, 3, 0);
  Codec_Settings.coder_order = 12;
  testing::internal::CaptureStderr();  // the sign coder reports its settings there
  write_sign_magnitude(11);
  const Bytes written = read_file("z.z");
  // Removing z.z means only expand_sign_file can bring it back, and it must rebuild it byte for
  // byte from z.c.
  std::filesystem::remove("z.z");
  expand_sign_file(11);
  testing::internal::GetCapturedStderr();
  // 37 x 11 = 407 sign bits, which round up to 51 bytes.
  EXPECT_EQ(written.size(), (37u * 11 + 7) / 8);
  EXPECT_EQ(read_file("z.z"), written);
  // The bound is the caller's only for its own expansion.
  EXPECT_EQ(Sac_Settings.output_limit, Sac_Settings_Record{}.output_limit);
}

// A coded sign file whose decodes consume almost no input: 85 bytes that expand without
// end under the expander's general bound (1 GiB). The bytes the writer left bound it.
TEST_F(SpihtERawFiles, EndlessCodedSignFileStopsAtTheWritersSize) {
  Bytes endless = {0xFF, '2', '3', 'b', ' ', '2', '.', '0', 27, 32, 16, 16, 0x40};
  endless.resize(85, 0);
  {
    std::ofstream out("z.c", std::ios::binary);
    out.write(reinterpret_cast<const char*>(endless.data()), static_cast<std::streamsize>(endless.size()));
  }
  // A 64 x 64 image bounds the expansion at 64 * 64 / 8 = 512 bytes of signs.
  use(std::vector<std::int16_t>(64 * 64, 0), 64, 3, 0);
  // Static, so the hook lambda can reach it without a capture.
  static std::string seen;
  // The hook throws instead of exiting, so the test goes on to check the partial file and the
  // restored bound; the previous hook is put back afterwards.
  const Fatal_Hook previous = set_fatal_hook([](const char* message) {
    seen = message;
    throw std::runtime_error(message);
  });
  testing::internal::CaptureStderr();
  EXPECT_THROW(expand_sign_file(64), std::runtime_error);
  testing::internal::GetCapturedStderr();
  set_fatal_hook(previous);
  EXPECT_EQ(seen, "Bad input file - output beyond its limit.\n");
  // The expansion stopped exactly at the writer's 512 bytes.
  EXPECT_EQ(std::filesystem::file_size("z.z"), 64u * 64 / 8);
  EXPECT_EQ(Sac_Settings.output_limit, Sac_Settings_Record{}.output_limit);
}

TEST_F(SpihtERawFiles, RawCoefficientsInBandOrder) {
  // 3 x 2 with one level: low band 2 x 1, right band 1 x 1, below 2 x 1, diagonal 1 x 1.
  const std::vector<std::int16_t> values = {0x0102, -2, 0x7F00, 4, 5, -32768};
  use(values, 3, 1, 0);
  ASSERT_EQ(write_coefficients_raw(2), 0);
  // Each value is written as two bytes, low byte first: -2 gives FE FF and -32768 gives 00 80. At
  // this size the band order happens to match raster order.
  EXPECT_EQ(read_file("buf.raw"), (Bytes{0x02, 0x01, 0xFE, 0xFF, 0x00, 0x7F, 0x04, 0x00, 0x05, 0x00, 0x00, 0x80}));
  for (int decomposition : {0, 1, 5}) {
    use(values, 3, 1, decomposition);
    ASSERT_EQ(write_coefficients_raw(2), 0);
    std::fill(work_.begin(), work_.end(), std::int16_t{0});
    ASSERT_EQ(read_coefficients_raw(2), 0);
    EXPECT_EQ(work_, values) << "layout " << decomposition;
  }
  // Other layouts write and read nothing.
  use(values, 3, 1, 2);
  ASSERT_EQ(write_coefficients_raw(2), 0);
  EXPECT_TRUE(read_file("buf.raw").empty());
  EXPECT_EQ(read_coefficients_raw(2), 0);
  EXPECT_EQ(work_, values);

  use(values, 3, 1, 0);
  // An empty but present file is fatal.
  std::filesystem::resize_file("buf.raw", 0);
  EXPECT_EXIT(read_coefficients_raw(2), ::testing::ExitedWithCode(fatal_exit_code), "buf.raw ends before");
  std::filesystem::remove("buf.raw");
  // A missing file is not fatal; the read reports it with -1.
  EXPECT_EQ(read_coefficients_raw(2), -1);
}

class SpihtERawRun : public Experiment_Test {
 protected:
  // Runs the prepared slice through the raw or the ordinary SPIHT_E experiment. It expects a
  // result of 1 and the work image released afterwards, then returns the last report.
  std::string run(Slice& slice, bool raw) {
    slice.prepare();
    Session session(results_box());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();  // the sign coder reports its settings there
    const auto rows = static_cast<std::uint16_t>(slice.height);
    const int result = raw ? run_spiht_experimental_raw({}, rows, slice.pixels8.data(), slice.source16())
                           : run_spiht_experimental({}, rows, slice.pixels8.data(), slice.source16());
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Codec_Buffers.work_image16, nullptr);
    return last_report();
  }
  // lifting_names is indexed at type - 1, so type must be at least 1.
  static void settings(int type, int layout, int levels) {
    Processing_Options.reversible = 1;
    Processing_Options.filter_type = static_cast<std::uint8_t>(type);
    Processing_Options.kernel_name = Filter_Bank_Catalogue.lifting_names[type - 1];
    Processing_Options.decomposition = static_cast<std::uint8_t>(layout);
    Processing_Options.levels = static_cast<std::uint8_t>(levels);
  }
  // Parses the integer that follows the label, or gives -1 when the label is absent.
  static long long figure(const std::string& report, const char* label) {
    const std::size_t at = report.find(label);
    return at == std::string::npos ? -1 : std::stoll(report.substr(at + std::strlen(label)));
  }
};

TEST_F(SpihtERawRun, LosslessForOddSizesLayoutsAndFilters) {
  struct Image {
    const char* name;
    int width, height, bits;
  };
  const Image images[] = {{"8-bit 131 x 121", 131, 121, 8}, {"12-bit 67 x 90", 67, 90, 12}};
  const int types[] = {1, 4, 8, 24};
  for (const Image& image : images) {
    const auto pixels = spiht_test::natural_image(image.width, image.height, (1 << image.bits) - 1);
    for (int type : types)
      for (int layout : {0, 1, 5, 2}) {
        SCOPED_TRACE(std::string(image.name) + " type " + std::to_string(type) + " layout " + std::to_string(layout));
        reset_all();
        settings(type, layout, 4);
        Slice slice(pixels, image.width, image.height, image.bits);
        const std::string report = run(slice, true);
        EXPECT_EQ(slice.mse(), 0.0);
        EXPECT_NE(report.find("\tMean Square Error:  0.000\n\tMaximum Error:  0\n"), std::string::npos) << report;
        // A lossless report carries no PSNR line.
        EXPECT_EQ(report.find("Peak Signal"), std::string::npos);
        // The output counts both coded files; the bit file is the coded sign file.
        const auto coded = static_cast<long long>(std::filesystem::file_size("comp.qrn"));
        const auto signs = static_cast<long long>(std::filesystem::file_size("z.c"));
        EXPECT_EQ(figure(report, "Size of Output File: "), coded + signs);
        EXPECT_EQ(figure(report, "Size of Bit File: "), signs);
        // The output byte limit is left at the combined size of the two coded files.
        EXPECT_EQ(Codec_Buffers.output_byte_limit, coded + signs);
        const double pixels_count = double(image.width) * image.height;
        char sign_rate[64];
        // The sign rate is the bits of z.c per pixel. For 131 x 121 that is signs * 8 / 15851,
        // printed to three decimals.
        std::snprintf(sign_rate, sizeof sign_rate, "\t\tSign Bit rate:  %.3f\n", signs * 8.0 / pixels_count);
        EXPECT_NE(report.find(sign_rate), std::string::npos) << report;
      }
  }
}

TEST_F(SpihtERawRun, SameFiguresAsTheReversibleSpihtERun) {
  // A lossless reversible SPIHT_E run and the raw run report the same head,
  // input size, errors and parameters; only times and sizes differ.
  const auto pixels = spiht_test::natural_image(128, 128, 4095);
  // Drops every line naming times, file sizes, ratios or any rate, since those differ between the
  // two runs; the remaining lines must match exactly.
  auto without_sizes = [](const std::string& report) {
    std::string out;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
      if (line.find("Time") == std::string::npos && line.find("Output File") == std::string::npos &&
          line.find("Bit File") == std::string::npos && line.find("Ratio") == std::string::npos &&
          line.find("rate") == std::string::npos)
        out += line + "\n";
    return out;
  };
  std::string reports[2];
  for (bool raw : {false, true}) {
    reset_all();
    settings(4, 0, 4);
    Codec_Settings.spiht_lossless = 1;
    // This value shows up in the report as Parameter 0: 0.2500.
    Codec_Settings.test_factor1 = 0.25f;
    Slice slice(pixels, 128, 128, 12);
    reports[raw] = without_sizes(run(slice, raw));
    EXPECT_EQ(slice.result16, slice.pixels16);
    // Each run leaves the 12-bit maximum, 4095, as the largest sample and the rate at 16 bits.
    EXPECT_EQ(Codec_Buffers.max_sample, 4095.0f);
    EXPECT_FLOAT_EQ(Codec_Settings.bit_rate, 16.0f);
  }
  EXPECT_EQ(reports[0], reports[1]);
  EXPECT_NE(reports[1].find("Original SPIHT Compression FINISHED !!!\n\tFilters: 5/3-Trans, Levels: 4\n"),
            std::string::npos)
      << reports[1];
  // 128 x 128 samples of 12 bits, stored in two bytes each, make 32768 bytes.
  EXPECT_NE(reports[1].find("Size of Input File: 32768\n"), std::string::npos);
  EXPECT_NE(reports[1].find("\tParameter 0:  0.2500\n\tParameter 1:  1.20\n"), std::string::npos);
}

TEST_F(SpihtERawRun, CodedFileThatCannotBeMadeEndsWithoutReport) {
  Slice slice(spiht_test::natural_image(24, 16, 255), 24, 16, 8);
  slice.prepare();
  settings(1, 0, 2);
  // A directory named comp.qrn stops the coded file from being created.
  std::filesystem::create_directory("comp.qrn");  // in the way of the coded file
  Session session(platform::headless::Script{});
  testing::internal::CaptureStderr();
  // The run fails with 0 and shows no report, yet still releases the work image.
  EXPECT_EQ(run_spiht_experimental_raw({}, 16, slice.pixels8.data(), nullptr), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(last_report(), "");
  EXPECT_EQ(Codec_Buffers.work_image16, nullptr);
}

TEST_F(SpihtERawRun, RefusesSamplesTheWorkImageCannotHold) {
  std::vector<std::uint16_t> pixels(64, 100);
  // 40000 is above 32767, the most a signed 16-bit work image holds.
  pixels[10] = 40000;
  Slice slice(pixels, 8, 8, 16);
  slice.prepare();
  settings(1, 0, 2);
  // The script expects exactly one OK box for SPIHT_E; the refused run then writes no coded file.
  Session session(platform::headless::Script().box(platform::box_ok, "SPIHT_E"));
  EXPECT_EQ(run_spiht_experimental_raw({}, 8, slice.pixels8.data(), slice.source16()), 0);
  EXPECT_FALSE(std::filesystem::exists("comp.qrn"));
}

}  // namespace
