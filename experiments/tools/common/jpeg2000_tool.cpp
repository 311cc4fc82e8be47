/*
 * Implements two command-line programs over OpenJPEG. vm8_compress reads a grey image and writes a
 * raw JPEG 2000 codestream, and vm8_expand decodes such a stream back to an image, optionally
 * cutting it to a bit rate first. Each main parses its arguments with Argument_Walk into an
 * options struct and then works in memory: Memory_Stream and its four callbacks let OpenJPEG read
 * and write a byte vector, and the unique_ptr aliases release codec, stream and image on every
 * return path. Compression may encode several times, raising the ratios until the stream fits its
 * byte budget, and only the final stream is written.
 */
#include "experiments/tools/common/jpeg2000_tool.h"

#include <openjpeg.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

#include "experiments/tools/common/sample_files.h"
#include "images/current_image.h"

namespace {

// ---- arguments ----

bool parse_real(const std::string& text, double& value) {
  // Accepts only text that strtod consumes to its end and that gives a finite value, so "0.5x",
  // "inf" and "nan" are all refused.
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(value);
}

bool parse_count(const std::string& text, int& value) {
  // Allows digits only, and at most nine of them so the value always fits in an int; a sign is
  // refused, so "-3" is not a count.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  value = std::atoi(text.c_str());
  return true;
}

// Walks the arguments; `take` hands an option its value (the next argument, whatever
// it looks like, so that a negative step stays a value).
class Argument_Walk final {
 public:
  explicit Argument_Walk(const std::vector<std::string>& args) : args_(args) {}
  bool done() const { return at_ >= args_.size(); }
  const std::string& next() { return args_[at_++]; }
  const std::string* peek() const { return at_ < args_.size() ? &args_[at_] : nullptr; }
  // The value is taken unchecked, so in "-Qnz -0.5" the "-0.5" goes to the option rather than
  // being read as the next option. Only running out of arguments fails.
  bool take(const std::string& option, std::string& value, std::string& error) {
    if (done()) {
      error = option + " needs a value";
      return false;
    }
    value = next();
    return true;
  }

