// The processing option dialogs run from their templates under scripts: what they
// show, what they store on OK, what keeps them open and what Cancel leaves.
#include "shell/option_dialogs.h"

#include <gtest/gtest.h>

#include <utility>

#include "tests/shell/option_fixture.h"
#include "tests/support/test_support.h"

namespace {

using namespace option_fixture;
using Enabled = std::vector<std::pair<int, bool>>;

// The actions, then a check of each control's enabled state, then Cancel.
Actions expecting(Actions actions, const Enabled& enabled) {
  // Appends one enabled-state check per control, then Escape. The dialog therefore ends cancelled
  // and run returns 0, so only the checks decide the result.
  for (auto [control, on] : enabled) actions.push_back(act::expect_enabled(control, on));
  actions.push_back(act::escape());
  return actions;
}

using Multiscale_Dialog = Options_Test;

// Each case types the level count and expects the dialog either to accept or to stay open.
TEST_F(Multiscale_Dialog, LevelsOutsideOneToTenKeepTheDialogOpen) {
  struct Case {
    const char* text;
    bool accepted;
    int levels_after;
  };
  // 266 does not fit the 8-bit field: refused without being cut to 10.
  for (const auto& c : {Case{"0", false, 0}, {"11", false, 11}, {"266", false, 6}, {"10", true, 10}}) {
    fresh();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run(132, multiscale_dlg_proc, then_ok({act::set_text(1072, c.text)}, c.accepted)), c.accepted);
    EXPECT_EQ(Processing_Options.levels, c.levels_after);
  }
}

TEST_F(Multiscale_Dialog, PreDecompositionKernelFromTheListText) {
  struct Case {
    const char* text;
    int kernel;
    const char* name;  // "" stays as it was
  };
  // The list text must match exactly, trailing space included. "TSpline" matches nothing, yet the
  // dialog still accepts with kernel 6 and leaves the name untouched.
  for (const auto& c : {Case{"Curvelets", 6, "Curvelets"}, {"TSpline3 ", 2, "TSpline3 "}, {"TSpline", 6, ""}}) {
    fresh();
    SCOPED_TRACE(c.text);
    EXPECT_EQ(run(132, multiscale_dlg_proc, {act::check(1152), act::set_text(1151, c.text), act::enter()}), 1);
    const auto& o = Processing_Options;
    EXPECT_EQ(o.predecomposition, 1);
    EXPECT_EQ(o.filter_choice_predecomposition, c.kernel);
    EXPECT_EQ(o.predecomposition_kernel, c.kernel);
    EXPECT_EQ(o.predecomposition_name, c.name);
  }
}

TEST_F(Multiscale_Dialog, OpeningSwitchesTheDecompositionOnlyUntilCancel) {
  struct Case {
    int kind;
    std::int32_t before;
  };
  // Each case opens with a different kernel radio and a different multiscale_on value, to show
  // that opening checks that radio and that Cancel puts multiscale_on back.
  for (const auto& c : {Case{1099, 1}, {1100, 0}, {1101, 0}}) {
    fresh();
    SCOPED_TRACE(c.kind);
    Processing_Options.kernel_radio = c.kind;
    Processing_Options.multiscale_on = c.before;
    EXPECT_EQ(run(132, multiscale_dlg_proc, {act::expect_checked(c.kind, true), act::escape()}), 0);
    EXPECT_EQ(Processing_Options.multiscale_on, c.before);
  }
  // Accepted with "No decomposition": everything off.
  fresh();
  Processing_Options.kernel_radio = 1099;
  // Accepting with radio 1099 clears multiscale_on and kernel_kind and writes 255 into both
  // decomposition fields.
  EXPECT_EQ(run(132, multiscale_dlg_proc, {act::enter()}), 1);
  const auto& o = Processing_Options;
  EXPECT_EQ(o.multiscale_on, 0);
  EXPECT_EQ(o.kernel_kind, 0);
  EXPECT_EQ(o.decomposition, 255);
  EXPECT_EQ(o.kernel_2d, 255);
}

