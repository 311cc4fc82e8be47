// Truncated and corrupted copies of real files must read as a clear failure or as an
// image, never as a crash or a read past a buffer (this runs under the sanitizers too).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "images/dicom/dicom_file_reader.h"
#include "images/dicom/dicom_image.h"
#include "images/dicom/dicom_log.h"
#include "tests/images/dicom_builder.h"
#include "tests/images/dicom_files.h"

namespace {

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sends the reader's log away while the mutants are read.
struct Quiet_Log {
  Quiet_Log() { log_open_file("/dev/null"); }
  ~Quiet_Log() { log_close_file(); }
};

void read_mutant(const std::string& path, const std::vector<std::uint8_t>& bytes, std::size_t length) {
  {
    // A fresh file each time: rewriting a truncated file makes some file systems flush it.
    std::filesystem::remove(path);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(length));
  }
  Dicom_Image* images = nullptr;
  int count = 0;
  int rc = dicom_read(path.c_str(), &images, &count, 1);
  if (rc == 0) {
    ASSERT_GT(count, 0);
    // Touch every byte of every image: a short buffer shows up here under the sanitizers.
    unsigned long long sum = 0;
    for (int i = 0; i < count; ++i) {
      std::size_t n = std::size_t(images[i].frames) * images[i].width * images[i].height * (images[i].rgb ? 3 : 2);
      for (std::size_t k = 0; k < n; ++k) sum += static_cast<const std::uint8_t*>(images[i].data)[k];
    }
    (void)sum;
  } else {
    EXPECT_LT(rc, 0);
    EXPECT_EQ(images, nullptr);
    EXPECT_EQ(count, 0);
  }
  dicom_free(images, count);
  Dicom_File_Reader minimal;
  minimal.open_and_read(path.c_str());
}

void mutate_file(const std::filesystem::path& source, const test_support::Temp_Dir& dir, int flips) {
  SCOPED_TRACE(source.string());
  const auto bytes = read_bytes(source);
  ASSERT_FALSE(bytes.empty());
  const std::string path = dir.file("mutant.dcm");
  // Truncations: every length through the header region, then spread over the whole file.
  std::size_t header = std::min<std::size_t>(bytes.size(), 700);
  for (std::size_t n = 0; n < header; n += 5) read_mutant(path, bytes, n);
  for (std::size_t k = 1; k < 40; ++k) read_mutant(path, bytes, bytes.size() * k / 40);
  // Flipped bytes, mostly in the header, with a fixed seed so that a failure repeats.
  std::mt19937 random(12345);
  for (int m = 0; m < flips; ++m) {
    auto mutant = bytes;
    int count = 1 + int(random() % 4);
    for (int i = 0; i < count; ++i) {
      std::size_t span = (random() % 4 == 0) ? mutant.size() : header;
      std::size_t at = random() % span;
      mutant[at] = (random() % 2) ? std::uint8_t(random()) : std::uint8_t(mutant[at] ^ (1u << (random() % 8)));
    }
    read_mutant(path, mutant, mutant.size());
  }
}

class DicomMutation : public testing::TestWithParam<const char*> {};

TEST_P(DicomMutation, TruncatedAndFlippedPydicomFile) {
  KESTROVA_REQUIRE_PYDICOM();
  test_support::Temp_Dir dir;
  Quiet_Log quiet;
  mutate_file(pydicom_files() / GetParam(), dir, 100);
}

INSTANTIATE_TEST_SUITE_P(PydicomFiles, DicomMutation,
                         testing::Values("CT_small.dcm", "MR_small.dcm", "MR_small_implicit.dcm",
                                         "MR_small_bigendian.dcm", "MR_small_RLE.dcm", "SC_rgb_rle.dcm",
                                         "SC_rgb_rle_2frame.dcm", "ExplVR_BigEnd.dcm", "ExplVR_BigEndNoMeta.dcm",
                                         "JPEG2000.dcm", "rtdose_rle_1frame.dcm", "nested_priv_SQ.dcm", "badVR.dcm",
                                         "SC_rgb_small_odd.dcm", "no_meta.dcm"));

TEST(DicomMutationCt, TruncatedAndFlippedHeadCtSlice) {
  KESTROVA_REQUIRE_DATA();
  test_support::Temp_Dir dir;
  Quiet_Log quiet;
  mutate_file(ct_head_dir() / "01.dcm", dir, 20);
}

}  // namespace
