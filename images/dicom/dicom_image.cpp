/*
 * Reads DICOM images one slice at a time into the shared Dicom_Single_Record and converts each
 * slice to a Dicom_Image of 16-bit gray samples or 8-bit RGB. dicom_read opens the stream, then
 * repeatedly calls dicom_single, which scans elements and gathers the group 0028 attributes,
 * patient name and study date and time until it reaches native or encapsulated pixel data. Each
 * slice is passed to dicom_transform, which must run dicom_alloc, dicom_sign, dicom_planar and
 * dicom_shift in that order, because each later step needs the right-aligned 16-bit samples that
 * dicom_alloc produces. dicom_single_free resets the record between slices but keeps its byte
 * block. The returned array and each image's data come from malloc-family calls and are released
 * with dicom_free.
 */
#include "images/dicom/dicom_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "images/dicom/dicom_log.h"
#include "images/dicom/dicom_stream.h"

// dicom_single returns a pointer to this one record, so only one slice exists at a time; the next
// dicom_single call clears it.
Dicom_Single Dicom_Single_Record;

namespace {

constexpr std::uint32_t VR_US = vr_code('U', 'S'), VR_CS = vr_code('C', 'S'), VR_IS = vr_code('I', 'S'),
                        VR_DS = vr_code('D', 'S'), VR_PN = vr_code('P', 'N'), VR_DA = vr_code('D', 'A'),
                        VR_TM = vr_code('T', 'M'), VR_OB = vr_code('O', 'B'), VR_OW = vr_code('O', 'W');

// Decoded sizes are bounded: an RLE frame expands at most 64 times, so a frame buffer
// larger than the rest of the file can explain is refused before it is allocated.
constexpr std::uint64_t rle_expansion_limit = 128;
// Cap of 4 GiB on the decoded pixel bytes, checked by check_header and again in read_encapsulated
// before allocation.
constexpr std::uint64_t image_byte_limit = std::uint64_t(1) << 32;

// snprintf truncates to 255 characters, always ends the field with a terminating zero, and writes
// an empty text for a null pointer.
void copy_text(char (&field)[256], const char* text) { std::snprintf(field, sizeof field, "%s", text ? text : ""); }

// The product is taken in 64 bits so that large frame counts and sizes cannot overflow it.
std::uint64_t pixel_count(const Dicom_Single* image) {
  return std::uint64_t(image->frames) * image->width * image->height;
}

// Bytes that frames*width*height*samples samples of bits_allocated bits occupy.
std::uint64_t needed_bytes(const Dicom_Single* image) {
  // Rounds up to whole bytes; one frame of 3x1 pixels with 1 sample of 12 bits is 36 bits, and (36
  // + 7) / 8 gives 5 bytes.
  return (pixel_count(image) * image->samples * image->bits_allocated + 7) / 8;
}

// The header's sizes and bit counts must describe samples that fit 16 bits before any
// shift is computed from them.
bool check_header(const Dicom_Single* image) {
  // The first failing check sets the logged message. For example, bits_allocated 16, bits_stored
  // 12 and high_bit 11 pass, but high_bit 10 fails because 10 + 1 < 12.
  const char* fault = nullptr;
  if (image->frames < 1)
    fault = "Incorrect NumberOfFrames";
  else if (image->width == 0 || image->height == 0)
    fault = "Incorrect image size";
  else if (image->samples == 0)
    fault = "Incorrect SamplesPerPixel";
  else if (image->bits_allocated == 0 || image->bits_allocated > 32)
    fault = "Incorrect BitsAllocated";
  else if (image->bits_stored == 0 || image->bits_stored > image->bits_allocated || image->bits_stored > 16)
    fault = "Incorrect BitsStored";
  else if (image->high_bit >= image->bits_allocated || image->high_bit + 1 < image->bits_stored)
    fault = "Incorrect HighBit";
  else if (needed_bytes(image) > image_byte_limit)
    fault = "Image too large";
  if (fault) log_event(log_error, fault);
  return !fault;
}

// dicom_load reports failure with a negative result.
bool load_value(std::uint32_t vr) { return dicom_load(vr) >= 0; }

// Samples per pixel that each photometric interpretation reads.
int samples_needed(std::int32_t photometric) {
  // Monochrome, palette and unknown interpretations fall to the default and need only one sample.
  switch (photometric) {
    case photometric_rgb:
    case photometric_hsv:
      return 3;
    case photometric_argb:
    case photometric_cmyk:
      return 4;
    default:
      return 1;
  }
}

// Flips the sign bit of a bits-wide value. With bits 12 the top bit is 0x800, so 0x7FF becomes
// 0xFFF and 0x800 becomes 0. A width outside 1..16 leaves the value unchanged.
void toggle_top_bit(std::uint16_t& value, int bits) {
  if (bits < 1 || bits > 16) return;
  std::uint32_t top = 1u << (bits - 1);
  value = static_cast<std::uint16_t>(value < top ? value + top : value - top);
}

std::size_t clut_entries(const Dicom_Clut& c) {
  // A descriptor size of 0 stands for 65536 entries, and the count is clamped to the entries
  // actually loaded.
  std::size_t size = c.size ? c.size : 65536;
  return std::min(size, c.data.size());
}

}  // namespace