 private:
  // Held by reference, so the walk must not outlive the argument vector it was built from.
  const std::vector<std::string>& args_;
  std::size_t at_ = 0;
};

// ---- OpenJPEG plumbing ----

void quiet(const char*, void*) {}
void to_stderr(const char* message, void* program) {
  std::fprintf(stderr, "%s: %s", static_cast<const char*>(program), message);
}

struct Codec_Deleter {
  void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct Stream_Deleter {
  void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct Image_Deleter {
  void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using Codec = std::unique_ptr<opj_codec_t, Codec_Deleter>;
using Stream = std::unique_ptr<opj_stream_t, Stream_Deleter>;
using Image = std::unique_ptr<opj_image_t, Image_Deleter>;

// A codestream held in memory, read or written through an OpenJPEG stream.
struct Memory_Stream {
  std::vector<std::uint8_t> bytes;
  std::size_t position = 0;
};

OPJ_SIZE_T memory_read(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<Memory_Stream*>(user);
  // At or past the end the read returns (OPJ_SIZE_T)-1, which OpenJPEG takes as end of stream.
  // Otherwise it copies what is left, up to n, so a short final read is normal.
  if (m->position >= m->bytes.size()) return static_cast<OPJ_SIZE_T>(-1);
  const std::size_t k = std::min<std::size_t>(n, m->bytes.size() - m->position);
  std::memcpy(buffer, m->bytes.data() + m->position, k);
  m->position += k;
  return k;
}

OPJ_SIZE_T memory_write(void* buffer, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<Memory_Stream*>(user);
  // A write past the end grows the vector first; after a backward seek, a write overwrites in
  // place without shrinking the vector.
  if (m->bytes.size() < m->position + n) m->bytes.resize(m->position + n);
  std::memcpy(m->bytes.data() + m->position, buffer, n);
  m->position += n;
  return n;
}

OPJ_OFF_T memory_skip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<Memory_Stream*>(user);
  // Only a negative target is refused. Skipping past the end is allowed, and later reads there
  // report end of stream.
  const OPJ_OFF_T target = static_cast<OPJ_OFF_T>(m->position) + n;
  if (target < 0) return -1;
  m->position = static_cast<std::size_t>(target);
  return n;
}

OPJ_BOOL memory_seek(OPJ_OFF_T to, void* user) {
  auto* m = static_cast<Memory_Stream*>(user);
  if (to < 0) return OPJ_FALSE;
  m->position = static_cast<std::size_t>(to);
  return OPJ_TRUE;
}

// The stream gets no free function, so it does not own the Memory_Stream, which must outlive it.
// Input streams get a length and a read function, output streams get only a write function, and
// both get skip and seek.
Stream memory_stream(Memory_Stream& m, bool input) {
  Stream s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
  if (!s) return s;
  opj_stream_set_user_data(s.get(), &m, nullptr);
  if (input) {
    opj_stream_set_user_data_length(s.get(), m.bytes.size());
    opj_stream_set_read_function(s.get(), memory_read);
  } else {
    opj_stream_set_write_function(s.get(), memory_write);
  }
  opj_stream_set_skip_function(s.get(), memory_skip);
  opj_stream_set_seek_function(s.get(), memory_seek);
  return s;
}

void report_to_stderr(opj_codec_t* codec, const char* program) {
  // The handler's user data is a plain void pointer; to_stderr only reads it back as const char*.
  void* name = const_cast<char*>(program);
  opj_set_error_handler(codec, to_stderr, name);
  // Warnings and information messages are discarded, so only errors reach the standard error
  // stream, prefixed with the program name.
  opj_set_warning_handler(codec, quiet, nullptr);
  opj_set_info_handler(codec, quiet, nullptr);
}

int fail(const char* program, const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", program, message.c_str());
  return 1;
}

OPJ_PROG_ORDER progression_of(const std::string& order) {
  // Any other word, including the default "L", maps to layer-resolution-component-position order;
  // parse_vm8_compress has already refused unknown words.
  if (order == "RL") return OPJ_RLCP;
  if (order == "RP") return OPJ_RPCL;
  if (order == "PC") return OPJ_PCRL;
  if (order == "CP") return OPJ_CPRL;
  return OPJ_LRCP;
}

// Names, once each, what the options ask for and OpenJPEG does not do.
void name_what_is_not_done(const Vm8_Compress_Options& o) {
  // said records each message already printed, so a text is printed only on its first insert.
  std::set<std::string> said;
  const auto say = [&said](const std::string& text) {
    if (said.insert(text).second) std::fprintf(stderr, "vm8_compress: %s\n", text.c_str());
  };
  if (o.decomposition != "mallat" || !o.general_decomposition.empty())
    say("decomposition \"" + o.decomposition + "\" not available: the dyadic (mallat) one is used");
  // Kernel 0, or the number matching the chosen transform (4 when reversible, 1 otherwise), passes
  // silently.
  if (o.kernel != 0 && o.kernel != (o.reversible ? 4 : 1))
    say("kernel " + std::to_string(o.kernel) + " not available: " + (o.reversible ? "5/3" : "9/7") + " is used");
  if (o.quantisation != "explicit" && !o.reversible)
    say(o.quantisation + " quantisation not available: explicit (expounded) is used");
  if (!o.kernels_folder.empty()) say("kernel folder \"" + o.kernels_folder + "\" not used");
}

}  // namespace

bool parse_vm8_compress(const std::vector<std::string>& args, Vm8_Compress_Options& o, std::string& error) {
  Argument_Walk walk(args);
  while (!walk.done()) {
    // option is copied out because next() advances the walk; the lambdas below take this option's
    // value and write their own error text.
    const std::string option = walk.next();
    std::string value;
    const auto real = [&](double& out) {
      if (!walk.take(option, value, error)) return false;
      if (parse_real(value, out)) return true;
      error = option + ": not a number: " + value;
      return false;
    };
    const auto count = [&](int& out) {
      if (!walk.take(option, value, error)) return false;
      if (parse_count(value, out)) return true;
      error = option + ": not a count: " + value;
      return false;
    };
    const auto text = [&](std::string& out) { return walk.take(option, out, error); };
    bool ok = true;
    if (option == "-i") {
      ok = text(o.input);
    } else if (option == "-o") {
      ok = text(o.output);
    } else if (option == "-Flev") {
      ok = count(o.levels);
    } else if (option == "-Fdecomp") {
      ok = text(o.decomposition);
    } else if (option == "-Fgen_decomp") {
      ok = text(o.general_decomposition);
    } else if (option == "-Frev") {
      ok = text(value);
      if (ok && value != "Y" && value != "N") {
        error = "-Frev takes Y or N";
        ok = false;
      }
      o.reversible = value == "Y";
    } else if (option == "-verbose") {
      o.quantisation = "explicit";
    } else if (option == "-Fimplicit") {
      ok = text(value);
      if (value == "Y") o.quantisation = "implicit";
    } else if (option == "-Qnz") {
      ok = real(o.gsq_step);
      o.quantisation = "GSQ";
    } else if (option == "-Qtcq") {
      o.quantisation = "TCQ";
    } else if (option == "-Fdir") {
      ok = text(o.kernels_folder);
    } else if (option == "-Fkernels") {
      ok = count(o.kernel);
    } else if (option == "-Corder") {
      ok = text(o.order);
      if (ok && o.order != "L" && o.order != "RL" && o.order != "RP" && o.order != "PC" && o.order != "CP") {
        error = "-Corder: unknown progression " + o.order;
        ok = false;
      }
    } else if (option == "-Clayers") {
      // Optional values: a first layer's rate and "+count". A bare "-Clayers" is one layer.
      o.layers = 1;
      o.first_layer_rate = 0.0;
      double first = 0.0;
      // The rate is taken only if the next argument is a positive number. So "-Clayers -rate 1"
      // keeps one layer and leaves -rate for the loop, while "-Clayers 0.1 +5" asks for five
      // layers starting at 0.1 bpp.
      if (const std::string* p = walk.peek(); p && parse_real(*p, first) && first > 0.0) {
        walk.next();
        o.first_layer_rate = first;
        if (const std::string* q = walk.peek(); q && !q->empty() && (*q)[0] == '+') {
          // The "+count" word is consumed whether or not it parses, and a bad or zero count fails
          // the whole parse.
          ok = parse_count(q->substr(1), o.layers) && o.layers >= 1;
          if (!ok) error = "-Clayers: bad layer count " + *q;
          walk.next();
        }
      }
    } else if (option == "-Ftiles") {
      // Stops at the first count that fails and keeps that count's message; a zero size that
      // parsed gets the message below instead.
      ok = count(o.tile_height) && count(o.tile_width) && o.tile_height > 0 && o.tile_width > 0;
      if (!ok && error.empty()) error = "-Ftiles: sizes must be above 0";
    } else if (option == "-Cblk") {
      ok = count(o.block_height) && count(o.block_width);
    } else if (option == "-rate") {
      ok = real(o.rate);
    } else {
      error = "unknown option " + option;
      ok = false;
    }
    if (!ok) return false;
  }
  if (o.input.empty() || o.output.empty()) {
    error = "usage: vm8_compress -i image.pgm|image.pgx -o stream.j2k [-rate bpp] [options]";
    return false;
  }
  // parse_count never yields a negative level count, so this mainly catches a negative rate such
  // as "-rate -1".
  if (o.levels < 0 || o.rate < 0.0) {
    error = "levels or rate out of range";
    return false;
  }
  return true;
}

bool parse_vm8_expand(const std::vector<std::string>& args, Vm8_Expand_Options& o, std::string& error) {
  Argument_Walk walk(args);
  while (!walk.done()) {
    const std::string option = walk.next();
    std::string value;
    if (option == "-i" || option == "-o") {
      if (!walk.take(option, option == "-i" ? o.input : o.output, error)) return false;
    } else if (option == "-trunc") {
      if (!walk.take(option, value, error)) return false;
      // A zero rate is allowed and means the whole stream is decoded.
      if (!parse_real(value, o.truncation_rate) || o.truncation_rate < 0.0) {
        error = "-trunc: not a rate: " + value;
        return false;
      }
    } else {
      error = "unknown option " + option;
      return false;
    }
  }
  if (o.input.empty() || o.output.empty()) {
    error = "usage: vm8_expand -i stream.j2k -o rec.pgm|rec.pgx [-trunc bpp]";
    return false;
  }
  return true;
}

int vm8_compress_main(int argc, char** argv) {
  const char* program = "vm8_compress";
  Vm8_Compress_Options o;
  std::string error;
  if (!parse_vm8_compress(std::vector<std::string>(argv + 1, argv + argc), o, error)) return fail(program, error);
  name_what_is_not_done(o);

  Sample_Image source;
  if (!load_sample_image(o.input, source, error)) return fail(program, error);

  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  // Code blocks: powers of two from 4 to 1024 sides, at most 4096 samples.
  const auto block_side = [](int side) {
    // Rounds down to a power of two between 4 and 1024: 100 has bit_width 7 and so gives 64, 3
    // gives 4, and 2000 gives 1024.
    return side < 4 ? 4 : std::min(1024, 1 << (std::bit_width(unsigned(side)) - 1));
  };
  int block_height = block_side(o.block_height), block_width = block_side(o.block_width);
  while (block_height * block_width > 4096) (block_height >= block_width ? block_height : block_width) /= 2;
  if (block_height != o.block_height || block_width != o.block_width)
    std::fprintf(stderr, "%s: code blocks of %dx%d used\n", program, block_height, block_width);
  p.cblockh_init = block_height;
  p.cblockw_init = block_width;
  int smaller_side = std::min(source.width, source.height);
  if (o.tile_height > 0 && o.tile_width > 0) {
    p.tile_size_on = OPJ_TRUE;
    p.cp_tdx = o.tile_width;
    p.cp_tdy = o.tile_height;
    smaller_side = std::min({smaller_side, o.tile_width, o.tile_height});
  }
  // As many levels as the smaller side of the image or a tile allows.
  int levels = std::min(o.levels, 32);
  while (levels > 0 && (smaller_side >> levels) == 0) --levels;
  if (levels != o.levels) std::fprintf(stderr, "%s: %d levels used\n", program, levels);
  p.numresolution = levels + 1;
  p.irreversible = o.reversible ? 0 : 1;
  p.prog_order = progression_of(o.order);
  p.cod_format = 0;
  // OpenJPEG takes compression ratios against the raw samples; layers from the first
  // layer's rate up to the target, evenly on a log scale.
  const auto ratio = [&](double bpp) {
    // The ratio is raw bits over target bits, so an 8-bit image at 0.5 bpp gives 16. A rate of
    // zero, or one at or above the depth, gives 0, and the fitting loop below never squeezes a
    // final ratio of 0.
    const double r = bpp > 0.0 ? source.depth / bpp : 0.0;
    return static_cast<float>(r > 1.0 ? r : 0.0);
  };
  // OpenJPEG holds at most 100 quality layers.
  int layers = std::min(o.layers, 100);
  if (layers != o.layers) std::fprintf(stderr, "%s: %d layers used\n", program, layers);
  // One layer is used unless a target rate is set and the first layer's rate lies strictly between
  // 0 and that target.
  if (o.rate <= 0.0 || o.first_layer_rate <= 0.0 || o.first_layer_rate >= o.rate) layers = 1;
  p.tcp_numlayers = layers;
  for (int k = 0; k < layers; ++k) {
    const double t = layers == 1 ? 1.0 : double(k) / (layers - 1);
    // Layer k gets first * (rate / first)^(k / (layers - 1)). With first 0.25, target 1 and three
    // layers this gives 0.25, 0.5 and 1 bpp, which are ratios 32, 16 and 8 for 8-bit samples.
    p.tcp_rates[k] = ratio(layers == 1 ? o.rate : o.first_layer_rate * std::pow(o.rate / o.first_layer_rate, t));
  }
  p.cp_disto_alloc = 1;

  opj_image_cmptparm_t component{};
  component.dx = component.dy = 1;
  component.w = static_cast<OPJ_UINT32>(source.width);
  component.h = static_cast<OPJ_UINT32>(source.height);
  component.prec = static_cast<OPJ_UINT32>(source.depth);
  component.sgnd = 0;
  // A fresh image for every attempt: a one-tile encoding transforms the image's samples in place.
  const auto fresh_image = [&] {
    Image image(opj_image_create(1, &component, OPJ_CLRSPC_GRAY));
    if (image) {
      image->x1 = component.w;
      image->y1 = component.h;
      std::copy(source.samples.begin(), source.samples.end(), image->comps[0].data);
    }
    return image;
  };

  // OpenJPEG's rate control leaves its marker segments a few bytes over the budget:
  // the stream is made again at a slightly higher ratio until it fits the rate.
  const double budget = std::floor(o.rate * double(source.width) * double(source.height) / 8.0);
  Memory_Stream out;
  for (int attempt = 0; attempt < 8; ++attempt) {
    Image image = fresh_image();
    Codec codec(opj_create_compress(OPJ_CODEC_J2K));
    if (!codec || !image) return fail(program, "out of memory");
    report_to_stderr(codec.get(), program);
    // Reset before the stream is made, because the stream holds the address of out and each
    // attempt must start from an empty buffer at position 0.
    out = Memory_Stream{};
    Stream stream = memory_stream(out, false);
    if (!stream || !opj_setup_encoder(codec.get(), &p, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get()))
      return fail(program, "encoding failed");
    const double size = static_cast<double>(out.bytes.size());
    // Stops when there is no rate limit or the stream fits. Otherwise every ratio is multiplied by
    // the overshoot plus a step that grows with each attempt: 32800 bytes against a 32768-byte
    // budget on the first attempt gives a factor of about 1.0015. After the eighth attempt the
    // last stream is kept, whether or not it fits.
    if (p.tcp_rates[layers - 1] <= 0.0f || size <= budget) break;
    const double squeeze = size / budget + 0.0005 * (attempt + 1);
    for (int k = 0; k < layers; ++k) p.tcp_rates[k] = static_cast<float>(p.tcp_rates[k] * squeeze);
  }
  // Only the final stream is written, and nothing is written if any attempt fails.
  if (!write_run_file(o.output, out.bytes.data(), out.bytes.size()))
    return fail(program, "cannot write " + o.output);
  return 0;
}

int vm8_expand_main(int argc, char** argv) {
  const char* program = "vm8_expand";
  Vm8_Expand_Options o;
  std::string error;
  if (!parse_vm8_expand(std::vector<std::string>(argv + 1, argv + argc), o, error)) return fail(program, error);
  Memory_Stream in;
  if (!read_whole_file(o.input, in.bytes)) return fail(program, "cannot read " + o.input);

  // The image's size first, from the main header, to turn the rate into a byte count.
  bool truncated = false;
  // Truncation needs the image size, so a first decoder reads only the main header; the second
  // decoder below decodes from the start.
  if (o.truncation_rate > 0.0) {
    Codec codec(opj_create_decompress(OPJ_CODEC_J2K));
    Stream stream = memory_stream(in, true);
    opj_dparameters_t d;
    opj_set_default_decoder_parameters(&d);
    report_to_stderr(codec.get(), program);
    opj_image_t* header = nullptr;
    if (!stream || !opj_setup_decoder(codec.get(), &d) || !opj_read_header(stream.get(), codec.get(), &header))
      return fail(program, o.input + " is not a JPEG 2000 codestream");
    const Image held(header);
    const double budget =
        std::floor(o.truncation_rate * double(header->x1 - header->x0) * double(header->y1 - header->y0) / 8.0);
    if (budget < double(in.bytes.size())) {
      in.bytes.resize(static_cast<std::size_t>(budget));
      truncated = true;
    }
    // Reading the header moved the position, so the full decode must start again at byte 0.
    in.position = 0;
  }

  Codec codec(opj_create_decompress(OPJ_CODEC_J2K));
  opj_dparameters_t d;
  opj_set_default_decoder_parameters(&d);
  report_to_stderr(codec.get(), program);
  Stream stream = memory_stream(in, true);
  opj_image_t* decoded = nullptr;
  if (!stream || !opj_setup_decoder(codec.get(), &d) ||
      !opj_decoder_set_strict_mode(codec.get(), truncated ? OPJ_FALSE : OPJ_TRUE) ||
      !opj_read_header(stream.get(), codec.get(), &decoded))
    return fail(program, o.input + " is not a JPEG 2000 codestream");
  const Image image(decoded);
  // A damaged size field must not make the decoder take memory for a huge image.
  if (decoded->x1 - decoded->x0 > image_side_limit || decoded->y1 - decoded->y0 > image_side_limit)
    return fail(program, o.input + ": image size out of range");
  if (!opj_decode(codec.get(), stream.get(), decoded) || !opj_end_decompress(codec.get(), stream.get()))
    return fail(program, "decoding " + o.input + " failed");
  // Only the first component is used; it must hold data and have a precision of 1 to 16 bits.
  if (decoded->numcomps < 1 || !decoded->comps[0].data || decoded->comps[0].prec < 1 || decoded->comps[0].prec > 16)
    return fail(program, o.input + ": no grey component of at most 16 bits");
  const opj_image_comp_t& c = decoded->comps[0];
  Sample_Image rec;
  rec.width = static_cast<int>(c.w);
  rec.height = static_cast<int>(c.h);
  rec.depth = static_cast<int>(c.prec);
  // Signed samples are shifted up by half the range and then clamped. For 8-bit signed data low is
  // -128, so -128 becomes 0 and 127 becomes 255; unsigned data is only clamped to 0..2^prec-1.
  const std::int32_t low = c.sgnd ? -(1 << (c.prec - 1)) : 0;
  const std::int32_t high = (1 << c.prec) - 1;
  rec.samples.resize(std::size_t(c.w) * c.h);
  for (std::size_t i = 0; i < rec.samples.size(); ++i)
    rec.samples[i] = static_cast<std::uint16_t>(std::clamp(c.data[i] - low, 0, high));
  if (!save_sample_image(o.output, rec, error)) return fail(program, error);
  return 0;
}
