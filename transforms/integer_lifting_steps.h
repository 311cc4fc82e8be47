// Reversible integer lifting filter pairs: 24 integer-to-integer wavelet filters,
// each a forward line filter (one line of samples into a low and a high band)
// and an inverse line filter that gives the line back sample for sample.
//
// Filter types are 1-based (1 "S+P" .. 24 "21/11ad"), in the order of the
// catalogue's lifting names. Types 1..12 are also the reversible steps of the
// processing chain's integer decomposition.
//
// Layout of a line of n samples: a = (n + 1) / 2 low coefficients and
// b = n / 2 high coefficients; every function takes the half length a.
// Callers place the high band right behind the low band (high = low + a).
// The output of a filter never aliases its input: the forward filter reads
// `input` and writes `low`/`high`; the inverse reads (and may overwrite) `low`
// and `high` and writes `output`.
//
// Ends of a band are extended by half-sample symmetry, repeated as often as a
// step reaches; a line of any length (also shorter than the shortest line a
// type is designed for) is therefore transformed without reading outside it,
// and every pair stays exactly reversible. Arithmetic wraps modulo 2^32 on
// overflow, so even then the inverse restores the line.
//
// Types 13 and 14 read Codec_Settings.test_factor1..4 and type 24 the
// "Adaptive FB" integers Codec_Settings.adaptive_*, once at the start of each
// call; forward and inverse agree only when those settings are unchanged.
// A divisor of 0 in type 24 makes that step's correction 0.
#pragma once

inline constexpr int lifting_filter_type_count = 24;
// Types that serve the processing chain's integer decomposition.
inline constexpr int int_wavelet_step_type_count = 12;

// Odd-capable set: the line has 2a - 1 samples when odd is not 0, else 2a.
using Lifting_Forward_Wavelet2d = void (*)(int half_length, const int* input, int* low, int* high, int odd);
using Lifting_Inverse_Wavelet2d = void (*)(int half_length, int* low, int* high, int* output, int odd);
// Even-length set: the line has 2a samples.
using Lifting_Forward_Image_Bw = void (*)(int half_length, const int* input, int* low, int* high);
using Lifting_Inverse_Image_Bw = void (*)(int half_length, int* low, int* high, int* output);

// The filter of a type 1..24; null for any other value.
Lifting_Forward_Wavelet2d lifting_filter_forward_wavelet2d(int type);
Lifting_Inverse_Wavelet2d lifting_filter_inverse_wavelet2d(int type);
// Even-length set: identical to the odd-capable set with odd = 0 except for
// type 15, whose outer predict tap is -1 here instead of -3.
Lifting_Forward_Image_Bw lifting_filter_forward_image_bw(int type);
Lifting_Inverse_Image_Bw lifting_filter_inverse_image_bw(int type);

// The reversible steps of the processing chain: types 1..12 of the even-length
// set, (m, x of 2m samples, s of m, d of m); null for any other type.
using Int_Wavelet_Step_Forward = Lifting_Forward_Image_Bw;
using Int_Wavelet_Step_Inverse = Lifting_Inverse_Image_Bw;
Int_Wavelet_Step_Forward int_wavelet_step_forward(int type);
Int_Wavelet_Step_Inverse int_wavelet_step_inverse(int type);

// The shortest line for which a type reaches no mirrored neighbour twice
// (its design length), for even and odd lines; 0 for an unknown type.
int lifting_shortest_line(int type, bool odd);