// Each case clicks radios, then checks which controls are enabled and cancels, so no stored option
// is tested here.
TEST_F(Multiscale_Dialog, EnablingFollowsKindFamilyAndKernel) {
  struct Case {
    Actions clicks;
    Enabled enabled;
  };
  const Case cases[] = {
      {{act::click(1099)},
       {{1072, false}, {1104, false}, {1103, false}, {1097, false}, {1109, false}, {1094, false}, {1137, false}}},
      {{act::click(1099), act::check(1152)}, {{1072, true}, {1151, true}, {1162, true}, {1104, false}}},
      {{act::click(1100), act::click(1104)}, {{1103, true}, {1035, false}, {1097, true}, {1109, false}, {1151, false}}},
      {{act::click(1100), act::click(1107)}, {{1102, true}, {1103, false}, {1097, false}}},
      {{act::click(1100), act::click(1108)}, {{1102, false}, {1036, false}, {1097, false}, {1104, true}}},
      {{act::click(1101), act::click(1109)}, {{1094, true}, {1137, false}, {1104, false}, {1072, true}}},
      {{act::click(1101), act::click(1112)}, {{1094, false}, {1137, true}, {1140, true}, {1097, false}}},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_EQ(run(132, multiscale_dlg_proc, expecting(c.clicks, c.enabled)), 0);
  }
}

// A family choice stores the chosen filter in both its own choice field and filter_type; ticking
// 1097 sets uwt.
TEST_F(Multiscale_Dialog, FamiliesStoreTheirFilterAndLiftingKeepsThePrevious) {
  auto& o = Processing_Options;
  EXPECT_EQ(run(132, multiscale_dlg_proc,
                {act::click(1100), act::click(1104), act::choose(1103, "Atrail   "), act::check(1097), act::enter()}),
            1);
  EXPECT_EQ(o.kernel_name, "Atrail   ");
  EXPECT_EQ(o.filter_choice_orthogonal, 27);
  EXPECT_EQ(o.filter_type, 27);
  EXPECT_EQ(o.decomposition, 0);
  EXPECT_EQ(o.uwt, 1);
  EXPECT_EQ(o.family_radio, 1104);

  // A text that is in no table keeps the dialog open.
  EXPECT_EQ(run(132, multiscale_dlg_proc, {act::click(1107), act::set_text(1102, "S+P"), act::enter(), act::escape()}),
            0);

  // These fields are preloaded with recognisable values to show that family 1108 leaves the kernel
  // name, filter type and reversibility as they were while setting decomposition 4 and clearing
  // uwt.
  o.kernel_name = "kept", o.filter_type = 9, o.reversible = 1;
  EXPECT_EQ(run(132, multiscale_dlg_proc, {act::click(1108), act::enter()}), 1);
  EXPECT_EQ(o.kernel_name, "kept");
  EXPECT_EQ(o.filter_type, 9);
  EXPECT_EQ(o.reversible, 1);
  EXPECT_EQ(o.decomposition, 4);
  EXPECT_EQ(o.uwt, 0);
  EXPECT_EQ(o.kernel_radio, 1100);
}

TEST_F(Multiscale_Dialog, TheAcBoxCountsOnlyWithKernel2D) {
  auto& o = Processing_Options;
  // Box 1162 is ticked, but kernel radio 1100 is chosen, so predecomposition_ac stays 0.
  EXPECT_EQ(run(132, multiscale_dlg_proc, {act::check(1152), act::check(1162), act::click(1100), act::enter()}), 1);
  EXPECT_EQ(o.predecomposition_ac, 0);
  // With kernel radio 1101 and the 2D kernel 1112 chosen, the same box now stores 1.
  EXPECT_EQ(run(132, multiscale_dlg_proc,
                {act::check(1162), act::click(1101), act::click(1112), act::check(1140), act::enter()}),
            1);
  EXPECT_EQ(o.predecomposition_ac, 1);
  EXPECT_EQ(o.kernel_kind, 2);
  EXPECT_EQ(o.kernel_2d, 3);
  EXPECT_EQ(o.kernel_name, "curvelets");
  EXPECT_EQ(o.all_scales_curvelets, 1);
  EXPECT_EQ(o.kernel_2d_radio, 1112);
}

