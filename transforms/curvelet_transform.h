// Wrapping-based fast discrete curvelet transform over FFTW 3 (double).
//
// The spectrum of an N1 x N2 image is split by smooth radial windows into
// dyadic scales (scale 0 the coarsest); each scale but the coarsest is cut by
// smooth angular windows into wedges, and each wedge is wrapped around the
// origin into a small odd-sized rectangle and taken back to space by an inverse
// FFT. The forward transform soft-thresholds every coefficient as it stores it.
//
// Entry order within a scale: quadrants 2, 1, 0, 3; inside a quadrant wedge
// d - 1 down to 0 (d = angle count / 4). Entries past 4 d stay 0 x 0.
//
// FFTW plans, the windows and wrapping of each wedge and the working memory are
// kept between calls (per shape, per configuration, per thread), and the
// independent pieces of a transform (wedges, bands, blocks of rows) spread over
// the transform threads (transform_threads.h); results do not depend on how
// many there are.
#pragma once

#include <cstdint>
#include <vector>

#include "transforms/curvelet_matrix.h"

// Forward transform with shrinkage by *threshold (read at every use; null keeps
// every coefficient as it is). `allcurvelets` 1 splits the finest scale into
// wedges too, over the spectrum extended periodically to 4/3 of its size.
// Returns 0; -1 (with `c` emptied) when the parameters cannot describe a
// transform: extents or scale count below 1, a negative angle count, more than
// curvelet_max_scales scales, or an image that is not N1 x N2.
int curvelet_forward(int n1, int n2, int scale_count, int coarse_angle_count, int allcurvelets,
                     const Real_Matrix& image, Curvelet_Coefficients& c, const float* threshold);

// Inverse transform into `image`, resized to N1 x N2. The parameters must be
// those of the forward transform that made `c`. Returns 0; -1 when the
// parameters are unusable or `c` is not laid out as the forward transform lays
// it out for them; then `image` is all zeros (N1 x N2 when the extents are usable).
int curvelet_inverse(int n1, int n2, int scale_count, int coarse_angle_count, int allcurvelets,
                     const Curvelet_Coefficients& c, Real_Matrix& image);

// Grid of every coefficient matrix of a configuration: per scale and entry, the
// centre of its wedge in the frequency plane, its matrix extents and the sampling
// step 1 / extent. Returns 0, or -1 (all six emptied) for unusable parameters.
int curvelet_parameters(int n1, int n2, int scale_count, int coarse_angle_count, int allcurvelets,
                        std::vector<std::vector<double>>& step_1, std::vector<std::vector<double>>& step_2,
                        std::vector<std::vector<double>>& centre_1, std::vector<std::vector<double>>& centre_2,
                        std::vector<std::vector<std::int32_t>>& size_1, std::vector<std::vector<std::int32_t>>& size_2);

// Scale counts above this are refused: the angle counts grow as 2^(s / 2).
inline constexpr int curvelet_max_scales = 32;

// ---- Building blocks shared by both directions and the grid parameters ----

// 1 shifted left by n.
int power_of_two(int n);

// Entries of scale s: 1 at scale 0 and at the unsplit finest scale, otherwise
// coarse_angle_count x 2^ceil((s - 1) / 2).
int curvelet_angle_count(int s, int scale_count, int coarse_angle_count, int allcurvelets);

// True when scale s is cut into wedges (else it is one band).
bool curvelet_scale_has_wedges(int s, int scale_count, int allcurvelets);

// Extent pair (L1, L2) of scale s: (4 N / 3) halved once per scale above s.
void curvelet_scale_pair(int n1, int n2, int s, int scale_count, double& l1, double& l2);

// Extents of the band of scale s before it is cut: N1 x N2 for the unsplit
// finest scale, otherwise S1 x S2 of its extent pair.
void curvelet_band_extents(int n1, int n2, int s, int scale_count, int allcurvelets, int& e1, int& e2);

