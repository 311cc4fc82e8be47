// The presets of the Run chain, the preset menu and the presets dialog, and the
// decomposition each Run variant ends up with once Start Detection maps the choices.
#include "shell/presets.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "shell/option_dialogs.h"
#include "tests/shell/option_fixture.h"

namespace {

using namespace option_fixture;
using Presets = Options_Test;

// Every field a preset may write starts at S; a preset that leaves a field alone
// leaves S there.
constexpr double S = 99;

// Pairs a field's name, for failure messages, with a getter that widens the value to double, so
// fields of any number type fit one table, and a marker that writes 99 into it.
struct Field {
  const char* name;
  std::function<double(const Processing_Options_Record&)> get;
  std::function<void(Processing_Options_Record&)> mark;
};

// Stringizes the member name and writes the literal 99, the same value as S, so a field the preset
// leaves alone reads back as S.
#define FIELD(f)                                                                                                     \
  Field {                                                                                                            \
#f, [](const Processing_Options_Record& o) { return double(o.f); },                                              \
                                                                     [](Processing_Options_Record & o) { o.f = 99; } \
  }

// One field's expected value after each of the six calls; the array index is the step passed to
// set_run_preset.
struct Row {
  Field field;
  std::array<double, 6> steps;  // set_run_preset steps 0..4 and 5 (outside the chain)
};

// For each step, every listed field is marked with S, one preset is applied, and every field is
// read back. At step 5 only the three limits change (-20, 50, 10), which every step writes.
TEST_F(Presets, RunChainSetsStepByStep) {
  // The float 0.2f widened to double; a plain 0.2 literal would not compare equal to a field that
  // holds 0.2f.
  const double f02 = double(0.2f);
  const Row rows[] = {
      {FIELD(brain_low_threshold), {-20, -20, -20, -20, -20, -20}},
      {FIELD(brain_high_threshold), {50, 50, 50, 50, 50, 50}},
      {FIELD(stroke_low_limit), {10, 10, 10, 10, 10, 10}},
      {FIELD(segmentation_on), {1, 1, S, S, S, S}},
      {FIELD(brain_segmentation), {1, 1, S, S, S, S}},
      {FIELD(stroke_segmentation), {1, 1, S, S, S, S}},
      {FIELD(brain_method), {2, 2, 2, 2, 2, S}},
      {FIELD(stroke_method), {1, 1, 1, 1, 1, S}},
      {FIELD(multiscale_on), {0, 1, 1, 1, 1, S}},
      {FIELD(predecomposition), {0, 1, 0, 0, 0, S}},
      {FIELD(use_slice_cache), {0, 0, 1, 0, 1, S}},
      {FIELD(predecomposition_kernel), {S, 1, 1, 1, 6, S}},
      {FIELD(filter_choice_predecomposition), {S, 1, 1, 1, 6, S}},
      {FIELD(predecomposition_levels), {S, S, S, S, 6, S}},
      {FIELD(predecomposition_angles), {S, S, S, S, 8, S}},
      {FIELD(predecomposition_threshold), {S, S, S, S, 3, S}},
      {FIELD(levels), {S, 6, 6, 6, 6, S}},
      {FIELD(curvelet_angles), {S, 8, 8, 8, 8, S}},
      {FIELD(kernel_kind), {S, 1, 2, 2, 1, S}},
      {FIELD(decomposition), {S, 0, 0, 0, 2, S}},
      {FIELD(kernel_2d), {S, 255, 3, 3, 2, S}},
      {FIELD(hexagonal), {S, 0, 0, 0, 0, S}},
      {FIELD(all_scales_curvelets), {S, 0, 0, 0, 0, S}},
      {FIELD(uwt), {S, 0, 0, 0, 0, S}},
      {FIELD(filter_choice_orthogonal), {S, 27, 27, 27, S, S}},
      {FIELD(filter_choice_experimental), {S, S, S, S, 1, S}},
      {FIELD(filter_type), {S, 27, 27, 27, 1, S}},
      {FIELD(reversible), {S, 1, 1, 1, 0, S}},
      {FIELD(denoise_method), {S, 2, 1, 1, 1, S}},
      {FIELD(denoise_threshold), {S, f02, f02, f02, f02, S}},
      {FIELD(denoise_level_low), {S, 1, 1, 1, 1, S}},
      {FIELD(denoise_level_high), {S, 6, 6, 6, 6, S}},
      {FIELD(denoise_ll_band), {S, 0, 0, 0, 0, S}},
      {FIELD(denoise_difference_view), {S, 0, 0, 0, 0, S}},
      {FIELD(contrast_method), {S, 7, 7, 7, 7, S}},
      {FIELD(curvelet_mode), {S, S, 1, 1, 1, S}},
      {FIELD(curvelet_threshold), {S, S, 3, 3, 3, S}},
      {FIELD(histogram_equalization), {1, 1, 1, 1, 1, S}},
      {FIELD(adaptive_histogram), {0, 0, 0, 0, 0, S}},
      {FIELD(denoise_method_radio), {1059, 1054, 1053, 1053, 1058, S}},
      {FIELD(contrast_method_radio), {1129, 1129, 1129, 1129, 1129, S}},
      {FIELD(family_radio), {1104, 1104, 1104, 1104, 1106, S}},
      {FIELD(brain_method_radio), {1173, 1173, 1173, 1173, 1173, S}},
      {FIELD(stroke_method_radio), {1120, 1120, 1120, 1120, 1120, S}},
      {FIELD(kernel_radio), {1099, 1100, 1101, 1101, 1100, S}},
      {FIELD(kernel_2d_radio), {S, S, 1112, 1112, 1112, S}},
  };
  // fresh() runs on each pass so a step starts from defaults rather than from the previous step's
  // writes, and the marking makes untouched fields visible as S.
  for (int step = 0; step <= 5; ++step) {
    fresh();
    for (const auto& row : rows) row.field.mark(Processing_Options);
    std::string name = "before";
    set_run_preset(step, name);
    // Steps 0..4 put their name from run_preset_names into `name`; step 5 leaves it as it was.
    EXPECT_EQ(name, step < 5 ? run_preset_names[step] : "before");
    for (const auto& row : rows)
      EXPECT_EQ(row.field.get(Processing_Options), row.steps[static_cast<std::size_t>(step)])
          << row.field.name << " after step " << step;
  }
}

// Checks the values that remain after apply_multiscale_choice has mapped each Run preset's
// choices, not the raw preset values checked above.
TEST_F(Presets, EachRunVariantRunsItsDecomposition) {
  struct Effective {
    int kernel_kind, decomposition, kernel_2d, multiscale_on, reversible, filter_type, predecomposition;
    const char* kernel_name;  // null: not looked at
  };
  const Effective variants[5] = {
      {0, 255, 255, 0, 0, 1, 0, nullptr},     // segm
      {1, 0, 255, 1, 0, 27, 1, "Atrail   "},  // MU-SE, after "TSpline2 "
      {2, 255, 3, 1, 0, 27, 0, nullptr},      // MU-DE: curvelets
      {2, 255, 3, 1, 0, 27, 0, nullptr},      // MU-PP: curvelets
      {1, 2, 255, 1, 0, 1, 0, "TSpline2 "},   // MU-DD
  };
  std::string name;
  // The steps run in order on one options record with no reset between them, so each variant
  // starts from what the previous step and its mapping left.
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(run_preset_names[step]);
    set_run_preset(step, name);
    apply_multiscale_choice();
    const auto& o = Processing_Options;
    const Effective& e = variants[step];
    EXPECT_EQ(o.kernel_kind, e.kernel_kind);
    EXPECT_EQ(o.decomposition, e.decomposition);
    EXPECT_EQ(o.kernel_2d, e.kernel_2d);
    EXPECT_EQ(o.multiscale_on, e.multiscale_on);
    EXPECT_EQ(o.reversible, e.reversible);
    EXPECT_EQ(o.filter_type, e.filter_type);
    EXPECT_EQ(o.predecomposition, e.predecomposition);
    if (e.kernel_name) {
      EXPECT_EQ(o.kernel_name, e.kernel_name);
    }
    // Only MU-SE expects predecomposition on here, and its predecomposition name must then be
    // "TSpline2 ".
    if (e.predecomposition) {
      EXPECT_EQ(o.predecomposition_name, "TSpline2 ");
    }
  }
}

