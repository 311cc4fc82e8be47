// Denoising and contrast enhancement of curvelet coefficients under the
// processing settings and the curvelet coefficient mode, and the dump of their
// moduli as PGM images (library routines: the chain's curvelet path relies on the
// shrinkage of the forward transform).
#pragma once

#include "transforms/curvelet_matrix.h"

// Denoising step then contrast step over the selected scales, in place.
void curvelet_denoise_enhance(Curvelet_Coefficients& c);

// Writes "<prefix>cs/skala<s>kat<k>.pgm" for every matrix. Returns the number of
// scales, or the button of the failure box when a folder or file cannot be made.
int savecoef(const Curvelet_Coefficients& c, const char* prefix);
