// The series growth over the shared head CT study, read with the DICOM reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "images/current_image.h"
#include "images/dicom/dicom_image.h"
#include "tests/support/test_support.h"
#include "volume/series_growth.h"

namespace {

// A slice taken every fourth sample (the whole head in 128 x 128), as its stored 16-bit
// samples (not stretched for display), and the pixel offset of the slice.
bool read_reduced(const std::string& path, int side, std::vector<std::uint16_t>& pixels, int* offset = nullptr) {
  Dicom_Image* images = nullptr;
  int count = 0;
  if (dicom_read(path.c_str(), &images, &count, 1) != 0 || count < 1) return false;
  const Dicom_Image& image = images[0];
  const int step = 4;
  bool ok = image.rgb == 0 && image.width >= side * step && image.height >= side * step && image.data;
  if (ok && offset) *offset = image_pixel_offset(image.rescale_slope, image.rescale_intercept, image.sign_offset);
  if (ok) {
    const auto* data = static_cast<const std::uint16_t*>(image.data);
    pixels.resize(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
      for (int x = 0; x < side; ++x)
        pixels[static_cast<std::size_t>(y) * side + x] = data[static_cast<std::size_t>(y * step) * image.width + x * step];
  }
  dicom_free(images, count);
  return ok;
}

TEST(VolumeCtStudy, GrowsTheCentralTissueOfTheRealStudy) {
  KESTROVA_REQUIRE_DATA();
  const std::filesystem::path study = test_support::data_dir() / "ct-head";
  if (!std::filesystem::exists(study / "14.dcm")) GTEST_SKIP() << "head CT study not found";
  // The series is listed from names relative to the study folder ("01.dcm" .. "28.dcm").
  test_support::Current_Dir_Guard in_study(study);
  test_support::Temp_Dir cache;
  const int side = 128;
  int reads = 0;
  Series_Access access;
  access.cache_folder = cache.path().string();
  access.read_slice = [&](const std::string& path, int width, int height, std::vector<std::uint16_t>& pixels) {
    ++reads;
    return width == side && height == side && read_reduced(path, side, pixels);
  };
  std::vector<std::string> reports;
  access.report = [&](const std::string& m) { reports.push_back(m); };

  // With the slice's pixel offset taken off, voxels are Hounsfield units: brain tissue
  // lies in 0 .. 80.
  std::vector<std::uint16_t> middle;
  int offset = 0;
  ASSERT_TRUE(read_reduced("14.dcm", side, middle, &offset));

  std::vector<std::uint8_t> mask(static_cast<std::size_t>(side) * side, 9);
  ASSERT_TRUE(volume_region_grow(side, side, nullptr, mask.data(), offset, 0, 80, "14.dcm", access)) << reports.size();
  EXPECT_EQ(reads, 28);
  const auto in_region = std::count(mask.begin(), mask.end(), 1);
  EXPECT_EQ(std::count(mask.begin(), mask.end(), 0) + in_region, static_cast<long>(mask.size()));
  // The brain: a good part of the slice, not the air around the head or the skull.
  EXPECT_GT(in_region, static_cast<long>(mask.size() / 10));
  EXPECT_LT(in_region, static_cast<long>(mask.size() * 8 / 10));
  EXPECT_EQ(mask[64 * side + 64], 1);
  EXPECT_EQ(mask[2 * side + 2], 0);
  // Another slice of the same run comes from the cache.
  ASSERT_TRUE(volume_region_grow(side, side, nullptr, mask.data(), offset, 0, 80, "15.dcm", access));
  EXPECT_EQ(reads, 28);
  EXPECT_TRUE(reports.empty());
}

}  // namespace