TEST_F(Multiscale_Dialog, HexagonalSetsComeFromTheListFile) {
  test_support::Temp_Dir dir;
  // The list file names one set file per line; the list box shows each file's first line.
  write_file(dir.file("HEXfilterSet.ini"), "one.txt\ntwo.txt\n");
  write_file(dir.file("one.txt"), "First\n");
  write_file(dir.file("two.txt"), "Second\n");
  Shell_Windows.program_folder = dir.path().string() + "/";
  EXPECT_EQ(run(132, multiscale_dlg_proc,
                {act::click(1101), act::click(1109), act::expect_text(1094, "Second"), act::choose(1094, "First"),
                 act::enter()}),
            1);
  const auto& o = Processing_Options;
  EXPECT_EQ(o.filter_type, 1);
  // The stored kernel name is the chosen set file's full path inside program_folder, not its
  // displayed title.
  EXPECT_EQ(o.kernel_name, dir.file("one.txt"));
  EXPECT_EQ(o.hexagonal, 1);
  EXPECT_EQ(o.kernel_2d, 0);

  // Without the list file the list is empty and "Hexagonal" cannot pass.
  test_support::Temp_Dir empty;
  Shell_Windows.program_folder = empty.path().string() + "/";
  // Resets the cached list so the empty folder's missing list file is read again.
  Hex_Set_List = Hex_Set_List_Record{};
  // An empty list leaves nothing to select, so Enter is refused and only the Escape ends the
  // dialog.
  EXPECT_EQ(run(132, multiscale_dlg_proc, {act::click(1101), act::click(1109), act::enter(), act::escape()}), 0);
}

TEST_F(Multiscale_Dialog, ChoiceMappingWithoutDecompositionKeepsThePreDecomposition) {
  auto& o = Processing_Options;
  o.kernel_radio = 1099, o.predecomposition = 1, o.predecomposition_kernel = 6, o.filter_choice_predecomposition = 6;
  // This calls the mapping directly, without a dialog. With radio 1099 it keeps multiscale_on at 1
  // because predecomposition is set.
  apply_multiscale_choice();
  EXPECT_EQ(o.multiscale_on, 1);
  EXPECT_EQ(o.decomposition, 255);
  EXPECT_EQ(o.kernel_2d, 255);
  o.kernel_radio = 1100, o.family_radio = 1107, o.filter_choice_integer = 4, o.uwt = 1;
  // Family 1107 with integer choice 4 maps to "5/3-Trans", which is reversible. The same call also
  // names predecomposition kernel 6 "Curvelets" and clears uwt.
  apply_multiscale_choice();
  EXPECT_EQ(o.predecomposition_name, "Curvelets");
  EXPECT_EQ(o.kernel_name, "5/3-Trans");
  EXPECT_EQ(o.reversible, 1);
  EXPECT_EQ(o.decomposition, 3);
  EXPECT_EQ(o.uwt, 0);
}

using Segmentation_Dialog = Options_Test;

TEST_F(Segmentation_Dialog, EnablingAndPresetValuesOfTheClicks) {
  struct Case {
    Actions actions;
    Enabled enabled;
  };
  // Defaults: everything on, "Thresholding" and "LinearThreshold".
  const Case cases[] = {
      {{}, {{1003, true}, {1005, false}, {1012, true}, {1013, false}, {1007, false}, {1130, false}, {1142, false}}},
      {{act::click(1172), act::expect_text(1003, "-5"), act::expect_text(1005, "1.700000")},
       {{1005, true}, {1004, true}}},
      {{act::click(1173), act::expect_text(1003, "-20"), act::expect_text(1004, "50")}, {{1005, false}}},
      {{act::click(1120), act::expect_text(1012, "13"), act::expect_text(1013, "13")}, {{1013, true}, {1007, false}}},
      {{act::click(1122), act::expect_text(1012, "-5"), act::expect_text(1013, "50")}, {{1013, true}, {1007, false}}},
      {{act::check(1046, false)}, {{1048, false}, {1171, false}, {1003, false}, {1012, false}, {1006, false}}},
      {{act::check(1048, false)}, {{1171, false}, {1003, false}, {1005, false}, {1119, true}}},
      {{act::check(1072, false)}, {{1119, false}, {1012, false}, {1130, false}, {1003, true}}},
  };
  for (const auto& c : cases) {
    fresh();
    EXPECT_EQ(run(133, segmentation_dlg_proc, expecting(c.actions, c.enabled)), 0);
  }
}

