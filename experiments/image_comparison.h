// Comparison of a test image with the reference held in Pipeline_Buffers.work_image:
// the error sums over the region of interest of Image_Comparison, the region dialog,
// and the measures and report that the comparison window shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/window.h"

// Walks the region of interest column by column and fills the five sums of
// Image_Comparison; *squared_error_sum gets the sum of squared errors, *max_error the
// largest absolute error (0 for an empty region). test16 not null selects the 16-bit
// path (reference values clamped to Codec_Buffers.max_sample), else test8 (clamped
// to 255). Clears the result pointer of the other sample width. `rows` is not used:
// the region bounds the walk, and a region reaching past Pipeline_Buffers.width or
// Image_Comparison.reference_height is cut to them.
void compare_images(const std::uint8_t* test8, const std::uint16_t* test16, std::uint16_t rows,
                    float* squared_error_sum, std::uint16_t* max_error, std::uint16_t offset);

// Dialog 118 "ROIS selection": edits the region of interest; OK closes only when the
// region fits the reference (Pipeline_Buffers.width x Image_Comparison.reference_height).
platform::Lresult roi_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                               platform::Lparam lparam);

// The squared peak of a reference of that depth: 255 squared for 8-bit images, else
// (2^significant_bits - 1) squared.
double comparison_peak_square(bool sixteen_bit, int significant_bits);

// The derived measures of a comparison. A measure whose denominator is zero (an empty
// region, a reference of zeros, a picture quality factor that could not be measured)
// is empty: "not available" in the report, never a division by zero.
struct Comparison_Measures {
  std::optional<double> mse;
  int max_error = 0;
  bool errors = false;  // the squared-error sum is not 0: the PSNR line is shown
  std::optional<double> psnr;
  std::optional<double> ad;
  std::optional<double> image_fidelity;
  std::optional<double> correlation_quality;
  std::optional<double> chi_square;
  std::optional<double> pqs_factor[5];
  std::optional<double> pqs;
  std::optional<float> vqm;
  float vam[6] = {};  // V1 .. V6; a component that is not available is 0
};

// MSE, PSNR, AD, IF, CQ, chi-square, VQM and the VAM components from the squared-error
// sum S and maximum M of compare_images, the pixel count n of the region, the squared
// peak P and the sums and factors in Image_Comparison. Pure: stores nothing.
Comparison_Measures derive_comparison_measures(double squared_error_sum, int max_error, std::int64_t pixel_count,
                                               double peak_square);

// Stores VQM and the six VAM components of the measures into Image_Comparison.
void store_vam_components(const Comparison_Measures& measures);

// The text of the "Results" box: the quality lines (unless a diagnostic-accuracy
// comparison), then the VQM line.
std::string comparison_report(const Comparison_Measures& measures, bool diagnostic_accuracy);

// The reference of a comparison beside its samples in Pipeline_Buffers.work_image. Its
// peak and clamp come from here, worked out from the samples when the comparison runs,
// never from whichever window set Codec_Buffers last nor from the test image.
struct Comparison_Reference {
  bool sixteen_bit = false;
  int significant_bits = 8;  // of the samples themselves, not of the display bit window
  float sign_offset = 0.0f;  // the smallest stored value the reader took off a signed image
};
// pixels16 null for an 8-bit reference.
Comparison_Reference comparison_reference(const std::uint16_t* pixels16, std::size_t count, float sign_offset);

// What the comparison window measures when it is created.
struct Comparison_Test_Image {
  const std::uint8_t* pixels8 = nullptr;
  const std::uint16_t* pixels16 = nullptr;  // null for an 8-bit image
  int width = 0;
  int height = 0;
  float sign_offset = 0.0f;
};

// The comparison window's measuring: refuses a test image whose size differs from the
// reference (Pipeline_Buffers.width x Image_Comparison.reference_height) with the
// message in *error; otherwise sets Pipeline_Buffers.width and pixel_count, runs
// pqs_measure and compare_images and returns the measures, VQM and the VAM components
// stored. Both images are measured on one scale: each with its sign offset put back
// and the pair lowered by the smaller of the two, so that images read without one
// (PGM, PGX, unsigned DICOM) keep their samples. The work image stays with the caller.
std::optional<Comparison_Measures> measure_comparison(const Comparison_Reference& reference,
                                                      const Comparison_Test_Image& test, std::string* error);