// ---- Records ----

void dicom_free(Dicom_Image* images, int count) {
  if (!images) return;
  // count must match the number of records in the array, because each record's data is freed
  // before the array itself.
  for (int i = 0; i < count; ++i) std::free(images[i].data);
  std::free(images);
}

Dicom_Image* dicom_new(int rgb, std::uint16_t frames, std::uint16_t width, std::uint16_t height) {
  auto* image = static_cast<Dicom_Image*>(std::calloc(1, sizeof(Dicom_Image)));
  // Gray images get 2 bytes per pixel and RGB images 3. A zero size still gets a 1-byte block, so
  // data is never null on success.
  std::size_t bytes = std::size_t(frames) * width * height * (rgb ? 3 : 2);
  void* data = image ? std::calloc(bytes ? bytes : 1, 1) : nullptr;
  if (!image || !data) {
    std::free(image);
    log_event(log_error, "Out of memory");
    return nullptr;
  }
  // rgb is -1 for colour and 0 for gray, the same values that dicom_transform sets.
  image->rgb = rgb ? -1 : 0;
  image->frames = frames;
  image->width = width;
  image->height = height;
  image->data = data;
  return image;
}

int dicom_write(const char* path, const Dicom_Image* image) {
  if (!path) {
    log_event(log_error, "No file given");
    return -1;
  }
  if (!image) {
    log_event(log_error, "No image given");
    return -2;
  }
  // With valid arguments this only logs and returns -3, so no file is ever written.
  log_event(log_emergency, "DICOM write is not implemented yet");
  return -3;
}

// The pixel bytes' block stays with the record, so the next slice of a study is read
// into memory already in the process instead of freshly mapped pages. A block beyond
// a few slices' worth is let go.
void dicom_single_free() {
  constexpr std::size_t kept_bytes_limit = std::size_t(64) << 20;
  // The block is moved out, emptied while keeping its capacity, and moved back after the record is
  // reset to defaults. A block above 64 MiB is replaced by an empty one.
  Dicom_Bytes keep = std::move(Dicom_Single_Record.data);
  keep.clear();
  if (keep.capacity() > kept_bytes_limit) keep = Dicom_Bytes();
  Dicom_Single_Record = Dicom_Single{};
  Dicom_Single_Record.data = std::move(keep);
}

// ---- Reading ----

int dicom_pixel(Dicom_Element* e) {
  log_event(log_debug, "dicom_pixel()");
  Dicom_Single& R = Dicom_Single_Record;
  // Encapsulated pixel data is skipped and reported as -3; dicom_single sends undefined-length
  // pixel data to read_encapsulated and never here.
  if (e->length == dicom_undefined_length) {
    if (dicom_skip() < 0) return -2;
    log_event(log_emergency, "Encapsulated PixelData is not implemented yet");
    return -3;
  }
  // Samples of 12 and 16 bits are loaded as OW words, and every other width as OB bytes.
  bool words = R.bits_allocated == 16 || R.bits_allocated == 12;
  if (dicom_load(words ? VR_OW : VR_OB) < 0) return -1;
  // The element takes the record's kept block for its next large value.
  R.data.swap(e->value);
  e->value.clear();
  e->texts.clear();
  // Returns the element length capped at the int maximum, so a success is never negative.
  return int(std::min<std::uint32_t>(e->length, 0x7FFFFFFF));
}

