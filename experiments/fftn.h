// The workbench's own multidimensional complex FFT: any number of dimensions, any
// length along each (mixed radix), in place on separate real and imaginary arrays.
//
// Element (i0, i1, ...) lies at i0 + dims[0] * (i1 + dims[1] * (...)): dims[0] varies
// fastest. The sign gives the direction (positive: exp(+2 pi i jk / n)) and its
// magnitude the element stride. scaling divides the result: 0 or 1 leaves it, a
// positive value divides by it, -1 <= scaling < 0 divides by N, below -1 by sqrt(N).
//
// Not re-entrant: the work tables are one process-wide workspace, shared by the
// double and float versions, kept between calls so that repeated transforms of one
// size allocate nothing, and released by fft_free_workspace.
#pragma once

#include <cstddef>

// With ndim 0 (or dims[0] 0) dims is a list ending with a 0 entry. Returns 0, or -1
// after writing the reason to the standard error stream (a dimension below 1, a
// length needing more than 11 factors, no memory); the workspace is then released.
int fftn(int ndim, const int dims[], double re[], double im[], int sign, double scaling);
int fftnf(int ndim, const int dims[], float re[], float im[], int sign, double scaling);

// One dimension: every line of `length` elements inside blocks of `span` elements
// (the product of this dimension's length and of all faster ones) of the `total`.
int fftradix(double re[], double im[], std::size_t total, std::size_t length, std::size_t span, int sign,
             int factor_capacity, int permutation_capacity);
int fftradixf(float re[], float im[], std::size_t total, std::size_t length, std::size_t span, int sign,
              int factor_capacity, int permutation_capacity);

void fft_free_workspace();
