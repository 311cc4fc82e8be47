/*
 * Tests the glue between the experiments and the outside coders: how real numbers are written as
 * program arguments, how a reconstruction file (PGM or PGX) is read back and checked, how its
 * error is measured, how outside programs are found on the search path, and how the argument
 * vectors the experiments build are parsed. Fixture tests rely on Experiment_Test's folder and on
 * Pipeline_Buffers, whose width each reading test sets first. Search_Path from the shared fixture
 * swaps the search path for one block and puts it back when the block ends.
 */
#include "experiments/outside_coders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "experiments/tools/common/jpeg2000_tool.h"
#include "experiments/tools/common/jpegls_tool.h"
#include "images/current_image.h"
#include "tests/experiments/outside_coder_fixture.h"

namespace {

using namespace outside_test;

// Seven significant digits, a point kept even on whole numbers ("2."), exponent form for very
// small or large values. Float inputs such as 0.05f widen to about 0.0500000007, which must still
// print as "0.05" once rounded to seven digits.
TEST(RealArgument, SevenSignificantDigitsKeepingThePoint) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2.0, "2."},
      {0.5, "0.5"},
      {0.05f, "0.05"},
      {16.0, "16."},
      {0.1f, "0.1"},
      {1.2345678, "1.234568"},
      {-0.25, "-0.25"},
      {0.0, "0."},
      {1e-5, "1.e-05"},
      {12345678.0, "1.234568e+07"},
      {0.3333333f, "0.3333333"},
      {-1.0, "-1."},
      {100.5, "100.5"},
  };
  for (const Case& c : cases) EXPECT_EQ(real_argument(c.value), c.text) << c.value;
}

// Writes bytes as a file.
void write_bytes(const char* name, const std::string& bytes) { std::ofstream(name, std::ios::binary) << bytes; }

class ReadReconstruction : public experiment_test::Experiment_Test {};

