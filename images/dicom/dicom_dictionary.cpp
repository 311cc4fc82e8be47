/*
 * Defines the two DICOM dictionary tables from included entry lists and looks up a (group,
 * element) tag in them. Each entry covers a range of groups and a range of elements. Each range is
 * limited to even values, odd values or any value. Lookup scans from the start of the table and
 * returns the first entry that covers the tag, or the closing terminator entry when none does.
 */
#include "images/dicom/dicom_dictionary.h"

#include "images/dicom/dicom_log.h"

namespace {

// The tables are written in the converter's notation: parities and VR letters as names.
namespace table_names {
constexpr std::int32_t EVEN = dictionary_even;
constexpr std::int32_t ODD = dictionary_odd;
constexpr std::int32_t ANY = dictionary_any;
// Stringizing turns each letter pair into a constant named after it, so UL becomes vr_code('U',
// 'L'), that is 0x554C.
#define KESTROVA_VR(a, b) constexpr std::uint32_t a##b = vr_code(#a[0], #b[0]);
KESTROVA_VR(A, E)
KESTROVA_VR(A, S) KESTROVA_VR(A, T) KESTROVA_VR(C, S) KESTROVA_VR(D, A) KESTROVA_VR(D, S) KESTROVA_VR(D, T)
    KESTROVA_VR(F, D) KESTROVA_VR(F, L) KESTROVA_VR(I, S) KESTROVA_VR(L, O) KESTROVA_VR(L, T) KESTROVA_VR(O, B)
        KESTROVA_VR(O, W) KESTROVA_VR(P, N) KESTROVA_VR(S, H) KESTROVA_VR(S, L) KESTROVA_VR(S, Q) KESTROVA_VR(S, S)
            KESTROVA_VR(S, T) KESTROVA_VR(T, M) KESTROVA_VR(U, I) KESTROVA_VR(U, L) KESTROVA_VR(U, N) KESTROVA_VR(U, S)
                KESTROVA_VR(o, x)
#undef KESTROVA_VR
}  // namespace table_names

// Any parity other than even or odd, dictionary_any included, accepts every value; under even,
// 0x0010 passes and 0x0011 fails.
bool parity_matches(std::int32_t parity, std::uint16_t value) {
  if (parity == dictionary_even) return (value & 1) == 0;
  if (parity == dictionary_odd) return (value & 1) == 1;
  return true;
}

// Only the four bounds decide; the terminator's other fields are not examined.
bool is_terminator(const Dicom_Dictionary_Entry& e) {
  return e.group_low == 0xFFFF && e.group_high == 0xFFFF && e.element_low == 0xFFFF && e.element_high == 0xFFFF;
}

}  // namespace

using namespace table_names;

const Dicom_Dictionary_Entry sequence_dictionary[] = {
#include "images/dicom/sequence_dictionary_table.inc"
};

// Generated from the DICOM standard's data dictionary in the notation of dcmtk's dicom.dic:
//   dicom_dictionary_convert < /usr/share/libdcmtk17/dicom.dic > images/dicom/data_dictionary_table.inc
// (Debian package libdcmtk17; the converter is the build's dicom_dictionary_convert tool.)
const Dicom_Dictionary_Entry data_dictionary[] = {
#include "images/dicom/data_dictionary_table.inc"
};

const Dicom_Dictionary_Entry* dicom_private(const Dicom_Dictionary_Entry* dictionary, const std::uint16_t tag[2]) {
  if (!dictionary) {
    log_event(log_error, "No dictionary given");
    return nullptr;
  }
  if (!tag) {
    log_event(log_error, "No element given");
    return nullptr;
  }
  const Dicom_Dictionary_Entry* e = dictionary;
  // Overlapping entries are settled by order: an earlier entry shadows later ones for the tags it
  // covers.
  for (; !is_terminator(*e); ++e) {
    if (e->group_low <= tag[0] && tag[0] <= e->group_high && parity_matches(e->group_parity, tag[0]) &&
        e->element_low <= tag[1] && tag[1] <= e->element_high && parity_matches(e->element_parity, tag[1]))
      return e;
  }
  return e;
}

const Dicom_Dictionary_Entry* dicom_query(const std::uint16_t tag[2]) {
  if (!tag) {
    log_event(log_error, "No element given");
    return nullptr;
  }
  return dicom_private(data_dictionary, tag);
}
