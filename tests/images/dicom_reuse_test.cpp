// The reader keeps its pixel block from slice to slice: reading slices in turn,
// a smaller file between larger ones, and one slice again must give each file's
// own samples, never those a previous read left in the block.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "images/dicom/dicom_image.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::uint16_t> samples_of(const std::filesystem::path& path) {
  Dicom_Image* images = nullptr;
  int count = 0;
  testing::internal::CaptureStderr();
  const int rc = dicom_read(path.string().c_str(), &images, &count, 1);
  testing::internal::GetCapturedStderr();
  std::vector<std::uint16_t> out;
  if (rc == 0 && count == 1 && images[0].rgb == 0) {
    const auto* s = static_cast<const std::uint16_t*>(images[0].data);
    out.assign(s, s + std::size_t(images[0].width) * images[0].height);
  }
  dicom_free(images, count);
  return out;
}

TEST(DicomReuse, SlicesReadInTurnKeepTheirOwnSamples) {
  KESTROVA_REQUIRE_DATA();
  const std::filesystem::path dir = test_support::data_dir() / "ct-head";
  const std::filesystem::path first = dir / "03.dcm", second = dir / "17.dcm";
  const auto a = samples_of(first);
  const auto b = samples_of(second);
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  EXPECT_NE(a, b);
  // A small file of another layout between them (when python3-pydicom's test files are there).
  const std::filesystem::path small = "/usr/lib/python3/dist-packages/pydicom/data/test_files/CT_small.dcm";
  if (std::filesystem::exists(small)) {
    EXPECT_FALSE(samples_of(small).empty());
  }
  EXPECT_EQ(samples_of(first), a);
  EXPECT_EQ(samples_of(second), b);
}

}  // namespace