namespace {

bool read_encapsulated(Dicom_Single& R) {
  // The first item is the basic offset table. When it is not empty it must hold one 32-bit offset
  // per frame (12 bytes for 3 frames), and it is skipped unread.
  Dicom_Element* table = dicom_element();
  if (!table) return false;
  if (table->length != 0) {
    if (std::uint64_t(table->length) != 4 * std::uint64_t(R.frames)) {
      log_event(log_error, "Incorrect offset table");
      return false;
    }
    if (dicom_skip() < 0) return false;
  }
  // Only RLE frames are decoded here: any other compression fails at its first frame,
  // before a frame buffer is allocated for it.
  if (Dicom_Reader_State.compression != compression_rle) {
    Dicom_Element* item = dicom_element();
    if (item && item->group == 0xFFFE && item->element == 0xE000) {
      item->vr = VR_OB;
      if (decode_frame(&R, item, nullptr, 0) != 0) {
        log_event(log_error, "Decompression failed");
        return false;
      }
    }
  }
  // One frame's packed bytes, rounded up; 512 x 512 pixels of 1 sample at 16 bits give 524288
  // bytes.
  std::uint64_t frame_size = (std::uint64_t(R.width) * R.height * R.samples * R.bits_allocated + 7) / 8;
  std::uint64_t total = frame_size * std::uint64_t(R.frames);
  // The total must be explainable by the bytes left in the file. With 10000 bytes left the limit
  // is 10000 * 128 + 65536 = 1345536 bytes, and the 4 GiB cap also applies.
  if (total > std::uint64_t(dicom_bytes_left()) * rle_expansion_limit + 65536 || total > image_byte_limit) {
    log_event(log_error, "Incorrect PixelData length");
    return false;
  }
  try {
    R.data.assign(std::size_t(total) + 4, 0);  // frames that are missing stay zero
  } catch (const std::bad_alloc&) {
    log_event(log_error, "Out of memory");
    return false;
  }
  for (std::int32_t f = 0; f < R.frames; ++f) {
    Dicom_Element* item = dicom_element();
    // Reading stops at the first element that is not an item, so frames missing from the file stay
    // zero.
    if (!item || item->group != 0xFFFE || item->element != 0xE000) break;
    item->vr = VR_OB;
    // Frame f is decoded at byte offset f * frame_size of the record's block.
    if (decode_frame(&R, item, R.data.data() + std::size_t(f) * frame_size, frame_size) != 0) {
      log_event(log_error, "Decompression failed");
      return false;
    }
  }
  // The frames come out with the samples of each pixel together.
  if (Dicom_Reader_State.compression == compression_rle) R.planar = 0;
  return true;
}

}  // namespace

