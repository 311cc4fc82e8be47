// Process-wide parameters of the compression experiments (written by the codec
// dialogs, read by the drivers, coders, quantisers and integer lifting filters)
// and what a run hands down to the subband images and coders. Never saved.
#pragma once

#include <cstdint>
#include <string>

class Filter_Bank_Wavelet;

struct Codec_Settings_Record {
  float bit_rate = 0.5f;
  float test_factor1 = 0.0f;
  float test_factor2 = 1.2f;
  float test_factor3 = 16.0f;
  float test_factor4 = 128.0f;
  float test_factor5 = 1.7f;
  std::int32_t spiht_lossless = 0;
  std::int32_t spiht_binary = 0;
  std::uint8_t additional_levels = 1;
  std::int32_t adaptive_a1 = -1, adaptive_b1 = 8, adaptive_c1 = -39, adaptive_p1 = 64;
  std::int32_t adaptive_a2 = 1, adaptive_b2 = -8, adaptive_c2 = 39, adaptive_p2 = 128;
  std::string spiht_irreversible_filter_name = "Antonini ";  // at most 11 characters
  std::string spiht_reversible_filter_name = "S+P      ";
  float quality_factor = 0.6f;
  std::uint8_t mbwt_coding = 0;  // 0 COPEZ, 1 normal, 2 Peano normal, 3 Zerotree normal, 4 spiht
  std::uint8_t bit_coder_order = 5;
  std::uint8_t coder_order = 6;
  std::int32_t mbwt_quantiser_radio = 1052;
  std::int32_t mbwt_coding_radio = 1057;
  std::string mbwt_filter_name = "Coif22_14";
  std::string mbwt_exp_filter_name = "F28_28   ";
  std::uint8_t jpeg2000_layers = 1;
  std::int32_t jpeg2000_block_width = 64, jpeg2000_block_height = 64;
  std::int32_t jpeg2000_tiles = 0;
  std::int32_t jpeg2000_tile_width = 128, jpeg2000_tile_height = 128;
  float jpeg2000_gsq_step = 0.0f;
  float jpeg2000_decoding_rate = 0.5f;
  std::uint8_t jpeg2000_quantisation = 0;  // 0 explicit, 1 implicit, 2 GSQ, 3 TCQ
  std::uint8_t jpeg2000_progression = 0;   // 0 LRCP, 1 RLCP, 2 RPCL, 3 PCRL, 4 CPRL
  std::int32_t jpeg2000_decomposition_radio = 1089;
  std::int32_t jpeg2000_quantisation_radio = 1077;
  std::int32_t jpeg2000_progression_radio = 1081;
  std::string jpeg2000_real_kernel_name = "Antonini ";
  std::string jpeg2000_integer_kernel_name = "5/3-Trans";
  // Folder of the outside JPEG 2000 encoder's kernel files, passed as "-Fdir". The
  // compiled-in value is a Windows path; the encoder built here reads no kernel files
  // and says on its error stream that the folder is not used.
  std::string jpeg2000_kernels_folder = "C:\\Bralt\\QUARN\\kernels";
  std::int32_t jpegls_loss = 0;
  std::int32_t jpegls_reset = 64;
  std::int32_t jpegls_thresholds = 0;
  std::int32_t jpegls_ta = 3, jpegls_tb = 7, jpegls_tc = 21;
};

struct Codec_Buffers_Record {
  const std::uint8_t* original8 = nullptr;
  const std::uint16_t* original16 = nullptr;
  Filter_Bank_Wavelet* wavelet = nullptr;  // owned by the run that made it
  std::int16_t* work_image16 = nullptr;    // padded coefficients of the SPIHT_E reversible path
  std::uint16_t work_stride = 0;
  std::int32_t precomputed = 0;
  std::int32_t compare_after_decoding = 0;
  std::int32_t output_byte_limit = 0;
  float max_sample = 0.0f;
  std::uint8_t peak_bits = 0;
  std::string input_path;  // at most 511 characters
  std::int32_t precomputed_coder_ran = 0;
};

// The last comparison of two images: its region of interest (the study window
// and the region dialog write it), the error sums, the picture quality scale with
// its factors, and the VQM and VAM figures that the plot windows draw.
struct Image_Comparison_Record {
  std::uint16_t roi_x = 0;
  std::uint16_t roi_y = 0;
  std::uint16_t roi_width = 0;
  std::uint16_t roi_height = 0;
  std::uint16_t reference_height = 0;
  double abs_error_sum = 0.0;
  double reference_square_sum = 0.0;
  double cross_sum = 0.0;
  double reference_sum = 0.0;
  double chi_square_sum = 0.0;
  double pqs_factor1 = 0.0, pqs_factor2 = 0.0, pqs_factor3 = 0.0, pqs_factor4 = 0.0, pqs_factor5 = 0.0;
  double pqs = 0.0;
  float vqm = 0.0f;
  float vam_v1 = 0.0f, vam_v2 = 0.0f, vam_v3 = 0.0f, vam_v4 = 0.0f, vam_v5 = 0.0f, vam_v6 = 0.0f;
  float vam_scale = 1.0f;  // 0 asks the plot window to compute one
  float vam_scale_v1 = 1.0f, vam_scale_v2 = 1.0f, vam_scale_v3 = 1.0f;
  float vam_scale_v4 = 1.0f, vam_scale_v5 = 1.0f, vam_scale_v6 = 1.0f;
};

extern Codec_Settings_Record Codec_Settings;
extern Codec_Buffers_Record Codec_Buffers;
extern Image_Comparison_Record Image_Comparison;

// Back to the compiled-in defaults (tests and fresh starts).
void reset_codec_state();