TEST_F(ReadReconstruction, HeadersAreCheckedAndBothByteOrdersRead) {
  // The reader takes its row length from here; with the two rows passed below, a file must hold
  // exactly 2 x 2 samples, so "P5 4 1" is refused even though its byte count fits.
  Pipeline_Buffers.width = 2;
  const std::string samples_ml("\x01\x02\x0f\xff\x00\x07\x00\x00", 8);  // 0x0102, 0x0fff, 0x0007, 0
  // The same four values as the line above, least significant byte first, as a PGX "LM" file
  // stores them.
  const std::string samples_lm("\x02\x01\xff\x0f\x07\x00\x00\x00", 8);
  struct Case {
    const char* name;
    std::string bytes;
    bool sixteen;
    int result;
    std::vector<int> values;
  };
  // result is 1 for a file read and 0 for one refused. The refusals include an 8-bit PGM with a
  // maximum above 255, a PGX depth of 0, 33 or 20 (even with samples to spare), an unknown byte
  // order, a header with no line end and a PGX given to the 8-bit reader. Two spaces and no sign
  // in "PG LM  8" mark 8-bit samples stored as words.
  const Case cases[] = {
      {"pgm", "P5\n# made here\n2 2\n255\n\x01\x02\x03\x04", false, 1, {1, 2, 3, 4}},
      {"pgm maximum 300 for an 8-bit image", "P5 2 2 300\n\x01\x02\x03\x04", false, 0, {}},
      {"pgm width 0", "P5 0 2 255\n\x01\x02\x03\x04", false, 0, {}},
      {"pgm of another size", "P5 4 1 255\n\x01\x02\x03\x04", false, 0, {}},
      {"pgm short of samples", "P5 2 2 255\n\x01\x02\x03", false, 0, {}},
      {"pgm not P5", "P2 2 2 255\n1 2 3 4", false, 0, {}},
      {"16-bit pgm", "P5 2 2 4095\n" + samples_ml, true, 1, {0x0102, 0x0fff, 7, 0}},
      {"pgx ML", "PG ML + 12 2 2\n" + samples_ml, true, 1, {0x0102, 0x0fff, 7, 0}},
      {"pgx LM", "PG LM 12 2 2\n" + samples_lm, true, 1, {0x0102, 0x0fff, 7, 0}},
      {"pgx signed", "PG\tML\t- 12 2 2\n" + samples_ml, true, 1, {0x0102, 0x0fff, 7, 0}},
      {"pgx of 8 bits holds one byte a sample", "PG ML + 8 2 2\n\x09\x08\x07\x06", true, 1, {9, 8, 7, 6}},
      {"pgx of 8 bits in words", std::string("PG LM  8 2 2\n\x09\0\x08\0\x07\0\x06\0", 21), true, 1, {9, 8, 7, 6}},
      {"pgx depth 0", "PG ML + 0 2 2\n" + samples_ml, true, 0, {}},
      {"pgx depth 33", "PG ML + 33 2 2\n" + samples_ml, true, 0, {}},
      {"pgx depth 20", "PG ML + 20 2 2\n" + samples_ml + samples_ml, true, 0, {}},
      {"pgx byte order XY", "PG XY + 12 2 2\n" + samples_ml, true, 0, {}},
      {"pgx without a line end", "PG ML + 12 2 2", true, 0, {}},
      {"pgx short of samples", "PG ML + 12 2 2\n" + samples_ml.substr(0, 7), true, 0, {}},
      {"pgx for an 8-bit image", "PG ML + 8 2 2\n\x09\x08\x07\x06", false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only 16-bit cases whose header starts "PG" are written as rec.pgx; every other case,
    // including the PGX text handed to the 8-bit reader, goes to rec.pgm.
    const char* file = c.sixteen && c.bytes[1] == 'G' ? "rec.pgx" : "rec.pgm";
    // Both names are cleared so a file left by an earlier case can never be read in place of this
    // one.
    std::remove("rec.pgm");
    std::remove("rec.pgx");
    write_bytes(c.sixteen ? file : "rec.pgm", c.bytes);
    std::uint8_t b8[4] = {};
    std::uint16_t b16[4] = {};
    const int result =
        c.sixteen ? read_reconstruction_file(file, nullptr, b16, 2) : read_reconstruction(b8, nullptr, 2);
    ASSERT_EQ(result, c.result);
    // Refusals list no values, so for them only the result is checked.
    for (std::size_t i = 0; i < c.values.size(); ++i) EXPECT_EQ(c.sixteen ? b16[i] : b8[i], c.values[i]) << i;
  }
  std::remove("rec.pgx");
  std::uint16_t none[4] = {};
  // With rec.pgx gone, the 16-bit read that takes no file name has nothing to read and returns 0.
  EXPECT_EQ(read_reconstruction(nullptr, none, 2), 0);  // no file
}

// Differences are taken before any clamping: 101 vs 100 gives 1, 297 vs 300 gives 9, and 0 vs 4095
// gives 4095 squared, which is also the largest difference. The 16-bit output receives the read
// values unchanged, and the 8-bit output pointer is set to null.
TEST_F(ReadReconstruction, ErrorCopiesUnclampedValuesAndClearsTheOtherBuffer) {
  Pipeline_Buffers.width = 3;
  const std::uint16_t source[6] = {100, 200, 300, 400, 500, 4095};
  const std::uint16_t read[6] = {101, 200, 297, 400, 500, 0};
  std::uint16_t result[6] = {};
  std::uint8_t other[6] = {};
  Pipeline_Buffers.output_image16 = result;
  Pipeline_Buffers.output_image = other;
  float sum = 0;
  std::uint16_t largest = 0;
  reconstruction_error(nullptr, source, nullptr, read, 2, &sum, &largest);
  // The total, 16769035, is below 2^24, so a float holds it exactly.
  EXPECT_FLOAT_EQ(sum, 1.0f + 9.0f + 4095.0f * 4095.0f);
  EXPECT_EQ(largest, 4095);
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
  EXPECT_EQ(std::vector<std::uint16_t>(result, result + 6), std::vector<std::uint16_t>(read, read + 6));
}

// PGX has no comments of its own: a first sample whose first byte is 0x23 ('#') is a
// sample wherever the file holds exactly the samples, in files made by hand and by this
// program's writers, and a blank image saves with a depth its readers take. Each file is
// read by the image loader, by the outside programs' reader and as a reconstruction.
TEST_F(ReadReconstruction, PgxSamplesStartingWithAHashAndBlankImagesReadBack) {
  // Builds a writer that puts the header first, then each value as one byte, or as two bytes in
  // the order big chooses.
  const auto made = [](std::string header, const std::vector<int>& values, int bytes, bool big) {
    return [header, values, bytes, big](const char* path) {
      std::string b = header;
      for (int v : values) {
        if (bytes == 2 && big) b += char(v >> 8);
        b += char(v);
        if (bytes == 2 && !big) b += char(v >> 8);
      }
      return write_run_file(path, b.data(), b.size());
    };
  };
  // Each set opens with a value whose first stored byte is 0x23 ('#'): 0x2345 big end first, or 35
  // = 0x23. 0x0a0a holds line-end bytes, and 291 = 0x0123 holds 0x23 as well, so neither may be
  // taken for header text.
  const std::vector<int> words = {0x2345, 0x0a0a, 0xffff, 0, 291, 35}, twelve = {35, 291, 4095, 10, 0, 2048},
                         eight = {35, 10, 255, 0, 7, 128};
  struct Case {
    const char* what;
    std::function<bool(const char*)> make;
    std::vector<int> values;  // as the file means them, signed ones with their sign
    bool is_signed = false;
  };
  // The first and third files are byte for byte what opj_decompress writes for these values.
  const Case cases[] = {
      {"16 bits, ML, first word 0x2345", made("PG ML + 16 3 2\n", words, 2, true), words},
      {"12 bits, LM, first words 35 and 291", made("PG LM + 12 3 2\n", twelve, 2, false), twelve},
      {"8 bits, a byte each, first 35", made("PG ML + 8 3 2\n", eight, 1, true), eight},
      {"8 bits in the older writer's words, first 35", made("PG LM  8 3 2\n", eight, 2, false), eight},
      {"a comment line, then a first word 0x2345", made("PG ML + 16 3 2\n# made by hand\n", words, 2, true), words},
      {"Save As of a 12-bit image whose first sample is 35",
       [](const char* path) {
         const std::uint16_t samples[6] = {35, 291, 4095, 10, 0, 2048};
         return save_image_file(path, nullptr, samples, 3, 2, 12) == 1;
       },
       twelve},
      {"Save As of a signed image whose first value is 35",
       [](const char* path) {
         // Stored values plus the offset -5 give the expected ones: 40 - 5 = 35, 0 - 5 = -5, 105 -
         // 5 = 100.
         const std::uint8_t lowered[6] = {40, 0, 105, 5, 12, 40};  // less the smallest, -5
         return write_image_file(path, std::string(path).size() - 3, lowered, nullptr, 3, 2, 7, -5.0f) == 1;
       },
       {35, -5, 100, 0, 7, 35},
       true},
      {"Save As of a blank 12-bit image",
       [](const char* path) {
         const std::uint16_t blank[6] = {};
         // A depth of 0 is passed; the save must still record a depth that all three readers
         // accept.
         return save_image_file(path, nullptr, blank, 3, 2, 0) == 1;
       },
       {0, 0, 0, 0, 0, 0}},
  };
  Pipeline_Buffers.width = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(c.make("rec.pgx"));
    // For the signed case the smallest value, -5, is subtracted, giving 40, 0, 105, 5, 12, 40: the
    // unsigned form the sample loader returns.
    const int smallest = *std::min_element(c.values.begin(), c.values.end());
    std::vector<int> lowered = c.values;
    if (c.is_signed)
      for (int& v : lowered) v -= smallest;

    // The image opens into the global Current_Image; adding dicom_sign_offset turns its stored
    // samples back into the values the file means.
    ASSERT_EQ(open_image_file("rec.pgx"), 1);
    const bool sixteen = Current_Image.pixels16 != nullptr;
    std::vector<int> loaded;
    for (int i = 0; i < 6; ++i)
      loaded.push_back(int(Current_Image.dicom_sign_offset) +
                       (sixteen ? Current_Image.pixels16[i] : Current_Image.pixels8[i]));
    EXPECT_EQ(Current_Image.width, 3);
    EXPECT_EQ(Current_Image.height, 2);
    // The test owns the loaded buffers. pixels8 may be the same memory as dib_bits and is freed
    // only when it is not. Everything is cleared so the next case starts from an empty image.
    if (Current_Image.pixels8 != Current_Image.dib_bits) std::free(Current_Image.pixels8);
    std::free(Current_Image.pixels16);
    Current_Image.pixels8 = nullptr;
    Current_Image.pixels16 = nullptr;
    Current_Image.dib.reset();
    EXPECT_EQ(loaded, c.values);

    Sample_Image image;
    std::string error;
    ASSERT_TRUE(load_sample_image("rec.pgx", image, error)) << error;
    EXPECT_EQ(std::vector<int>(image.samples.begin(), image.samples.end()), lowered);

    // A reconstruction's samples are taken as stored, unsigned.
    std::uint16_t read[6] = {};
    ASSERT_EQ(read_reconstruction_file("rec.pgx", nullptr, read, 2), 1);
    // A signed file stores its values less the smallest, so only unsigned cases can compare them.
    if (!c.is_signed) {
      EXPECT_EQ(std::vector<int>(read, read + 6), c.values);
    }
  }
}