// Scans elements until pixel data is read and returns the record on success. Any failure,
// including the end of the elements, frees the record and returns null.
Dicom_Single* dicom_single() {
  log_event(log_debug, "dicom_single()");
  Dicom_Single& R = Dicom_Single_Record;
  dicom_single_free();
  auto fail = []() -> Dicom_Single* {
    dicom_single_free();
    return nullptr;
  };
  for (;;) {
    Dicom_Element* e = dicom_element();
    if (!e) return fail();
    // Elements for which in_icon_sequence is true are skipped whole, so their own image attributes
    // never overwrite the record's.
    if (in_icon_sequence(e)) {
      if (dicom_skip() < 0) return fail();
      continue;
    }
    if (e->group == 0x0028) {
      switch (e->element) {
        case 0x0002:
        case 0x0006:
        case 0x0010:
        case 0x0011:
        case 0x0100:
        case 0x0101:
        case 0x0103:
        case 0x0102: {
          if (!load_value(VR_US)) return fail();
          // Only the first value of these unsigned-short attributes is used.
          std::uint16_t v = e->us(0);
          switch (e->element) {
            case 0x0002:
              R.samples = v;
              break;
            case 0x0006:
              R.planar = v;
              break;
            case 0x0010:
              R.height = v;
              break;
            case 0x0011:
              R.width = v;
              break;
            case 0x0100:
              R.bits_allocated = v;
              break;
            case 0x0101:
              R.bits_stored = v;
              break;
            case 0x0103:
              R.pixel_representation = v;
              break;
            case 0x0102:
              R.high_bit = v;
              // When Dicom_Reader_State.ezdicom is set, a high bit of 0 becomes bits_stored - 1,
              // or 15 if bits_stored is still 0. Elements come in ascending tag order, so 0x0101
              // normally comes before 0x0102.
              if (Dicom_Reader_State.ezdicom && v == 0) {
                log_event(log_warning, "Wrong ezDICOM high bit value (fixed)");
                R.high_bit = R.bits_stored ? std::uint16_t(R.bits_stored - 1) : 15;
              }
              break;
          }
          break;
        }
        case 0x0004: {
          if (!load_value(VR_CS)) return fail();
          dicom_clean();
          static const char* const names[] = {"MONOCHROME2", "MONOCHROME1", "PALETTE COLOR", "RGB",
                                              "HSV",         "ARGB",        "CMYK"};
          // Matching is by prefix, so a trailing pad space still matches. The index in names is
          // stored as the photometric value, so the list order must match the photometric_*
          // constants.
          const char* value = e->vm > 0 ? e->text(0) : "";
          R.photometric = photometric_unknown;
          for (int i = 0; i < 7; ++i)
            if (std::strncmp(value, names[i], std::strlen(names[i])) == 0) {
              R.photometric = i;
              break;
            }
          if (R.photometric == photometric_unknown) log_event(log_warning, "Unknown PhotometricInterpretation");
          break;
        }
        case 0x0008:
          if (!load_value(VR_IS)) return fail();
          dicom_clean();
          // atoi turns text that is not a number into 0, which check_header later refuses as a
          // frame count.
          R.frames = e->vm > 0 ? std::atoi(e->text(0)) : 0;
          break;
        case 0x1052:
        case 0x1053: {
          if (!load_value(VR_DS)) return fail();
          dicom_clean();
          // strtof gives 0 for text that is not a number, so a missing or garbled slope becomes 0.
          float v = e->vm > 0 ? std::strtof(e->text(0), nullptr) : 0.0f;
          (e->element == 0x1052 ? R.rescale_intercept : R.rescale_slope) = v;
          break;
        }
        case 0x1101:
        case 0x1102:
        case 0x1103: {
          if (!load_value(VR_US)) return fail();
          // Elements 0x1101, 0x1102 and 0x1103 are the red, green and blue descriptors. Each holds
          // the entry count, the first mapped value and the bits per entry, and is kept only when
          // it has exactly three values.
          Dicom_Clut& c = R.clut[e->element - 0x1101];
          if (e->vm != 3) {
            log_event(log_warning, "Wrong VM for PaletteColorLookupTableDescriptor");
          } else {
            c.size = e->us(0);
            c.first = e->us(1);
            c.bits = e->us(2);
          }
          break;
        }
        case 0x1201:
        case 0x1202:
        case 0x1203: {
          if (!load_value(VR_US)) return fail();
          Dicom_Clut& c = R.clut[e->element - 0x1201];
          // Sized from what was loaded: an undefined length loads nothing.
          const std::size_t loaded = e->has_value() ? std::min<std::size_t>(e->length, e->value.size()) : 0;
          c.data.assign(loaded / 2, 0);
          if (!c.data.empty()) std::memcpy(c.data.data(), e->value.data(), c.data.size() * 2);
          break;
        }
        default:
          if (dicom_skip() < 0) return fail();
      }
      continue;
    }
    if (e->group == 0x0010 && e->element == 0x0010) {
      if (!load_value(VR_PN)) return fail();
      dicom_clean();
      // An absent name and an empty name each get a different fixed text, so the field is never
      // left blank.
      if (!e->has_value() || e->vm == 0)
        copy_text(R.patient_name, "No name");
      else if (e->text(0)[0] == '\0')
        copy_text(R.patient_name, "Puste");
      else
        copy_text(R.patient_name, e->text(0));
      continue;
    }
    if (e->group == 0x0008 && (e->element == 0x0020 || e->element == 0x0030)) {
      if (!load_value(e->element == 0x0020 ? VR_DA : VR_TM)) return fail();
      copy_text(e->element == 0x0020 ? R.study_date : R.study_time, e->vm > 0 ? e->text(0) : "");
      continue;
    }
    // Pixel data may sit in any even group from 7F00 to 7FFE at element 0010. check_header runs
    // first so that no buffer size is computed from unchecked attributes.
    if (e->group >= 0x7F00 && e->group <= 0x7FFE && (e->group & 1) == 0 && e->element == 0x0010) {
      if (!check_header(&R)) return fail();
      std::uint64_t bytes_per_pixel = std::uint64_t(R.samples) * R.bits_allocated / 8;
      if (e->length == dicom_undefined_length) {
        if (!read_encapsulated(R)) return fail();
        return &R;
      }
      // OB data with 16 bits allocated is relabelled OW. If the length is exactly twice what the
      // header implies, it is halved; for one 256 x 256 frame of 16-bit samples a length of 262144
      // becomes 131072.
      if (e->vr == VR_OB && R.bits_allocated == 16) {
        log_event(log_warning, "Incorrect OB value representation (fixed)");
        e->vr = VR_OW;
        if (std::uint64_t(e->length) == 2 * pixel_count(&R) * bytes_per_pixel) {
          log_event(log_warning, "Amira 3.0 pixel data length bug (fixed)");
          e->length /= 2;
        }
      } else if (e->vr == VR_OW && R.bits_allocated == 8) {
        log_event(log_warning, "Incorrect OW value representation (fixed)");
        e->vr = VR_OB;
      }
      // The element's length is kept so it can be compared with the header once the value has been
      // loaded.
      std::uint32_t length = e->length;
      if (dicom_pixel(e) < 0) return fail();
      // Pixel data shorter than the header says is refused: nothing is read past it.
      if (std::uint64_t(length) < needed_bytes(&R)) {
        log_event(log_error, "Incorrect PixelData length");
        return fail();
      }
      // Only a mismatch at or above needed_bytes reaches this check, so the mismatch is logged but
      // the slice is still returned.
      if (std::uint64_t(length) != pixel_count(&R) * bytes_per_pixel)
        log_event(log_warning, "Incorrect PixelData length");
      return &R;
    }
    if (dicom_skip() < 0) return fail();
  }
}

