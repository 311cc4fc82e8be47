// Dialog templates of the compression experiments and the image comparison.
#include <vector>

#include "resources/dialog_builder.h"
#include "resources/resources.h"

namespace resources::detail {

namespace {

// Every experiment dialog has an empty name, so resources::dialog finds it only by its number, 109
// here; the builder takes the number, then the name, then the caption text.
platform::Dialog_Template mbwt() {
  Dialog_Builder b(109, "", "MBWT");
  // Control ids only have to differ within one dialog: 1033 is the filter combo here and in 117,
  // 120 and 121, while 1068 and 1072 mean other things in the shell dialogs.
  b.combo(1033, "Wavelet Filter:").edit(1072, "No of Levels:").edit(1068, "Quality Factor:");
  return b.ok_cancel().build();
}

platform::Dialog_Template spiht() {
  Dialog_Builder b(115, "", "SPIHT Original");
  // 1042 gets no label text of its own and is created disabled, so the user cannot edit it.
  b.edit(1043, "Bit Rate:").edit(1042, "", platform::control_disabled);
  // 1046 is "Reversible" here but "Tiles" in dialog 117 and "Lossy Compression" in 124, so code
  // reading a check must know which dialog it came from.
  b.check(1048, "Binary").check(1046, "Reversible");
  return b.ok_cancel().build();
}

platform::Dialog_Template jpeg2000() {
  Dialog_Builder b(117, "", "JPEG2000 (VM 8.6)");
  b.edit(1055, "No of Levels:").edit(1056, "Bit Rate:").edit(1060, "Decoding Bit Rate:");
  b.combo(1033, "Real WT:").combo(1034, "Integer WT:");
  b.check(1141, "REVERSIBLE WAVELETS");
  b.group("Decomposition")
      .radio(1089, "mallat")
      .radio(1090, "spacl")
      .radio(1091, "packet")
      .radio(1092, "FBI")
      .radio(1093, "mallat wide")
      .radio(1094, "quincunx")
      .radio(1095, "new");
  b.group("Quantization").radio(1077, "explicit").radio(1078, "implicit").radio(1079, "GSQ").radio(1080, "TCQ");
  b.edit(1057, "GSQzn (-1,1):");
  b.group("Progression").radio(1081, "LRCP").radio(1082, "RLCP").radio(1083, "RPCL").radio(1084, "PCRL").radio(1085, "CPRL");
  b.edit(1058, "No of Layers:");
  // 1059 and the edit labelled "x" (1075) form one "a x b" pair, as 1061 and 1065 do for the tile
  // size below.
  b.edit(1059, "Code Block Size:").edit(1075, "x");
  b.check(1046, "Tiles");
  b.edit(1061, "Tile Size:").edit(1065, "x");
  return b.ok_cancel().build();
}

platform::Dialog_Template roi_selection() {
  Dialog_Builder b(118, "", "ROIS selection");
  // The Y edit has the lower id, 1138, and X has 1139; 1141 is the height here but the
  // reversible-wavelets check in dialog 117.
  b.edit(1139, "ROI begin X:").edit(1138, "ROI begin Y:").edit(1140, "ROI width:").edit(1141, "ROI height:");
  return b.ok_cancel().build();
}

platform::Dialog_Template vam_presentation() {
  Dialog_Builder b(119, "", "VAM presentation");
  b.edit(1142, "V1:").edit(1143, "V2:").edit(1144, "V3:").edit(1145, "V4:").edit(1146, "V5:").edit(1147, "V6:");
  b.edit(1148, "VAM:");
  b.group("Graphics");
  b.edit(1081, "Skala globalna:");
  // "Skala Vn" has id 1081 + n, so V1 is 1082 and V4 is 1085, one for each of the edits 1142 to
  // 1147; 1081 itself is the global scale.
  b.edit(1082, "Skala V1:").edit(1083, "Skala V2:").edit(1084, "Skala V3:");
  b.edit(1085, "Skala V4:").edit(1086, "Skala V5:").edit(1087, "Skala V6:");
  return b.ok_cancel().build();
}

platform::Dialog_Template spiht_experimental() {
  Dialog_Builder b(120, "", "SPIHT_experimental");
  b.edit(1055, "Decomposition Levels:").edit(1056, "Additional Decomp. Levels:").edit(1057, "Bit rate:");
  b.combo(1033, "Irreversible Wavelet Filters:").combo(1034, "Reversible Wavelet Filters:");
  // The ten decomposition ids skip 1069, 1070 and 1072 and end with 1163, so they do not form one
  // contiguous range.
  b.group("Decomposition")
      .radio(1062, "dyadic")
      .radio(1063, "mallat wide")
      .radio(1064, "standard")
      .radio(1065, "uniform")
      .radio(1066, "uniform+mallat")
      .radio(1067, "quincunx")
      .radio(1068, "uniform+standard")
      .radio(1071, "uniform+wide_dyadic")
      .radio(1073, "FBI")
      .radio(1163, "uniform+quincunx");
  b.check(1046, "REVERSIBLE WAVELETS").check(1048, "Lossless");
  // The four test factors use 1058, 1059, 1075 and 1061 in that order, not a running sequence.
  b.edit(1058, "Test Factor 1(real):").edit(1059, "Test Factor 2(real):");
  b.edit(1075, "Test Factor 3(real):").edit(1061, "Test Factor 4(real):");
  b.group("Adaptive FB");
  // The two parameter rows differ by 8 id for id: a_1 is 1159 and a_2 is 1167, up to p_1 at 1162
  // and p_2 at 1170.
  b.edit(1159, "a_1(int):").edit(1160, "b_1(int):").edit(1161, "c_1(int):").edit(1162, "p_1(int):");
  b.edit(1167, "a_2(int):").edit(1168, "b_2(int):").edit(1169, "c_2(int):").edit(1170, "p_2(int):");
  return b.ok_cancel().build();
}

platform::Dialog_Template mbwt_experimental() {
  Dialog_Builder b(121, "", "MBWT Experimental");
  b.combo(1033, "Wavelet Filter:").edit(1072, "Decomposition Levels  (1..6):").edit(1068, "Quan. Factor :");
  // The five test-factor edits share one label and differ only in id, added in the order 1069,
  // 1070, 1038, 1039, 1040.
  for (int id : {1069, 1070, 1038, 1039, 1040}) b.edit(id, "Test Factor (real):");
  b.edit(1041, "Bit Arith Coder Order (>0):").edit(1042, "Arith Coder Order:");
  b.group("&Decomposition")
      .radio(1062, "dyadic")
      .radio(1063, "wide dyadic")
      .radio(1064, "standard")
      .radio(1065, "uniform")
      .radio(1066, "3uniform+dyadic")
      .radio(1067, "quincunx");
  b.group("&Quantization")
      .radio(1052, "CTSUQ")
      .radio(1053, "UTQ")
      .radio(1054, "thresholdUTQ")
      .radio(1055, "deadzoneUTQ")
      .radio(1056, "new");
  // The last coding choice, "spiht", has id 1073, outside the 1057 to 1060 run of the other coding
  // radios.
  b.group("&Coding")
      .radio(1057, "COPEZ")
      .radio(1058, "normal")
      .radio(1059, "Peano normal")
      .radio(1060, "Zerotree normal")
      .radio(1073, "spiht");
  return b.ok_cancel().build();
}

platform::Dialog_Template jpegls() {
  Dialog_Builder b(124, "", "JPEG-LS");
  // Each check precedes the edit or edits it names: 1046 with 1095, 1048 with 1096, and 1072 with
  // 1097 to 1099.
  b.check(1046, "Lossy Compression").edit(1095, "Max allowed loss per pixel:");
  b.check(1048, "Change reset interval for statistics").edit(1096, "Reset value:");
  // The order Ta<=Tb<=Tc<=maxs appears only as label text; the template itself holds no check of
  // it.
  b.check(1072, "Change thresholds for context quantization (Ta<=Tb<=Tc<=maxs)");
  b.edit(1097, "Ta:").edit(1098, "Tb:").edit(1099, "Tc:");
  return b.ok_cancel().build();
}

}  // namespace

// Appends the eight experiment templates in a fixed order; resources::all_dialogs calls this after
// the shell dialogs, so these come after them in the shared list that lookups search first to
// last.
void add_experiment_dialogs(std::vector<platform::Dialog_Template>& out) {
  out.push_back(mbwt());
  out.push_back(spiht());
  out.push_back(jpeg2000());
  out.push_back(roi_selection());
  out.push_back(vam_presentation());
  out.push_back(spiht_experimental());
  out.push_back(mbwt_experimental());
  out.push_back(jpegls());
}

}  // namespace resources::detail
