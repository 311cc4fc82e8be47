// Turn the current settings into a new wavelet object over one catalogue bank.
// Each selector stores the new object (owned by the caller) in *out, or null
// when the settings name no bank; a caller that finds null runs no float
// decomposition.
#pragma once

class Filter_Bank_Wavelet;

// Family Processing_Options.decomposition (0 orthogonal, 1 biorthogonal,
// 2 experimental) with 1-based index Processing_Options.filter_type.
void select_filter_bank(Filter_Bank_Wavelet** out);
// Experimental bank Processing_Options.predecomposition_kernel (1..4).
void select_predecomposition_filter_bank(Filter_Bank_Wavelet** out);
// Codec filter number Processing_Options.filter_type (1..59). Returns non-zero
// when an object was made, 0 when the number names no bank (*out is then null).
int select_codec_filter_bank(Filter_Bank_Wavelet** out);
