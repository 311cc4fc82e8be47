/*
 * Turns dictionary source text into initialiser lines for the data dictionary's table. Each source
 * line, "(group,element)" ranges, a tab, a two-letter VR, a tab, a keyword and a tab, is parsed
 * into a range entry and printed as one C initialiser line. Lines starting with '#' are skipped
 * silently; any other line that does not fit the form gets two warning lines and is dropped. The
 * output always ends with a catch-all entry.
 */
#include <cctype>
#include <cstring>

#include "images/dicom/dicom_dictionary.h"

namespace {

// Reads at most four hex digits, so "00080" stops before its fifth digit. For "0008,", out is 8
// and p is left on ','. It is false only when no digit was read; out is then 0.
bool read_hex4(const char*& p, std::uint16_t& out) {
  unsigned value = 0;
  int digits = 0;
  while (std::isxdigit(static_cast<unsigned char>(*p)) && digits < 4) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    value = value * 16 + unsigned(c <= '9' ? c - '0' : c - 'A' + 10);
    ++p;
    ++digits;
  }
  out = static_cast<std::uint16_t>(value);
  return digits > 0;
}

// "gggg", "gggg-hhhh" (even), "gggg-o-hhhh" (odd) or "gggg-u-hhhh" (any).
bool read_range(const char*& p, std::uint16_t& low, std::uint16_t& high, std::int32_t& parity) {
  // Example: "6000-o-60FF" gives low 0x6000, high 0x60FF and odd parity, while "0010" gives low =
  // high = 0x10 and any parity.
  if (!read_hex4(p, low)) return false;
  high = low;
  parity = dictionary_any;
  if (*p != '-') return true;
  ++p;
  parity = dictionary_even;
  if ((*p == 'o' || *p == 'u') && p[1] == '-') {
    parity = *p == 'o' ? dictionary_odd : dictionary_any;
    p += 2;
  }
  return read_hex4(p, high);
}

// A VR outside this list is stored as UN.
const char* const known_vrs[] = {"AE", "AS", "AT", "CS", "DA", "DS", "DT", "FD", "FL", "IS", "LO", "LT", "OB",
                                 "OW", "PN", "SH", "SL", "SQ", "SS", "ST", "TM", "UI", "UL", "UN", "US", "ox"};

// "ODD, " and "ANY, " are padded to the width of "EVEN," so the printed columns line up.
const char* parity_text(std::int32_t parity) {
  return parity == dictionary_even ? "EVEN," : parity == dictionary_odd ? "ODD, " : "ANY, ";
}

}  // namespace

// The second line is the rest of the source line from where parsing stopped.
void parse_warning(std::FILE* warnings, const char* message, const char* rest) {
  std::fprintf(warnings, "parse: WARNING: %s\n", message);
  std::fprintf(warnings, "parse: WARNING: %s\n", rest);
}

std::optional<Parsed_Dictionary_Line> parse_dictionary_line(const char* line, std::FILE* warnings) {
  if (!line || line[0] == '#') return std::nullopt;
  Parsed_Dictionary_Line parsed;
  Dicom_Dictionary_Entry& e = parsed.entry;
  const char* p = line;
  if (*p != '(') {
    parse_warning(warnings, "'(' expected", p);
    return std::nullopt;
  }
  ++p;
  if (!read_range(p, e.group_low, e.group_high, e.group_parity) || *p != ',') {
    parse_warning(warnings, "',' expected", p);
    return std::nullopt;
  }
  ++p;
  if (!read_range(p, e.element_low, e.element_high, e.element_parity) || *p != ')') {
    parse_warning(warnings, "')' expected", p);
    return std::nullopt;
  }
  ++p;
  if (*p != '\t') {
    parse_warning(warnings, "'\\t' expected", p);
    return std::nullopt;
  }
  ++p;
  // p[1] is read only when p[0] is not the terminator, and the && in the check below reads p[2]
  // only when both VR letters are present, so a short line is never read past its end.
  char vr[3] = {p[0], p[0] ? p[1] : '\0', '\0'};
  if (!vr[0] || !vr[1] || p[2] != '\t') {
    parse_warning(warnings, "'\\t' expected", p);
    return std::nullopt;
  }
  bool known = false;
  for (const char* k : known_vrs) known = known || std::strcmp(k, vr) == 0;
  e.vr = known ? vr_code(vr[0], vr[1]) : vr_code('U', 'N');
  p += 3;
  const char* tab = std::strchr(p, '\t');
  if (!tab) {
    parse_warning(warnings, "'\\t' expected", p);
    return std::nullopt;
  }
  // The keyword is the text up to the next tab; a line whose keyword is not followed by a tab is
  // dropped.
  parsed.keyword.assign(p, tab);
  return parsed;
}

void print_dictionary_entry(std::FILE* out, const Dicom_Dictionary_Entry& e) {
  // The VR is printed as two characters, the high byte of e.vr and then its low byte; a null
  // keyword prints as "".
  std::fprintf(out, "{0x%.4X,0x%.4X,%s 0x%.4X,0x%.4X,%s %c%c, \"%s\"},\n", unsigned(e.group_low),
               unsigned(e.group_high), parity_text(e.group_parity), unsigned(e.element_low), unsigned(e.element_high),
               parity_text(e.element_parity), char(e.vr >> 8), char(e.vr & 0xFF), e.keyword ? e.keyword : "");
}

void dictionary_source_convert(std::FILE* in, std::FILE* out, std::FILE* warnings) {
  char line[8192];
  // fgets splits a line longer than 8191 characters; its tail is then parsed as a line of its own,
  // which fails the '(' check and is warned about.
  while (std::fgets(line, sizeof line, in)) {
    if (auto parsed = parse_dictionary_line(line, warnings)) {
      print_dictionary_entry(out, parsed->with_keyword());
    }
  }
  // A sentinel that matches every group and element, with VR UN.
  std::fprintf(out, "{0xFFFF,0xFFFF,ANY,  0xFFFF,0xFFFF,ANY,  UN, \"Unknown\"}\n");
}