// ---- Conversion ----

namespace {

// out[i] = (word i of `bytes` >> low) & mask. Whole blocks of a fixed length over
// buffers known apart are what the compiler turns into vector code.
void take_word_bits(const std::uint8_t* __restrict bytes, std::uint16_t* __restrict out, std::size_t n, int low,
                    std::uint16_t mask) {
  auto take = [&](std::size_t i) {
    std::uint16_t w;
    std::memcpy(&w, bytes + i * 2, 2);
    out[i] = static_cast<std::uint16_t>((w >> low) & mask);
  };
  constexpr std::size_t block = 64;
  // Samples past the last whole block of 64 are handled one by one.
  const std::size_t whole = n - n % block;
  for (std::size_t b = 0; b < whole; b += block)
    for (std::size_t i = b; i < b + block; ++i) take(i);
  for (std::size_t i = whole; i < n; ++i) take(i);
}

}  // namespace

// Unpacks the packed pixel bytes into one uint16 per sample, holding the stored bits
// right-aligned. It then sets bits_allocated to 16 and high_bit to bits_stored - 1, which the
// later steps rely on. It returns -1 for a bad header or short data and -2 when memory runs out.
int dicom_alloc(Dicom_Single* image) {
  log_event(log_debug, "dicom_alloc()");
  if (image->bits_allocated > 16) log_event(log_warning, "Large BitsAllocated");
  if (!check_header(image)) return -1;
  if (image->data.size() < needed_bytes(image)) {
    log_event(log_error, "Incorrect PixelData length");
    return -1;
  }
  std::uint64_t n = pixel_count(image) * image->samples;
  auto* samples = static_cast<std::uint16_t*>(std::malloc(std::size_t(n ? n : 1) * 2));
  if (!samples) {
    log_event(log_error, "Out of memory");
    return -2;
  }
  dicom_bit(image->data.data(), image->data.size());
  const int ba = image->bits_allocated, bs = image->bits_stored, hb = image->high_bit;
  if (ba == 12) {
    // Samples are taken in pairs of three bytes, and a final odd sample uses only the first half
    // of a pair.
    for (std::uint64_t i = 0; i < n; i += 2) {
      samples[i] = unpack_12bit(1);
      if (i + 1 < n) samples[i + 1] = unpack_12bit(2);
    }
  } else if (ba == 16 || ba == 8) {
    // One sample per word: the bits hb..hb-bs+1 of each word, as the bit reader takes them.
    const int low = hb - bs + 1;
    // With high_bit 11 and bits_stored 12, low is 0 and the mask is 0xFFF, so the word 0xF123
    // yields 0x123.
    const std::uint32_t mask = (1u << bs) - 1;
    const std::uint8_t* p = image->data.data();
    if (ba == 16) {
      take_word_bits(p, samples, std::size_t(n), low, static_cast<std::uint16_t>(mask));
    } else {
      for (std::uint64_t i = 0; i < n; ++i) samples[i] = static_cast<std::uint16_t>((p[i] >> low) & mask);
    }
  } else {
    // Any other width goes through the bit reader, most significant bit first: it skips the bits
    // above high_bit, reads bits_stored bits, then skips the rest. With 32 bits allocated,
    // high_bit 15 and 16 bits stored, that is a skip of 16, a read of 16 and a skip of 0.
    for (std::uint64_t i = 0; i < n; ++i) {
      skip_bits_8(ba - hb - 1);
      samples[i] = static_cast<std::uint16_t>(read_bits_8(bs));
      skip_bits_8(hb - bs + 1);
    }
  }
  image->data.clear();  // the block is kept for the next slice
  image->samples16.reset(samples);
  image->sample_count = std::size_t(n);
  image->bits_allocated = 16;
  image->high_bit = static_cast<std::uint16_t>(bs - 1);
  return 0;
}

