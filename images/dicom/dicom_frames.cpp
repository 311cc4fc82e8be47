// Compressed frames (RLE), the sample bit reader and the outside gzip.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "images/dicom/dicom_image.h"
#include "images/dicom/dicom_log.h"
#include "images/dicom/dicom_stream.h"
#include "platform/system.h"

namespace {

int decode_jpeg_frame() { return -1; }

// Reads one 32-bit value and passes it through swap_if_needed. A short read returns false.
bool read_u32(std::FILE* stream, std::uint32_t& out) {
  if (std::fread(&out, 1, 4, stream) != 4) return false;
  swap_if_needed(&out, 4);
  return true;
}

// RLE segments hold the most significant byte of each sample first; the layer above reads
// samples as host-order words.
void samples_to_host_order(std::uint8_t* frame, std::uint64_t size, int bytes_per_sample) {
  // Only little-endian hosts reorder, and only samples of two or more bytes. The 16-bit bytes 0x12
  // 0x34 become 0x34 0x12, which a host word reads as 0x1234. A trailing piece shorter than one
  // sample is left as it is.
  if (bytes_per_sample < 2 || Dicom_Reader_State.host_order != syntax_little) return;
  for (std::uint64_t i = 0; i + std::uint64_t(bytes_per_sample) <= size; i += std::uint64_t(bytes_per_sample))
    std::reverse(frame + i, frame + i + bytes_per_sample);
}

}  // namespace

// Expands one run-length segment into every step-th byte of destination, starting at start, so
// that the segments interleave into whole samples. A control byte n below 128 copies the next n +
// 1 bytes, a byte above 128 repeats the next byte 257 - n times (254 gives 3), and 128 does
// nothing. Output past destination_size is dropped.
void mdc_dicom_decodeRLE_segment(std::uint8_t* destination, std::uint64_t destination_size, const std::uint8_t* segment,
                                 std::uint32_t segment_length, int step, int start) {
  std::uint64_t out = std::uint64_t(start);
  std::uint32_t in = 0;
  auto put = [&](std::uint8_t byte) {
    if (out < destination_size) destination[out] = byte;
    out += std::uint64_t(step);
  };
  while (in < segment_length && out < destination_size) {
    int n = segment[in++];
    if (n < 128) {
      for (int k = 0; k <= n && in < segment_length; ++k) put(segment[in++]);
    } else if (n > 128) {
      if (in >= segment_length) break;
      std::uint8_t byte = segment[in++];
      for (int k = 0; k < 257 - n; ++k) put(byte);
    }
  }
}

// The 64-byte header at the current position holds a segment count and then offsets counted from
// the header's start. Returns -1 for a bad header, -3 without memory and -2 on a failed read. On
// success the stream is left at the item's end.
int mdc_dicom_decomp_rle(std::FILE* stream, std::uint8_t* destination, std::uint64_t frame_size,
                         std::uint32_t item_length) {
  off_t item_start = ftello(stream);
  std::uint32_t segments = 0;
  if (item_length < 64 || !read_u32(stream, segments)) {
    log_event(log_error, "RLE - Failure numberSegments");
    return -1;
  }
  // At most four segments are allowed, one per byte of a 32-bit sample, and five slots hold their
  // offsets plus the end marker.
  if (segments >= 5) {
    log_event(log_error, "RLE - Maximum of 32 bits images supported");
    return -1;
  }
  std::uint32_t offsets[5] = {};
  for (std::uint32_t s = 0; s < segments; ++s)
    if (!read_u32(stream, offsets[s])) {
      log_event(log_error, "RLE - Failure offsets");
      return -1;
    }
  offsets[segments] = item_length;
  // Offsets count from the start of the 64-byte header and never decrease.
  for (std::uint32_t s = 0; s < segments; ++s)
    if (offsets[s] < 64 || offsets[s] > offsets[s + 1]) {
      log_event(log_error, "RLE - Failure offsets");
      return -1;
    }
  // The count and offsets took 4 + 4 * segments bytes, so this skip lands on byte 64; for two
  // segments it skips 52 bytes.
  if (fseeko(stream, off_t(60 - 4 * segments), SEEK_CUR) != 0) {
    log_event(log_error, "RLE - Failure header skip");
    return -1;
  }
  std::vector<std::uint8_t> buffer;
  for (std::uint32_t s = 0; s < segments; ++s) {
    std::uint32_t size = offsets[s + 1] - offsets[s];
    try {
      buffer.assign(std::size_t(size) + 10, 0);
    } catch (const std::bad_alloc&) {
      log_event(log_error, "RLE - Out of memory");
      return -3;
    }
    if (fseeko(stream, item_start + off_t(offsets[s]), SEEK_SET) != 0 ||
        std::fread(buffer.data(), 1, size, stream) != size) {
      log_event(log_error, "RLE - Failure image read");
      return -2;
    }
    // Segment s fills byte s of each group of segments bytes, so for 16-bit samples segment 0
    // supplies each sample's first byte.
    mdc_dicom_decodeRLE_segment(destination, frame_size, buffer.data(), size, int(segments), int(s));
  }
  fseeko(stream, item_start + off_t(item_length), SEEK_SET);
  return 0;
}

