/*
 * Defines the three shared records; the reset assigns each a value-initialized record, which
 * brings back every member's default.
 */
#include "experiments/codec_state.h"

Codec_Settings_Record Codec_Settings;
Codec_Buffers_Record Codec_Buffers;
Image_Comparison_Record Image_Comparison;

void reset_codec_state() {
  Codec_Settings = Codec_Settings_Record{};
  Codec_Buffers = Codec_Buffers_Record{};
  Image_Comparison = Image_Comparison_Record{};
}
