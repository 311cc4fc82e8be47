/*
 * Reads a DICOM file element by element through one process-wide open stream and one shared
 * current element. dicom_open finds the preamble, byte order and explicit or implicit VR form.
 * dicom_element then reads each tag, VR and length, switches syntax once the meta group ends, and
 * tracks encapsulated data and sequence nesting. After each element the caller either calls
 * dicom_load to read and byte-swap its value or calls dicom_skip to pass over it. Every call works
 * on Dicom_Reader_State and Dicom_Current_Element, so each new dicom_open or dicom_element
 * overwrites what the previous call left there.
 */
#include "images/dicom/dicom_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "images/dicom/dicom_image.h"
#include "images/dicom/dicom_log.h"

Dicom_Reader_State_Record Dicom_Reader_State;
Dicom_Element Dicom_Current_Element;

namespace {

auto& S = Dicom_Reader_State;

constexpr std::uint32_t VR_AE = vr_code('A', 'E'), VR_AS = vr_code('A', 'S'), VR_AT = vr_code('A', 'T'),
                        VR_CS = vr_code('C', 'S'), VR_DA = vr_code('D', 'A'), VR_DS = vr_code('D', 'S'),
                        VR_DT = vr_code('D', 'T'), VR_FD = vr_code('F', 'D'), VR_FL = vr_code('F', 'L'),
                        VR_IS = vr_code('I', 'S'), VR_LO = vr_code('L', 'O'), VR_OB = vr_code('O', 'B'),
                        VR_OD = vr_code('O', 'D'), VR_OF = vr_code('O', 'F'), VR_OL = vr_code('O', 'L'),
                        VR_OV = vr_code('O', 'V'), VR_OW = vr_code('O', 'W'), VR_PN = vr_code('P', 'N'),
                        VR_SH = vr_code('S', 'H'), VR_SL = vr_code('S', 'L'), VR_SQ = vr_code('S', 'Q'),
                        VR_SS = vr_code('S', 'S'), VR_SV = vr_code('S', 'V'), VR_TM = vr_code('T', 'M'),
                        VR_UC = vr_code('U', 'C'), VR_UI = vr_code('U', 'I'), VR_UL = vr_code('U', 'L'),
                        VR_UN = vr_code('U', 'N'), VR_UR = vr_code('U', 'R'), VR_US = vr_code('U', 'S'),
                        VR_UT = vr_code('U', 'T'), VR_UV = vr_code('U', 'V');

bool is_text_vr(std::uint32_t vr) {
  switch (vr) {
    case VR_AE:
    case VR_AS:
    case VR_CS:
    case VR_DA:
    case VR_DS:
    case VR_DT:
    case VR_IS:
    case VR_LO:
    case VR_PN:
    case VR_SH:
    case VR_TM:
    case VR_UI:
      return true;
    default:
      return false;
  }
}

// Explicit VRs with 2 reserved bytes and a 4-byte length. Besides OB, OW, SQ, UN and UT
// the standard has since given the same form to OD, OF, OL, OV, SV, UC, UR and UV; taking
// their 2-byte form would misread every element after them.
bool has_long_length(std::uint32_t vr) {
  switch (vr) {
    case VR_OB:
    case VR_OW:
    case VR_SQ:
    case VR_UN:
    case VR_UT:
    case VR_OD:
    case VR_OF:
    case VR_OL:
    case VR_OV:
    case VR_SV:
    case VR_UC:
    case VR_UR:
    case VR_UV:
      return true;
    default:
      return false;
  }
}

// Width in bytes of one value for byte swapping. 1 means no swapping: text, bytes and every VR not
// listed here, such as OB or UN.
int swap_unit(std::uint32_t vr) {
  switch (vr) {
    case VR_AT:
    case VR_OW:
    case VR_SS:
    case VR_US:
      return 2;
    case VR_FL:
    case VR_SL:
    case VR_UL:
    case VR_OF:
    case VR_OL:
      return 4;
    case VR_FD:
    case VR_OD:
    case VR_OV:
    case VR_SV:
    case VR_UV:
      return 8;
    default:
      return 1;
  }
}

void swap_bytes(std::uint8_t* p, int size) { std::reverse(p, p + size); }

// Only the little/big bits of the syntax are compared with the host order; the explicit/implicit
// bits play no part.
bool needs_swap(int syntax) { return (syntax & (syntax_little | syntax_big)) != S.host_order; }

std::int64_t position() { return S.stream ? static_cast<std::int64_t>(ftello(S.stream)) : 0; }

bool read_exact(void* out, std::size_t n) { return S.stream && std::fread(out, 1, n, S.stream) == n; }

void close_stream() {
  if (S.stream) std::fclose(S.stream);
  S.stream = nullptr;
}

std::uint16_t read_u16_raw(const std::uint8_t* p) {
  std::uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

bool path_has_gzip_extension(const char* path) {
  const char* dot = std::strrchr(path, '.');
  return dot && (std::strcmp(dot, ".gz") == 0 || std::strcmp(dot, ".Z") == 0);
}

// Longest path handed to gzip; longer ones are refused, never cut.
constexpr std::size_t gzip_path_limit = 435;

// Decompresses into a temporary file made with mkstemp and returns it opened "rb" with its
// name already removed; the code of dicom_open on failure.
int open_gzip_file(const char* path, std::FILE** out) {
  // Paths over the limit are refused with -2, the same code as a failed decompression.
  if (std::strlen(path) > gzip_path_limit) {
    log_event(log_error, "Unable to uncompress file");
    return -2;
  }
  const char* dir = std::getenv("TMPDIR");
  // mkstemp replaces the XXXXXX with a unique suffix. An unset or empty TMPDIR falls back to /tmp.
  std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kestrova-dicom-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  int fd = mkstemp(buffer.data());
  if (fd < 0) {
    log_event(log_error, "Unable to open temporary file");
    return -3;
  }
  name = buffer.data();
  if (run_gzip_decompress(path, name) != 0) {
    log_event(log_error, "Unable to uncompress file");
    ::close(fd);
    ::unlink(name.c_str());
    return -2;
  }
  // The name is removed right after the descriptor is wrapped, so the decompressed copy disappears
  // once the stream is closed.
  std::FILE* file = fdopen(fd, "rb");
  ::unlink(name.c_str());
  if (!file) {
    ::close(fd);
    log_event(log_error, "Unable to open temporary file");
    return -3;
  }
  // Reading starts at offset 0 wherever the descriptor was left.
  std::rewind(file);
  *out = file;
  return 0;
}

// Called on every dicom_open so that the syntax, transfer UID and sequence stack of an earlier
// file do not carry over. host_order and stream_size are set later in dicom_open.
void reset_per_file_state() {
  S.syntax = S.data_set_syntax = S.pixel_data_syntax = 0;
  S.compression = 0;
  S.ezdicom = 0;
  S.meta = 0;
  S.transfer_syntax.clear();
  S.has_transfer_syntax = false;
  S.encapsulated = 0;
  S.depth = 0;
  for (auto& slot : S.sequence) slot = {};
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

// Reads the i-th 16-bit value in host order, as dicom_endian already swapped it. Index 3 needs a
// length of at least 8; anything short of that returns 0.
std::uint16_t Dicom_Element::us(std::uint32_t i) const {
  if (value.empty() || std::uint64_t(i) * 2 + 2 > length) return 0;
  return read_u16_raw(value.data() + std::size_t(i) * 2);
}

const char* Dicom_Element::text(std::uint32_t i) const {
  if (i < texts.size() && texts[i]) return texts[i];
  return "";
}

// dicom_skip and dicom_load use this to refuse lengths past the end of the file. When fstat
// failed, stream_size is 0, so every nonzero length is refused.
std::int64_t dicom_bytes_left() {
  if (!S.stream) return 0;
  std::int64_t left = S.stream_size - position();
  return left > 0 ? left : 0;
}

void swap_if_needed(void* value, int size) {
  if (needs_swap(S.syntax)) swap_bytes(static_cast<std::uint8_t*>(value), size);
}

// 0 when the stream is fine, -1 on a read error or no stream, -2 at end of file. quiet only
// silences the end-of-file message. On error or end of file the stream is closed, so later calls
// see no stream.
int check_stream(int quiet) {
  if (!S.stream) return -1;
  if (std::ferror(S.stream)) {
    log_event(log_error, "Error while reading file");
    close_stream();
    return -1;
  }
  if (std::feof(S.stream)) {
    if (!quiet) log_event(log_error, "Unexpected end of file");
    close_stream();
    return -2;
  }
  return 0;
}

// Returns 0, or -1 without a path, -2 or -3 from gzip handling, -4 when the file cannot be opened,
// and -5 when it is shorter than 132 bytes. This holds even with no preamble.
int dicom_open(const char* path) {
  log_event(log_debug, "dicom_open()");
  if (!path) {
    log_event(log_error, "No file given");
    return -1;
  }
  close_stream();
  reset_per_file_state();
  std::FILE* file = nullptr;
  if (path_has_gzip_extension(path)) {
    if (int rc = open_gzip_file(path, &file)) return rc;
  } else {
    file = std::fopen(path, "rb");
    if (!file) {
      log_event(log_error, "Unable to open file");
      return -4;
    }
  }
  S.stream = file;
  struct stat st {};
  S.stream_size = fstat(fileno(file), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;

  std::uint8_t head[132];
  if (!read_exact(head, sizeof head)) {
    log_event(log_error, "Unexpected end of file");
    close_stream();
    return -5;
  }
  if (std::memcmp(head + 128, "DICM", 4) == 0) {
    log_event(log_info, "Dicom preamble");
    char preamble[129];
    std::memcpy(preamble, head, 128);
    preamble[128] = '\0';
    log_event(log_info, preamble);
    S.meta = 1;
    S.syntax = syntax_little | syntax_explicit;
    std::uint8_t peek[6];
    // The 6 bytes after "DICM" are the first meta element's tag and, in explicit form, its VR;
    // anything other than "UL" there is taken as implicit.
    if (read_exact(peek, sizeof peek) && !(peek[4] == 'U' && peek[5] == 'L'))
      S.syntax = syntax_little | syntax_implicit;
    // The peek may have hit end of file, so the flag is cleared; seeking back to 132 lets
    // dicom_element read that first element again.
    std::clearerr(S.stream);
    fseeko(S.stream, 132, SEEK_SET);
  } else {
    std::rewind(S.stream);
    S.meta = 0;
    // Without a preamble the first element decides. A little-endian group such as 0x0008 puts its
    // nonzero low byte first; a big-endian one puts 0 first. Byte 5 (little) or 4 (big) is a VR
    // letter in explicit form but a zero byte of a short length in implicit form.
    if (head[0] != 0)
      S.syntax = head[5] != 0 ? (syntax_little | syntax_explicit) : (syntax_little | syntax_implicit);
    else
      S.syntax = head[4] != 0 ? (syntax_big | syntax_explicit) : (syntax_big | syntax_implicit);
  }
  S.data_set_syntax = S.pixel_data_syntax = S.syntax;
  const std::uint16_t probe = 0x1234;
  S.host_order = reinterpret_cast<const std::uint8_t*>(&probe)[0] == 0x34 ? syntax_little : syntax_big;
  // Starts the file outside encapsulated data and at sequence depth 0.
  dicom_encapsulated(1);
  dicom_sequence(1);
  return 0;
}

// The transfer UID is cleared even when no stream is open. Closing with nothing open returns 0.
int dicom_close() {
  log_event(log_debug, "dicom_close()");
  S.transfer_syntax.clear();
  S.has_transfer_syntax = false;
  if (!S.stream) return 0;
  std::FILE* file = S.stream;
  S.stream = nullptr;
  if (std::fclose(file) != 0) {
    log_event(log_error, "Unable to close file");
    return -1;
  }
  return 0;
}

// Runs once, when dicom_element first meets a group above 7. It sets compression and syntax from
// the UID kept by dicom_element.
void dicom_transfer() {
  log_event(log_debug, "dicom_transfer()");
  if (!S.has_transfer_syntax) {
    log_event(log_warning, "No transfer syntax found");
    return;
  }
  const std::string& uid = S.transfer_syntax;
  // For this prefix the data set is implicit little-endian but the pixel data is implicit
  // big-endian, so dicom_endian swaps pixel values by their own syntax.
  if (starts_with(uid, "1.2.840.113619.5.2")) {
    S.syntax = S.data_set_syntax = syntax_little | syntax_implicit;
    S.pixel_data_syntax = syntax_big | syntax_implicit;
    return;
  }
  if (!starts_with(uid, "1.2.840.10008.1.2")) {
    log_event(log_warning, "Transfer syntax is not DICOM");
    return;
  }
  S.compression = 0;
  static const char* const lossy[] = {"1.2.840.10008.1.2.4.50", "1.2.840.10008.1.2.4.51", "1.2.840.10008.1.2.4.52",
                                      "1.2.840.10008.1.2.4.53", "1.2.840.10008.1.2.4.54", "1.2.840.10008.1.2.4.55",
                                      "1.2.840.10008.1.2.4.56", "1.2.840.10008.1.2.4.59", "1.2.840.10008.1.2.4.60",
                                      "1.2.840.10008.1.2.4.61", "1.2.840.10008.1.2.4.62", "1.2.840.10008.1.2.4.63",
                                      "1.2.840.10008.1.2.4.64"};
  static const char* const lossless[] = {"1.2.840.10008.1.2.4.57", "1.2.840.10008.1.2.4.58", "1.2.840.10008.1.2.4.65",
                                         "1.2.840.10008.1.2.4.66", "1.2.840.10008.1.2.4.70"};
  // The listed UIDs are tried before the general ".4" prefix below, so they take precedence over
  // compression_jpeg_other.
  for (const char* p : lossy)
    if (starts_with(uid, p)) {
      S.compression = compression_jpeg_lossy;
      return;
    }
  for (const char* p : lossless)
    if (starts_with(uid, p)) {
      S.compression = compression_jpeg_lossless;
      return;
    }
  if (starts_with(uid, "1.2.840.10008.1.2.4")) {
    S.compression = compression_jpeg_other;
    return;
  }
  if (starts_with(uid, "1.2.840.10008.1.2.5")) {
    S.compression = compression_rle;
    return;
  }
  // A UID ending after "1.2.840.10008.1.2" (17 characters), or going on with anything but '.',
  // selects implicit little-endian.
  if (uid.size() <= 17 || uid[17] != '.') {
    S.syntax = S.data_set_syntax = S.pixel_data_syntax = syntax_little | syntax_implicit;
    return;
  }
  // This prefix keeps the syntax that dicom_open detected.
  if (starts_with(uid, "1.2.840.10008.1.2.1")) return;
  if (starts_with(uid, "1.2.840.10008.1.2.2")) {
    S.syntax = S.data_set_syntax = S.pixel_data_syntax = syntax_big | syntax_explicit;
    return;
  }
  log_event(log_warning, "Unknown transfer syntax");
  log_event(log_warning, uid.c_str());
}

// With implicit VR, only tags that the sequence dictionary lists as SQ are known here. Every other
// tag stays UN until dicom_load receives the expected VR.
std::uint32_t dicom_vr(const Dicom_Element* element) {
  std::uint16_t tag[2] = {element->group, element->element};
  const Dicom_Dictionary_Entry* entry = dicom_private(sequence_dictionary, tag);
  return entry && entry->vr == VR_SQ ? VR_SQ : VR_UN;
}

// Returns the shared element with its tag, VR and length read but its value not loaded. Returns
// null at end of file or on error. The loop repeats only after the meta group ends and the syntax
// changes.
Dicom_Element* dicom_element() {
  log_event(log_debug, "dicom_element()");
  Dicom_Element& e = Dicom_Current_Element;
  for (;;) {
    if (!S.stream) return nullptr;
    e.value.clear();
    e.texts.clear();
    e.vm = 0;
    // element_start is used both to re-read an element under a new syntax and to count bytes
    // consumed inside a defined-length sequence.
    S.element_start = position();
    std::uint8_t tag[4];
    if (!read_exact(tag, sizeof tag)) {
      check_stream(1);
      return nullptr;
    }
    std::uint16_t group = read_u16_raw(tag), element = read_u16_raw(tag + 2);
    swap_if_needed(&group, 2);
    swap_if_needed(&element, 2);
    // Group 0x0800 read as big-endian means the bytes were 08 00, which is group 8 in
    // little-endian. The syntax is switched to little and the tag decoded again.
    if (group == 0x0800 && (S.syntax & syntax_big)) {
      log_event(log_warning, "Fix ezDICOM false endian transfer syntax");
      S.ezdicom = 1;
      S.syntax = (S.syntax & ~syntax_big) | syntax_little;
      group = read_u16_raw(tag);
      element = read_u16_raw(tag + 2);
      swap_if_needed(&group, 2);
      swap_if_needed(&element, 2);
    }
    // The meta group has ended: the transfer syntax is applied and the same element is read again
    // from its start under the new syntax.
    if (S.meta && group > 7) {
      S.meta = 0;
      dicom_transfer();
      fseeko(S.stream, S.element_start, SEEK_SET);
      continue;
    }
    e.group = group;
    e.element = element;
    // Items and delimiters (group 0xFFFE) always carry a 4-byte length and no VR, even in explicit
    // syntax.
    if ((S.syntax & syntax_implicit) || group == 0xFFFE) {
      e.vr = dicom_vr(&e);
      std::uint32_t length;
      if (!read_exact(&length, 4)) {
        log_event(log_error, "Unexpected end of file");
        close_stream();
        return nullptr;
      }
      swap_if_needed(&length, 4);
      e.length = length;
    } else {
      std::uint8_t vr[2];
      if (!read_exact(vr, 2)) {
        log_event(log_error, "Unexpected end of file");
        close_stream();
        return nullptr;
      }
      e.vr = vr_code(char(vr[0]), char(vr[1]));
      // The long form skips two reserved bytes before its 4-byte length.
      if (has_long_length(e.vr)) {
        std::uint8_t buf[6];
        if (!read_exact(buf, 6)) {
          log_event(log_error, "Unexpected end of file");
          close_stream();
          return nullptr;
        }
        std::uint32_t length;
        std::memcpy(&length, buf + 2, 4);
        swap_if_needed(&length, 4);
        e.length = length;
      } else {
        std::uint16_t length;
        if (!read_exact(&length, 2)) {
          log_event(log_error, "Unexpected end of file");
          close_stream();
          return nullptr;
        }
        swap_if_needed(&length, 2);
        e.length = length;
      }
    }
    // A length of exactly 13 is read as 10; other odd lengths are kept and only logged.
    if (e.length == 13) {
      log_event(log_warning, "Fix naughty GE tag length");
      e.length = 10;
    } else if (e.length != dicom_undefined_length && (e.length & 1)) {
      log_event(log_warning, "Tag with uneven length");
    }
    // This must run before dicom_sequence, because dicom_sequence reads e.encapsulated to decide
    // whether an E0DD delimiter ends a sequence.
    dicom_encapsulated(0);
    dicom_sequence(0);
    if (!S.stream) return nullptr;
    // The transfer UID is loaded at once and the position restored, so the caller can still load
    // or skip this element like any other.
    if (e.group == 0x0002 && e.element == 0x0010) {
      std::int64_t here = position();
      if (dicom_load(VR_UI) < 0) return nullptr;
      S.transfer_syntax = e.vm > 0 ? e.text(0) : "";
      S.has_transfer_syntax = true;
      e.value.clear();
      e.texts.clear();
      e.vm = 0;
      fseeko(S.stream, here, SEEK_SET);
    }
    return &e;
  }
}

// The element is flagged from the state before the update. So the undefined-length element that
// opens encapsulated data is not flagged, but its closing E0DD delimiter is.
void dicom_encapsulated(int reset) {
  if (reset) {
    S.encapsulated = 0;
    return;
  }
  Dicom_Element& e = Dicom_Current_Element;
  e.encapsulated = S.encapsulated ? -1 : 0;
  if (S.encapsulated && e.group == 0xFFFE && e.element == 0xE0DD) S.encapsulated = 0;
  if (e.length == dicom_undefined_length && e.vr != VR_SQ && e.group != 0xFFFE) S.encapsulated = 1;
}

// Keeps a stack of open sequences indexed by depth, with slot 0 unused. Each element records the
// depth and the tag of the innermost sequence it belongs to.
void dicom_sequence(int reset) {
  if (reset) {
    S.depth = 0;
    return;
  }
  Dicom_Element& e = Dicom_Current_Element;
  e.depth = S.depth;
  if (S.depth > 0) {
    e.sequence_group = S.sequence[S.depth].group;
    e.sequence_element = S.sequence[S.depth].element;
  }
  // An item tag with element 0x0000 inside a sequence is treated as empty, and 4 more bytes are
  // skipped.
  if (S.depth > 0 && e.group == 0xFFFE && e.element == 0x0000) {
    log_event(log_warning, "Skip PHILIPS premature item bug");
    e.length = 0;
    e.vm = 0;
    fseeko(S.stream, 4, SEEK_CUR);
    return;
  }
  // For a sequence of length 100: an item header consumes 8 bytes, since the item's own length is
  // left out because its contents are counted as they arrive. A following element with an 8-byte
  // header and length 20 consumes 28, leaving 64.
  if (S.depth > 0 && S.sequence[S.depth].remaining != dicom_undefined_length) {
    std::uint64_t consumed = std::uint64_t(position() - S.element_start);
    bool item = e.group == 0xFFFE && e.element == 0xE000;
    if (!item && e.length != dicom_undefined_length) consumed += e.length;
    Dicom_Sequence_Slot& slot = S.sequence[S.depth];
    if (consumed > slot.remaining) {
      log_event(log_warning, "Incorrect sequence length");
      --S.depth;
    } else {
      slot.remaining -= std::uint32_t(consumed);
    }
    // At most one level is closed for each element, even when several enclosing sequences run out
    // together.
    if (S.depth > 0 && S.sequence[S.depth].remaining == 0) --S.depth;
  }
  // Depth is capped at 255; a deeper sequence is not pushed, and its elements count toward the
  // enclosing one.
  if (e.vr == VR_SQ) {
    if (S.depth == 255) {
      log_event(log_warning, "Deep sequence hierarchy");
    } else {
      ++S.depth;
      S.sequence[S.depth] = {e.length, e.group, e.element};
    }
  }
  if (e.group == 0xFFFE && e.element == 0xE0DD && !e.encapsulated) {
    if (S.depth > 0)
      --S.depth;
    else
      log_event(log_warning, "Incorrect sequence delimiter");
  }
}

int in_icon_sequence(const Dicom_Element* e) {
  return e && e->depth > 0 && e->sequence_group == 0x0088 && e->sequence_element == 0x0200;
}

// SQ elements, undefined lengths and items or delimiters outside encapsulated data are not moved
// past, so the next dicom_element reads their contents. A length past the end of the file returns
// -2 and closes the stream.
int dicom_skip() {
  log_event(log_debug, "dicom_skip()");
  if (!S.stream) {
    log_event(log_warning, "Stream closed - attempt to skip");
    return -1;
  }
  const Dicom_Element& e = Dicom_Current_Element;
  if (e.vr == VR_SQ || e.length == dicom_undefined_length || (e.group == 0xFFFE && !e.encapsulated)) return 0;
  if (std::int64_t(e.length) > dicom_bytes_left()) {
    log_event(log_error, "Unexpected end of file");
    close_stream();
    return -2;
  }
  fseeko(S.stream, off_t(e.length), SEEK_CUR);
  return check_stream(0);
}

// Swaps each whole unit of the VR's width: an OW value of length 6 gets 3 two-byte swaps. Bytes
// left over when the length is not a multiple of the unit stay as they are.
void dicom_endian(Dicom_Element* e, int syntax) {
  if (!needs_swap(syntax) || e->value.empty()) return;
  int unit = swap_unit(e->vr);
  if (unit == 1) return;
  std::uint64_t units = e->length / std::uint32_t(unit);
  std::uint8_t* p = e->value.data();
  for (std::uint64_t i = 0; i < units; ++i) swap_bytes(p + i * unit, unit);
}

// Text values are split in place at each backslash, so "A\B\C" gives vm 3. texts points into
// e.value and is valid only until the next load or element.
int dicom_vm(Dicom_Element* e) {
  e->texts.clear();
  if (e->length == 0) {
    e->vm = 0;
    return 0;
  }
  if (e->length == dicom_undefined_length) {
    e->vm = 1;
    return 0;
  }
  if (is_text_vr(e->vr)) {
    char* text = reinterpret_cast<char*>(e->value.data());
    std::uint32_t n = e->length;
    // An even-length value's trailing pad space becomes a NUL. Every piece is NUL-terminated by
    // the 4 zero bytes that load_value_raw appends.
    if (n % 2 == 0 && text[n - 1] == ' ') text[n - 1] = '\0';
    std::uint32_t vm = 1;
    for (std::uint32_t i = 0; i < n; ++i)
      if (text[i] == '\\') ++vm;
    e->texts.reserve(vm);
    e->texts.push_back(text);
    for (std::uint32_t i = 0; i < n; ++i)
      if (text[i] == '\\') {
        text[i] = '\0';
        e->texts.push_back(text + i + 1);
      }
    e->vm = vm;
    return 0;
  }
  // A numeric VM is the length divided by the value width, so an US of length 6 has vm 3. Any
  // other VR counts as one value.
  switch (e->vr) {
    case VR_AT:
    case VR_FL:
    case VR_SL:
    case VR_UL:
      e->vm = e->length / 4;
      break;
    case VR_FD:
      e->vm = e->length / 8;
      break;
    case VR_SS:
    case VR_US:
      e->vm = e->length / 2;
      break;
    default:
      e->vm = 1;
  }
  return 0;
}

// A VR still UN takes the VR the caller expects. Returns 0, -1 with no stream, -2 when out of
// memory, and -3 when the data runs past the end of the file or cannot be read.
int load_value_raw(std::uint32_t vr) {
  log_event(log_debug, "dicom_load()");
  if (!S.stream) {
    log_event(log_warning, "Stream closed - attempt to load");
    return -1;
  }
  Dicom_Element& e = Dicom_Current_Element;
  e.value.clear();
  e.texts.clear();
  if (e.vr == VR_UN) e.vr = vr;
  if (e.vr == VR_SQ || e.length == dicom_undefined_length || (e.group == 0xFFFE && !e.encapsulated)) return 0;
  if (e.length == 0) {
    e.vm = 0;
    return 0;
  }
  if (std::int64_t(e.length) > dicom_bytes_left()) {
    log_event(log_error, "Unexpected end of file");
    close_stream();
    return -3;
  }
  try {
    // Four zero bytes after the value make any text value end in a NUL, even without a pad byte.
    e.value.resize(std::size_t(e.length) + 4);
    std::memset(e.value.data() + e.length, 0, 4);
  } catch (const std::bad_alloc&) {
    log_event(log_error, "Out of memory");
    close_stream();
    return -2;
  }
  if (!read_exact(e.value.data(), e.length)) {
    e.value.clear();
    check_stream(0);
    return -3;
  }
  // Pixel data is swapped by pixel_data_syntax, which can differ from the data set's syntax.
  bool pixel_data = e.group == 0x7FE0 && e.element == 0x0010;
  dicom_endian(&e, pixel_data ? S.pixel_data_syntax : S.syntax);
  return 0;
}

// dicom_vm runs only when bytes were read. SQ, undefined-length, zero-length and delimiter
// elements return before it runs.
int dicom_load(std::uint32_t vr) {
  const int result = load_value_raw(vr);
  if (result != 0 || Dicom_Current_Element.value.empty()) return result;
  return dicom_vm(&Dicom_Current_Element) < 0 ? -2 : 0;
}

int seek_stream(std::int64_t offset, int whence) {
  if (!S.stream) return -1;
  return fseeko(S.stream, off_t(offset), whence) == 0 ? 0 : -1;
}

std::int64_t tell_stream() { return S.stream ? position() : -1; }

// In person names, carets become spaces. Then each text piece loses its leading and trailing
// spaces and tabs: the texts pointer is moved forward and NULs are written over the tail.
void dicom_clean() {
  Dicom_Element& e = Dicom_Current_Element;
  if (e.value.empty()) return;
  if (e.vr == VR_PN)
    for (char* t : e.texts)
      for (char* p = t; *p; ++p)
        if (*p == '^') *p = ' ';
  if (!(e.vr == VR_PN || is_text_vr(e.vr))) return;
  for (char*& t : e.texts) {
    while (*t == ' ' || *t == '\t') ++t;
    std::size_t n = std::strlen(t);
    while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\t')) t[--n] = '\0';
  }
}
