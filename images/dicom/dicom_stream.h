// The lower layer of the DICOM reader: opens one file (gzip files through the outside
// "gzip"), follows the preamble, meta group and transfer syntax, and hands out one element
// at a time with its value in host byte order. One file is read at a time: the reader's
// state is process-wide, as is the element it hands out.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "images/dicom/dicom_dictionary.h"

inline constexpr std::uint32_t dicom_undefined_length = 0xFFFFFFFFu;

// Syntax flags.
inline constexpr int syntax_little = 1;
inline constexpr int syntax_big = 2;
inline constexpr int syntax_implicit = 4;
inline constexpr int syntax_explicit = 8;

// Compression kinds of encapsulated pixel data.
inline constexpr int compression_jpeg_other = 0x10;
inline constexpr int compression_jpeg_lossless = 0x20;
inline constexpr int compression_jpeg_lossy = 0x40;
inline constexpr int compression_rle = 0x80;

// Byte buffers whose growth leaves new bytes uninitialised: a value is read over them at once.
template <class T>
struct Default_Init_Allocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = Default_Init_Allocator<U>;
  };
  Default_Init_Allocator() = default;
  template <class U>
  Default_Init_Allocator(const Default_Init_Allocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Dicom_Bytes = std::vector<std::uint8_t, Default_Init_Allocator<std::uint8_t>>;

struct Dicom_Element {
  std::uint16_t group = 0;
  std::uint16_t element = 0;
  std::uint32_t vr = 0;
  std::uint32_t length = 0;
  // The loaded value: length bytes and 4 zero bytes, empty for none. Text values are
  // split into `texts`, pointers into `value`.
  Dicom_Bytes value;
  std::vector<char*> texts;
  std::uint32_t vm = 0;
  std::int32_t encapsulated = 0;  // -1 inside encapsulated pixel data
  std::uint8_t depth = 0;
  std::uint16_t sequence_group = 0;
  std::uint16_t sequence_element = 0;

  bool has_value() const { return !value.empty(); }
  // Value i of a US/SS value (0 when there is none).
  std::uint16_t us(std::uint32_t i = 0) const;
  // Text i of a text value ("" when there is none).
  const char* text(std::uint32_t i = 0) const;
};

struct Dicom_Sequence_Slot {
  std::uint32_t remaining = 0;
  std::uint16_t group = 0;
  std::uint16_t element = 0;
};

struct Dicom_Reader_State_Record {
  std::FILE* stream = nullptr;
  std::int64_t stream_size = 0;  // bytes in the open file: no value is read past them
  std::int64_t element_start = 0;
  int syntax = 0;
  int data_set_syntax = 0;
  int pixel_data_syntax = 0;
  int compression = 0;
  int host_order = syntax_little;
  int ezdicom = 0;
  int meta = 0;
  std::string transfer_syntax;
  bool has_transfer_syntax = false;
  int encapsulated = 0;
  Dicom_Sequence_Slot sequence[256];
  std::uint8_t depth = 0;
};
extern Dicom_Reader_State_Record Dicom_Reader_State;
extern Dicom_Element Dicom_Current_Element;

int dicom_open(const char* path);
Dicom_Element* dicom_element();
int dicom_skip();
int dicom_load(std::uint32_t vr);
// dicom_load without the split into values: the value is read and swapped, `texts` stays
// empty and vm as it was.
int load_value_raw(std::uint32_t vr);
// Moves the open stream as fseek does (0, or -1 without a stream or on failure) and tells
// its position (-1 without a stream).
int seek_stream(std::int64_t offset, int whence);
std::int64_t tell_stream();
int dicom_close();
void dicom_clean();
void dicom_encapsulated(int reset);
void dicom_sequence(int reset);
void dicom_transfer();
std::uint32_t dicom_vr(const Dicom_Element* element);
int dicom_vm(Dicom_Element* element);
void dicom_endian(Dicom_Element* element, int syntax);
int check_stream(int quiet);
void swap_if_needed(void* value, int size);
int in_icon_sequence(const Dicom_Element* element);
// Bytes left in the open file after the stream position (0 without a stream).
std::int64_t dicom_bytes_left();

struct Dicom_Single;
// Decodes one compressed frame whose item header was just read into `destination`
// (frame_size bytes): 0, -1 RLE failure, -2 JPEG lossless (not decoded), -3 other.
int decode_frame(Dicom_Single* image, Dicom_Element* item, std::uint8_t* destination, std::uint64_t frame_size);

// RLE (PackBits) frames. Every segment stays within the frame and within the item.
int mdc_dicom_decomp_rle(std::FILE* stream, std::uint8_t* destination, std::uint64_t frame_size,
                         std::uint32_t item_length);
void mdc_dicom_decodeRLE_segment(std::uint8_t* destination, std::uint64_t destination_size, const std::uint8_t* segment,
                                 std::uint32_t segment_length, int step, int start);

// Bit reader over sample data of `size` bytes; bits past the end read as 0.
void dicom_bit(const void* data, std::size_t size);
void skip_bits_8(int n);
void skip_bits_16(int n);
void skip_bits_32(int n);
int read_bits_8(int n);
int read_bits_16(int n);
int read_bits_32(int n);
std::uint16_t unpack_12bit(int which);

// Starts the outside "gzip" to decompress `path` into `output_path`; its exit status, or
// -1 when it could not be run.
int run_gzip_decompress(const std::string& path, const std::string& output_path);
