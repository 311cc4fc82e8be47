/*
 * Tests the text of the results report. Each golden case fills a Results_Figures record and builds
 * its head with a coder's head function or a literal. It then compares results_report_text for one
 * Experiment_Kind with the complete expected text. The texts show what each kind adds: the basic
 * file line for MBWT, the bit file and sign bit rate lines for the raw variant, and two parameter
 * lines for SPIHT_E. They also show that the PSNR line is dropped when the MSE is 0. Smaller cases
 * check the input size and peak helpers and that show_results_report raises one OK box titled
 * RESULTS.
 */
#include "experiments/results_report.h"

#include <gtest/gtest.h>

#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/trace.h"

namespace {

// PSNR figures below were computed independently (Python: 10 * log10(peak / mse)).
TEST(ResultsReport, GoldenTexts) {
  // One golden case: a label for failures, the report kind, its figures and the exact text
  // expected.
  struct Case {
    const char* name;
    Experiment_Kind kind;
    Results_Figures figures;
    const char* expected;
  };
  // The 8-bit baseline; later cases copy it and change only the fields they test.
  Results_Figures spiht_8bit;
  spiht_8bit.head = spiht_report_head("9/7 Transform", 5);
  spiht_8bit.compression_ms = 12;
  spiht_8bit.decompression_ms = 7;
  // For an 8-bit image the input size equals pixel_count, 65536 here.
  spiht_8bit.pixel_count = 65536;
  spiht_8bit.width = 256;
  spiht_8bit.rows = 256;
  // 65536 / 4096 gives the ratio 16.00, and 4096 x 8 / 65536 gives the bit rate 0.500.
  spiht_8bit.output_size = 4096;
  // A peak of 255^2 = 65025 over an MSE of 2.5 is 26010, and 10 log10(26010) gives 44.151.
  spiht_8bit.mse = 2.5;
  spiht_8bit.max_error = 9;

  Results_Figures spiht_e_12bit;
  spiht_e_12bit.head = spiht_e_report_head("S+P      ", 6);
  spiht_e_12bit.compression_ms = 40;
  spiht_e_12bit.decompression_ms = 35;
  // Sixteen-bit doubles the input size to 524288, and 12 peak bits give a peak of 4095^2. Over an
  // MSE of 4 that yields 66.224.
  spiht_e_12bit.sixteen_bit = true;
  spiht_e_12bit.peak_bits = 12;
  spiht_e_12bit.pixel_count = 262144;
  spiht_e_12bit.width = 512;
  spiht_e_12bit.rows = 512;
  // The ratio 524288 / 16384 uses bytes, giving 32.00, while the bit rate 16384 x 8 / 262144 =
  // 0.500 uses pixels.
  spiht_e_12bit.output_size = 16384;
  spiht_e_12bit.mse = 4.0;
  spiht_e_12bit.max_error = 11;
  spiht_e_12bit.parameter0 = 0.0;
  spiht_e_12bit.parameter1 = 1.2;

  // With sixteen_bit the input becomes 131072 bytes, so 3000 gives the ratio 43.69 and the bit
  // rate 3000 x 8 / 65536 = 0.366.
  Results_Figures lossless = spiht_8bit;
  lossless.head = spiht_report_head("S+P Transform", 4);
  lossless.output_size = 3000;
  lossless.sixteen_bit = true;
  lossless.peak_bits = 12;
  // An MSE of 0 drops the PSNR line, so the expected text ends at the maximum error.
  lossless.mse = 0.0;
  lossless.max_error = 0;

  Results_Figures mbwt = spiht_8bit;
  mbwt.head = mbwt_report_head("Coif22_14", 3, 0.6);
  mbwt.output_size = 7000;
  // The MBWT text prints this as an indented line under the output size; it does not change the
  // ratio, which is 65536 / 7000 = 9.36.
  mbwt.basic_size = 6500;
  mbwt.mse = 0.75;
  mbwt.max_error = 3;

  Results_Figures jpeg = spiht_8bit;
  // A coder outside this family supplies its whole head. The expected text then has a single
  // newline after Output, as the SPIHT_E texts do.
  jpeg.head = "\tJPEG-LS Compression is FINISHED !!!\n\tLossless option\n";
  jpeg.output_size = 7000;
  jpeg.mse = 0.0;
  jpeg.max_error = 0;

  Results_Figures raw = spiht_e_12bit;
  // The bit file feeds the Sign Bit rate line: 700 x 8 / 65536 = 0.085.
  raw.bit_file_size = 700;
  raw.pixel_count = 65536;
  raw.width = 256;
  raw.rows = 256;
  // A peak of 65535^2 over an MSE of 12.5 gives 85.360.
  raw.peak_bits = 16;
  // 131072 / 7000 gives the ratio 18.72.
  raw.output_size = 7000;
  raw.mse = 12.5;
  raw.parameter0 = 0.25;
  raw.parameter1 = 1.5;

  const Case cases[] = {
      {"8-bit lossy SPIHT", Experiment_Kind::spiht, spiht_8bit,
       "\tSPIHT Compression is FINISHED !!!\n\tFilters: 9/7 Transform, Levels: 5\n\n"
       "\tOutput:\n\n\tCompression Time:   12 ms\n"
       "\tDecompression Time: 7 ms\n\n"
       "\tSize of Input File: 65536\n"
       "\tSize of Output File: 4096\n"
       "\tCompression Ratio:  16.00\n"
       "\tBit rate:  0.500\n\n"
       "\tMean Square Error:  2.500\n"
       "\tMaximum Error:  9\n"
       "\tPeak Signal to Noise Ratio: 44.151\n"},
      {"16-bit image with 12 bits, SPIHT_E", Experiment_Kind::spiht_e, spiht_e_12bit,
       "\tOriginal SPIHT Compression FINISHED !!!\n\tFilters: S+P      , Levels: 6\n\n"
       "\tOutput:\n\tCompression Time:   40 ms\n"
       "\tDecompression Time: 35 ms\n"
       "\tSize of Input File: 524288\n"
       "\tSize of Output File: 16384\n"
       "\tCompression Ratio:  32.00\n"
       "\tBit rate:  0.500\n"
       "\tMean Square Error:  4.000\n"
       "\tMaximum Error:  11\n"
       "\tParameter 0:  0.0000\n"
       "\tParameter 1:  1.20\n"
       "\tPeak Signal to Noise Ratio: 66.224\n"},
      {"MSE 0 ends with the maximum error", Experiment_Kind::spiht, lossless,
       "\tSPIHT Compression is FINISHED !!!\n\tFilters: S+P Transform, Levels: 4\n\n"
       "\tOutput:\n\n\tCompression Time:   12 ms\n"
       "\tDecompression Time: 7 ms\n\n"
       "\tSize of Input File: 131072\n"
       "\tSize of Output File: 3000\n"
       "\tCompression Ratio:  43.69\n"
       "\tBit rate:  0.366\n\n"
       "\tMean Square Error:  0.000\n"
       "\tMaximum Error:  0\n"},
      {"MBWT with its basic file", Experiment_Kind::mbwt, mbwt,
       "\tMBWT Compression is FINISHED !!!\n\tFilters: Coif22_14, Levels: 3, Quality: 0.60\n\n"
       "\tOutput:\n\n\tCompression Time:   12 ms\n"
       "\tDecompression Time: 7 ms\n\n"
       "\tSize of Input File: 65536\n"
       "\tSize of Output File: 7000\n"
       "\t\t(size of Basic File: 6500)\n"
       "\tCompression Ratio:  9.36\n"
       "\tBit rate:  0.854\n\n"
       "\tMean Square Error:  0.750\n"
       "\tMaximum Error:  3\n"
       "\tPeak Signal to Noise Ratio: 49.380\n"},
      {"outside coder with its own head", Experiment_Kind::jpegls, jpeg,
       "\tJPEG-LS Compression is FINISHED !!!\n\tLossless option\n"
       "\tOutput:\n\tCompression Time:   12 ms\n"
       "\tDecompression Time: 7 ms\n\n"
       "\tSize of Input File: 65536\n"
       "\tSize of Output File: 7000\n"
       "\tCompression Ratio:  9.36\n"
       "\tBit rate:  0.854\n\n"
       "\tMean Square Error:  0.000\n"
       "\tMaximum Error:  0\n"},
      {"sign and magnitude variant, 16 bits", Experiment_Kind::spiht_e_raw, raw,
       "\tOriginal SPIHT Compression FINISHED !!!\n\tFilters: S+P      , Levels: 6\n\n"
       "\tOutput:\n\tCompression Time:   40 ms\n"
       "\tDecompression Time: 35 ms\n"
       "\tSize of Input File: 131072\n"
       "\tSize of Output File: 7000\n"
       "\t\tSize of Bit File: 700\n"
       "\tCompression Ratio:  18.72\n"
       "\tBit rate:  0.854\n"
       "\t\tSign Bit rate:  0.085\n"
       "\tMean Square Error:  12.500\n"
       "\tMaximum Error:  11\n"
       "\tParameter 0:  0.2500\n"
       "\tParameter 1:  1.50\n"
       "\tPeak Signal to Noise Ratio: 85.360\n"},
  };
  // The case name is streamed so a failing comparison shows which text differed.
  for (const auto& c : cases) EXPECT_EQ(results_report_text(c.kind, c.figures), c.expected) << c.name;
}

// A default record is 8-bit, so the input size is pixel_count and the peak is 255^2 = 65025.
TEST(ResultsReport, InputSizeAndPeak) {
  Results_Figures f;
  f.pixel_count = 1000;
  EXPECT_EQ(results_input_size(f), 1000);
  EXPECT_DOUBLE_EQ(results_peak(f), 65025.0);
  f.sixteen_bit = true;
  f.peak_bits = 12;
  // Sixteen-bit counts two bytes per pixel, and the peak follows peak_bits: (2^12 - 1)^2.
  EXPECT_EQ(results_input_size(f), 2000);
  EXPECT_DOUBLE_EQ(results_peak(f), 4095.0 * 4095.0);
}

// The script identifies the expected box by its OK style, its RESULTS title and one line of its
// text.
TEST(ResultsReport, ShownInOneResultsBox) {
  platform::headless::Session session(
      platform::headless::Script().box(platform::box_ok, "RESULTS", "\tMaximum Error:  9\n"));
  show_results_report({}, "\tMean Square Error:  2.500\n\tMaximum Error:  9\n");
  // The trace must record the box with only an OK button.
  EXPECT_TRUE(platform::trace_contains("buttons=ok"));
}

}  // namespace
