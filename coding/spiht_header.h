// The header of "comp.qrn" that every SPIHT coder writes behind its magic byte
// ('n' raw bits, 'o' arithmetic), and the byte budget that encoder and decoder
// both derive from the bit rate and the image size (the file does not carry it).
#pragma once

class Bit_Encoder;
class Bit_Decoder;
class Encoder;
class Decoder;

// The file every SPIHT coder writes and reads, in the current folder.
inline constexpr const char* spiht_file_name = "comp.qrn";

struct Spiht_File_Header {
  int width = 0;       // the image's own sides, below 16384
  int height = 0;
  int top_plane = 0;   // first bit plane coded
  int bytes = 1;       // bytes per source sample, 1 or 2
  int smoothing = 0;
  int mean_shift = 0;
  int mean = 0;
};

// f = 8 / (width * height) rounded to single precision; budget = rate / f
// (double precision) truncated, minus 1.
int spiht_byte_budget(float rate, int width, int height);

// How the mean-shift and mean fields hold the low-band mean. plain: the low
// bits of each. signed_mean (the integer coders, whose pyramids may have a low
// band of negative mean): a mean of 0 or more exactly as plain, a negative one as
// its magnitude with bit 3 of the shift field set, which their shifts (below 8)
// never use. A mean the signed form cannot hold ends the encoder through
// report_fatal rather than writing a file that decodes to another image.
enum class Spiht_Mean_Field { plain, signed_mean };

// Nine fields, 51 bits, each the low bits of its value: width and height high
// parts (6 bits each), low parts (8 bits each), top plane (5), bytes - 1 (1),
// smoothing (3), mean shift (4), mean (10).
void write_spiht_header(Bit_Encoder& out, const Spiht_File_Header& header);
void write_spiht_header(Encoder& out, const Spiht_File_Header& header,
                        Spiht_Mean_Field mean_field = Spiht_Mean_Field::plain);
Spiht_File_Header read_spiht_header(Bit_Decoder& in);
Spiht_File_Header read_spiht_header(Decoder& in, Spiht_Mean_Field mean_field = Spiht_Mean_Field::plain);

// A decoder decodes the image its caller holds: a header whose width is not
// Pipeline_Buffers.width or whose sides do not give Pipeline_Buffers.pixel_count
// is a corrupt file and ends the process through report_fatal, before any
// buffer is sized or written from it.
void require_header_of_image(const Spiht_File_Header& header);

// What every SPIHT encoder takes before its passes: sides from
// Pipeline_Buffers.width and rows, bytes per sample, the rate (the integer
// coders code a rate of 0 or below as 8.0) and the budget.
struct Spiht_Encoding {
  int width = 0;
  int height = 0;
  int bytes = 1;
  float rate = 0.0f;
  int budget = 0;
};
Spiht_Encoding spiht_encoding(int rows, int eight_bit, bool integer_coder);
// The rate a decoder uses: the setting as it is now.
float spiht_decoding_rate(bool integer_coder);