TEST_F(Segmentation_Dialog, AcceptingStoresAndRenewsTheMasks) {
  auto& o = Processing_Options;
  // Accepting also sets drop_cached_masks, so the masks are computed again.
  EXPECT_EQ(run(133, segmentation_dlg_proc, {act::click(1122), act::click(1174), act::enter()}), 1);
  EXPECT_EQ(o.stroke_method, 3);
  EXPECT_EQ(o.stroke_method_radio, 1122);
  EXPECT_EQ(o.stroke_low_limit, -5);
  EXPECT_EQ(o.stroke_high_limit, 50);
  EXPECT_EQ(o.brain_method, 3);
  EXPECT_EQ(Study_State.drop_cached_masks, 1);

  // Unticking 1046 turns segmentation off and writes 255 into both method fields.
  EXPECT_EQ(run(133, segmentation_dlg_proc, {act::check(1046, false), act::enter()}), 1);
  EXPECT_EQ(o.segmentation_on, 0);
  EXPECT_EQ(o.brain_method, 255);
  EXPECT_EQ(o.stroke_method, 255);
  EXPECT_EQ(o.brain_segmentation, 0);
  EXPECT_EQ(o.stroke_segmentation, 0);

  // An empty real box keeps the dialog open with what was read before it stored.
  fresh();
  // Fields read before the empty real box are stored (gmm_classes 7, brain method 1 from radio
  // 1172). The stroke limit and the mask flag, which come later, keep their old values.
  EXPECT_EQ(run(133, segmentation_dlg_proc,
                {act::set_text(1006, "7"), act::click(1172), act::set_text(1005, ""), act::click(1122), act::enter(),
                 act::escape()}),
            0);
  EXPECT_EQ(o.gmm_classes, 7);
  EXPECT_EQ(o.brain_method, 1);
  EXPECT_EQ(o.brain_low_threshold, -5);
  EXPECT_EQ(o.stroke_low_limit, 10);
  EXPECT_EQ(Study_State.drop_cached_masks, 0);
}

TEST_F(Segmentation_Dialog, CancelLeavesSettingsAndAPendingRenewal) {
  Study_State.drop_cached_masks = 1;
  // Cancel keeps a renewal that was already pending and ignores the clicked presets.
  EXPECT_EQ(run(133, segmentation_dlg_proc, {act::click(1122), act::click(1173), act::escape()}), 0);
  EXPECT_EQ(Study_State.drop_cached_masks, 1);
  EXPECT_EQ(Processing_Options.stroke_low_limit, 10);
  EXPECT_EQ(Processing_Options.stroke_method, 0);
  EXPECT_EQ(Processing_Options.brain_low_threshold, -20);
}

using Enhancement_Dialogs = Options_Test;

TEST_F(Enhancement_Dialogs, LevelRangesAreCheckedAgainstTheMultiscaleLevels) {
  struct Case {
    const char *denoise_low, *denoise_high, *contrast_low, *contrast_high;
    bool accepted;
  };
  // Levels are 6 after fresh, so a contrast high of 7, a low of 0 and low above high are all
  // refused. 262 would wrap to 6 in 8 bits, yet it is still refused.
  const Case cases[] = {{"1", "6", "4", "6", true},
                        {"1", "6", "4", "7", false},
                        {"0", "6", "4", "6", false},
                        {"3", "2", "4", "6", false},
                        {"1", "262", "4", "6", false}};
  for (const auto& c : cases) {
    fresh();
    ASSERT_EQ(Processing_Options.levels, 6);
    const Actions typed = {act::set_text(1004, c.denoise_low), act::set_text(1012, c.denoise_high),
                           act::set_text(1075, c.contrast_low), act::set_text(1076, c.contrast_high)};
    EXPECT_EQ(run(134, enhancement_dlg_proc, then_ok(typed, c.accepted)), c.accepted);
  }
}