// A menu preset differs from the Run chain. The menu's MU-DD turns predecomposition on, clears the
// slice cache, shows the difference view and asks to drop cached masks. The later Run step 4 turns
// predecomposition off and the cache on.
TEST_F(Presets, MenuPresetsRunAlone) {
  auto& o = Processing_Options;
  std::string name;
  o.brain_low_threshold = 1;
  set_menu_preset(4, name);
  EXPECT_EQ(name, "MU-DD");
  EXPECT_EQ(Study_State.drop_cached_masks, 1);
  EXPECT_EQ(o.predecomposition, 1);
  EXPECT_EQ(o.predecomposition_kernel, 6);
  EXPECT_EQ(o.use_slice_cache, 0);
  EXPECT_EQ(o.denoise_difference_view, 1);
  EXPECT_EQ(o.brain_low_threshold, 1);  // the menu's MU-DD leaves the limits
  set_run_preset(4, name);
  EXPECT_EQ(o.predecomposition, 0);
  EXPECT_EQ(o.use_slice_cache, 1);

  // Menu preset 1 does write the brain low threshold. Preset 0 names itself "segm " with a
  // trailing space and writes the orthogonal filter choice 2, not the Run chain's 27.
  fresh();
  o.brain_low_threshold = 1;
  set_menu_preset(1, name);
  EXPECT_EQ(o.brain_low_threshold, -20);
  set_menu_preset(0, name);
  EXPECT_EQ(name, "segm ");
  EXPECT_EQ(o.levels, 6);
  EXPECT_EQ(o.filter_choice_orthogonal, 2);
  EXPECT_EQ(o.reversible, 1);
  EXPECT_EQ(o.denoise_method, 7);
  EXPECT_EQ(o.kernel_radio, 1099);

  // Menu index 7 leaves the name alone but still drops cached masks.
  fresh();
  name = "kept";
  set_menu_preset(7, name);
  EXPECT_EQ(name, "kept");
  EXPECT_EQ(Study_State.drop_cached_masks, 1);
  EXPECT_EQ(o.brain_method, 0);
}

