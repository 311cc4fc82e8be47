// The four SPIHT coders. Each encoder codes the image handed down in
// Codec_Buffers (pixels) or the work images (precomputed pyramids) into
// "comp.qrn" in the current folder, stopping at the byte budget of
// Codec_Settings.bit_rate, and returns 1; each decoder reads that file back
// with the same settings, reconstructs and returns 0.
//
// A truncated or corrupt "comp.qrn" ends the decoder through report_fatal with
// a clear message (never a read past the file or a buffer).
#pragma once

#include <cstdint>

// Raw bits: a float pyramid of the filter bank in Codec_Buffers.wavelet.
// *sse_out gets the sum of squared errors.
int spiht_encode_raw(std::uint16_t rows, int eight_bit);
int spiht_decode_raw(float* sse_out, std::uint16_t* max_error_out);

// Adaptive arithmetic coding of the same passes.
int spiht_encode_ac(std::uint16_t rows, int eight_bit);
int spiht_decode_ac(float* sse_out, std::uint16_t* max_error_out);

// Integer pyramid of an integer lifting filter pair, lossless when the budget
// allows. With Codec_Buffers.compare_after_decoding set, *mse_out gets the
// mean squared error; otherwise both outputs are left alone.
int spiht_encode_int(std::uint16_t rows, int eight_bit);
int spiht_decode_int(float* mse_out, std::uint16_t* max_error_out);

// The integer coder on a pyramid the caller placed in Codec_Buffers.work_image16
// (with Processing_Options.levels its level count); the decoder writes the
// decoded pyramid back there.
int spiht_encode_int_precomputed(std::uint16_t rows, int eight_bit);
int spiht_decode_int_precomputed();