// Returns -1 when the item runs past the file's end or RLE decoding fails, -2 when lossless JPEG
// fails, and -3 without a stream or for any other compression.
int decode_frame(Dicom_Single* image, Dicom_Element* item, std::uint8_t* destination, std::uint64_t frame_size) {
  log_event(log_debug, "decode_frame()");
  auto& S = Dicom_Reader_State;
  if (!S.stream) return -3;
  if (std::int64_t(item->length) > dicom_bytes_left()) {
    log_event(log_error, "Unexpected end of file");
    return -1;
  }
  if (S.compression == compression_rle) {
    if (mdc_dicom_decomp_rle(S.stream, destination, frame_size, item->length) != 0) return -1;
    samples_to_host_order(destination, frame_size, image->bits_allocated / 8);
    return 0;
  }
  if (S.compression == compression_jpeg_lossless) return decode_jpeg_frame() < 0 ? -2 : 0;
  return -3;
}

namespace {

// Shared by all the bit functions, so dicom_bit must set it before any read. Bits are taken most
// significant first from words loaded in host byte order.
struct Bit_Reader {
  const std::uint8_t* p = nullptr;
  const std::uint8_t* end = nullptr;
  std::uint32_t word = 0;
  int bits_left = 0;
} bit_reader;

// Bytes past end read as zero while p still advances by the whole word.
std::uint32_t load_word(int bytes) {
  std::uint32_t w = 0;
  std::uint8_t buf[4] = {};
  for (int i = 0; i < bytes; ++i)
    if (bit_reader.p + i < bit_reader.end) buf[i] = bit_reader.p[i];
  bit_reader.p += bytes;
  if (bytes == 1) return buf[0];
  if (bytes == 2) {
    std::uint16_t v;
    std::memcpy(&v, buf, 2);
    return v;
  }
  std::memcpy(&w, buf, 4);
  return w;
}

// Takes the top remaining bits of the current word and loads another when it runs out. With 1-byte
// words and the byte 0xB4, take_bits(3, 1) returns 5 and leaves 5 bits. The k == 32 cases avoid a
// 32-bit shift by 32.
std::uint32_t take_bits(int n, int word_bytes) {
  std::uint32_t result = 0;
  int width = word_bytes * 8;
  while (n > 0) {
    if (bit_reader.bits_left == 0) {
      bit_reader.word = load_word(word_bytes);
      bit_reader.bits_left = width;
    }
    int k = n < bit_reader.bits_left ? n : bit_reader.bits_left;
    std::uint32_t part = (bit_reader.word >> (bit_reader.bits_left - k)) & (k == 32 ? 0xFFFFFFFFu : ((1u << k) - 1));
    result = k == 32 ? part : (result << k) | part;
    bit_reader.bits_left -= k;
    n -= k;
  }
  return result;
}

}  // namespace

void dicom_bit(const void* data, std::size_t size) {
  bit_reader.p = static_cast<const std::uint8_t*>(data);
  bit_reader.end = bit_reader.p + size;
  bit_reader.word = 0;
  bit_reader.bits_left = 0;
}
void skip_bits_8(int n) { take_bits(n, 1); }
void skip_bits_16(int n) { take_bits(n, 2); }
void skip_bits_32(int n) { take_bits(n, 4); }
int read_bits_8(int n) { return static_cast<int>(take_bits(n, 1)); }
int read_bits_16(int n) { return static_cast<int>(take_bits(n, 2)); }
int read_bits_32(int n) { return static_cast<int>(take_bits(n, 4)); }

// Two 12-bit samples share three bytes: which 1 moves on one byte and which 2 moves on two. The
// bytes 0x12 0x34 0x56 give 0x124 and then 0x635.
std::uint16_t unpack_12bit(int which) {
  auto byte = [](int i) -> unsigned { return bit_reader.p + i < bit_reader.end ? bit_reader.p[i] : 0u; };
  unsigned b0 = byte(0), b1 = byte(1), b2 = byte(2);
  if (which == 1) {
    bit_reader.p += 1;
    return static_cast<std::uint16_t>(b0 * 16 + (b1 & 0x0F));
  }
  // Called one byte on from the pair's start: B1 is at p[0], B2 at p[1].
  b1 = byte(0);
  b2 = byte(1);
  bit_reader.p += 2;
  return static_cast<std::uint16_t>((b2 & 0x0F) * 256 + (b1 & 0xF0) + (b2 >> 4));
}

int run_gzip_decompress(const std::string& path, const std::string& output_path) {
  // An argument vector, never a shell: the path reaches gzip as one argument ("--" keeps a
  // path that begins with '-' from being taken as an option).
  return platform::run_program({"gzip", "-cd", "--", path}, output_path);
}
