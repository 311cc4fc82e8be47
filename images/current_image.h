// The image read last (Current_Image), the loader of BMP, RAW, PGM, PGX, DICOM and Analyze
// files that fills it with its grey display image, and the writer of RAW, PGM and PGX.
//
// Ownership: a load hands everything it creates over through Current_Image. `dib` is taken
// over by moving it out; `pixels16`, and `pixels8` when it is not the DIB's bits, are
// allocated with std::malloc and released by whoever keeps them with std::free.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/dib.h"
#include "platform/handles.h"

struct Current_Image_Record {
  std::uint8_t* pixels8 = nullptr;    // 8-bit samples, or the DIB's bits for 16-bit images
  std::uint16_t* pixels16 = nullptr;  // 16-bit samples, width x height, or null
  std::unique_ptr<platform::Dib> dib;
  std::uint8_t* dib_bits = nullptr;
  std::int16_t width = 0;
  std::int16_t height = 0;
  std::uint8_t high_bit = 0;       // significant bits of the samples
  std::uint8_t low_bit = 0;        // lowest bit of the default bit window
  float rescale_intercept = 0.0f;  // DICOM's; a signed Analyze slice's is minus its water level
  float rescale_slope = 0.0f;
  float dicom_sign_offset = 0.0f;  // the smallest value taken off a signed DICOM, Analyze or PGX image
  std::int32_t volume_slice = 0;   // set by the caller: the Analyze slice to take (0 reads the volume)
  std::int32_t volume_slices = 0;
  std::int32_t loaded = 0;
  std::int32_t image_present = 0;
  std::int32_t jpeg2000_compressible = 0;
  std::int32_t raw_16bit = 0;
};
extern Current_Image_Record Current_Image;

// The loader's parameters of the file being read; dialog 101 shows them.
struct Raw_Parameters_Record {
  std::int32_t width = 256;
  std::int32_t height = 256;
  std::uint16_t bits = 8;
  std::int32_t header_offset = 0;
};
extern Raw_Parameters_Record Raw_Parameters;

// The window/level that DICOM and Analyze images are first drawn with: the display
// settings' window width and level (centre plus 128).
struct Display_Window_Level_Record {
  std::int32_t window_width = 90;
  float window_level = 158.0f;
};
extern Display_Window_Level_Record Display_Window_Level;

// Sizes a reader accepts: the record's width and height are 16-bit.
inline constexpr int image_side_limit = 32767;

// Reads the file (kind by extension) into Current_Image without a window. Non-zero when read
// or when the extension is not one it reads (Current_Image.loaded then 0); 0 on failure.
int open_image_file(const char* path);
// The same for a path whose extension starts at `extension_offset` (File_Dialog's offset).
// A RAW file with a header offset is first copied to "out_temp.raw", and `path` then names it.
int load_image_file(platform::Window window, std::string& path, std::size_t extension_offset);

// Writes RAW, PGM or PGX by the extension: 1 written, 0 failure, also for an extension it
// does not know (nothing is left behind, an older file is kept). `sign_offset` is the
// smallest value a reader took off a signed image: a PGX then holds the samples plus it,
// signed, in the fewest bits that hold them, from the 16-bit samples or, without them,
// the 8-bit ones; an unsigned PGX gets the significant bits of its 16-bit samples (at
// least 1). `bits`, the bit window the caller shows, sets no depth: the file read back
// gives the samples whatever window was shown. RAW and PGM keep the samples as given.
int save_image_file(const char* path, const std::uint8_t* pixels8, const std::uint16_t* pixels16, int width, int height,
                    std::int16_t bits);
int write_image_file(const char* path, std::size_t extension_offset, const std::uint8_t* pixels8,
                     const std::uint16_t* pixels16, int width, int height, std::int16_t bits, float sign_offset = 0.0f);

// Skips blanks, tabs, line ends and '#' comments before the next PGM header field.
void pnm_skip_space(std::FILE* file);

// The bytes from the file's position to its end (the position is kept); -1 when they
// cannot be told. Readers compare it with what a header claims before allocating.
std::int64_t bytes_left(std::FILE* file);

// Offset subtracted from a 16-bit DICOM or Analyze sample before window/level, and the
// water level of a run: the sample (after the loader's sign lowering) that stands for the
// value 0, that is -(intercept + sign offset) with the intercept truncated toward zero;
// negative when every sample lies above water; 0 when the slope is 0.
int image_pixel_offset(float rescale_slope, float rescale_intercept, float sign_offset);

// Offset of the extension (behind the last '.') within a path, 0 without one.
std::size_t extension_offset_of(const std::string& path);

// Writes the window's text to a new binary file: 1 when every character was written.
int save_window_text(platform::Window window, const char* path);