int dicom_sign(Dicom_Single* image) {
  log_event(log_debug, "dicom_sign()");
  // Unsigned samples need no change and get a zero offset.
  if (image->pixel_representation == 0) {
    image->sign_offset = 0.0f;
    return 0;
  }
  if (image->bits_allocated != 16) {
    log_event(log_error, "BitsAllocated != 16");
    return -2;
  }
  if (image->bits_stored != image->high_bit + 1) log_event(log_warning, "Wrong HighBit");
  const int bs = image->bits_stored;
  // Stored values are two's complement numbers of bits_stored bits. With the sign bit
  // flipped they order as unsigned numbers, each the signed value plus half the range,
  // so the smallest value and the differences from it are taken in 16-bit words.
  const std::uint16_t half = static_cast<std::uint16_t>(1u << (bs - 1));
  // With 12 bits stored, half is 0x800 and the mask is 0xFFF. The stored -5 (0xFFB) maps to 0x7FB
  // and the stored 3 maps to 0x803, so lowest is 0x7FB and smallest is -5. The samples become 0
  // and 8, and adding sign_offset gives -5 and 3 again.
  const std::uint16_t mask = static_cast<std::uint16_t>((1u << bs) - 1);
  std::uint16_t* s = image->samples16.get();
  const std::size_t n = image->sample_count;
  // Whole blocks of a fixed length are what the compiler turns into vector code.
  constexpr std::size_t block = 64;
  const std::size_t whole = n - n % block;
  std::uint16_t lowest = 0xFFFF;
  for (std::size_t b = 0; b < whole; b += block) {
    std::uint16_t m = 0xFFFF;
    for (std::size_t i = 0; i < block; ++i) m = std::min<std::uint16_t>(m, (s[b + i] & mask) ^ half);
    lowest = std::min(lowest, m);
  }
  for (std::size_t i = whole; i < n; ++i) lowest = std::min<std::uint16_t>(lowest, (s[i] & mask) ^ half);
  // With no samples the offset is 0 rather than a value derived from the untouched starting
  // minimum.
  const std::int32_t smallest = n ? std::int32_t(lowest) - half : 0;
  for (std::size_t b = 0; b < whole; b += block)
    for (std::size_t i = 0; i < block; ++i) s[b + i] = static_cast<std::uint16_t>(((s[b + i] & mask) ^ half) - lowest);
  for (std::size_t i = whole; i < n; ++i) s[i] = static_cast<std::uint16_t>(((s[i] & mask) ^ half) - lowest);
  image->sign_offset = static_cast<float>(smallest);
  // For palette and ARGB images, each table's first mapped value is toggled at bits_stored bits
  // and each entry at the table's own bit count. Tables without data are only warned about.
  if (image->photometric == photometric_palette || image->photometric == photometric_argb) {
    for (Dicom_Clut& c : image->clut) {
      toggle_top_bit(c.first, bs);
      if (c.data.empty()) {
        log_event(log_warning, "Missing CLUT");
        continue;
      }
      for (std::uint16_t& entry : c.data) toggle_top_bit(entry, c.bits);
    }
  }
  // Marks the samples as unsigned, so a second call only resets the offset to 0.
  image->pixel_representation = 0;
  return 0;
}

// Reorders planar colour data frame by frame from all first samples, then all second samples, into
// pixel-interleaved order. For 2 pixels of 3 samples, R0 R1 G0 G1 B0 B1 becomes R0 G0 B0 R1 G1 B1.
// Single-sample and already interleaved images are left alone.
int dicom_planar(Dicom_Single* image) {
  log_event(log_debug, "dicom_planar()");
  if (image->samples <= 1 || image->planar == 0) return 0;
  if (image->bits_allocated != 16) {
    log_event(log_error, "BitsAllocated != 16");
    return -2;
  }
  const std::size_t pixels = std::size_t(image->width) * image->height;
  const std::size_t per_frame = pixels * image->samples;
  std::vector<std::uint16_t> scratch;
  try {
    scratch.resize(per_frame);
  } catch (const std::bad_alloc&) {
    log_event(log_error, "Out of memory");
    return -3;
  }
  for (std::int32_t f = 0; f < image->frames; ++f) {
    std::uint16_t* frame = image->samples16.get() + std::size_t(f) * per_frame;
    for (std::size_t p = 0; p < pixels; ++p)
      for (std::size_t k = 0; k < image->samples; ++k) scratch[p * image->samples + k] = frame[k * pixels + p];
    std::memcpy(frame, scratch.data(), per_frame * 2);
  }
  image->planar = 0;
  return 0;
}

