// Data dictionaries of the DICOM reader: the sequence attributes (which give implicit-VR
// files their SQ elements) and the full attribute dictionary, with the converter that
// builds the latter's table from dictionary source text.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

// A VR as a 32-bit code, first letter in the high byte ("UL" is 0x554C).
constexpr std::uint32_t vr_code(char first, char second) {
  return (std::uint32_t(std::uint8_t(first)) << 8) | std::uint8_t(second);
}

enum Dictionary_Parity : std::int32_t { dictionary_even = 0, dictionary_odd = 1, dictionary_any = 2 };

struct Dicom_Dictionary_Entry {
  std::uint16_t group_low;
  std::uint16_t group_high;
  std::int32_t group_parity;
  std::uint16_t element_low;
  std::uint16_t element_high;
  std::int32_t element_parity;
  std::uint32_t vr;
  const char* keyword;
};

// Both end with the terminator {0xFFFF, 0xFFFF, ANY, 0xFFFF, 0xFFFF, ANY, UN, "Unknown"}.
extern const Dicom_Dictionary_Entry sequence_dictionary[];
extern const Dicom_Dictionary_Entry data_dictionary[];

// The first entry covering the tag (group, element), or the terminator; null (logged)
// without a dictionary or a tag.
const Dicom_Dictionary_Entry* dicom_private(const Dicom_Dictionary_Entry* dictionary, const std::uint16_t tag[2]);
const Dicom_Dictionary_Entry* dicom_query(const std::uint16_t tag[2]);

// Dictionary source conversion: lines "(gggg[-range],eeee[-range])\tVR\tKeyword\t..." in,
// table entries out.
struct Parsed_Dictionary_Line {
  Dicom_Dictionary_Entry entry{};  // its keyword pointer is left null: the text is `keyword`
  std::string keyword;
  Dicom_Dictionary_Entry with_keyword() const {
    Dicom_Dictionary_Entry e = entry;
    e.keyword = keyword.c_str();
    return e;
  }
};
// The entry of one line; nothing for a comment or a malformed line (warned on `warnings`).
std::optional<Parsed_Dictionary_Line> parse_dictionary_line(const char* line, std::FILE* warnings = stderr);
void print_dictionary_entry(std::FILE* out, const Dicom_Dictionary_Entry& entry);
void parse_warning(std::FILE* warnings, const char* message, const char* rest);
// Reads source lines from `in` until its end, prints every entry and the terminator to `out`.
void dictionary_source_convert(std::FILE* in, std::FILE* out, std::FILE* warnings = stderr);
