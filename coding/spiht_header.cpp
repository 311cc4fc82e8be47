#include "coding/spiht_header.h"

#include <array>
#include <utility>

#include "coding/adaptive_arithmetic.h"
#include "coding/raw_bit_file.h"
#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "subband/fatal_error.h"

namespace {

constexpr std::array<int, 9> field_bits = {6, 6, 8, 8, 5, 1, 3, 4, 10};

std::array<int, 9> fields_of(const Spiht_File_Header& h) {
  return {h.width >> 8, h.height >> 8, h.width & 255, h.height & 255, h.top_plane,
          h.bytes - 1,  h.smoothing,   h.mean_shift,  h.mean};
}

Spiht_File_Header header_of(const std::array<int, 9>& f) {
  Spiht_File_Header h;
  h.width = (f[0] << 8) + f[2];
  h.height = (f[1] << 8) + f[3];
  h.top_plane = f[4];
  h.bytes = f[5] + 1;
  h.smoothing = f[6];
  h.mean_shift = f[7];
  h.mean = f[8];
  return h;
}

}  // namespace

int spiht_byte_budget(float rate, int width, int height) {
  const float f = static_cast<float>(8.0 / (static_cast<double>(width) * height));
  return static_cast<int>(static_cast<double>(rate) / static_cast<double>(f)) - 1;
}

void write_spiht_header(Bit_Encoder& out, const Spiht_File_Header& header) {
  const auto fields = fields_of(header);
  for (std::size_t i = 0; i < fields.size(); ++i)
    out.put_bits(field_bits[i], fields[i] & ((1 << field_bits[i]) - 1));
}

void write_spiht_header(Encoder& out, const Spiht_File_Header& header) {
  const auto fields = fields_of(header);
  for (std::size_t i = 0; i < fields.size(); ++i) out.code_bits(field_bits[i], fields[i]);
}

Spiht_File_Header read_spiht_header(Bit_Decoder& in) {
  std::array<int, 9> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = in.get_bits(field_bits[i]);
  return header_of(fields);
}

Spiht_File_Header read_spiht_header(Decoder& in) {
  std::array<int, 9> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = in.decode_bits(field_bits[i]);
  return header_of(fields);
}

void require_header_of_image(const Spiht_File_Header& header) {
  const long long pixels = static_cast<long long>(header.width) * header.height;
  if (header.width != Pipeline_Buffers.width || pixels != Pipeline_Buffers.pixel_count)
    report_fatal("invalid < Decoder > file");
}

float spiht_decoding_rate(bool integer_coder) {
  const float rate = Codec_Settings.bit_rate;
  return integer_coder && rate <= 0.0f ? 8.0f : rate;
}

Spiht_Encoding spiht_encoding(int rows, int eight_bit, bool integer_coder) {
  Spiht_Encoding e;
  e.width = Pipeline_Buffers.width;
  e.height = rows;
  e.bytes = eight_bit == 1 ? 1 : 2;
  e.rate = spiht_decoding_rate(integer_coder);
  e.budget = spiht_byte_budget(e.rate, e.width, e.height);
  return e;
}
