// The upper layer of the DICOM reader: every image of a file as unsigned 16-bit grey
// samples (signed images raised by their smallest sample) or 8-bit RGB triplets, with the
// rescale values, patient name, study date and study time.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "images/dicom/dicom_stream.h"

struct Malloc_Deleter {
  void operator()(void* p) const { std::free(p); }
};

struct Dicom_Clut {
  std::uint16_t size = 0;  // entries as the descriptor gives them (0 stands for 65536)
  std::uint16_t bits = 0;
  std::uint16_t first = 0;
  std::vector<std::uint16_t> data;  // the table's entries as read
};

// Photometric interpretations, in the order the reader compares them.
enum Dicom_Photometric : std::int32_t {
  photometric_monochrome2 = 0,
  photometric_monochrome1 = 1,
  photometric_palette = 2,
  photometric_rgb = 3,
  photometric_hsv = 4,
  photometric_argb = 5,
  photometric_cmyk = 6,
  photometric_unknown = 7,
};

struct Dicom_Single {
  std::int32_t photometric = 0;
  std::int32_t frames = 1;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t samples = 1;
  std::uint16_t bits_allocated = 0;
  std::uint16_t bits_stored = 0;
  std::uint16_t high_bit = 0;
  std::uint16_t pixel_representation = 0;
  std::uint16_t planar = 0;
  float rescale_intercept = 0.0f;
  float rescale_slope = 0.0f;
  Dicom_Clut clut[3];
  Dicom_Bytes data;  // the pixel data as read
  // The samples once unpacked (data is then empty): frames*width*height*samples values,
  // allocated with std::malloc so that a grey image's samples can be handed over as they are.
  std::unique_ptr<std::uint16_t[], Malloc_Deleter> samples16;
  std::size_t sample_count = 0;
  float sign_offset = 0.0f;  // the smallest sample subtracted from a signed image
  char patient_name[256] = {};
  char study_date[256] = {};
  char study_time[256] = {};
};

// One decoded image. `data` is allocated with std::malloc; whoever takes it over releases
// it with std::free (dicom_free does so for a whole array).
struct Dicom_Image {
  std::int32_t rgb = 0;  // 0 grey, -1 colour
  std::uint16_t frames = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  float rescale_intercept = 0.0f;
  float rescale_slope = 0.0f;
  // The smallest sample subtracted from a signed image (0.0 for unsigned images): the
  // pixel offset of the image depends on it.
  float sign_offset = 0.0f;
  char patient_name[256] = {};
  char study_date[256] = {};
  char study_time[256] = {};
  void* data = nullptr;  // grey: frames*width*height uint16; colour: frames*width*height RGB bytes
};

extern Dicom_Single Dicom_Single_Record;

// 0 with the images (std::malloc'ed array) and their count; -1 no path, -2 no places for
// the result, -3 the file could not be opened, -4 no images found.
int dicom_read(const char* path, Dicom_Image** images, int* count, int parametric);
void dicom_free(Dicom_Image* images, int count);
Dicom_Image* dicom_new(int rgb, std::uint16_t frames, std::uint16_t width, std::uint16_t height);
int dicom_write(const char* path, const Dicom_Image* image);

Dicom_Single* dicom_single();
void dicom_single_free();
int dicom_pixel(struct Dicom_Element* pixel_data);
// Converts the record; false on failure. `out` takes over the pixel data.
bool dicom_transform(Dicom_Single* image, int parametric, Dicom_Image* out);

int dicom_alloc(Dicom_Single* image);
int dicom_sign(Dicom_Single* image);
int dicom_planar(Dicom_Single* image);
int dicom_shift(Dicom_Single* image);
void dicom_max(Dicom_Image* image);
void dicom_invert(Dicom_Image* image);
std::uint16_t clut_lookup(const Dicom_Clut* table, std::uint16_t value);
void hsv_to_rgb(std::uint16_t h, std::uint16_t s, std::uint16_t v, std::uint8_t* rgb_out);

// Image utilities kept with the reader.
void dicom_voi(Dicom_Image* image, std::uint16_t low, std::uint16_t high);
int dicom_gray(Dicom_Image* image);
using Color_Quantiser = int (*)(const std::uint8_t* rgb, std::uint8_t* out, int width, int height, int a, int b);
int dicom_color(Dicom_Image* image, int a, int b, Color_Quantiser quantiser);
Dicom_Image* dicom_zoom(const Dicom_Image* image, int width, int height, int mode);
Dicom_Image* dicom_merge(const Dicom_Image* grey, const Dicom_Image* second, std::uint16_t saturation);
