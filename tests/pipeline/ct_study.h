// Slices of the shared head CT study read in place with our DICOM reader, as
// the study window hands them to the chain: samples raised by the smallest
// stored value, the water level at the slice's pixel offset.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "images/current_image.h"
#include "images/dicom/dicom_image.h"

namespace ct_study {

struct Slice {
  int width = 0, height = 0;
  int reference = 0;  // pixel offset: the sample of water
  std::vector<std::uint16_t> pixels;
  // Pixels whose CT number lies in 20..50 (grey and white matter).
  std::size_t brain_like() const {
    std::size_t n = 0;
    for (auto v : pixels) n += int(v) - reference >= 20 && int(v) - reference <= 50;
    return n;
  }
};

inline std::vector<std::filesystem::path> files(const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> out;
  const auto folder = data_dir / "ct-head";
  std::error_code error;
  for (const auto& e : std::filesystem::directory_iterator(folder, error))
    if (e.path().extension() == ".dcm") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

inline bool read(const std::filesystem::path& path, Slice& slice) {
  Dicom_Image* images = nullptr;
  int count = 0;
  if (dicom_read(path.string().c_str(), &images, &count, 1) != 0 || count < 1 || images[0].rgb) {
    if (images) dicom_free(images, count);
    return false;
  }
  const Dicom_Image& im = images[0];
  slice.width = im.width, slice.height = im.height;
  slice.reference = image_pixel_offset(im.rescale_slope, im.rescale_intercept, im.sign_offset);
  const auto* data = static_cast<const std::uint16_t*>(im.data);
  slice.pixels.assign(data, data + std::size_t(im.width) * im.height);
  dicom_free(images, count);
  return true;
}

}  // namespace ct_study