// After Run step 2 the multiscale dialog opens with 1101 and 1112 checked and 1100 unchecked,
// matching kernel_radio and kernel_2d_radio from the table above. Escape closes it with result 0.
TEST_F(Presets, TheMultiscaleDialogShowsWhatAPresetChose) {
  std::string name;
  set_run_preset(2, name);
  EXPECT_EQ(run(132, multiscale_dlg_proc,
                {act::expect_checked(1101, true), act::expect_checked(1112, true), act::expect_checked(1100, false),
                 act::escape()}),
            0);
}

// The switches are set first so the last checks can show that no run of the dialog writes them.
// Each run reopens dialog 139 on the record the previous run left.
TEST_F(Presets, PresetsDialogSets) {
  auto& o = Processing_Options;
  o.segmentation_on = 0, o.use_slice_cache = 1;
  // Cancel writes nothing.
  EXPECT_EQ(run(139, presets_dlg_proc, {act::expect_checked(1122, true), act::click(1117), act::escape()}), 0);
  // After Escape, brain_method still holds its fresh value even though 1117 was clicked.
  EXPECT_EQ(o.brain_method, 0);

  // With 1122 checked by default, the -3 typed into 1163 lowers the stroke limit to 7; choosing
  // 1117 below brings it back to 10. OK also sets the kernel, multiscale and stroke method values
  // and asks to drop cached masks.
  EXPECT_EQ(run(139, presets_dlg_proc, {act::set_text(1163, "-3"), act::enter()}), 1);
  EXPECT_EQ(o.stroke_low_limit, 7);
  EXPECT_EQ(o.kernel_kind, 1);
  EXPECT_EQ(o.multiscale_on, 1);
  EXPECT_EQ(o.kernel_radio, 1100);
  EXPECT_EQ(o.stroke_method, 2);
  EXPECT_EQ(o.stroke_method_radio, 1121);
  EXPECT_EQ(Study_State.drop_cached_masks, 1);

  // The dialog reopens with 1122 still checked and -3 still in 1163, so it shows its last choice
  // and offset. Choosing 1117 writes kernel 4 and restores the limits, and the kernel radio stays
  // at 1100.
  EXPECT_EQ(run(139, presets_dlg_proc,
                {act::expect_checked(1122, true), act::expect_text(1163, "-3"), act::click(1117), act::enter()}),
            1);
  EXPECT_EQ(o.predecomposition_kernel, 4);
  EXPECT_EQ(o.stroke_low_limit, 10);
  EXPECT_EQ(o.brain_low_threshold, -20);
  EXPECT_EQ(o.kernel_radio, 1100);

  // 1117 is now shown as the remembered choice. 1121 turns predecomposition on with kernel 6 and
  // thresholds 4 and 1.
  EXPECT_EQ(run(139, presets_dlg_proc, {act::expect_checked(1117, true), act::click(1121), act::enter()}), 1);
  EXPECT_EQ(o.predecomposition, 1);
  EXPECT_EQ(o.predecomposition_threshold, 4.0f);
  EXPECT_EQ(o.curvelet_threshold, 1.0f);
  EXPECT_EQ(o.predecomposition_kernel, 6);

  // 1119 raises the curvelet threshold to 6 and moves the kernel radio to 1101.
  EXPECT_EQ(run(139, presets_dlg_proc, {act::click(1119), act::enter()}), 1);
  EXPECT_EQ(o.curvelet_threshold, 6.0f);
  EXPECT_EQ(o.kernel_radio, 1101);
  // None of the dialog's sets touches the switches or the slice cache.
  EXPECT_EQ(o.segmentation_on, 0);
  EXPECT_EQ(o.use_slice_cache, 1);
}

}  // namespace