// Smooth window pair with left^2 + right^2 = 1: left rises from 0 to 1 over (0, 1).
void curvelet_window(double x, double& left, double& right);

// Per dimension R = L / 2, F = floor(R), S = 2 F + 1.
void curvelet_range(double l1, double l2, int& s1, int& s2, int& f1, int& f2, double& r1, double& r2);

// Separable radial low-pass over the S1 x S2 range of (L1, L2); `out` is resized to it.
void curvelet_lowpass(double l1, double l2, Centred_Real_Matrix& out);

// Zero frequency to index (0, 0) and back; each resizes b to the extents of a.
void centred_fftshift(const Complex_Matrix& a, Centred_Complex_Matrix& b);
void centred_ifftshift(const Centred_Complex_Matrix& a, Complex_Matrix& b);

// Quarter turns: (x, y), (y, -x), (-x, -y), (-y, x) for q = 0 .. 3; other q
// leave the outputs unwritten.
void quadrant_rotate_point(int q, double x, double y, double& xr, double& yr);
// The inverse turns (x, y), (-y, x), (-x, -y), (y, -x).
void quadrant_rotate_pair(int q, double x, double y, double& xr, double& yr);
void quadrant_rotate_int_pair(int q, std::int32_t x, std::int32_t y, std::int32_t& xr, std::int32_t& yr);

// Rotations of a centred matrix of odd extents (b is resized and filled).
void quadrant_rotate_forward(int q, const Centred_Complex_Matrix& a, Centred_Complex_Matrix& b);
void quadrant_rotate_backward(int q, const Centred_Complex_Matrix& a, Centred_Complex_Matrix& b);

// Soft thresholding in place: an element whose single-precision modulus a
// exceeds T becomes z (a - T) / a, every other element 0. Null keeps all.
void curvelet_shrink(Complex_Matrix& m, const float* threshold);

// Unitary spectrum of a real N1 x N2 image (r2c, widened by conjugate symmetry,
// divided by sqrt(N1 N2)), X(k1, k2) for the frequency k1 of the first index.
void curvelet_image_spectrum(const Real_Matrix& image, Complex_Matrix& spectrum);
// The real image whose unitary spectrum has the half k1 = 0 .. N1/2 of `spectrum`
// (the other half is taken by conjugate symmetry); `image` is resized to its extents.
void curvelet_spectrum_image(const Complex_Matrix& spectrum, Real_Matrix& image);

// Unitary 2-D FFT of a matrix in place: FFTW_FORWARD or FFTW_BACKWARD (the
// sign of the exponent), divided by sqrt(extent_i x extent_j).
void curvelet_fft_in_place(Complex_Matrix& m, int direction);

// One band into its wedges (forward, with shrinkage) and back.
void curvelet_split_wedges(double l1, double l2, int count, const Centred_Complex_Matrix& band,
                           std::vector<Complex_Matrix>& list, const float* threshold);
void curvelet_merge_wedges(double l1, double l2, int count, const std::vector<Complex_Matrix>& list,
                           Centred_Complex_Matrix& band);

// A whole band as entry 0 (forward, with shrinkage) and back.
void curvelet_coarse_forward(const Centred_Complex_Matrix& band, std::vector<Complex_Matrix>& list,
                             const float* threshold);
void curvelet_coarse_inverse(const std::vector<Complex_Matrix>& list, Centred_Complex_Matrix& band);

// Per-scale grid filling of curvelet_parameters.
void curvelet_wedge_parameters(double l1, double l2, int count, std::vector<double>& step_1,
                               std::vector<double>& step_2, std::vector<double>& centre_1,
                               std::vector<double>& centre_2, std::vector<std::int32_t>& size_1,
                               std::vector<std::int32_t>& size_2);
void curvelet_coarse_parameters(int e1, int e2, std::vector<double>& step_1, std::vector<double>& step_2,
                                std::vector<double>& centre_1, std::vector<double>& centre_2,
                                std::vector<std::int32_t>& size_1, std::vector<std::int32_t>& size_2);
