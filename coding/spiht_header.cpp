/*
 * Packs the SPIHT file header into nine fixed-width fields of 51 bits in all, and unpacks it,
 * either as raw bits or through the arithmetic coder's bit calls. It also derives the sides, bytes
 * per sample, rate and byte budget that encoder and decoder both compute from the settings and
 * buffers. The signed form stores a negative mean as its magnitude with bit 3 of the shift field
 * set.
 */
#include "coding/spiht_header.h"

#include <array>
#include <utility>

#include "coding/adaptive_arithmetic.h"
#include "coding/raw_bit_file.h"
#include "experiments/codec_state.h"
#include "pipeline/pipeline_buffers.h"
#include "subband/fatal_error.h"

namespace {

// Field widths are listed in write order and sum to 51.
constexpr std::array<int, 9> field_bits = {6, 6, 8, 8, 5, 1, 3, 4, 10};

constexpr int negative_mean_flag = 8;  // bit 3 of the shift field in the signed form

std::array<int, 9> fields_of(const Spiht_File_Header& h, Spiht_Mean_Field mean_field) {
  int shift = h.mean_shift, mean = h.mean;
  if (mean_field == Spiht_Mean_Field::signed_mean) {
    // The signed form holds shifts 0 to 7, leaving bit 3 free for the flag, and magnitudes up to
    // 1023 in ten bits.
    if (shift < 0 || shift >= negative_mean_flag || mean < -1023 || mean > 1023)
      report_fatal("< Encoder > cannot store the low-band mean");
    if (mean < 0) {
      // A mean of -5 with shift 2 is written as shift 10 and mean 5.
      shift |= negative_mean_flag;
      mean = -mean;
    }
  }
  // Each side is split into a high and a low part: width 1000 gives 3 and 232.
  return {h.width >> 8, h.height >> 8, h.width & 255, h.height & 255, h.top_plane,
          h.bytes - 1,  h.smoothing,   shift,         mean};
}

Spiht_File_Header header_of(const std::array<int, 9>& f, Spiht_Mean_Field mean_field) {
  Spiht_File_Header h;
  h.width = (f[0] << 8) + f[2];
  h.height = (f[1] << 8) + f[3];
  h.top_plane = f[4];
  // Stored as bytes - 1 in one bit, so it reads back as 1 or 2.
  h.bytes = f[5] + 1;
  h.smoothing = f[6];
  h.mean_shift = f[7];
  h.mean = f[8];
  if (mean_field == Spiht_Mean_Field::signed_mean && (h.mean_shift & negative_mean_flag)) {
    h.mean_shift &= negative_mean_flag - 1;
    h.mean = -h.mean;
  }
  return h;
}

}  // namespace

int spiht_byte_budget(float rate, int width, int height) {
  // For 512 × 512 at rate 1, f = 2^-15 and the budget is 32768 - 1 = 32767.
  const float f = static_cast<float>(8.0 / (static_cast<double>(width) * height));
  return static_cast<int>(static_cast<double>(rate) / static_cast<double>(f)) - 1;
}

void write_spiht_header(Bit_Encoder& out, const Spiht_File_Header& header) {
  const auto fields = fields_of(header, Spiht_Mean_Field::plain);
  for (std::size_t i = 0; i < fields.size(); ++i)
    out.put_bits(field_bits[i], fields[i] & ((1 << field_bits[i]) - 1));
}

void write_spiht_header(Encoder& out, const Spiht_File_Header& header, Spiht_Mean_Field mean_field) {
  const auto fields = fields_of(header, mean_field);
  for (std::size_t i = 0; i < fields.size(); ++i) out.code_bits(field_bits[i], fields[i]);
}

Spiht_File_Header read_spiht_header(Bit_Decoder& in) {
  std::array<int, 9> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = in.get_bits(field_bits[i]);
  return header_of(fields, Spiht_Mean_Field::plain);
}

Spiht_File_Header read_spiht_header(Decoder& in, Spiht_Mean_Field mean_field) {
  std::array<int, 9> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) fields[i] = in.decode_bits(field_bits[i]);
  return header_of(fields, mean_field);
}

void require_header_of_image(const Spiht_File_Header& header) {
  const long long pixels = static_cast<long long>(header.width) * header.height;
  if (header.width != Pipeline_Buffers.width || pixels != Pipeline_Buffers.pixel_count)
    report_fatal("invalid < Decoder > file");
}

float spiht_decoding_rate(bool integer_coder) {
  const float rate = Codec_Settings.bit_rate;
  // Only the integer coders replace a rate of 0 or below, with 8.0.
  return integer_coder && rate <= 0.0f ? 8.0f : rate;
}

Spiht_Encoding spiht_encoding(int rows, int eight_bit, bool integer_coder) {
  Spiht_Encoding e;
  e.width = Pipeline_Buffers.width;
  e.height = rows;
  // Any eight_bit other than 1 means 2 bytes per sample.
  e.bytes = eight_bit == 1 ? 1 : 2;
  e.rate = spiht_decoding_rate(integer_coder);
  e.budget = spiht_byte_budget(e.rate, e.width, e.height);
  return e;
}
