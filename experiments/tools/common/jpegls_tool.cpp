#include "experiments/tools/common/jpegls_tool.h"

#include <charls/charls.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "experiments/tools/common/sample_files.h"
#include "images/current_image.h"

namespace {

int fail(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  return 1;
}

// "-e2" style: the number straight after the option letters.
bool number_after(const std::string& arg, const char* option, int& value, bool& matched, std::string& error) {
  const std::string prefix = option;
  if (arg.compare(0, prefix.size(), prefix) != 0) return true;
  matched = true;
  const std::string digits = arg.substr(prefix.size());
  if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) {
    error = "bad number in " + arg;
    return false;
  }
  value = std::atoi(digits.c_str());
  return true;
}

// Samples as CharLS takes them: one byte each up to 8 bits, else two in machine order.
std::vector<std::uint8_t> packed(const Sample_Image& image) {
  std::vector<std::uint8_t> out;
  if (image.depth <= 8) {
    out.assign(image.samples.begin(), image.samples.end());
  } else {
    out.resize(image.samples.size() * 2);
    std::memcpy(out.data(), image.samples.data(), out.size());
  }
  return out;
}

// Bytes of coded data after the first scan header, up to the end-of-image marker; the
// whole stream when the headers cannot be walked (never less than the truth).
std::size_t scan_bytes(const std::vector<std::uint8_t>& stream) {
  std::size_t at = 2;  // after the start of image
  while (at + 4 <= stream.size() && stream[at] == 0xFF) {
    const std::uint8_t marker = stream[at + 1];
    if (marker == 0xFF) {  // fill byte before a marker
      ++at;
      continue;
    }
    const std::size_t length = std::size_t{stream[at + 2]} << 8 | stream[at + 3];
    if (length < 2) break;
    const std::size_t next = at + 2 + length;
    if (marker == 0xDA) return next + 2 < stream.size() ? stream.size() - next - 2 : 0;
    at = next;
  }
  return stream.size();
}

// In run mode one coded bit stands for at most 2^15 samples, so a scan of B bytes holds
// at most B * 8 * 2^15 samples of its component.
bool scan_can_hold(std::size_t bytes, std::uint32_t width, std::uint32_t height) {
  return std::uint64_t{width} * height <= std::uint64_t{bytes} * 8 * 32768;
}

}  // namespace

bool parse_jpegls_encode(const std::vector<std::string>& args, Jpegls_Encode_Options& o, std::string& error) {
  for (const std::string& arg : args) {
    if (arg.size() > 2 && arg.compare(0, 2, "-o") == 0) {
      o.output = arg.substr(2);
      continue;
    }
    if (arg.empty() || arg[0] != '-') {
      if (!o.input.empty()) {
        error = "more than one input file";
        return false;
      }
      o.input = arg;
      continue;
    }
    bool matched = false;
    // Longer option words first: "-Ta" before a bare letter could take them.
    if (!number_after(arg, "-Ta", o.t1, matched, error)) return false;
    if (!matched && !number_after(arg, "-Tb", o.t2, matched, error)) return false;
    if (!matched && !number_after(arg, "-Tc", o.t3, matched, error)) return false;
    if (!matched && !number_after(arg, "-r", o.reset, matched, error)) return false;
    if (!matched && !number_after(arg, "-e", o.near_lossless, matched, error)) return false;
    if (!matched) {
      error = "unknown option " + arg;
      return false;
    }
  }
  if (o.input.empty() || o.output.empty()) {
    error = "usage: jpegls [-r<reset>] [-e<near>] [-Ta<n> -Tb<n> -Tc<n>] image -o<stream>";
    return false;
  }
  return true;
}

int jpegls_encode_main(int argc, char** argv, const char* program) {
  Jpegls_Encode_Options o;
  std::string error;
  if (!parse_jpegls_encode(std::vector<std::string>(argv + 1, argv + argc), o, error)) return fail(program, error);
  Sample_Image image;
  if (!load_sample_image(o.input, image, error)) return fail(program, error);
  try {
    const int bits = image.depth < 2 ? 2 : image.depth;
    charls::jpegls_encoder encoder;
    encoder.frame_info({static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), bits, 1});
    encoder.near_lossless(o.near_lossless);
    if (o.reset || o.t1 || o.t2 || o.t3) encoder.preset_coding_parameters({0, o.t1, o.t2, o.t3, o.reset});
    std::vector<std::uint8_t> out(encoder.estimated_destination_size());
    encoder.destination(out);
    const std::vector<std::uint8_t> source = packed(image);
    out.resize(encoder.encode(source));
    if (!write_run_file(o.output, out.data(), out.size())) return fail(program, "cannot write " + o.output);
  } catch (const std::exception& e) {
    return fail(program, std::string("encoding failed: ") + e.what());
  }
  return 0;
}

int jpegls_decode_main(int argc, char** argv, const char* program) {
  if (argc != 3) return fail(program, "usage: jpeglsd stream output.pgm|output.pgx");
  const std::string input = argv[1], output = argv[2];
  std::vector<std::uint8_t> stream;
  if (!read_whole_file(input, stream)) return fail(program, "cannot read " + input);
  // A stream cut short would have the decoder run on past its end for a long time.
  if (stream.size() < 2 || stream[stream.size() - 2] != 0xFF || stream.back() != 0xD9)
    return fail(program, input + " is truncated: no end-of-image marker");
  Sample_Image image;
  try {
    charls::jpegls_decoder decoder(stream, true);
    const charls::frame_info& frame = decoder.frame_info();
    if (frame.width > image_side_limit || frame.height > image_side_limit)
      return fail(program, input + ": image size out of range");
    if (frame.component_count != 1 || frame.bits_per_sample > 16)
      return fail(program, input + ": not a grey image of at most 16 bits");
    // Checked before the output is reserved: the header alone may declare gigabytes.
    if (!scan_can_hold(scan_bytes(stream), frame.width, frame.height))
      return fail(program, input + " is corrupt: its coded data cannot hold a frame of " +
                               std::to_string(frame.width) + " x " + std::to_string(frame.height) + " samples");
    image.width = static_cast<int>(frame.width);
    image.height = static_cast<int>(frame.height);
    image.depth = frame.bits_per_sample;
    std::vector<std::uint8_t> out(decoder.destination_size());
    decoder.decode(out);
    const std::size_t n = std::size_t(frame.width) * frame.height;
    image.samples.resize(n);
    if (frame.bits_per_sample <= 8)
      std::copy(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), image.samples.begin());
    else
      std::memcpy(image.samples.data(), out.data(), n * 2);
  } catch (const std::exception& e) {
    return fail(program, "decoding " + input + " failed: " + e.what());
  }
  std::string error;
  if (!save_sample_image(output, image, error)) return fail(program, error);
  return 0;
}