int dicom_shift(Dicom_Single* image) {
  log_event(log_debug, "dicom_shift()");
  // Monochrome samples stay right-aligned, so the values still match the rescale intercept and
  // slope.
  if (image->photometric == photometric_monochrome2 || image->photometric == photometric_monochrome1) return 0;
  if (image->bits_allocated != 16) {
    log_event(log_error, "BitsAllocated != 16");
    return -2;
  }
  // The samples are moved to the top of the word; with high_bit 11 the shift is 4, so 0xFFF
  // becomes 0xFFF0.
  const int shift = 15 - image->high_bit;
  std::uint16_t* s = image->samples16.get();
  if (image->photometric == photometric_argb) {
    for (std::size_t i = 0; i < image->sample_count; ++i)
      if (i % image->samples != 0) s[i] = static_cast<std::uint16_t>(s[i] << shift);
    image->high_bit = 15;
  } else if (image->photometric != photometric_palette) {
    for (std::size_t i = 0; i < image->sample_count; ++i) s[i] = static_cast<std::uint16_t>(s[i] << shift);
    image->high_bit = 15;
    return 0;
  }
  // Only palette and ARGB images reach this loop. Their tables are scaled to 16 bits, so an 8-bit
  // entry 0xAB becomes 0xAB00.
  for (Dicom_Clut& c : image->clut) {
    if (c.bits >= 16 || c.bits == 0) continue;
    for (std::uint16_t& entry : c.data) entry = static_cast<std::uint16_t>(entry << (16 - c.bits));
    c.bits = 16;
  }
  return 0;
}

// Values at or below the first mapped value give entry 0, and values past the end give the last
// entry. With first 100 and 256 entries, 150 gives entry 50 and 1000 gives entry 255.
std::uint16_t clut_lookup(const Dicom_Clut* table, std::uint16_t value) {
  std::size_t entries = clut_entries(*table);
  if (entries == 0) return 0;
  if (value <= table->first) return table->data[0];
  std::size_t d = std::size_t(value - table->first);
  return d < entries - 1 ? table->data[d] : table->data[entries - 1];
}

void hsv_to_rgb(std::uint16_t h, std::uint16_t s, std::uint16_t v, std::uint8_t* rgb) {
  // The 16-bit hue covers the full circle in six sectors, and a hue below 65536 keeps the sector
  // within 0..5. V is the top byte of v and S runs from 0 to 1, so s = 0 gives a gray of V.
  float h6 = float(h) * 6.0f / 65536.0f;
  int sector = int(h6);
  float f = h6 - float(sector);
  float V = float(v >> 8);
  float S = float(s) / 65535.0f;
  auto byte = [](float x) { return static_cast<std::uint8_t>(x); };
  std::uint8_t vv = byte(V), p = byte(V * (1 - S)), q = byte(V * (1 - S * f)), t = byte(V * (1 - S * (1 - f)));
  std::uint8_t r = vv, g = t, b = p;
  switch (sector) {
    case 0:
      r = vv;
      g = t;
      b = p;
      break;
    case 1:
      r = q;
      g = vv;
      b = p;
      break;
    case 2:
      r = p;
      g = vv;
      b = t;
      break;
    case 3:
      r = p;
      g = q;
      b = vv;
      break;
    case 4:
      r = t;
      g = p;
      b = vv;
      break;
    default:
      r = vv;
      g = p;
      b = q;
      break;
  }
  rgb[0] = r;
  rgb[1] = g;
  rgb[2] = b;
}

// Stretches gray samples to the full 0..65535 range. An image that is flat or already spans the
// full range is left unchanged.
void dicom_max(Dicom_Image* image) {
  if (image->rgb) {
    log_event(log_warning, "Color image");
    return;
  }
  auto* s = static_cast<std::uint16_t*>(image->data);
  std::size_t n = std::size_t(image->frames) * image->width * image->height;
  if (!s || n == 0) return;
  std::uint16_t lo = s[0], hi = s[0];
  for (std::size_t i = 1; i < n; ++i) {
    lo = std::min(lo, s[i]);
    hi = std::max(hi, s[i]);
  }
  if (lo == hi || (lo == 0 && hi == 65535)) return;
  // With lo 100 and hi 1100, the value 600 becomes 500 * 65535 / 1000 = 32767. The product fits 32
  // bits because both factors are at most 65535.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<std::uint16_t>(std::uint32_t(s[i] - lo) * 65535u / (hi - lo));
}

void dicom_invert(Dicom_Image* image) {
  if (image->rgb) {
    log_event(log_warning, "Color image");
    return;
  }
  auto* s = static_cast<std::uint16_t*>(image->data);
  std::size_t n = std::size_t(image->frames) * image->width * image->height;
  // The bitwise NOT maps each value v to 65535 - v.
  for (std::size_t i = 0; s && i < n; ++i) s[i] = static_cast<std::uint16_t>(~s[i]);
}