TEST_F(Enhancement_Dialogs, DenoisingRadiosEnableTheirParameters) {
  struct Case {
    int radio;
    bool power, context, threshold, flexibility;
  };
  // Each row lists the radio and whether its power, context, threshold and flexibility boxes are
  // enabled.
  const Case wavelet[] = {{1052, 1, 0, 0, 0}, {1053, 1, 1, 0, 0}, {1054, 0, 0, 1, 0}, {1055, 0, 0, 1, 1},
                          {1056, 0, 0, 1, 1}, {1057, 1, 0, 1, 0}, {1058, 0, 0, 0, 1}, {1059, 0, 0, 0, 0}};
  const Case curvelet_waveshrink = {1053, 0, 1, 0, 1};
  for (bool curvelets : {false, true}) {
    for (Case c : wavelet) {
      // In the curvelet dialog, radio 1053 enables context and flexibility instead of power.
      if (curvelets && c.radio == 1053) c = curvelet_waveshrink;
      fresh();
      SCOPED_TRACE(testing::Message() << (curvelets ? "curvelets " : "wavelets ") << c.radio);
      Enabled enabled = {{1013, c.power},       {1005, c.context},       {1007, c.threshold},
                         {1130, c.flexibility}, {1004, c.radio != 1059}, {1046, c.radio != 1059}};
      // Only the curvelet dialog has control 1184; it is off for radios 1058 and 1059.
      if (curvelets) enabled.push_back({1184, c.radio != 1059 && c.radio != 1058});
      EXPECT_EQ(run(curvelets ? 136 : 134, curvelets ? curvelet_enhancement_dlg_proc : enhancement_dlg_proc,
                    expecting({act::click(c.radio)}, enabled)),
                0);
    }
  }
}

TEST_F(Enhancement_Dialogs, ContrastRadiosEnableTheirParameters) {
  struct Case {
    int radio;
    bool context, ranges, power2;
  };
  // For every contrast radio, 1131 and 1075 stay on and 1043 stays off; only the radio-specific
  // boxes differ.
  const Case cases[] = {{1067, 0, 0, 0}, {1123, 1, 0, 0}, {1125, 0, 1, 0}, {1127, 0, 0, 1}, {1128, 0, 0, 0}};
  for (const auto& c : cases) {
    fresh();
    EXPECT_EQ(run(134, enhancement_dlg_proc,
                  expecting({act::click(c.radio)}, {{1132, c.context},
                                                    {1133, c.ranges},
                                                    {1135, c.ranges},
                                                    {1044, c.power2},
                                                    {1131, true},
                                                    {1075, true},
                                                    {1043, false}})),
              0);
  }
  // The curvelet dialog opens a remembered method it does not offer with its boxes off.
  fresh();
  // The curvelet dialog does not offer 1123, so it opens with these boxes off.
  Processing_Options.contrast_method_radio = 1123;
  EXPECT_EQ(run(136, curvelet_enhancement_dlg_proc, expecting({}, {{1131, false}, {1132, false}, {1075, false}})), 0);
}

TEST_F(Enhancement_Dialogs, NoneInBothGroupsStoresSevenTwice) {
  const Enabled all_off = {{1004, false}, {1012, false}, {1013, false}, {1005, false}, {1007, false}, {1130, false},
                           {1046, false}, {1048, false}, {1075, false}, {1076, false}, {1131, false}, {1132, false},
                           {1133, false}, {1044, false}, {1072, false}, {1164, false}};
  // Choosing 1059 and 1129 switches off every parameter box of both groups, and each group stores
  // method 7.
  Actions actions = {act::click(1059), act::click(1129)};
  for (auto [control, on] : all_off) actions.push_back(act::expect_enabled(control, on));
  actions.push_back(act::enter());
  EXPECT_EQ(run(134, enhancement_dlg_proc, actions), 1);
  EXPECT_EQ(Processing_Options.denoise_method, 7);
  EXPECT_EQ(Processing_Options.contrast_method, 7);
  EXPECT_EQ(Processing_Options.denoise_method_radio, 1059);
  EXPECT_EQ(Processing_Options.contrast_method_radio, 1129);
}

TEST_F(Enhancement_Dialogs, CurveletModesAndRealBoxes) {
  auto& o = Processing_Options;
  o.denoise_context_size = 5;
  // Radio 1185 stores curvelet mode 2. 2.5 is exact in float, so comparing with EXPECT_EQ is
  // reliable. The context size of 5 is not overwritten.
  EXPECT_EQ(run(136, curvelet_enhancement_dlg_proc,
                {act::click(1053), act::set_text(1005, "2.5"), act::click(1185), act::enter()}),
            1);
  EXPECT_EQ(o.curvelet_mode, 2);
  EXPECT_EQ(o.curvelet_mode_radio, 1185);
  EXPECT_EQ(o.curvelet_threshold, 2.5f);
  EXPECT_EQ(o.denoise_context_size, 5);

  // Not a number: passes and leaves the field; empty: keeps the dialog open.
  EXPECT_EQ(run(134, enhancement_dlg_proc, {act::set_text(1013, "abc"), act::enter()}), 1);
  EXPECT_EQ(o.denoise_power, 0.5f);
  EXPECT_EQ(run(134, enhancement_dlg_proc, {act::set_text(1013, ""), act::click(1059), act::enter(), act::escape()}),
            0);
  EXPECT_EQ(o.denoise_method, 1);  // as the dialog before left it
}

