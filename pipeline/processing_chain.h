// The per-image processing chain: segmentation into Pipeline_Buffers.roi_mask,
// pre-decomposition, multiscale decomposition, coefficient processing,
// reconstruction, error measures, mapping to 8 bits, histogram stage, report.
// Reads Processing_Options afresh at every call; works on Pipeline_Buffers.
//
// Buffers the chain allocates with new[] and hands over (released with delete[]
// by their keeper): roi_mask (kept per slice by the study window),
// volume_brain_mask and volume_stroke_mask (released at the end of a series run).
#pragma once

#include <cstdint>
#include <string>

#include "pipeline/services.h"

// What the last call measured and reported; the study window logs it for quiet runs.
struct Run_Report_Record {
  std::string multiscale, segmentation, denoising, contrast, visualisation;
  std::string text;               // the "RESULTS" text
  std::uint32_t elapsed_ms = 0;
  double error_sum = 0.0;         // squared errors over the measured pixels
  int largest_error = 0;
  std::int64_t measured_pixels = 0;
  int peak = 255;                 // the peak value the PSNR is taken against
  bool reference_cleared = false; // a reference level of 0 switched segmentation off
  bool ok = true;
};
extern Run_Report_Record Run_Report;

// Runs the chain on one image. view8 is the source shifted right by
// source_bits - 8 (read by the difference view only); offset is added to every
// reconstructed value. Returns 1, or 0 when the chain could not run: no seed
// window (the all-zero mask is released, not cached), a decomposition that the
// transform refused, or a slice the Gaussian mixture could not classify.
int process_image(Owner_Window owner, std::uint16_t height, const std::uint8_t* view8, const std::uint16_t* source,
                  std::uint16_t offset, int quiet);
// process_image with its report shown in a "RESULTS" box.
int process_image_and_report(Owner_Window owner, std::uint16_t height, const std::uint8_t* view8,
                             const std::uint16_t* source, std::uint16_t offset);

// Error measures of the reconstruction in the work image against the source.
// Over mask pixels 1: returns the number of pixels measured.
std::int64_t measure_errors_in_mask(const std::uint8_t* view8, const std::uint16_t* source, std::uint16_t height,
                                    double& sum, int& largest, std::uint16_t offset, const std::uint8_t* mask);
// Over every pixel against the 8-bit view, writing the differences into the output.
std::int64_t difference_image(const std::uint8_t* view8, const std::uint16_t* source, std::uint16_t height,
                              double& sum, int& largest, std::uint16_t offset);