class ProgramLookup : public experiment_test::Experiment_Test {};

TEST_F(ProgramLookup, AbsoluteSearchFoldersOnlyNeverTheCurrentFolder) {
  stand_in_program(dir_.path(), "kestrova_coder_probe", "exit 0");
  const test_support::Temp_Dir other;
  stand_in_program(other.path(), "kestrova_coder_probe", "exit 5");
  {
    // Every entry here is relative or empty ('.', '' and a bare folder name), so none is searched
    // and the probe is not found.
    Search_Path path(".::" + dir_.path().filename().string());
    EXPECT_EQ(find_outside_program("kestrova_coder_probe"), "");
    EXPECT_FALSE(run_outside_program("kestrova_coder_probe", {"probe"}));
  }
  {
    // The first folder listed wins: its probe exits 5, so the run fails even though the probe in
    // the second folder would succeed.
    Search_Path path(other.path().string() + ":" + dir_.path().string());
    EXPECT_EQ(find_outside_program("kestrova_coder_probe"), (other.path() / "kestrova_coder_probe").string());
    EXPECT_FALSE(run_outside_program("kestrova_coder_probe", {"probe"}));  // exits 5
  }
  {
    Search_Path path(dir_.path().string());
    EXPECT_TRUE(run_outside_program("kestrova_coder_probe", {"probe"}));
    // A name that holds a folder part is not looked up at all.
    EXPECT_EQ(find_outside_program("../kestrova_coder_probe"), "");
  }
}

