/*
 * Checks the built-in resource tables against hand-written expectations. It covers dialog
 * templates looked up by number or name, with their controls' ids, kinds and some texts, and the
 * fixed layout and flag details of a few of them. It also runs one real template headless through
 * a small dialog procedure. The menu tests cover command ids, item texts, top-level order, popups
 * and item states, and the last test checks the accelerator and icon lookups. expected_dialogs
 * builds each control list from small pieces with range and join, and the first test walks that
 * list and also compares its length with the number of templates the resources hold.
 */
#include "resources/resources.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/dialog.h"
#include "platform/headless_gtest.h"
#include "platform/menu.h"
#include "platform/window.h"

namespace {

using platform::Control_Kind;
// Short aliases for platform::Control_Kind keep the expected control lists below compact.
constexpr Control_Kind edit = Control_Kind::edit;
constexpr Control_Kind multi = Control_Kind::multiline_edit;
constexpr Control_Kind radio = Control_Kind::radio_button;
constexpr Control_Kind check = Control_Kind::check_box;
constexpr Control_Kind combo = Control_Kind::combo_box;
constexpr Control_Kind button = Control_Kind::push_button;
constexpr Control_Kind bar = Control_Kind::scroll_bar;
constexpr Control_Kind text = Control_Kind::static_text;
constexpr Control_Kind list = Control_Kind::list_box;

// One control a template must hold: it is found by id, its kind must match, and its text is
// compared only when text is non-null, so two-member entries skip the text check.
struct Expected_Control {
  int id;
  Control_Kind kind;
  const char* text = nullptr;  // checked when given
};

// One expected template: a non-zero number selects lookup by number, and 0 selects lookup by name,
// which only the about box uses. The controls are what must be present, not everything the
// template holds.
struct Expected_Dialog {
  int number;
  const char* name;
  const char* title;
  std::vector<Expected_Control> controls;
};

// Makes one text-less entry of one kind for every id from first to last inclusive: range(1052,
// 1055, radio) gives four radios, and first > last gives an empty list.
std::vector<Expected_Control> range(int first, int last, Control_Kind kind) {
  std::vector<Expected_Control> out;
  for (int id = first; id <= last; ++id) out.push_back({id, kind});
  return out;
}

// Concatenates the parts in order and keeps duplicates. Each expected entry is checked on its own,
// so a later entry can add a text check for an id an earlier range already covered, as dialog 131
// does for 1052 and 1066.
std::vector<Expected_Control> join(std::initializer_list<std::vector<Expected_Control>> parts) {
  std::vector<Expected_Control> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The closing pair most templates end with: ids 1 and 2 with their button texts.
const std::vector<Expected_Control> ok_cancel{{1, button, "OK"}, {2, button, "Cancel"}};

// Builds a fresh list on every call; the first test calls it twice, and the list must have exactly
// as many entries as resources::all_dialogs() holds.
std::vector<Expected_Dialog> expected_dialogs() {
  // Controls shared by dialogs 134 and 136, which each append their own entries after these.
  const auto enhancement = join({{{1003, edit}, {1004, edit}, {1012, edit}},
                                 range(1052, 1059, radio),
                                 {{1013, edit}, {1005, edit}, {1007, edit}, {1130, edit}, {1046, check}, {1048, check},
                                  {1075, edit}, {1076, edit}, {1067, radio}},
                                 range(1123, 1129, radio),
                                 {{1131, edit}, {1132, edit}},
                                 range(1133, 1135, edit),
                                 {{1044, edit}, {1043, edit}, {1072, check}, {1164, check}},
                                 ok_cancel});
  // Controls shared by dialog 135, which is exactly this list, and dialog 128, which extends it
  // with combos, radios and checks.
  const auto extra = join({{{1072, edit}, {1073, edit}, {1074, edit}, {1068, edit}},
                           range(1052, 1059, radio),
                           {{1070, edit}, {1038, edit}, {1039, edit}},
                           range(1040, 1042, edit),
                           {{1046, check, "Histogram Equalization"}, {1047, check}, {1048, check}},
                           ok_cancel});
  // Each entry is {number, name, title, controls}; only the about box has number 0 and is found by
  // its name.
  return {
      {0, "ABOUT", "", {{1, button, "OK"}}},
      {101, "", "", join({{{10, radio, "8 Bits"}, {11, radio, "16 Bits"}, {1003, edit}, {1004, edit}, {1012, edit}},
                         ok_cancel})},
      {112, "", "        View_adjust", {{10, bar}, {11, bar}, {12, text}, {13, text}}},
      {125, "", "Ocena obrazu po przekształceniach",
       join({range(1116, 1122, radio), {{1119, radio, "porównywalna"}, {1003, edit}, {1004, edit}, {1012, edit}},
             ok_cancel})},
      {128, "", "Vesk_MultiscaleCustom",
       join({extra,
             {{1033, combo}, {1034, combo}, {1062, radio, "dyadic"}, {1063, radio, "UWT"}, {1049, check, "Reversible"},
              {1050, check, "LL"}, {1079, check, "HEX"}, {1094, combo}, {1069, edit}, {1071, edit}}})},
      {129, "", "Adjust Window/Level", {{21, bar}, {22, bar}, {23, text}, {24, text}}},
      {130, "", "Brolant_Visualization",
       join({range(1052, 1055, radio),
             {{1072, edit}, {1068, edit}, {1069, edit}, {1070, edit}, {1038, edit}, {1039, edit}, {1046, check}},
             ok_cancel})},
      {131, "", "Vesk_Presets", join({range(1052, 1066, radio), {{1052, radio, "MDefault"}, {1066, radio, "HStroke6"}}, ok_cancel})},
      {132, "", "Kestrova_Multiscale",
       join({{{1072, edit}, {1152, check, "Pre decomposition"}, {1151, combo}, {1159, edit}, {1160, edit},
              {1158, edit}, {1162, check}},
             range(1099, 1101, radio), range(1104, 1108, radio),
             {{1103, combo}, {1035, combo}, {1036, combo}, {1102, combo}, {1097, check, "UWT"}},
             range(1109, 1112, radio),
             {{1094, combo}, {1137, edit}, {1140, check, "All scales curvelets"}},
             ok_cancel})},
      {133, "", "Kestrova_Segmentation",
       join({{{1046, check}, {1048, check}, {1072, check}, {1006, edit}},
             range(1171, 1174, radio), range(1119, 1122, radio),
             {{1003, edit}, {1004, edit}, {1005, edit}, {1012, edit}, {1013, edit}, {1007, edit}, {1130, edit},
              {1142, edit}},
             ok_cancel})},
      {134, "", "Kestrova_Enhancement", join({enhancement, {{1053, radio, "ContextPowerLaw"}}})},
      {135, "", "Brolant_ExtraProcessing", extra},
      {136, "", "Kestrova_Curvelet_Enhancement",
       join({enhancement, range(1184, 1186, radio), {{1053, radio, "Waveshrink"}}})},
      {137, "", "Kestrova processing quality",
       join({range(1116, 1122, radio), range(1154, 1156, radio), {{1012, multi}}, ok_cancel})},
      {138, "", "Stroke indication",
       join({{{1046, check}, {1048, check}, {1072, check}, {1164, check}, {1079, check}, {1047, check},
              {1157, multi}},
             ok_cancel})},
      {139, "", "Kestrova Processing Presets",
       join({range(1116, 1122, radio), {{1122, radio, "Segmentation Test"}, {1163, edit}}, ok_cancel})},
      {142, "", "Patients List",
       {{1170, list}, {1, button, "Process"}, {1177, button, "Preview"}, {2, button, "Cancel"}}},
      {109, "", "MBWT", join({{{1033, combo}, {1072, edit}, {1068, edit}}, ok_cancel})},
      {115, "", "SPIHT Original",
       join({{{1043, edit}, {1042, edit}, {1048, check, "Binary"}, {1046, check, "Reversible"}}, ok_cancel})},
      {117, "", "JPEG2000 (VM 8.6)",
       join({{{1055, edit}, {1056, edit}, {1060, edit}, {1033, combo}, {1034, combo}, {1141, check}},
             range(1089, 1095, radio), range(1077, 1080, radio), range(1081, 1085, radio),
             {{1057, edit}, {1058, edit}, {1059, edit}, {1075, edit}, {1046, check, "Tiles"}, {1061, edit},
              {1065, edit}},
             ok_cancel})},
      {118, "", "ROIS selection", join({range(1138, 1141, edit), ok_cancel})},
      {119, "", "VAM presentation", join({range(1142, 1148, edit), {{1081, edit}}, range(1082, 1087, edit), ok_cancel})},
      {120, "", "SPIHT_experimental",
       join({range(1055, 1057, edit), {{1033, combo}, {1034, combo}},
             {{1062, radio}, {1063, radio}, {1064, radio}, {1065, radio}, {1066, radio}, {1067, radio},
              {1068, radio}, {1071, radio}, {1073, radio, "FBI"}, {1163, radio, "uniform+quincunx"}},
             {{1046, check, "REVERSIBLE WAVELETS"}, {1048, check, "Lossless"}, {1058, edit}, {1059, edit},
              {1075, edit}, {1061, edit}},
             range(1159, 1162, edit), range(1167, 1170, edit), ok_cancel})},
      {121, "", "MBWT Experimental",
       join({{{1033, combo}, {1072, edit}, {1068, edit}, {1069, edit}, {1070, edit}},
             range(1038, 1042, edit), range(1062, 1067, radio), range(1052, 1056, radio), range(1057, 1060, radio),
             {{1073, radio, "spiht"}}, ok_cancel})},
      {124, "", "JPEG-LS",
       join({{{1046, check, "Lossy Compression"}, {1095, edit}, {1048, check}, {1096, edit}, {1072, check}},
             range(1097, 1099, edit), ok_cancel})},
  };
}

// For each expected template, checks its title, then each listed control's presence and kind, and
// its text when given. Finally it checks that no non-negative id occurs twice among all of the
// template's controls. ASSERT_NE stops the whole test at the first template or control that is
// missing.
TEST(ResourcesDialogs, EveryTemplateHasItsControlsWithTheRightKinds) {
  for (const auto& e : expected_dialogs()) {
    // Because 0 selects the name lookup, a template actually numbered 0 cannot be reached by
    // number here.
    const platform::Dialog_Template* t = e.number ? resources::dialog(e.number) : resources::dialog(e.name);
    ASSERT_NE(t, nullptr) << e.number << " " << e.name;
    // Adds the template's label to every failure below, so a failed control check names its
    // dialog.
    SCOPED_TRACE(t->label());
    EXPECT_EQ(t->title, e.title);
    for (const auto& c : e.controls) {
      const platform::Control_Template* ct = t->control(c.id);
      ASSERT_NE(ct, nullptr) << "control " << c.id;
      EXPECT_EQ(ct->kind, c.kind) << "control " << c.id;
      if (c.text) {
        EXPECT_EQ(ct->text, c.text) << "control " << c.id;
      }
    }
    // Numbered controls are unique within a template.
    std::set<int> ids;
    // Walks every control the template holds, listed or not; negative ids are skipped, so
    // unnumbered controls may share one, and insert's .second is false for an id already seen.
    for (const auto& c : t->controls)
      if (c.id >= 0) {
        EXPECT_TRUE(ids.insert(c.id).second) << "control " << c.id << " twice";
      }
  }
  // An extra template the list does not name fails here even though every listed one passed.
  EXPECT_EQ(resources::all_dialogs().size(), expected_dialogs().size());
  // An unknown number and the empty name both give nullptr.
  EXPECT_EQ(resources::dialog(999), nullptr);
  EXPECT_EQ(resources::dialog(""), nullptr);
}

// Checks the about box by position: four controls, the first centred text, the second a static
// icon whose text must be a known icon name. The control with id 1 is the default, with fixed
// geometry.
TEST(ResourcesDialogs, AboutBoxHasItsFixedLayout) {
  const platform::Dialog_Template* t = resources::dialog("ABOUT");
  ASSERT_NE(t, nullptr);
  // Packing both sides into std::array compares all four values in one expectation and prints them
  // together on failure.
  EXPECT_EQ((std::array<int, 4>{t->x, t->y, t->width, t->height}), (std::array<int, 4>{10, 10, 106, 52}));
  EXPECT_EQ(t->font, "MS Sans Serif");
  EXPECT_EQ(t->font_size, 8);
  ASSERT_EQ(t->controls.size(), 4u);
  EXPECT_EQ(t->controls[0].text, "Kestrova v1.0");
  EXPECT_TRUE(t->controls[0].flags & platform::control_centered);
  EXPECT_EQ(t->controls[1].kind, Control_Kind::static_icon);
  EXPECT_EQ(t->controls[1].text, "MOJA_IKONA1");
  EXPECT_TRUE(resources::has_icon(t->controls[1].text));
  // control(1) looks a control up by id, unlike controls[1] above, which is by position.
  EXPECT_TRUE(t->control(1)->flags & platform::control_default);
  EXPECT_EQ((std::array<int, 4>{t->control(1)->x, t->control(1)->y, t->control(1)->width, t->control(1)->height}),
            (std::array<int, 4>{48, 30, 32, 14}));
}

// Dereferences the lookups unchecked, so every dialog number and control id used here must exist;
// the lists in expected_dialogs include each of them.
TEST(ResourcesDialogs, DisabledControlsAndRadioGroupsAsTheTemplatesHoldThem) {
  EXPECT_TRUE(resources::dialog(134)->control(1003)->flags & platform::control_disabled);
  EXPECT_TRUE(resources::dialog(115)->control(1042)->flags & platform::control_disabled);
  // In dialog 136 the radios 1123..1129 alternate: these four are disabled, and the three in the
  // next loop are enabled.
  for (int id : {1123, 1124, 1126, 1128})
    EXPECT_TRUE(resources::dialog(136)->control(id)->flags & platform::control_disabled) << id;
  for (int id : {1125, 1127, 1129})
    EXPECT_FALSE(resources::dialog(136)->control(id)->flags & platform::control_disabled) << id;
  // One choice over both groups of dialog 131; two groups in dialog 137.
  EXPECT_FALSE(resources::dialog(131)->control(1060)->flags & platform::control_group);
  // 1121 carries control_group, so rating_proc can keep a separate checked radio in each of the
  // two ranges it sets.
  EXPECT_TRUE(resources::dialog(137)->control(1121)->flags & platform::control_group);
}

// A radio click in a real template checks within its group only.
platform::Lresult rating_proc(platform::Window d, unsigned m, platform::Wparam wp, platform::Lparam) {
  // On init, checks 1119 within ids 1116..1120 and 1154 within 1121..1156, then returns 1; these
  // are the states the headless script inspects.
  if (m == platform::msg_init_dialog) {
    platform::check_radio_button(d, 1116, 1120, 1119);
    platform::check_radio_button(d, 1121, 1156, 1154);
    return 1;
  }
  // Any command id of 2 or below ends the dialog: id 1 gives a result of 1 and any other id gives
  // 0. Other messages return 0.
  if (m == platform::msg_command && platform::low_word(wp) <= 2) {
    platform::end_dialog(d, platform::low_word(wp) == 1);
    return 1;
  }
  return 0;
}

TEST(ResourcesDialogs, RealTemplateRunsHeadless) {
  namespace act = platform::headless::act;
  // Against dialog 137 the script confirms 1119 starts checked, clicks 1117 and expects 1119
  // cleared since both share a group. It then confirms 1154 in the other group is still checked,
  // types two lines into multiline edit 1012 and presses Enter.
  platform::headless::Session session(platform::headless::Script().dialog(
      137, {act::expect_checked(1119, true), act::click(1117), act::expect_checked(1119, false),
            act::expect_checked(1154, true), act::set_text(1012, "widoczny\r\nudar"), act::enter()}));
  // Enter reaches rating_proc as command 1, so dialog_box returns 1; the session constructed above
  // must stay alive across this call.
  EXPECT_EQ(platform::dialog_box(resources::dialog(137), platform::Window{}, rating_proc, 0), 1);
}

// Each case names a menu resource and the command ids it must contain, with their item texts.
TEST(ResourcesMenus, MenusHoldTheirCommandsAndTexts) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, const char*>> items;
  };
  const Case cases[] = {
      {"MdiMenuInit", {{40118, "Open_Patients_List"}, {40078, "&Open_Study"}, {40001, "&About"}, {13, "E&xit"}}},
      {"MdiMenuRecon",
       {{40106, "S&ave_Study"}, {40012, "&Save_Series"}, {30, "&Tile"}, {40115, "Prev_Slice(&Z)"},
        {40116, "Next_Slice(&X)"}, {40105, "&New_Study"}, {40120, "E&xit"}}},
      {"MdiMenuOpen",
       {{40086, "&Run_Kestrova"}, {40097, "90/40"}, {40095, "120/40"}, {40096, "150/50"}, {30, "&Tile"},
        {40107, "Open_Saved_S&eries"}, {40088, "Open_Saved_S&tudy"}, {40113, "Prev_Slice(&Z)"},
        {40114, "Next_Slice(&X)"}, {40119, "E&xit"}, {40005, "Open"}, {40015, "Save as"}, {12, "&Close"},
        {40018, "SPIHT"}, {40024, "MBWT"}, {40025, "JPEG2000"}, {40032, "JPEG-LS"}, {40028, "SPIHT_E"},
        {40011, "MBWT_e"}, {40033, "JPEG-LS_e"}, {40030, "Image Quality Comparison"},
        {40031, "Diagnostic Accuracy Measure"}, {40070, "Enhancement Comparison"}, {40072, "Start"},
        {40073, "CloseAll"}, {13, "E&xit"}, {40123, "PP"}, {40125, "SE"}, {40121, "DD"}, {40122, "DE"},
        {40065, "MultiscaleDecomposition"}, {40064, "Segmentation"}, {40066, "Denoising && Contrast Enhancement"},
        {40059, "Start Visualization (single image only)"}, {40061, "Visualization (single image only)"},
        {40067, "ExtraProcessing"}, {40058, "Start Detection"}, {40029, "Information"}, {40016, "Bitmap_adjust"},
        {40083, "Window/Level"}, {31, "&Cascade\tShift+F5"}, {32, "Arrange &Icons"}, {33, "Close &All"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // load_menu builds a live menu from the stored resource and converts to false on failure,
    // which the next line checks.
    const platform::Menu menu = platform::load_menu(resources::menu(c.name));
    ASSERT_TRUE(menu);
    for (const auto& [command, text] : c.items) {
      EXPECT_TRUE(platform::menu_has_command(menu, command)) << command;
      // The first item with a command is found first ("&Run_Kestrova" before "All").
      if (command != 40086 && command != 40088 && command != 30 && command != 13) {
        EXPECT_EQ(platform::menu_item_text(menu, command), text) << command;
      }
    }
    // Each loaded menu is released before the next case.
    platform::destroy_menu(menu);
  }
  // An unknown name gives nullptr, and loading nullptr yields a false menu.
  EXPECT_EQ(resources::menu("MdiMenuRect"), nullptr);
  EXPECT_FALSE(platform::load_menu(resources::menu("MdiMenuRect")));
}

// The init menu has 4 top-level items and the open menu 12. Position 0 of init and position 2 of
// open have no popup, while position 1 of open does.
TEST(ResourcesMenus, TopLevelOrderAndWindowListPositionsHoldNoPopup) {
  const platform::Menu init = platform::load_menu(resources::menu("MdiMenuInit"));
  const platform::Menu open = platform::load_menu(resources::menu("MdiMenuOpen"));
  EXPECT_EQ(platform::menu_item_count(init), 4);
  EXPECT_EQ(platform::menu_item_count(open), 12);
  EXPECT_FALSE(platform::sub_menu(init, 0));
  EXPECT_FALSE(platform::sub_menu(open, 2));
  EXPECT_TRUE(platform::sub_menu(open, 1));  // "&WL_Presets"
  // Reads the stored resource instead of the loaded menu, so the top-level texts are compared in
  // stored order.
  const auto& items = resources::menu("MdiMenuOpen")->items;
  const char* top[] = {"&Run_Kestrova", "&WL_Presets", "&Tile", "Open_Saved_S&eries", "Open_Saved_S&tudy",
                       "Prev_Slice(&Z)", "Next_Slice(&X)", "E&xit", "&File", "&Kestrova", "&Image", "&Window"};
  ASSERT_EQ(items.size(), 12u);
  for (std::size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].text, top[i]);
}

// Menu 40103 is found by number. Its first popup holds one grayed item, four checked ones and
// three plain ones, 11 in all with separators. The equality checks fail for any item whose state
// combines two flags.
TEST(ResourcesMenus, RightButtonMenuStatesAsStored) {
  const platform::Menu menu = platform::load_menu(resources::menu(40103));
  const platform::Menu popup = platform::sub_menu(menu, 0);
  ASSERT_TRUE(popup);
  EXPECT_EQ(platform::menu_item_flags(popup, 40108), static_cast<int>(platform::item_grayed));
  for (int checked : {40112, 40109, 40110, 40104})
    EXPECT_EQ(platform::menu_item_flags(popup, checked), static_cast<int>(platform::item_checked)) << checked;
  for (int plain : {40097, 40095, 40096}) EXPECT_EQ(platform::menu_item_flags(popup, plain), 0) << plain;
  EXPECT_EQ(platform::menu_item_count(popup), 11);  // with four separators
}

// The MdiAccel table must hold exactly two Shift entries: F5 gives command 31 and the other key
// gives 30. Afterwards has_icon is checked with one known name and one unknown name.
TEST(ResourcesMenus, AcceleratorsTileAndCascadeWithShift) {
  const platform::Accelerator_Table* table = resources::accelerators("MdiAccel");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->entries.size(), 2u);
  for (const auto& a : table->entries) {
    EXPECT_EQ(a.modifiers, platform::modifier_shift);
    // Any key other than key_f5 must carry command 30.
    EXPECT_EQ(a.command, a.key == platform::key_f5 ? 31 : 30);
  }
  EXPECT_EQ(resources::accelerators("Other"), nullptr);
  EXPECT_TRUE(resources::has_icon("moja_ikona3"));
  EXPECT_FALSE(resources::has_icon("moja_ikona4"));
}

}  // namespace
