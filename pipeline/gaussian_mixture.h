// Gaussian-mixture classification of CT samples, fitted by expectation
// maximisation on their 256-bin histogram, and the chain's two-stage
// classification of a slice (brain region, then its darkest class split again).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pipeline/services.h"

// The class count the classifier's tables hold.
inline constexpr int gmm_max_classes = 40;

// The fitted mixture, in the units of the normalised samples (0..255).
struct Gmm_Fit {
  std::vector<float> mean, sigma, weight;
  int iterations = 0;
};

// exp(-(x - mean)^2 / (2 sigma^2)) / (sqrt(6.283186) sigma).
float gaussian_pdf(float x, float mean, float sigma);

// Classifies the samples into Processing_Options.gmm_classes classes (clamped to
// 1..40) and replaces each by its class number 1..k. Returns k, or 0 when no
// classes could be made: an empty list, samples that are all equal, or a
// histogram that cannot be partitioned; then the samples stay as they were and
// the case is reported (a message box unless quiet, else a console line).
int gmm_classify(std::uint8_t* samples, std::size_t count, Owner_Window owner = {}, bool quiet = true,
                 Gmm_Fit* fit = nullptr);

// Ends the process with exit code 1; the message is not shown.
[[noreturn]] void run_time_error(const std::string& message);

// The chain's Gaussian-mixture path on the current slice (Pipeline_Buffers:
// roi_mask, output_image, width, reference_level; roi_mean is set). Switches
// multiscale_on, predecomposition and histogram_equalization off. The three
// message boxes are shown only when not quiet. Returns false when the slice
// could not be classified (its output is then 0 everywhere).
bool gmm_segment(Owner_Window owner, int height, const std::uint16_t* source, bool quiet);
