// Drivers of the two float SPIHT coders: set-up, header, passes, and the
// decoder's recovery and comparison. Each coder keeps its images and coder
// objects for the whole process and reuses their storage from run to run.
#include <cmath>
#include <string>

#include "coding/adaptive_arithmetic.h"
#include "coding/raw_bit_file.h"
#include "coding/spiht_coders.h"
#include "coding/spiht_float_passes.h"
#include "coding/spiht_header.h"
#include "experiments/codec_state.h"
#include "subband/image_bw.h"

namespace {

struct Raw_Coder {
  Image_BW encoder_image, maxima, decoder_image;
  Bit_Encoder out;
  Bit_Decoder in;
  // The raw decoder scales its first threshold from the maximum magnitude
  // that the last raw encoding in the process met.
  float recorded_maximum = 0.0f;
};

struct Arithmetic_Coder {
  Image_BW encoder_image, maxima, decoder_image;
  Encoder out;
  Decoder in;
  Spiht_Models encoder_models, decoder_models;
};

Raw_Coder& raw() {
  static Raw_Coder coder;
  return coder;
}

Arithmetic_Coder& arithmetic() {
  static Arithmetic_Coder coder;
  return coder;
}

// log of the largest magnitude rounded to single precision, over log 2 in
// double, truncated; held to the five bits of the header field (a pyramid
// of magnitudes below 1 starts at plane 0).
int top_plane_of(float maximum) {
  if (!(maximum >= 1.0f)) return 0;
  const int n = static_cast<int>(static_cast<double>(std::log(maximum)) / std::log(2.0));
  return n > 31 ? 31 : n;
}

// Encoder preparation shared by both: transform, tree, descendant maxima.
struct Prepared {
  Spiht_Encoding run;
  Spiht_Geometry geometry;
  Spiht_File_Header header;
  float maximum = 0.0f;
};

Prepared prepare(Image_BW& image, Image_BW& maxima, int rows, int eight_bit) {
  Prepared p;
  Codec_Buffers.precomputed = 0;
  p.run = spiht_encoding(rows, eight_bit, false);
  const std::string name = Codec_Buffers.input_path;
  image.read(p.run.width, p.run.height, name.c_str(), p.run.bytes);
  image.transform(0);
  const auto [pw, ph] = image.padded_size();
  p.geometry = spiht_geometry(pw, ph);
  maxima.reset(pw / 2, ph / 2);
  p.maximum = spiht_descendant_maxima<float>(
      p.geometry, [&](int x, int y, int) { return std::fabs(image.at(x, y)); },
      [&](int x, int y) -> float& { return maxima.at(x, y); });
  p.header.width = p.run.width;
  p.header.height = p.run.height;
  p.header.top_plane = top_plane_of(p.maximum);
  p.header.bytes = p.run.bytes;
  p.header.smoothing = 0;
  p.header.mean_shift = image.get_mean_shift();
  p.header.mean = image.get_mean();
  return p;
}

struct Opened {
  Spiht_File_Header header;
  Spiht_Geometry geometry;
  int budget = 0;
  float rate = 0.0f;
};

template <class Reader>
Opened open_for_decoding(Reader& in, Image_BW& image) {
  Opened o;
  o.rate = spiht_decoding_rate(false);
  // A run that a host cut short (a caught fatal end) may have left its file open.
  if (!in.is_closed()) in.close();
  in.open(spiht_file_name);
  o.header = read_spiht_header(in);
  require_header_of_image(o.header);
  o.budget = spiht_byte_budget(o.rate, o.header.width, o.header.height);
  image.reset_with_header(o.header.width, o.header.height, o.header.bytes, o.header.mean, o.header.mean_shift,
                          o.header.smoothing);
  const auto [pw, ph] = image.padded_size();
  o.geometry = spiht_geometry(pw, ph);
  return o;
}

float finish_decoding(Image_BW& image, std::uint16_t* max_error_out) {
  image.recover();
  const std::string name = Codec_Buffers.input_path;
  return image.compare(name.c_str(), max_error_out);
}

float first_raw_threshold(int top_plane, float maximum) {
  const float factor = Codec_Settings.test_factor2;
  return factor != 0.0f ? factor * maximum : std::ldexp(1.0f, top_plane);
}

}  // namespace

int spiht_encode_raw(std::uint16_t rows, int eight_bit) {
  Raw_Coder& c = raw();
  const Prepared p = prepare(c.encoder_image, c.maxima, rows, eight_bit);
  c.recorded_maximum = p.maximum;
  c.out.open(spiht_file_name);
  write_spiht_header(c.out, p.header);
  Spiht_Float_Io io;
  io.bit_out = &c.out;
  {
    Spiht_Float_Passes passes(io, c.encoder_image, &c.maxima, p.geometry, p.run.budget, 0);
    passes.run_raw(p.header.top_plane, first_raw_threshold(p.header.top_plane, p.maximum), p.run.rate,
                   Codec_Settings.test_factor1);
  }
  c.out.close();
  return 1;
}

int spiht_decode_raw(float* sse_out, std::uint16_t* max_error_out) {
  Raw_Coder& c = raw();
  const Opened o = open_for_decoding(c.in, c.decoder_image);
  Spiht_Float_Io io;
  io.bit_in = &c.in;
  {
    Spiht_Float_Passes passes(io, c.decoder_image, nullptr, o.geometry, o.budget, o.header.smoothing);
    passes.run_raw(o.header.top_plane, first_raw_threshold(o.header.top_plane, c.recorded_maximum), o.rate,
                   Codec_Settings.test_factor1);
  }
  c.in.close();
  const float sse = finish_decoding(c.decoder_image, max_error_out);
  if (sse_out) *sse_out = sse;
  return 0;
}

int spiht_encode_ac(std::uint16_t rows, int eight_bit) {
  Arithmetic_Coder& c = arithmetic();
  const Prepared p = prepare(c.encoder_image, c.maxima, rows, eight_bit);
  c.encoder_models.set();
  c.out.open(spiht_file_name);
  write_spiht_header(c.out, p.header);
  Spiht_Float_Io io;
  io.out = &c.out;
  io.models = &c.encoder_models;
  {
    Spiht_Float_Passes passes(io, c.encoder_image, &c.maxima, p.geometry, p.run.budget, 0);
    passes.run_arithmetic(p.header.top_plane);
  }
  c.out.close();
  return 1;
}

int spiht_decode_ac(float* sse_out, std::uint16_t* max_error_out) {
  Arithmetic_Coder& c = arithmetic();
  c.decoder_models.set();
  const Opened o = open_for_decoding(c.in, c.decoder_image);
  Spiht_Float_Io io;
  io.in = &c.in;
  io.models = &c.decoder_models;
  {
    Spiht_Float_Passes passes(io, c.decoder_image, nullptr, o.geometry, o.budget, o.header.smoothing);
    passes.run_arithmetic(o.header.top_plane);
  }
  c.in.close();
  const float sse = finish_decoding(c.decoder_image, max_error_out);
  if (sse_out) *sse_out = sse;
  return 0;
}
