/*
 * Reads DICOM files with dicom_read and compares the results with known values. The inputs are
 * public sample files, a head CT study, and small files built with Dicom_Builder from an
 * Image_Spec. Read_Result owns the images from one read and frees them when destroyed, and read()
 * fills it while capturing stderr so that failure reasons can be searched. Successful reads return
 * 0 with one Dicom_Image per image, and the in-file failures tested here return -4 with no images.
 * The last tests call the colour-table, HSV, windowing, zoom, grey and merge functions directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "images/dicom/dicom_image.h"
#include "images/dicom/dicom_stream.h"
#include "tests/images/dicom_builder.h"
#include "tests/images/dicom_files.h"

namespace {

struct Read_Result {
  int rc = 0;
  Dicom_Image* images = nullptr;
  int count = 0;
  std::string log;
  Read_Result() = default;
  // Copying is deleted because the destructor frees the images, so a copy would free them twice.
  Read_Result(const Read_Result&) = delete;
  Read_Result& operator=(const Read_Result&) = delete;
  ~Read_Result() { dicom_free(images, count); }
  // grey and rgb view the same data block as 16-bit samples or as 8-bit RGB bytes. Neither checks
  // the index against the image size.
  const std::uint16_t* grey(int i = 0) const { return static_cast<const std::uint16_t*>(images[i].data); }
  const std::uint8_t* rgb(int i = 0) const { return static_cast<const std::uint8_t*>(images[i].data); }
};

void read(const std::string& path, Read_Result& r) {
  testing::internal::CaptureStderr();
  r.rc = dicom_read(path.c_str(), &r.images, &r.count, 1);
  r.log = testing::internal::GetCapturedStderr();
}

unsigned long long sum_of(const Dicom_Image& image) {
  unsigned long long sum = 0;
  // A grey image sums frames*width*height 16-bit samples, and a colour image sums three bytes per
  // pixel. For example, two colour frames of 100x100 pixels sum 60000 bytes.
  std::size_t n = std::size_t(image.frames) * image.width * image.height;
  if (image.rgb) {
    for (std::size_t i = 0; i < n * 3; ++i) sum += static_cast<const std::uint8_t*>(image.data)[i];
  } else {
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<const std::uint16_t*>(image.data)[i];
  }
  return sum;
}

// Values read once with pydicom 2.3 (pixel_array; signed images minus their smallest value,
// 16-bit colour samples shifted right by 8).
TEST(DicomRead, PydicomFilesMatchAnIndependentReader) {
  KESTROVA_REQUIRE_PYDICOM();
  struct Case {
    const char* file;
    int rgb, frames, width, height;
    float intercept, slope, sign_offset;
    const char* name;
    const char* date;
    const char* time;
    unsigned long long sum;
    int x, y, value;  // one grey sample, or the red byte of one colour pixel
  } cases[] = {
      {"CT_small.dcm", 0, 1, 128, 128, -1024, 1, 128, "CompressedSamples CT1", "20040119", "072730", 12729158, 10, 20,
       206},
      {"no_meta.dcm", 0, 1, 128, 128, -1024, 1, 128, "", "", "", 12729158, 0, 0, 47},
      {"MR_small.dcm", 0, 1, 64, 64, 0, 0, 127, "CompressedSamples MR1", "20040826", "185059", 1605146, 10, 20, 101},
      {"MR_small_implicit.dcm", 0, 1, 64, 64, 0, 0, 127, "CompressedSamples MR1", "20040826", "185059", 1605146, 0, 0,
       778},
      {"MR_small_bigendian.dcm", 0, 1, 64, 64, 0, 0, 127, "CompressedSamples MR1", "20040826", "185059", 1605146, 63,
       63, 735},
      {"MR_small_expb.dcm", 0, 1, 64, 64, 0, 0, 127, "CompressedSamples MR1", "20040826", "185059", 1605146, 10, 20,
       101},
      {"MR_small_RLE.dcm", 0, 1, 64, 64, 0, 0, 127, "CompressedSamples MR1", "20040826", "185059", 1605146, 10, 20,
       101},
      {"MR_small_padded.dcm", 0, 1, 64, 64, 0, 0, 127, "CompressedSamples MR1", "20040826", "185059", 1605146, 10, 20,
       101},
      {"zipMR.gz", 0, 1, 64, 64, 0, 0, 127, "CompressedSamples MR1", "20040826", "185059", 1605146, 0, 0, 778},
      {"ExplVR_BigEnd.dcm", -1, 1, 80, 60, 0, 0, 0, "Anonymized", "1997.04.24", "14:04:38", 2470716, 0, 0, 171},
      {"SC_rgb_rle.dcm", -1, 1, 100, 100, 0, 0, 0, "Lestrade G", "20170101", "120000", 3831000, 0, 0, 255},
      {"SC_rgb_rle_2frame.dcm", -1, 2, 100, 100, 0, 0, 0, "Lestrade G", "20170101", "120000", 7650000, 0, 0, 255},
      {"SC_rgb_small_odd.dcm", -1, 1, 3, 3, 0, 0, 0, "Lestrade G", "20170101", "120000", 3477, 0, 0, 166},
      {"SC_rgb_jpeg_dcmd.dcm", -1, 1, 256, 256, 0, 0, 0, "No name", "", "", 47966767, 0, 0, 244},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Read_Result r;
    read((pydicom_files() / c.file).string(), r);
    // The captured log is printed on failure so the reason shows in the test output.
    ASSERT_EQ(r.rc, 0) << r.log;
    ASSERT_EQ(r.count, 1);
    const Dicom_Image& im = r.images[0];
    EXPECT_EQ(im.rgb, c.rgb);
    EXPECT_EQ(im.frames, c.frames);
    EXPECT_EQ(im.width, c.width);
    EXPECT_EQ(im.height, c.height);
    EXPECT_FLOAT_EQ(im.rescale_intercept, c.intercept);
    EXPECT_FLOAT_EQ(im.rescale_slope, c.slope);
    EXPECT_FLOAT_EQ(im.sign_offset, c.sign_offset);
    EXPECT_STREQ(im.patient_name, c.name);
    EXPECT_STREQ(im.study_date, c.date);
    EXPECT_STREQ(im.study_time, c.time);
    EXPECT_EQ(sum_of(im), c.sum);
    // The sample index is y*width+x, so (63,63) in a 64-wide image is 63*64+63 = 4095, the last
    // sample. For colour, the index is multiplied by 3 to reach the red byte.
    if (c.rgb)
      EXPECT_EQ(r.rgb()[(c.y * c.width + c.x) * 3], c.value);
    else
      EXPECT_EQ(r.grey()[c.y * c.width + c.x], c.value);
  }
}

TEST(DicomRead, CompressedAndUnreadableFilesFailCleanly) {
  KESTROVA_REQUIRE_PYDICOM();
  struct Case {
    const char* file;
    const char* why;
  } cases[] = {
      {"JPEG2000.dcm", "Decompression failed"},
      {"MR_small_jp2klossless.dcm", "Decompression failed"},
      {"MR_small_jpeg_ls_lossless.dcm", "Decompression failed"},
      {"JPEG-lossy.dcm", "Decompression failed"},
      {"SC_rgb_jpeg_gdcm.dcm", "Decompression failed"},  // JPEG lossless: not decoded
      {"SC_rgb_rle_16bit.dcm", "RLE - Maximum of 32 bits images supported"},
      {"MR_truncated.dcm", "Unexpected end of file"},
      {"rtdose.dcm", "Incorrect BitsStored"},  // 32-bit samples do not fit 16 bits
      {"SC_ybr_full_422_uncompressed.dcm", "Incorrect PixelData length"},
      {"rtplan.dcm", "No images found"},
      {"ExplVR_LitEndNoMeta.dcm", "No images found"},
  };
  // Each file must fail with -4 and leave no images. The log must hold the specific reason
  // followed by the general "No images found".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Read_Result r;
    read((pydicom_files() / c.file).string(), r);
    EXPECT_EQ(r.rc, -4);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.images, nullptr);
    EXPECT_NE(r.log.find(c.why), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("No images found"), std::string::npos);
  }
}

TEST(DicomRead, ArgumentErrors) {
  Dicom_Image* images = nullptr;
  int count = 0;
  testing::internal::CaptureStderr();
  // A null path gives -1, a null output pointer gives -2 and an unopenable file gives -3. Each of
  // these logs one line of its own message.
  EXPECT_EQ(dicom_read(nullptr, &images, &count, 1), -1);
  EXPECT_EQ(dicom_read("x.dcm", nullptr, &count, 1), -2);
  EXPECT_EQ(dicom_read("x.dcm", &images, nullptr, 1), -2);
  EXPECT_EQ(dicom_read("/nonexistent/x.dcm", &images, &count, 1), -3);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(count_lines(log, "No file given"), 1);
  EXPECT_EQ(count_lines(log, "Argument missing"), 2);
  // Freeing a null list with a count of 0 must not crash.
  dicom_free(nullptr, 0);
  EXPECT_EQ(dicom_write(nullptr, nullptr), -1);
}

// The shared head CT study, checked against pydicom: sample sum after raising by the
// smallest value (-1500, the padding value), and two samples in Hounsfield units.
TEST(DicomRead, HeadCtStudy) {
  // All slices share a sign offset of -1500, so every stored sample was raised by 1500.
  // Subtracting 1500 gives Hounsfield units: a stored 2497 at the centre reads as 997.
  KESTROVA_REQUIRE_DATA();
  struct Slice {
    const char* file;
    unsigned long long sum;
    int centre, at_200_100;
  } slices[] = {
      {"01.dcm", 222804036, 997, -960}, {"02.dcm", 221195265, 46, -482},  {"03.dcm", 220580553, 18, -795},
      {"04.dcm", 225371173, 373, -328}, {"05.dcm", 232546595, 570, 643},  {"06.dcm", 235273377, 284, 939},
      {"07.dcm", 233794273, 464, 1166}, {"08.dcm", 234952382, 260, 1134}, {"09.dcm", 239576938, 6, 764},
      {"10.dcm", 242441274, 5, 1099},   {"11.dcm", 243564193, 9, 1036},   {"12.dcm", 242543618, 25, 237},
      {"13.dcm", 239898592, 21, 764},   {"14.dcm", 238921679, 4, 892},    {"15.dcm", 239075910, 14, 710},
      {"16.dcm", 236754405, 20, 56},    {"17.dcm", 233065791, 13, 1042},  {"18.dcm", 229474370, 25, 1096},
      {"19.dcm", 225932503, 18, -76},   {"20.dcm", 221463595, 12, -78},   {"21.dcm", 215392882, 27, -1000},
      {"22.dcm", 209097268, 22, -1001}, {"23.dcm", 202796654, 29, -1004}, {"24.dcm", 196093434, 33, -1009},
      {"25.dcm", 187642308, 45, -1003}, {"26.dcm", 177015213, 60, -1009}, {"27.dcm", 163593949, 1460, -1000},
      {"28.dcm", 142072848, 3, -1002},
  };
  for (const Slice& s : slices) {
    SCOPED_TRACE(s.file);
    Read_Result r;
    read((ct_head_dir() / s.file).string(), r);
    ASSERT_EQ(r.rc, 0) << r.log;
    ASSERT_EQ(r.count, 1);
    const Dicom_Image& im = r.images[0];
    EXPECT_EQ(im.rgb, 0);
    EXPECT_EQ(im.width, 512);
    EXPECT_EQ(im.height, 512);
    EXPECT_FLOAT_EQ(im.rescale_intercept, 0.0f);
    EXPECT_FLOAT_EQ(im.rescale_slope, 1.0f);
    EXPECT_FLOAT_EQ(im.sign_offset, -1500.0f);
    EXPECT_STREQ(im.patient_name, "REMOVED");
    EXPECT_EQ(sum_of(im), s.sum);
    // 256*512+256 is row 256, column 256, the centre of the 512x512 slice. 100*512+200 is column
    // 200 of row 100.
    EXPECT_EQ(int(r.grey()[256 * 512 + 256]) - 1500, s.centre);
    EXPECT_EQ(int(r.grey()[100 * 512 + 200]) - 1500, s.at_200_100);
  }
}

// ---- Synthetic images ----

struct Image_Spec {
  // The defaults describe a 2x2 unsigned 16-bit MONOCHROME2 image with samples 1 to 4. Tests
  // change only the fields their case needs.
  std::uint16_t rows = 2, columns = 2, allocated = 16, stored = 16, high = 15, representation = 0, samples = 1;
  const char* photometric = "MONOCHROME2";
  std::vector<std::uint16_t> pixels = {1, 2, 3, 4};
  bool name = true;
  std::string patient = "Doe^John";
  long long pixel_length = -1;
};

// The elements are written in ascending tag order with PixelData last. Calling this again for
// another spec appends a whole second image, as the two-image test relies on. An 8-bit allocation
// is written as OB bytes, and any other allocation as OW words.
void add_image(Dicom_Builder& b, const Image_Spec& s) {
  if (s.name) b.el(0x0010, 0x0010, "PN", Dicom_Builder::text(s.patient));
  b.el(0x0028, 0x0002, "US", b.us({s.samples}));
  b.el(0x0028, 0x0004, "CS", Dicom_Builder::text(s.photometric));
  b.el(0x0028, 0x0010, "US", b.us({s.rows}));
  b.el(0x0028, 0x0011, "US", b.us({s.columns}));
  b.el(0x0028, 0x0100, "US", b.us({s.allocated}));
  b.el(0x0028, 0x0101, "US", b.us({s.stored}));
  b.el(0x0028, 0x0102, "US", b.us({s.high}));
  b.el(0x0028, 0x0103, "US", b.us({s.representation}));
  if (s.allocated == 8) {
    std::vector<std::uint8_t> bytes(s.pixels.begin(), s.pixels.end());
    b.el(0x7FE0, 0x0010, "OB", bytes, s.pixel_length);
  } else {
    b.el(0x7FE0, 0x0010, "OW", b.words(s.pixels), s.pixel_length);
  }
}

std::string write_images(const test_support::Temp_Dir& dir, const std::vector<Image_Spec>& specs) {
  Dicom_Builder b;
  // 1.2.840.10008.1.2.1 is the Explicit VR Little Endian transfer syntax. Each call overwrites the
  // same synthetic.dcm.
  b.preamble().meta("1.2.840.10008.1.2.1");
  for (const auto& s : specs) add_image(b, s);
  b.save(dir.file("synthetic.dcm"));
  return dir.file("synthetic.dcm");
}

TEST(DicomRead, SignedImagesAreRaisedByTheirSmallestSample) {
  test_support::Temp_Dir dir;
  Image_Spec s;
  s.representation = 1;
  s.pixels = {std::uint16_t(-2000), std::uint16_t(-1000), 0, 1000};
  Read_Result r;
  read(write_images(dir, {s}), r);
  ASSERT_EQ(r.rc, 0) << r.log;
  EXPECT_FLOAT_EQ(r.images[0].sign_offset, -2000.0f);
  // The smallest sample, -2000, becomes the offset. Raising every sample by 2000 maps -2000,
  // -1000, 0 and 1000 to 0, 1000, 2000 and 3000.
  EXPECT_EQ(std::vector<std::uint16_t>(r.grey(), r.grey() + 4), (std::vector<std::uint16_t>{0, 1000, 2000, 3000}));
  // 12 bits stored: the sign is that of the 12-bit number.
  s.stored = 12;
  s.high = 11;
  s.pixels = {0xFFF, 0x800, 0x7FF, 0};  // -1, -2048, 2047, 0
  Read_Result r12;
  read(write_images(dir, {s}), r12);
  ASSERT_EQ(r12.rc, 0) << r12.log;
  EXPECT_FLOAT_EQ(r12.images[0].sign_offset, -2048.0f);
  // 0x800 is -2048 in 12 bits, the smallest sample. Adding 2048 maps -1 to 2047, -2048 to 0, 2047
  // to 4095 and 0 to 2048.
  EXPECT_EQ(std::vector<std::uint16_t>(r12.grey(), r12.grey() + 4), (std::vector<std::uint16_t>{2047, 0, 4095, 2048}));
  // Unsigned samples stay as stored.
  s = Image_Spec{};
  Read_Result ru;
  read(write_images(dir, {s}), ru);
  ASSERT_EQ(ru.rc, 0);
  EXPECT_FLOAT_EQ(ru.images[0].sign_offset, 0.0f);
  EXPECT_EQ(std::vector<std::uint16_t>(ru.grey(), ru.grey() + 4), (std::vector<std::uint16_t>{1, 2, 3, 4}));
}

TEST(DicomRead, StoredBitsAreRightAligned) {
  test_support::Temp_Dir dir;
  Image_Spec s;
  s.stored = 12;
  s.high = 11;
  s.pixels = {0x0123, 0x0FFF, 0xF456, 0};  // bits above the stored ones are dropped
  Read_Result r;
  read(write_images(dir, {s}), r);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(std::vector<std::uint16_t>(r.grey(), r.grey() + 4), (std::vector<std::uint16_t>{0x123, 0xFFF, 0x456, 0}));
  // With HighBit 15 and 12 bits stored, samples are shifted right by 15+1-12 = 4. So 0x1230
  // becomes 0x123 and 0x0010 becomes 1.
  s.high = 15;
  s.pixels = {0x1230, 0xFFF0, 0x4560, 0x0010};
  Read_Result r2;
  read(write_images(dir, {s}), r2);
  ASSERT_EQ(r2.rc, 0);
  EXPECT_EQ(std::vector<std::uint16_t>(r2.grey(), r2.grey() + 4), (std::vector<std::uint16_t>{0x123, 0xFFF, 0x456, 1}));
}

TEST(DicomRead, PatientNames) {
  test_support::Temp_Dir dir;
  struct Case {
    bool present;
    std::string stored;
    const char* expected;
  } cases[] = {{true, "Doe^John", "Doe John"}, {true, "  ", "Puste"}, {true, "", "No name"}, {false, "", ""}};
  for (const Case& c : cases) {
    Image_Spec s;
    s.name = c.present;
    s.patient = c.stored;
    Read_Result r;
    read(write_images(dir, {s}), r);
    ASSERT_EQ(r.rc, 0);
    EXPECT_STREQ(r.images[0].patient_name, c.expected) << c.stored;
  }
}

TEST(DicomRead, ASecondImageThatFailsLeavesTheFirst) {
  test_support::Temp_Dir dir;
  Image_Spec good, bad;
  bad.stored = 17;  // more than allocated
  Read_Result r;
  // The second image is refused, but the read still returns 0 with the first image kept.
  read(write_images(dir, {good, bad}), r);
  EXPECT_EQ(r.rc, 0);
  EXPECT_EQ(r.count, 1);
  Read_Result two;
  read(write_images(dir, {good, good}), two);
  EXPECT_EQ(two.count, 2);
}

TEST(DicomRead, BadHeadersAndShortPixelDataAreRefused) {
  test_support::Temp_Dir dir;
  struct Case {
    const char* what;
    Image_Spec spec;
    // In the short-PixelData case, 40 rows of 2 columns need 160 bytes of 16-bit samples, but only
    // the 8 bytes of four samples are written.
    const char* log;
  } cases[] = {
      {"bits stored 0",
       [] {
         Image_Spec s;
         s.stored = 0;
         return s;
       }(),
       "Incorrect BitsStored"},
      {"stored above allocated",
       [] {
         Image_Spec s;
         s.stored = 17;
         s.high = 16;
         return s;
       }(),
       "Incorrect BitsStored"},
      {"high bit not below allocated",
       [] {
         Image_Spec s;
         s.high = 16;
         return s;
       }(),
       "Incorrect HighBit"},
      {"high bit below stored",
       [] {
         Image_Spec s;
         s.stored = 12;
         s.high = 3;
         return s;
       }(),
       "Incorrect HighBit"},
      {"no rows",
       [] {
         Image_Spec s;
         s.rows = 0;
         return s;
       }(),
       "Incorrect image size"},
      {"pixel data short",
       [] {
         Image_Spec s;
         s.rows = 40;
         return s;
       }(),
       "Incorrect PixelData length"},
      {"RGB with one sample",
       [] {
         Image_Spec s;
         s.photometric = "RGB";
         return s;
       }(),
       "Incorrect SamplesPerPixel"},
  };
  for (const Case& c : cases) {
    Read_Result r;
    read(write_images(dir, {c.spec}), r);
    EXPECT_EQ(r.rc, -4) << c.what;
    EXPECT_NE(r.log.find(c.log), std::string::npos) << c.what << r.log;
  }
}

TEST(DicomRead, PaletteColour) {
  test_support::Temp_Dir dir;
  auto palette_file = [&](bool blue_data, std::uint16_t size, std::size_t entries) {
    Dicom_Builder b;
    b.preamble().meta("1.2.840.10008.1.2.1");
    Image_Spec s;
    s.photometric = "PALETTE COLOR";
    s.allocated = 8;
    s.stored = 8;
    s.high = 7;
    s.pixels = {0, 1, 2, 3};
    // Each descriptor gives the entry count, a first mapped value of 0 and 16 bits per entry. The
    // same descriptor is used for red, green and blue.
    for (std::uint16_t e : {0x1101, 0x1102, 0x1103}) b.el(0x0028, e, "US", b.us({size, 0, 16}));
    std::vector<std::uint16_t> table;
    // Table entries are i*0x1000, so indices 0 to 3 map to 0, 0x1000, 0x2000 and 0x3000. Only
    // their high bytes, 0x00 to 0x30, reach the 8-bit RGB output.
    for (std::size_t i = 0; i < entries; ++i) table.push_back(std::uint16_t(i * 0x1000));
    b.el(0x0028, 0x1201, "OW", b.words(table));
    b.el(0x0028, 0x1202, "OW", b.words(table));
    if (blue_data) b.el(0x0028, 0x1203, "OW", b.words(table));
    add_image(b, s);
    b.save(dir.file("palette.dcm"));
    return dir.file("palette.dcm");
  };
  Read_Result ok;
  read(palette_file(true, 4, 4), ok);
  ASSERT_EQ(ok.rc, 0) << ok.log;
  EXPECT_EQ(ok.images[0].rgb, -1);
  EXPECT_EQ(std::vector<std::uint8_t>(ok.rgb(), ok.rgb() + 12),
            (std::vector<std::uint8_t>{0, 0, 0, 0x10, 0x10, 0x10, 0x20, 0x20, 0x20, 0x30, 0x30, 0x30}));
  Read_Result missing;
  read(palette_file(false, 4, 4), missing);
  EXPECT_EQ(missing.rc, -4);
  EXPECT_NE(missing.log.find("Missing CLUT"), std::string::npos);
  Read_Result short_table;
  // The descriptor promises 256 entries but the table holds only 4, so the read fails.
  read(palette_file(true, 256, 4), short_table);
  EXPECT_EQ(short_table.rc, -4);
  EXPECT_NE(short_table.log.find("Incorrect CLUT length"), std::string::npos);
  Read_Result size_zero;
  read(palette_file(true, 0, 4), size_zero);  // 0 stands for 65536 entries
  EXPECT_EQ(size_zero.rc, -4);
}

// A lookup table of undefined length loads no value: its table stays empty instead of
// being sized from the length (4 GB) and copied from nothing.
TEST(DicomRead, LookupTableOfUndefinedLengthIsRefused) {
  test_support::Temp_Dir dir;
  Dicom_Builder b;
  b.preamble().meta("1.2.840.10008.1.2.1");
  b.el(0x0028, 0x1201, "OW", {}, 0xFFFFFFFF);
  // The file holds only the preamble, the meta header and this element header, so no table bytes
  // follow the undefined length.
  ASSERT_LT(b.bytes.size(), 200u);
  b.save(dir.file("table.dcm"));
  Read_Result r;
  read(dir.file("table.dcm"), r);
  EXPECT_LT(r.rc, 0);
  EXPECT_EQ(r.count, 0);
}

TEST(DicomRead, ClutLookupAndHsv) {
  Dicom_Clut table;
  table.size = 256;
  table.first = 100;
  for (int i = 0; i < 256; ++i) table.data.push_back(std::uint16_t(i * 2));
  struct Case {
    std::uint16_t value, entry;
  } cases[] = {{50, 0}, {100, 0}, {200, 100}, {355, 255}, {400, 255}};
  // Values below first map to entry 0, and values past first+size-1 map to the last entry. For
  // example, 200 maps to entry 200-100 = 100, and both 355 and 400 map to entry 255.
  for (const Case& c : cases) EXPECT_EQ(clut_lookup(&table, c.value), table.data[c.entry]) << c.value;
  std::uint8_t rgb[3];
  hsv_to_rgb(0, 65535, 65535, rgb);
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{255, 0, 0}));
  // Hue runs over 0 to 65535, so 21845 is about 65535/3.
  hsv_to_rgb(21845, 65535, 65535, rgb);  // a third of the way round: green
  EXPECT_EQ(rgb[1], 255);
  EXPECT_EQ(rgb[2], 0);
  // With zero saturation all three channels take the value's high byte: 32768 >> 8 = 128.
  hsv_to_rgb(43690, 0, 32768, rgb);  // no saturation: grey
  EXPECT_EQ(std::vector<int>(rgb, rgb + 3), (std::vector<int>{128, 128, 128}));
}

TEST(DicomImageTools, WindowGreyAndZoom) {
  Dicom_Image* image = dicom_new(0, 1, 2, 2);
  ASSERT_NE(image, nullptr);
  auto* s = static_cast<std::uint16_t*>(image->data);
  s[0] = 100, s[1] = 150, s[2] = 200, s[3] = 300;
  dicom_voi(image, 100, 200);
  // The window runs from 100 to 200, so 150 maps to (150-100)*65535/100 = 32767.5, truncated to
  // 32767. The value 300 lies above the window and is clipped to 65535.
  EXPECT_EQ(std::vector<std::uint16_t>(s, s + 4), (std::vector<std::uint16_t>{0, 32767, 65535, 65535}));
  Dicom_Image* zoomed = dicom_zoom(image, 4, 4, 0);
  ASSERT_NE(zoomed, nullptr);
  auto* z = static_cast<std::uint16_t*>(zoomed->data);
  // In the 4x4 zoom, z[3] is the top-right pixel and takes source sample 1, and z[15] takes source
  // sample 3.
  EXPECT_EQ(z[0], 0);
  EXPECT_EQ(z[3], 32767);
  EXPECT_EQ(z[15], 65535);
  dicom_free(zoomed, 1);
  Dicom_Image* colour = dicom_new(1, 1, 1, 2);
  auto* c = static_cast<std::uint8_t*>(colour->data);
  std::uint8_t px[] = {255, 255, 255, 0, 0, 0};
  std::memcpy(c, px, 6);
  // The conversion happens in place: the image becomes grey (rgb 0), white becomes 65535 and black
  // becomes 0.
  EXPECT_EQ(dicom_gray(colour), 0);
  EXPECT_EQ(colour->rgb, 0);
  EXPECT_EQ(static_cast<std::uint16_t*>(colour->data)[0], 65535);
  EXPECT_EQ(static_cast<std::uint16_t*>(colour->data)[1], 0);
  Dicom_Image* rgb = dicom_new(1, 1, 2, 2);
  testing::internal::CaptureStderr();
  // Merging needs two grey images, so a colour second image gives null and logs "Wrong image
  // type".
  EXPECT_EQ(dicom_merge(image, rgb, 65535), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Wrong image type"), std::string::npos);
  dicom_free(rgb, 1);
  Dicom_Image* merged = dicom_merge(image, image, 65535);
  ASSERT_NE(merged, nullptr);
  // Two grey images merge into one colour image (rgb -1) of the same width.
  EXPECT_EQ(merged->rgb, -1);
  EXPECT_EQ(merged->width, 2);
  dicom_free(merged, 1);
  dicom_free(colour, 1);
  dicom_free(image, 1);
}

}  // namespace
