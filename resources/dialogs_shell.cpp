// Dialog templates of the workbench's windows: the About box, the image-file and
// patients-list dialogs, the option, preset, display and rating dialogs.
#include <vector>

#include "resources/dialog_builder.h"
#include "resources/resources.h"

namespace resources::detail {

using platform::Control_Kind;

namespace {

// Number 0 is never matched by resources::dialog(int), so this box is found only by the name
// "ABOUT"; it sets every control at explicit coordinates with frame and place instead of the
// builder's edit and radio helpers.
platform::Dialog_Template about() {
  Dialog_Builder b(0, "ABOUT", "");
  // The static controls take id -1, the icon named "MOJA_IKONA1" is matched by resources::icon
  // without regard to case, and only the OK button has an id, 1, with the default, group and
  // tab-stop styles.
  b.frame(10, 10, 106, 52)
      .place(-1, Control_Kind::static_text, "Kestrova v1.0", 36, 6, 61, 8, platform::control_centered)
      .place(-1, Control_Kind::static_icon, "MOJA_IKONA1", 6, 18, 21, 20)
      .place(1, Control_Kind::push_button, "OK", 48, 30, 32, 14,
             platform::control_default | platform::control_group | platform::control_tab_stop)
      .place(-1, Control_Kind::static_text, "www.kestrova.org", 48, 18, 31, 8, platform::control_centered);
  return b.build();
}

platform::Dialog_Template raw_parameters() {
  Dialog_Builder b(101, "", "");
  b.edit(1003, "Image width:").edit(1004, "Image height:").edit(1012, "Offset:");
  // Radio ids 10 and 11 are the same low numbers that bit_window gives its scroll bars; ids only
  // need to differ within one dialog.
  b.group("&Pixel size").radio(10, "8 Bits").radio(11, "16 Bits");
  return b.ok_cancel().build();
}

platform::Dialog_Template bit_window() {
  Dialog_Builder b(112, "", "        View_adjust");
  // Each scroll bar is followed by a text starting at "0": 10 comes before 12 and 11 before 13,
  // and each row's caption is split over two labels.
  b.label("Window").label("width").scroll_bar(10).text(12, "0");
  b.label("High").label("threshold").scroll_bar(11).text(13, "0");
  return b.ok_cancel().build();
}

platform::Dialog_Template transform_rating() {
  Dialog_Builder b(125, "", "Ocena obrazu po przekształceniach");
  // Seven radios, 1116 to 1122, grade the result against the original from best to worst; dialog
  // 137 reuses these ids across two different groups.
  b.group("Jakość obrazu w porównaniu z oryginałem")
      .radio(1116, "zdecydowanie lepsza")
      .radio(1117, "wyraźnie lepsza")
      .radio(1118, "nieznacznie lepsza")
      .radio(1119, "porównywalna")
      .radio(1120, "nieznacznie gorsza")
      .radio(1121, "wyraźnie gorsza")
      .radio(1122, "zdecydowanie gorsza");
  // The question is a separate label and the edit after it has an empty label: 1003 takes the
  // true-positive count and 1004 the false-positive count.
  b.label("Ilość miejsc z poprawnie wskazanym podejrzeniem udaru (prawdziwe pozytywne) :").edit(1003, "");
  b.label("Ilość miejsc z błednie wskazanym podejrzeniem udaru      (fałszywe pozytywne) :").edit(1004, "");
  b.edit(1012, "Komentarz:");
  return b.ok_cancel().build();
}

// The controls of the extra-processing dialog (135), which the custom multiscale
// dialog (128) repeats.
void extra_processing_controls(Dialog_Builder& b) {
  // Dialogs 128 and 135 both call this before adding anything else, so a change here alters both
  // at once.
  b.edit(1072, "Levels  (1..n):").edit(1073, "EnhanceLevels (low):").edit(1074, "(high):");
  b.edit(1068, "Nonlinearity :");
  // Eight enhancement methods on ids 1052 to 1059, with 1059 as "None".
  b.group("&Multiscale Enhance")
      .radio(1052, "LocPowerLaw")
      .radio(1053, "ContextPowerLaw")
      .radio(1054, "PowerLawDiff")
      .radio(1055, "PowerLaw")
      .radio(1056, "VarPowerLaw")
      .radio(1057, "MultiScaleAHE")
      .radio(1058, "MultiScaleCLAHE")
      .radio(1059, "None");
  b.edit(1070, "Context Size:").edit(1038, "Dynamics IN:").edit(1039, "Dynamics OUT:");
  b.edit(1040, "ContrastClip:").edit(1041, "Interpolation:").edit(1042, "Flexibility:");
  b.check(1046, "Histogram Equalization").check(1047, "Adaptive Histogram Correction").check(1048, "DifferenceView");
}

platform::Dialog_Template multiscale_custom() {
  Dialog_Builder b(128, "", "Vesk_MultiscaleCustom");
  // The shared controls come first, so the ids added below must avoid theirs: 1038 to 1042, 1046
  // to 1048, 1052 to 1059, 1068, 1070 and 1072 to 1074.
  extra_processing_controls(b);
  b.combo(1033, "IrrevWavelets:").combo(1034, "RevWavelets:");
  // new_group opens a radio group without a caption, so 1062 and 1063 form a choice apart from the
  // enhancement radios above.
  b.new_group().radio(1062, "dyadic").radio(1063, "UWT");
  b.check(1049, "Reversible").check(1050, "LL").check(1079, "HEX");
  b.combo(1094, "Hex:");
  b.edit(1069, "Threshold ROI:").edit(1071, "Outer ROI:");
  return b.ok_cancel().build();
}

platform::Dialog_Template window_level() {
  Dialog_Builder b(129, "", "Adjust Window/Level");
  b.label("Width").scroll_bar(21).text(23, "0");
  b.label("Level").scroll_bar(22).text(24, "0");
  // Only one button, id 1, is added, so this dialog has no Cancel.
  return b.button(1, "OK", true).build();
}

platform::Dialog_Template visualization() {
  Dialog_Builder b(130, "", "Brolant_Visualization");
  // The edits below reuse ids from dialog 135 with other meanings: 1072 is "Levels" there but
  // "Context Size" here.
  b.group("&Histogram Enhance").radio(1052, "no adaptive").radio(1053, "CLAHE").radio(1054, "AHE").radio(1055, "PAHE");
  b.edit(1072, "Context Size:").edit(1068, "Dynamics IN:").edit(1069, "Dynamics OUT:");
  b.edit(1070, "ContrastClip:").edit(1038, "Interpolation:").edit(1039, "Flexibility:");
  b.check(1046, "Histogram Equalization");
  return b.ok_cancel().build();
}

platform::Dialog_Template monitor_presets() {
  Dialog_Builder b(131, "", "Vesk_Presets");
  // One choice over both groups: the histogram radios continue the multiscale group.
  b.group("Multiscale Monitors")
      .radio(1052, "MDefault")
      .radio(1053, "MStroke1")
      .radio(1054, "MStroke2")
      .radio(1055, "MStroke3")
      .radio(1056, "MStroke4")
      .radio(1057, "MStroke5")
      .radio(1058, "MStroke6")
      .radio(1059, "Other");
  // The histogram ids carry on from 1059, so the fifteen radios form the single run 1052 to 1066.
  b.group("Histogram Monitors", true)
      .radio(1060, "HDefault")
      .radio(1061, "HStroke1")
      .radio(1062, "HStroke2")
      .radio(1063, "HStroke3")
      .radio(1064, "HStroke4")
      .radio(1065, "HStroke5")
      .radio(1066, "HStroke6");
  return b.ok_cancel().build();
}

platform::Dialog_Template multiscale() {
  Dialog_Builder b(132, "", "Kestrova_Multiscale");
  b.edit(1072, "Levels  (1..n):");
  // The "Experimental" group gets no radios; 1152 switches pre-decomposition and combo 1151 has no
  // label.
  b.group("Experimental");
  b.check(1152, "Pre decomposition").combo(1151, "");
  b.edit(1159, "Levels:").edit(1160, "Angles:").edit(1158, "metaWS:").check(1162, "AC:");
  // A captionless group chooses no decomposition, a 1D kernel or a 2D kernel; the two kernel
  // groups below then pick the family.
  b.new_group().radio(1099, "No decomposition").radio(1100, "Kernel 1D").radio(1101, "Kernel 2D");
  b.group("1D wavelet kernels")
      .radio(1104, "Orthogonal")
      .radio(1105, "Biorthogonal")
      .radio(1106, "Experimental")
      .radio(1107, "Integer")
      .radio(1108, "Lifting");
  // The combos follow the radios above: 1103 for Orthogonal, 1035 Biorthogonal, 1036 Experimental
  // and 1102 Integer, while "Lifting" (1108) has no combo.
  b.combo(1103, "Ortho:").combo(1035, "Biortho:").combo(1036, "Exp:").combo(1102, "Integer:");
  b.check(1097, "UWT");
  b.group("2D spatial kernels")
      .radio(1109, "Hexagonal")
      .radio(1110, "Contourlets")
      .radio(1111, "Experimental")
      .radio(1112, "Curvelets");
  // 1094 is the same "Hex:" combo id as in dialog 128.
  b.combo(1094, "Hex:").edit(1137, "Curvelet Angles :").check(1140, "All scales curvelets");
  return b.ok_cancel().build();
}

platform::Dialog_Template segmentation() {
  Dialog_Builder b(133, "", "Kestrova_Segmentation");
  b.check(1046, "Segmentation").check(1048, "BrainSegmentation").check(1072, "StrokeSegmentation");
  b.edit(1006, "Segments:");
  // Both groups have a "RegionGrowing" choice, with ids 1174 for the brain and 1122 for the
  // stroke; the stroke ids 1119 to 1122 do not follow on from the brain ones.
  b.group("Brain Segment")
      .radio(1171, "Thresholding")
      .radio(1172, "RayTracing")
      .radio(1173, "Threshold+FF")
      .radio(1174, "RegionGrowing");
  b.edit(1003, "LowThreshold:").edit(1004, "HighThreshold:").edit(1005, "Trace:");
  b.group("Stroke Segment")
      .radio(1119, "LinearThreshold")
      .radio(1120, "Nonlinear")
      .radio(1121, "Logical")
      .radio(1122, "RegionGrowing");
  b.edit(1012, "LowLimit:").edit(1013, "HighLimit:").edit(1007, "Flexible:");
  // The region-growing limits are added high (1130) before low (1142).
  b.edit(1130, "High Limit RG").edit(1142, "Low Limit RG");
  return b.ok_cancel().build();
}

// The enhancement dialogs: 134 for wavelets, 136 for curvelets (three differences).
platform::Dialog_Template enhancement(bool curvelets) {
  // Both variants have an empty name and are found only by number; the flag picks 136 and the
  // curvelet caption, otherwise 134.
  Dialog_Builder b(curvelets ? 136 : 134, "", curvelets ? "Kestrova_Curvelet_Enhancement" : "Kestrova_Enhancement");
  // 1003 is created disabled in both variants.
  b.edit(1003, "MultiscaleLevels  (1..n):", platform::control_disabled);
  b.label("DenoiseLevels:").edit(1004, "(low):").edit(1012, "(high):");
  // The ids 1052 to 1059 are the same in both variants; only the label of 1053 changes.
  b.group("&Multiscale Denoising")
      .radio(1052, "LocPowerLaw")
      .radio(1053, curvelets ? "Waveshrink" : "ContextPowerLaw")
      .radio(1054, "SoftThresholding")
      .radio(1055, "SemiSoftThresh")
      .radio(1056, "Garrot")
      .radio(1057, "Adaptive")
      .radio(1058, "Flexible")
      .radio(1059, "None");
  // 1005 is labelled "metaParam:" in the curvelet dialog and "contextSize:" in the wavelet one.
  b.edit(1013, "power :").edit(1005, curvelets ? "metaParam:" : "contextSize:");
  b.edit(1007, "threshold:").edit(1130, "flexibility:");
  b.check(1046, "DifferenceView").check(1048, "LLBand");
  // Only the curvelet dialog gets these three radios, in a captionless group of their own between
  // the denoising and contrast halves.
  if (curvelets) b.new_group().radio(1184, "Amplitude").radio(1185, "Weighted").radio(1186, "Real-Imag");
  b.label("ContrastEnhLevels:").edit(1075, "(low):").edit(1076, "(high):");
  // For the wavelet dialog off is 0 and leaves the radio styles unchanged; for the curvelet dialog
  // it disables 1123, 1124, 1126 and 1128, leaving 1067, 1125, 1127 and 1129 selectable.
  const unsigned off = curvelets ? platform::control_disabled : 0u;
  b.group("&Local Contrast En")
      .radio(1067, "LocPowerLaw")
      .radio(1123, "ContextPowerLaw", off)
      .radio(1124, "LowEnh", off)
      .radio(1125, "MiddleEnh")
      .radio(1126, "HighEnh", off)
      .radio(1127, "Adaptive")
      .radio(1128, "MultiScaleAHE", off)
      .radio(1129, "None");
  b.edit(1131, "power :").edit(1132, "contextSize:");
  b.edit(1133, "1st range (0..1):").edit(1134, "2nd range (0..1):").edit(1135, "3st range:");
  b.edit(1044, "power2:").edit(1043, "flexibility:");
  // The contrast half has its own DifferenceView and LLBand checks, 1072 and 1164, besides 1046
  // and 1048 in the denoising half.
  b.check(1072, "DifferenceView").check(1164, "LLBand");
  return b.ok_cancel().build();
}

platform::Dialog_Template extra_processing() {
  Dialog_Builder b(135, "", "Brolant_ExtraProcessing");
  // Holds only the shared controls, the same ones that dialog 128 starts with.
  extra_processing_controls(b);
  return b.ok_cancel().build();
}

platform::Dialog_Template processing_quality() {
  Dialog_Builder b(137, "", "Kestrova processing quality");
  b.group("Segmentation quality")
      .radio(1116, "Ideal")
      .radio(1117, "Very good")
      .radio(1118, "Sufficient")
      .radio(1119, "Bad")
      .radio(1120, "Unacceptable");
  // The ids run 1121 and 1122, then jump to 1154 to 1156; 1116 to 1122 are also the rating radios
  // of dialog 125.
  b.group("Stroke symptoms perception")
      .radio(1121, "Much better")
      .radio(1122, "Better")
      .radio(1154, "Comparable")
      .radio(1155, "Worsen ")
      .radio(1156, "Much worse ");
  // Multiline edit 1012 takes the observer's comment, the same id that dialog 125 uses for its
  // single-line comment.
  b.label("Observer - Comment").multiline(1012, "");
  return b.ok_cancel().build();
}

platform::Dialog_Template stroke_indication() {
  Dialog_Builder b(138, "", "Stroke indication");
  // Left column top to bottom, then the right column: sites LG, LC, LD, PG, PC, PD.
  b.group("Brain");
  // The check ids follow no order: LG 1046, LC 1048, LD 1072, PG 1164, PC 1079, PD 1047.
  b.check(1046, "LG").check(1048, "LC").check(1072, "LD");
  b.check(1164, "PG").check(1079, "PC").check(1047, "PD");
  b.label("Observer - Comment").multiline(1157, "");
  b.label("Certainty of indication (1 - sure no stroke, 5 - definitely stroke)");
  return b.ok_cancel().build();
}

platform::Dialog_Template processing_presets() {
  Dialog_Builder b(139, "", "Kestrova Processing Presets");
  // A captionless group of seven presets on ids 1116 to 1122.
  b.new_group()
      .radio(1116, "MU-SE")
      .radio(1117, "MU-EE")
      .radio(1118, "MU-PP")
      .radio(1119, "MU-PP2")
      .radio(1120, "MU-DE")
      .radio(1121, "MU-DD")
      .radio(1122, "Segmentation Test");
  b.edit(1163, "Correction:  (..,-10,..,0,..,10,..)");
  return b.ok_cancel().build();
}

platform::Dialog_Template patients_list() {
  Dialog_Builder b(142, "", "Patients List");
  b.label("Study Date").label("Patient Name").list(1170);
  // There is no ok_cancel here: Process takes id 1, passed true as the OK button in window_level
  // is, Cancel takes id 2, and Preview, 1177, is added between them.
  return b.button(1, "Process", true).button(1177, "Preview").button(2, "Cancel").build();
}

}  // namespace

// Pushes the shell templates in ascending number order, 0 first and 142 last, which is why
// enhancement(true), number 136, comes after extra_processing, number 135.
void add_shell_dialogs(std::vector<platform::Dialog_Template>& out) {
  out.push_back(about());
  out.push_back(raw_parameters());
  out.push_back(bit_window());
  out.push_back(transform_rating());
  out.push_back(multiscale_custom());
  out.push_back(window_level());
  out.push_back(visualization());
  out.push_back(monitor_presets());
  out.push_back(multiscale());
  out.push_back(segmentation());
  out.push_back(enhancement(false));
  out.push_back(extra_processing());
  out.push_back(enhancement(true));
  out.push_back(processing_quality());
  out.push_back(stroke_indication());
  out.push_back(processing_presets());
  out.push_back(patients_list());
}

}  // namespace resources::detail