using Visualization_Dialogs = Options_Test;

TEST_F(Visualization_Dialogs, HistogramStageChecks) {
  struct Case {
    const char *regions, *clip;
    bool accepted;
  };
  // Region counts 1 and 65 are refused, and a clip of -1 is refused even with 64 regions. The last
  // accepted case leaves 2 regions.
  for (const auto& c : {Case{"1", "1.0", false}, {"65", "1.0", false}, {"64", "-1", false}, {"2", "0", true}}) {
    fresh();
    SCOPED_TRACE(c.regions);
    const Actions typed = {act::click(1053), act::set_text(1072, c.regions), act::set_text(1070, c.clip)};
    EXPECT_EQ(run(130, visualization_dlg_proc, then_ok(typed, c.accepted)), c.accepted);
  }
  EXPECT_EQ(Processing_Options.adaptive_histogram, 1);
  EXPECT_EQ(Processing_Options.clahe_regions, 2);

  // "no adaptive" turns the boxes off and keeps their fields.
  fresh();
  // Clicking 1052 disables the histogram boxes and stores 0, but keeps clahe_regions at its fresh
  // value of 4.
  Processing_Options.adaptive_histogram_radio = 1054, Processing_Options.adaptive_histogram = 2;
  EXPECT_EQ(run(130, visualization_dlg_proc, {act::click(1052), act::expect_enabled(1068, false), act::enter()}), 1);
  EXPECT_EQ(Processing_Options.adaptive_histogram, 0);
  EXPECT_EQ(Processing_Options.clahe_regions, 4);
}

TEST_F(Visualization_Dialogs, ExtraProcessingChecks) {
  struct Case {
    const char *low, *nonlinearity;
    bool accepted;
  };
  // A fractional nonlinearity and a low value of 0 keep the dialog open. coefficient_method
  // becomes 7 only when the dialog is accepted.
  for (const auto& c : {Case{"1", "10", true}, {"1", "10.5", false}, {"0", "1", false}}) {
    fresh();
    SCOPED_TRACE(c.nonlinearity);
    const Actions typed = {act::set_text(1073, c.low), act::set_text(1068, c.nonlinearity), act::click(1059)};
    EXPECT_EQ(run(135, extra_processing_dlg_proc, then_ok(typed, c.accepted)), c.accepted);
    EXPECT_EQ(Processing_Options.coefficient_method, c.accepted ? 7 : 0);
  }
  const auto& o = Processing_Options;
  EXPECT_EQ(o.decomposition, 1);
  EXPECT_EQ(o.reversible, 0);
  EXPECT_EQ(o.filter_type, 1);
  EXPECT_EQ(o.stroke_flexible, 3.0f);
  EXPECT_EQ(o.outer_roi, 13);
}

