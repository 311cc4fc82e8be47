// Process-wide processing settings: compiled-in defaults, changed by the option
// dialogs, the presets, the study window and a few processing routines; never saved.
// Every reader takes its values afresh at each call.
#pragma once

#include <cstdint>
#include <string>

// Method fields: 7 means the step is skipped. Choice fields: 255 means the choice is off.
inline constexpr std::uint8_t method_skipped = 7;
inline constexpr std::uint8_t choice_off = 255;

struct Processing_Options_Record {
  // Decomposition and filters.
  std::int32_t multiscale_on = 1;
  std::uint8_t kernel_kind = 1;
  std::uint8_t decomposition = 1;
  std::int32_t uwt = 0;
  std::int32_t reversible = 0;
  std::int32_t hexagonal = 0;
  std::uint8_t kernel_2d = 0;
  std::uint8_t levels = 6;
  std::uint8_t filter_type = 1;
  std::string kernel_name;  // at most 1019 characters
  std::uint8_t filter_choice_orthogonal = 3;
  std::uint8_t filter_choice_biorthogonal = 1;
  std::uint8_t filter_choice_experimental = 1;
  std::uint8_t filter_choice_integer = 11;
  std::uint8_t filter_choice_reversible = 4;
  std::uint8_t filter_choice_irreversible = 55;
  std::uint8_t filter_choice_predecomposition = 1;

  // Curvelets and pre-decomposition.
  std::uint8_t curvelet_angles = 8;
  std::int32_t all_scales_curvelets = 0;
  float curvelet_threshold = 1.0f;
  std::uint8_t curvelet_mode = 0;
  std::int32_t predecomposition = 0;
  std::uint8_t predecomposition_kernel = 1;
  std::string predecomposition_name;  // at most 1023 characters
  std::int32_t predecomposition_levels = 6;
  std::int32_t predecomposition_angles = 8;
  float predecomposition_threshold = 1.0f;
  std::int32_t predecomposition_ac = 0;
  std::int32_t use_slice_cache = 0;

  // Segmentation.
  std::int32_t segmentation_on = 1;
  std::int32_t brain_segmentation = 1;
  std::int32_t stroke_segmentation = 1;
  std::uint8_t brain_method = 0;
  std::uint8_t stroke_method = 0;
  std::int32_t brain_low_threshold = -20;
  std::int32_t brain_high_threshold = 50;
  float brain_trace = 1.7f;
  std::int32_t stroke_low_limit = 10;
  std::int32_t stroke_high_limit = 13;
  float stroke_flexible = 3.0f;
  float region_growing_high_limit = 0.7f;
  float region_growing_low_limit = 8.0f;
  std::int32_t gmm_classes = 4;

  // Denoising and contrast enhancement of coefficients.
  std::uint8_t denoise_method = 0;
  std::int32_t denoise_level_low = 1;
  std::int32_t denoise_level_high = 0;  // set from levels by init_denoise_level_high
  std::int32_t denoise_context_size = 2;
  float denoise_power = 0.5f;
  float denoise_threshold = 0.4f;
  float denoise_flexibility = 0.6f;
  std::int32_t denoise_ll_band = 0;
  std::int32_t denoise_difference_view = 0;
  std::uint8_t contrast_method = 7;
  std::uint8_t contrast_level_low = 4;
  std::uint8_t contrast_level_high = 0;  // set from levels by init_contrast_level_high
  std::int32_t contrast_context_size = 2;
  float contrast_power = 1.0f;
  float contrast_range1 = 0.1f;
  float contrast_range2 = 0.9f;
  float contrast_range3 = 0.5f;
  float contrast_power2 = 0.5f;
  float contrast_flexibility = 0.5f;
  std::int32_t contrast_ll_band = 0;
  std::int32_t contrast_difference_view = 0;

  // Extra processing.
  std::uint8_t coefficient_method = 0;
  float nonlinearity = 0.5f;
  std::int32_t extra_context_size = 4;
  std::int32_t extra_dynamics_in = 4096;
  std::int32_t extra_dynamics_out = 1000;
  float extra_contrast_clip = 30.0f;
  float extra_interpolation = 1.0f;
  float extra_flexibility = 0.9f;
  std::int32_t extra_include_ll = 1;
  std::int32_t extra_difference_view = 0;
  std::int32_t adaptive_hist_correction = 0;
  std::uint8_t outer_roi = 13;
  std::int32_t decomposition_radio = 1062;

  // Histogram stage.
  std::int32_t histogram_equalization = 1;
  std::uint8_t adaptive_histogram = 0;
  std::int32_t clahe_regions = 4;
  std::int32_t clahe_dynamics_in = 256;
  std::int32_t clahe_bins = 256;
  float clahe_clip = 30.0f;
  float visual_interpolation = 0.0f;
  float visual_flexibility = 0.0f;

  // Remembered dialog choices: control number of the radio selected when the dialog opens.
  std::int32_t kernel_radio = 1100;
  std::int32_t family_radio = 1105;
  std::int32_t kernel_2d_radio = 1109;
  std::int32_t brain_method_radio = 1171;
  std::int32_t stroke_method_radio = 1119;
  std::int32_t denoise_method_radio = 1052;
  std::int32_t contrast_method_radio = 1067;
  std::int32_t curvelet_mode_radio = 1184;
  std::int32_t coefficient_method_radio = 1052;
  std::int32_t adaptive_histogram_radio = 1052;
  std::int32_t monitor_preset_radio = 1052;
};

// The one process-wide instance.
extern Processing_Options_Record Processing_Options;

// Start-up initialisers: the two level ranges end at the default level count.
void init_contrast_level_high();
void init_denoise_level_high();

// Back to the compiled-in defaults, start-up initialisers included (tests and fresh starts).
void reset_processing_options();