bool dicom_transform(Dicom_Single* image, int parametric, Dicom_Image* out) {
  log_event(log_debug, "dicom_transform()");
  // The four steps must run in this order, and the first failure ends the conversion. The slice is
  // not freed here; dicom_read does that.
  if (dicom_alloc(image) || dicom_sign(image) || dicom_planar(image) || dicom_shift(image)) return false;
  *out = Dicom_Image{};
  out->frames = static_cast<std::uint16_t>(std::min<std::int32_t>(image->frames, 0xFFFF));
  out->width = image->width;
  out->height = image->height;
  out->rescale_intercept = image->rescale_intercept;
  out->rescale_slope = image->rescale_slope;
  out->sign_offset = image->sign_offset;
  copy_text(out->patient_name, image->patient_name);
  copy_text(out->study_date, image->study_date);
  copy_text(out->study_time, image->study_time);
  const std::int32_t kind = image->photometric;
  if (kind == photometric_monochrome2 || kind == photometric_monochrome1) {
    out->rgb = 0;
    // Monochrome samples are handed to out without a copy, and out->data then owns them. A nonzero
    // parametric keeps the raw values, skipping the stretch and the inversion.
    out->data = image->samples16.release();
    image->sample_count = 0;
    if (!parametric) {
      dicom_max(out);
      if (kind == photometric_monochrome1) dicom_invert(out);
    }
    return true;
  }
  if (kind == photometric_palette || kind == photometric_argb) {
    for (const Dicom_Clut& c : image->clut)
      if (c.data.empty()) {
        log_event(log_error, "Missing CLUT");
        return false;
      }
    for (const Dicom_Clut& c : image->clut)
      if (c.data.size() < std::size_t(c.size ? c.size : 65536)) {
        log_event(log_error, "Incorrect CLUT length");
        return false;
      }
  }
  if (image->samples < samples_needed(kind)) {
    log_event(log_error, "Incorrect SamplesPerPixel");
    return false;
  }
  const std::size_t pixels = std::size_t(image->frames) * image->width * image->height;
  auto* rgb = static_cast<std::uint8_t*>(std::calloc(pixels ? pixels * 3 : 1, 1));
  if (!rgb) {
    log_event(log_error, "Out of memory");
    return false;
  }
  out->rgb = -1;
  const std::uint16_t* s = image->samples16.get();
  const std::size_t spp = image->samples;
  // An unknown interpretation leaves the zeroed buffer, so the image is black. Each colour sample
  // contributes only its top byte.
  for (std::size_t i = 0; i < pixels && kind != photometric_unknown; ++i) {
    const std::uint16_t* px = s + i * spp;
    std::uint8_t* o = rgb + i * 3;
    switch (kind) {
      case photometric_palette:
        for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(clut_lookup(&image->clut[k], px[0]) >> 8);
        break;
      case photometric_rgb:
        for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(px[k] >> 8);
        break;
      case photometric_hsv:
        hsv_to_rgb(px[0], px[1], px[2], o);
        break;
      case photometric_argb:
        if (px[0] != 0)
          for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(clut_lookup(&image->clut[k], px[0]) >> 8);
        else
          for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>(px[k + 1] >> 8);
        break;
      case photometric_cmyk:
        // CMYK uses the inverted top bytes of its first three samples, and the fourth sample is
        // not used.
        for (int k = 0; k < 3; ++k) o[k] = static_cast<std::uint8_t>((px[k] >> 8) ^ 0xFF);
        break;
    }
  }
  out->data = rgb;
  return true;
}

// Returns 0 when at least one image was converted. It returns -1 without a path, -2 without output
// pointers, -3 when the file does not open and -4 when no image was converted. The caller releases
// the results with dicom_free(*images, *count).
int dicom_read(const char* path, Dicom_Image** images, int* count, int parametric) {
  log_event(log_debug, "dicom_read()");
  if (!path) {
    log_event(log_error, "No file given");
    return -1;
  }
  if (!images || !count) {
    log_event(log_error, "Argument missing");
    return -2;
  }
  *images = nullptr;
  *count = 0;
  if (dicom_open(path) != 0) return -3;
  // A slice that fails conversion is dropped and reading goes on. A failure inside dicom_single
  // ends the loop, because it returns null just as it does at the end of the elements.
  while (Dicom_Single* single = dicom_single()) {
    Dicom_Image converted;
    if (dicom_transform(single, parametric, &converted)) {
      auto* grown = static_cast<Dicom_Image*>(std::realloc(*images, sizeof(Dicom_Image) * std::size_t(*count + 1)));
      // When the array cannot grow, the converted pixels are freed and the images gathered so far
      // are kept.
      if (!grown) {
        log_event(log_error, "Error reallocating memory");
        std::free(converted.data);
      } else {
        *images = grown;
        (*images)[(*count)++] = converted;
      }
    }
    dicom_single_free();
  }
  dicom_close();
  if (*count > 0) return 0;
  log_event(log_error, "No images found");
  return -4;
}