TEST(OutsideCoderArguments, VectorsTheExperimentsBuildParse) {
  Vm8_Compress_Options j;
  std::string error;
  // "-Qnz -0.5" selects GSQ quantisation with that step. A bare "-Clayers" means one layer and
  // does not consume the "-o" after it.
  ASSERT_TRUE(parse_vm8_compress({"-i",      "a.pgm", "-Flev",    "3",    "-Fdecomp", "2",     "-Fgen_decomp", "1320",
                                  "-Frev",   "N",     "-Qnz",     "-0.5", "-Fdir",    "k",     "-Fkernels",    "2",
                                  "-Corder", "RP",    "-Clayers", "-o",   "comp.qrn", "-rate", "0.25"},
                                 j, error))
      << error;
  EXPECT_EQ(j.output, "comp.qrn");  // a bare "-Clayers" leaves "-o" alone
  EXPECT_EQ(j.layers, 1);
  EXPECT_DOUBLE_EQ(j.gsq_step, -0.5);
  EXPECT_EQ(j.quantisation, "GSQ");
  EXPECT_EQ(j.levels, 3);
  EXPECT_DOUBLE_EQ(j.rate, 0.25);
  ASSERT_TRUE(
      parse_vm8_compress({"-i", "a.pgx", "-Frev", "Y", "-Clayers", "0.05", "+5", "-o", "c", "-rate", "2."}, j, error));
  EXPECT_EQ(j.layers, 5);
  EXPECT_DOUBLE_EQ(j.first_layer_rate, 0.05);
  EXPECT_TRUE(j.reversible);
  ASSERT_TRUE(parse_vm8_compress({"-i", "a.pgx", "-Clayers", "0.05", "+200", "-o", "c"}, j, error));
  EXPECT_EQ(j.layers, 200);  // the program codes as many as OpenJPEG holds
  // A flag with no value, a value that is not a number and an unknown flag each make parsing fail.
  EXPECT_FALSE(parse_vm8_compress({"-i", "a.pgm", "-o"}, j, error));
  EXPECT_FALSE(parse_vm8_compress({"-i", "a.pgm", "-o", "c", "-Flev", "x"}, j, error));
  EXPECT_FALSE(parse_vm8_compress({"-i", "a.pgm", "-o", "c", "-bogus"}, j, error));

  Jpegls_Encode_Options l;
  // JPEG-LS options carry their values joined to the flag. "./-odd.pgm" does not start with '-',
  // so it is taken as the input.
  ASSERT_TRUE(parse_jpegls_encode({"-r32", "-e2", "-Ta3", "-Tb7", "-Tc21", "./-odd.pgm", "-ocomp.qrn"}, l, error));
  EXPECT_EQ(l.input, "./-odd.pgm");
  EXPECT_EQ(l.output, "comp.qrn");
  EXPECT_EQ(l.reset, 32);
  EXPECT_EQ(l.near_lossless, 2);
  EXPECT_EQ(l.t1 + l.t2 + l.t3, 31);
  Jpegls_Encode_Options m;
  // Two inputs, "-e" with no value and a missing output are each refused.
  EXPECT_FALSE(parse_jpegls_encode({"a.pgm", "b.pgm", "-oc"}, m, error));
  EXPECT_FALSE(parse_jpegls_encode({"-e", "a.pgm", "-oc"}, m, error));
  EXPECT_FALSE(parse_jpegls_encode({"a.pgm"}, m, error));
}

}  // namespace