TEST_F(Visualization_Dialogs, MonitorPresetsOverAllFifteenRadios) {
  struct Case {
    int radio;
    int filter_type, levels, low, high, method, adaptive, regions, bins, dynamics_in;
    float clip;
  };
  // 9 marks a field the set leaves alone.
  const Case cases[] = {
      {1052, 55, 7, 5, 7, 3, 1, 4, 1000, 4096, 30}, {1053, 55, 7, 1, 7, 2, 0, 9, 9, 9, 9},
      {1054, 55, 7, 1, 7, 2, 0, 9, 9, 9, 9},        {1055, 55, 8, 1, 8, 2, 0, 9, 9, 9, 9},
      {1056, 55, 8, 1, 8, 2, 0, 9, 9, 9, 9},        {1057, 55, 8, 1, 8, 2, 0, 9, 9, 9, 9},
      {1058, 55, 8, 1, 8, 2, 0, 9, 9, 9, 9},        {1059, 12, 2, 1, 2, 4, 0, 9, 9, 9, 9},
      {1060, 9, 9, 9, 9, 7, 1, 4, 64, 9, 1},        {1061, 9, 9, 9, 9, 7, 1, 2, 256, 256, 30},
      {1062, 9, 9, 9, 9, 7, 1, 16, 256, 256, 30},   {1063, 9, 9, 9, 9, 7, 1, 32, 256, 256, 3},
      {1064, 9, 9, 9, 9, 7, 1, 64, 256, 256, 3},    {1065, 9, 9, 9, 9, 7, 1, 4, 256, 256, 10},
      {1066, 9, 9, 9, 9, 7, 1, 4, 256, 256, 100},
  };
  for (const auto& c : cases) {
    fresh();
    SCOPED_TRACE(c.radio);
    auto& o = Processing_Options;
    // Every tracked field is preloaded with 9 so that any field a preset leaves alone can be told
    // apart.
    o.filter_type = o.levels = o.contrast_level_low = o.contrast_level_high = 9;
    o.clahe_regions = o.clahe_bins = o.clahe_dynamics_in = 9, o.clahe_clip = 9;
    EXPECT_EQ(run(131, monitor_presets_dlg_proc, {act::click(c.radio), act::enter()}), 1);
    EXPECT_EQ(o.monitor_preset_radio, c.radio);
    EXPECT_EQ(o.filter_type, c.filter_type);
    EXPECT_EQ(o.levels, c.levels);
    EXPECT_EQ(o.contrast_level_low, c.low);
    EXPECT_EQ(o.contrast_level_high, c.high);
    EXPECT_EQ(o.coefficient_method, c.method);
    EXPECT_EQ(o.adaptive_histogram, c.adaptive);
    EXPECT_EQ(o.clahe_regions, c.regions);
    EXPECT_EQ(o.clahe_bins, c.bins);
    EXPECT_EQ(o.clahe_dynamics_in, c.dynamics_in);
    EXPECT_EQ(o.clahe_clip, c.clip);
    EXPECT_EQ(o.histogram_equalization, 1);
  }
  // Cancel changes nothing; a histogram set shows up in the visualisation dialog.
  EXPECT_EQ(run(131, monitor_presets_dlg_proc, {act::click(1061), act::escape()}), 0);
  EXPECT_EQ(Processing_Options.monitor_preset_radio, 1066);
  EXPECT_EQ(run(131, monitor_presets_dlg_proc, {act::click(1061), act::enter()}), 1);
  // Storing preset 1061 makes the visualisation dialog open with 1053 checked.
  EXPECT_EQ(run(130, visualization_dlg_proc, {act::expect_checked(1053, true), act::escape()}), 0);
}

TEST_F(Visualization_Dialogs, CustomMultiscaleDialog) {
  test_support::Temp_Dir empty;
  // With an empty program folder the hex list file is missing, so every run first answers the
  // "Can't read file!!!" box and then the dialog.
  Shell_Windows.program_folder = empty.path().string() + "/";
  const std::string list_file = empty.file("HEXfilterSet.ini");
  auto script = [&](Actions actions) {
    return platform::headless::Script()
        .box(platform::box_ok, list_file, "Can't read file!!!")
        .dialog(128, std::move(actions));
  };
  auto& o = Processing_Options;
  {
    // "Reversible" writes at once; Cancel puts it back.
    platform::headless::Session session(
        script({act::click(1049), act::expect_enabled(1063, false), act::expect_enabled(1034, true), act::escape()}));
    EXPECT_EQ(platform::dialog_box(resources::dialog(128), platform::Window{}, multiscale_custom_dlg_proc), 0);
  }
  EXPECT_EQ(o.reversible, 0);
  {
    platform::headless::Session session(script({act::click(1049), act::choose(1034, "5/3-Trans"), act::enter()}));
    EXPECT_EQ(platform::dialog_box(resources::dialog(128), platform::Window{}, multiscale_custom_dlg_proc), 1);
  }
  EXPECT_EQ(o.reversible, 1);
  EXPECT_EQ(o.kernel_name, "5/3-Trans");
  // Choosing "5/3-Trans" stores choice 4 in both the reversible choice and filter_type, and
  // selects decomposition 0 with radio 1062.
  EXPECT_EQ(o.filter_choice_reversible, 4);
  EXPECT_EQ(o.filter_type, 4);
  EXPECT_EQ(o.decomposition, 0);
  EXPECT_EQ(o.decomposition_radio, 1062);
}

}  // namespace
