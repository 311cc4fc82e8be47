#include "experiments/codec_state.h"

Codec_Settings_Record Codec_Settings;
Codec_Buffers_Record Codec_Buffers;

void reset_codec_state() {
  Codec_Settings = Codec_Settings_Record{};
  Codec_Buffers = Codec_Buffers_Record{};
}
