// A small one-pass reader of a DICOM Part 10 file: the basic image attributes and the
// pixel data. Nothing of the workbench uses it; the full reader is dicom_image.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class Dicom_File_Reader final {
 public:
  Dicom_File_Reader();
  ~Dicom_File_Reader();
  Dicom_File_Reader(const Dicom_File_Reader&) = delete;
  Dicom_File_Reader& operator=(const Dicom_File_Reader&) = delete;

  // True when the file was read up to and including its pixel data.
  bool open_and_read(const char* path);

  struct Element_Header {
    std::uint16_t group = 0;
    std::uint16_t element = 0;
    char vr[2] = {};
    std::uint8_t reserved[2] = {};
    std::uint32_t length = 0;
  };

  bool explicit_vr = true;
  std::uint16_t samples_per_pixel = 0;
  std::uint16_t rows = 0;
  std::uint16_t columns = 0;
  std::uint16_t bits_allocated = 0;
  std::uint16_t bits_stored = 0;
  std::uint16_t pixel_representation = 0;
  std::uint16_t pixel_aspect_ratio = 0;
  std::int32_t window_center = 40;
  std::int32_t window_width = 256;
  std::string rescale_intercept_text;
  std::string rescale_slope_text;
  float rescale_intercept = 1.0f;
  float rescale_slope = 1.0f;
  float pixel_spacing_row = 0.0f;
  float pixel_spacing_column = 0.0f;
  float slice_thickness = 0.0f;
  std::vector<std::uint8_t> pixel_data;
  Element_Header header;

  bool read_explicit_header();
  bool read_implicit_header();
  // Reads element headers (skipping values) until one of group `group` or above.
  bool skip_to_group(std::uint16_t group);

 private:
  bool read_header();
  bool read_bytes(void* out, std::size_t n);
  bool read_value(std::string& out);
  bool skip_value();
  std::int64_t bytes_left() const;
  void close_file();

  int fd_ = -1;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
};
