// The picture quality scale (PQS) of a test image against the reference in
// Pipeline_Buffers.work_image (Pipeline_Buffers.width x Image_Comparison.reference_height,
// the whole image, not the region of interest): five distortion factors (low-pass
// weighted noise, perceptible noise after contrast-sensitivity weighting, blocking at
// 8 x 8 block edges, correlated errors, errors near strong edges) and their linear
// combination, stored in Image_Comparison.
#pragma once

#include <cstdint>

// kind 1: 8-bit test samples (test8), kind 2: 16-bit (test16). flag 0 computes every
// factor; a non-zero flag skips factors 2 and 3, which then count 0. A factor that
// cannot be measured because its denominator is zero (a reference of zeros for
// factors 1 and 2) is stored as NaN, and so is the scale; factors 3 and 5 are 0 when
// the image has no block edge or no strong edge. A weighted factor beyond its design
// range is reported on the standard error stream and still counts.
void pqs_measure(int kind, const std::uint8_t* test8, const std::uint16_t* test16, int flag);

// The edge strength used by factor 5 (compass gradient; border pixels 0), row-major.
void pqs_edge_map(const std::uint16_t* reference, int columns, int rows, double* strength);
