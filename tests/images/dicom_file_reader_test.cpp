/*
 * Checks that Dicom_File_Reader takes image size, bit layout, rescale, spacing and window values
 * from pydicom's shipped test files and from a file built here, and that it refuses files it
 * cannot read. The tests that need pydicom's files are skipped when those files are absent.
 */
#include "images/dicom/dicom_file_reader.h"

#include <gtest/gtest.h>

#include "tests/images/dicom_builder.h"
#include "tests/images/dicom_files.h"

namespace {

TEST(DicomFileReader, ReadsAttributesAndPixelsOfRealFiles) {
  KESTROVA_REQUIRE_PYDICOM();
  struct Case {
    const char* file;
    bool explicit_vr;
    int rows, columns, allocated, stored, representation;
    float intercept, slope;
    // The pixel bytes are rows x columns x 2 for 16 allocated bits: 128 x 128 x 2 = 32768, and 64
    // x 64 x 2 = 8192.
    std::size_t pixel_bytes;
  } cases[] = {
      {"CT_small.dcm", true, 128, 128, 16, 16, 1, -1024, 1, 32768},
      {"MR_small.dcm", true, 64, 64, 16, 16, 1, 1, 1, 8192},  // no rescale: defaults 1.0
      {"MR_small_implicit.dcm", false, 64, 64, 16, 16, 1, 1, 1, 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Dicom_File_Reader reader;
    ASSERT_TRUE(reader.open_and_read((pydicom_files() / c.file).c_str()));
    EXPECT_EQ(reader.explicit_vr, c.explicit_vr);
    EXPECT_EQ(reader.rows, c.rows);
    EXPECT_EQ(reader.columns, c.columns);
    EXPECT_EQ(reader.bits_allocated, c.allocated);
    EXPECT_EQ(reader.bits_stored, c.stored);
    EXPECT_EQ(reader.pixel_representation, c.representation);
    EXPECT_FLOAT_EQ(reader.rescale_intercept, c.intercept);
    EXPECT_FLOAT_EQ(reader.rescale_slope, c.slope);
    EXPECT_EQ(reader.pixel_data.size(), c.pixel_bytes);
  }
  // CT_small: 0.661468 mm pixels, 5 mm slices (read once with pydicom).
  Dicom_File_Reader ct;
  ASSERT_TRUE(ct.open_and_read((pydicom_files() / "CT_small.dcm").c_str()));
  EXPECT_NEAR(ct.pixel_spacing_row, 0.661468, 1e-6);
  EXPECT_NEAR(ct.pixel_spacing_column, 0.661468, 1e-6);
  EXPECT_FLOAT_EQ(ct.slice_thickness, 5.0f);
  EXPECT_EQ(ct.rescale_intercept_text.substr(0, 5), "-1024");
}

TEST(DicomFileReader, RefusesBigEndianFilesWithoutPreambleAndMissingFiles) {
  KESTROVA_REQUIRE_PYDICOM();
  // One reader is reused, and each open is expected to return false on its own.
  Dicom_File_Reader reader;
  // Explicit big endian has a transfer syntax UID as long as explicit little endian's.
  EXPECT_FALSE(reader.open_and_read((pydicom_files() / "MR_small_bigendian.dcm").c_str()));
  EXPECT_FALSE(reader.open_and_read((pydicom_files() / "ExplVR_LitEndNoMeta.dcm").c_str()));
  EXPECT_FALSE(reader.open_and_read("/nonexistent.dcm"));
  EXPECT_FALSE(reader.open_and_read(nullptr));
}

TEST(DicomFileReader, WindowValuesAndSpacingWithoutBackslash) {
  test_support::Temp_Dir dir;
  Dicom_Builder b;
  // This is explicit VR little endian, and the preamble plus DICM already make 132 bytes, so the
  // file gets no padding.
  b.preamble().meta("1.2.840.10008.1.2.1");
  b.el(0x0028, 0x0010, "US", b.us({2}));
  b.el(0x0028, 0x0011, "US", b.us({2}));
  // A comma as the decimal mark and a single value with no backslash; the test expects 0.5 for
  // both the row and the column spacing.
  b.el(0x0028, 0x0030, "DS", Dicom_Builder::text("0,5"));
  b.el(0x0028, 0x1050, "DS", Dicom_Builder::text("35"));
  b.el(0x0028, 0x1051, "DS", Dicom_Builder::text("80"));
  // Four words of a 2 x 2 image give 8 pixel bytes.
  b.el(0x7FE0, 0x0010, "OW", b.us({1, 2, 3, 4}));
  b.save(dir.file("w.dcm"));
  Dicom_File_Reader reader;
  ASSERT_TRUE(reader.open_and_read(dir.file("w.dcm").c_str()));
  EXPECT_FLOAT_EQ(reader.pixel_spacing_row, 0.5f);
  EXPECT_FLOAT_EQ(reader.pixel_spacing_column, 0.5f);
  EXPECT_EQ(reader.window_center, 35);
  EXPECT_EQ(reader.window_width, 80);
  EXPECT_EQ(reader.pixel_data.size(), 8u);
}

}  // namespace
