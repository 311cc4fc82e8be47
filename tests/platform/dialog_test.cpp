// A sample dialog procedure of the workbench's kind, run from scripts.
#include "platform/dialog.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstdio>
#include <optional>
#include <ostream>

#include "platform/headless_gtest.h"
#include "platform/message_box.h"
#include "platform/trace.h"

namespace platform {
// Lets gtest print a Point as "(x, y)" in failure messages, such as when the `places` vectors
// below differ; gtest finds it by argument-dependent lookup in the type's namespace.
void PrintTo(const Point& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
}  // namespace platform

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = platform::headless::act;

// A parameters dialog: two sizes, a radio group of sample widths, a filter combo, a
// reversible check box that enables an edit, a real-number edit read as at most 7
// characters, a scroll bar and a static that shows its position.
const Dialog_Template sample{
    150,
    "",
    "Sample parameters",
    10, 10, 200, 120, "MS Sans Serif", 8,
    {
        {-1, Control_Kind::static_text, "Image width:", 5, 5, 40, 8, 0},
        {1003, Control_Kind::edit, "", 50, 5, 40, 12, control_tab_stop},
        {1004, Control_Kind::edit, "", 50, 20, 40, 12, control_tab_stop},
        {-1, Control_Kind::group_box, "&Pixel size", 100, 5, 90, 40, 0},
        {10, Control_Kind::radio_button, "8 Bits", 105, 15, 40, 10, control_group | control_auto},
        {11, Control_Kind::radio_button, "16 Bits", 105, 28, 40, 10, control_auto},
        {1033, Control_Kind::combo_box, "", 5, 40, 60, 60, control_group},
        {1046, Control_Kind::check_box, "Reversible", 5, 60, 60, 10, control_auto},
        {1042, Control_Kind::edit, "", 70, 60, 60, 12, control_disabled},
        {1005, Control_Kind::edit, "", 5, 75, 60, 12, 0},
        {21, Control_Kind::scroll_bar, "", 150, 50, 10, 50, 0},
        {23, Control_Kind::static_text, "", 165, 50, 20, 8, 0},
        {1, Control_Kind::push_button, "OK", 40, 100, 40, 14, control_default},
        {2, Control_Kind::push_button, "Cancel", 100, 100, 40, 14, 0},
    }};

// Values the sample dialog shows at init and writes back only when OK passes its checks;
// `commands` and `notifications` record every msg_command, whether or not the dialog acts on it.
struct Settings {
  std::uint32_t width = 256, height = 256;
  int bits = 8;
  std::string filter = "db2";
  bool reversible = false;
  float factor = 1.5f;
  int position = 4;
  int commands = 0;
  std::vector<std::string> notifications;
};
// Global so the procedure, passed as a plain function pointer, can reach it; the fixture's SetUp
// restores the defaults before each test.
Settings settings;

// Handles init, vertical scroll and command; it returns 1 for a message it handled and 0 for
// everything else.
Lresult sample_proc(Window d, unsigned m, Wparam wp, Lparam lp) {
  switch (m) {
    case msg_init_dialog: {
      set_item_uint(d, 1003, settings.width);
      set_item_uint(d, 1004, settings.height);
      // Checks one button of the group 10..11: bits == 16 selects 11, and any other value selects
      // 10.
      check_radio_button(d, 10, 11, settings.bits == 16 ? 11 : 10);
      for (const char* name : {"haar", "db2", "Bior 9/7", "coif1"}) combo_add_string(d, 1033, name);
      // A start of -1 searches the whole list, so "db2" is selected among the four names just
      // added.
      combo_select_string(d, 1033, -1, settings.filter);
      check_button(d, 1046, settings.reversible);
      char text[32];
      // "%f" gives six decimals, so the default 1.5f shows as "1.500000", which the first test
      // expects in edit 1005.
      std::snprintf(text, sizeof text, "%f", settings.factor);
      set_item_text(d, 1005, text);
      // The range is set before the position so that the starting 4 falls inside 0..8.
      set_item_scroll_range(d, 21, 0, 8);
      set_item_scroll_pos(d, 21, settings.position);
      set_item_int(d, 23, settings.position);
      // Cleared at each init so a run's list holds only that run's commands.
      settings.notifications.clear();
      return 1;
    }
    case msg_vscroll: {
      // The scroll bar's window comes in lp; scroll messages from any other source are left
      // unhandled.
      if (window_from(lp) != dialog_item(d, 21)) return 0;
      int pos = get_item_scroll_pos(d, 21);
      // Line down and line up move by one, and the thumb position arrives in the high word of wp.
      if (low_word(wp) == scroll_line_down) ++pos;
      if (low_word(wp) == scroll_line_up) --pos;
      if (low_word(wp) == scroll_thumb_position) pos = static_cast<int>(high_word(wp));
      set_item_scroll_pos(d, 21, pos);
      // The static shows the position read back from the scroll bar, not `pos`, so it shows the
      // clamped value: a thumb drag to 20 on the range 0..8 shows "8".
      set_item_int(d, 23, get_item_scroll_pos(d, 21));
      return 1;
    }
    case msg_command:
      ++settings.commands;
      // Recorded as "id/code", so a click on radio 11 gives "11/0" and a change to edit 1003 gives
      // "1003/" followed by notify_edit_change.
      settings.notifications.push_back(std::to_string(low_word(wp)) + "/" + std::to_string(high_word(wp)));
      switch (low_word(wp)) {
        case 1046:
          // Ticking the check box enables edit 1042, and unticking it disables the edit again; the
          // template starts the edit disabled.
          enable_window(dialog_item(d, 1042), is_button_checked(d, 1046) != 0);
          return 1;
        case 1: {
          bool ok = false;
          // Only the width's read reports success. A failed height read gives 0, as the item
          // test's cases show, and the h == 0 test catches it.
          const std::uint32_t w = get_item_uint(d, 1003, &ok);
          const std::uint32_t h = get_item_uint(d, 1004);
          // The failure test trace: "0", "-5" and "abc" in the width all keep the dialog open
          // until Cancel, and the settings stay as they were.
          if (!ok || w == 0 || h == 0) return 1;  // stays open without a message
          float f = 0;
          // A buffer of 8 yields at most 7 characters, so "2.718281828" is read as "2.71828". Text
          // that does not parse as a float also keeps the dialog open.
          if (std::sscanf(get_item_text(d, 1005, 8).c_str(), "%f", &f) != 1) return 1;
          // Settings change only after every check has passed, so a rejected OK leaves them
          // untouched.
          settings.width = w;
          settings.height = h;
          settings.factor = f;
          // Only radio 11 being checked gives 16 bits; otherwise 8.
          settings.bits = is_button_checked(d, 11) ? 16 : 8;
          settings.filter = combo_text(d, 1033);
          settings.reversible = is_button_checked(d, 1046);
          settings.position = get_item_scroll_pos(d, 21);
          // The 1 passed here is what dialog_box returns.
          end_dialog(d, 1);
          return 1;
        }
        case 2:
          // The close box also arrives as command 2, as CloseBoxGivesCancel shows by its last
          // notification "2/0".
          end_dialog(d, 0);
          return 1;
      }
      // Commands from the edits, radios and combo are recorded above and then reported as
      // unhandled.
      return 0;
  }
  return 0;
}

// Clears all windows before and after each test and restores the default settings, so tests share
// no dialog state.
class PlatformDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_windows();
    settings = Settings{};
  }
  void TearDown() override { reset_windows(); }
};

// Traced through: two line-downs move the scroll bar from 4 to 6, and a thumb drag to 20 is
// clamped to 8; " 300 " is accepted despite its spaces, and clicking 11 unchecks 10.
TEST_F(PlatformDialog, InitShowsSettingsAndOkStoresEditsRadiosComboAndScrollBar) {
  headless::Session session(headless::Script().dialog(
      150, {act::expect_text(1003, "256"), act::expect_checked(10, true), act::expect_text(1033, "db2"),
            act::expect_text(1005, "1.500000"), act::expect_enabled(1042, false), act::expect_text(23, "4"),
            act::set_text(1003, "512"), act::set_text(1004, " 300 "), act::click(11),
            act::expect_checked(10, false), act::choose(1033, "Bior 9/7"), act::check(1046),
            act::expect_enabled(1042, true), act::set_text(1005, "2.718281828"),
            act::scroll(21, scroll_line_down), act::scroll(21, scroll_line_down), act::expect_text(23, "6"),
            act::scroll(21, scroll_thumb_position, 20), act::expect_text(23, "8"), act::enter()}));
  // The dialog has no owner and an init parameter of 0; the return value is the one given to
  // end_dialog.
  EXPECT_EQ(dialog_box(&sample, Window{}, sample_proc, 0), 1);
  EXPECT_EQ(settings.width, 512u);
  EXPECT_EQ(settings.height, 300u);
  EXPECT_EQ(settings.bits, 16);
  EXPECT_EQ(settings.filter, "Bior 9/7");
  EXPECT_TRUE(settings.reversible);
  EXPECT_FLOAT_EQ(settings.factor, 2.71828f);  // read as at most 7 characters
  EXPECT_EQ(settings.position, 8);
  // Edits report changes, buttons clicks; the scroll bar sent no command.
  const std::vector<std::string> expected{
      "1003/" + std::to_string(notify_edit_change), "1004/" + std::to_string(notify_edit_change), "11/0",
      "1033/" + std::to_string(notify_combo_selection_change), "1046/0", "1005/" + std::to_string(notify_edit_change),
      "1/0"};
  // Each set_text produces one edit-change command, the radio, check box and OK give code 0, and
  // the scroll actions produce none.
  EXPECT_EQ(settings.notifications, expected);
  EXPECT_TRUE(trace_contains("dialog dialog 150 \"Sample parameters\""));
  EXPECT_TRUE(trace_contains("dialog end dialog 150 -> 1"));
}

// Three rejected OKs (width "0" by click, then "-5" and "abc" by Enter), then Escape, which gives
// 0.
TEST_F(PlatformDialog, FailedCheckKeepsTheDialogOpenUntilCancel) {
  headless::Session session(headless::Script().dialog(
      150, {act::set_text(1003, "0"), act::click(1), act::set_text(1003, "-5"), act::enter(),
            act::set_text(1003, "abc"), act::enter(), act::escape()}));
  EXPECT_EQ(dialog_box(&sample, Window{}, sample_proc, 0), 0);
  // Width keeps its default because no OK passed its checks.
  EXPECT_EQ(settings.width, 256u);
}

TEST_F(PlatformDialog, CloseBoxGivesCancel) {
  headless::Session session(headless::Script().dialog(150, {act::close()}));
  EXPECT_EQ(dialog_box(&sample, Window{}, sample_proc, 0), 0);
  // The close box ends up as the Cancel command, so the last recorded notification is "2/0".
  EXPECT_EQ(settings.notifications.back(), "2/0");
}

// The OK with width "0" is refused, so the dialog is still open when the script's actions run out.
TEST_F(PlatformDialog, ScriptEndingWhileOpenFailsWithTitleAndControls) {
  Lresult result = -1;
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().dialog(150, {act::set_text(1003, "0"), act::enter()}));
        result = dialog_box(&sample, Window{}, sample_proc, 0);
      },
      "the script ends while dialog 150 \"Sample parameters\"");
  // A dialog left open by a script that has ended returns 0, as if cancelled.
  EXPECT_EQ(result, 0);
}

// In turn: a script awaiting dialog 151; typing into 1042, which is disabled while 1046 is
// unticked; choosing a missing combo entry; Escape ending the dialog before the Enter; and a
// session with no script at all.
TEST_F(PlatformDialog, WrongDialogDisabledControlAndMissingEntryFail) {
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().dialog(151, {act::enter()}));
        dialog_box(&sample, Window{}, sample_proc, 0);
      },
      "unexpected dialog 150 \"Sample parameters\"");
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().dialog(150, {act::set_text(1042, "x"), act::escape()}));
        dialog_box(&sample, Window{}, sample_proc, 0);
      },
      "the control is disabled");
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().dialog(150, {act::choose(1033, "nope"), act::escape()}));
        dialog_box(&sample, Window{}, sample_proc, 0);
      },
      "no such entry");
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().dialog(150, {act::escape(), act::enter()}));
        dialog_box(&sample, Window{}, sample_proc, 0);
      },
      "ended before the script's actions");
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session;
        dialog_box(&sample, Window{}, sample_proc, 0);
      },
      "unexpected dialog 150");
}

// A missing template or procedure is refused with -1, without any script step being used.
TEST_F(PlatformDialog, NoTemplateOrProcedureGivesMinusOne) {
  EXPECT_EQ(dialog_box(nullptr, Window{}, sample_proc, 0), -1);
  EXPECT_EQ(dialog_box(&sample, Window{}, nullptr, 0), -1);
}

// Where the sample dialog stood: at its start, after the place it asks for there (none
// when `place` is unset), then at every scroll and at OK.
std::optional<Point> place;
// Window corners recorded by placed_proc, in the order the messages came.
std::vector<Point> places;

// Wraps sample_proc: at init it moves the dialog to `place` if one is set, records the corner at
// init, at each scroll and at OK, and then hands the message on.
Lresult placed_proc(Window d, unsigned m, Wparam wp, Lparam lp) {
  // position_no_size keeps the dialog's size, so the zero width and height are ignored.
  if (m == msg_init_dialog && place) set_window_position(d, place->x, place->y, 0, 0, position_no_size);
  // Read after the move, so the init entry holds the corner the placement ended at.
  const Rect r = window_rect(d);
  // The edit command from set_text is not OK, so it adds no entry.
  if (m == msg_init_dialog || m == msg_vscroll || (m == msg_command && low_word(wp) == id_ok))
    places.push_back({r.left, r.top});
  return sample_proc(d, m, wp, lp);
}

// The window manager's move of a dialog goes into the dialog's record: the scrolls and
// clicks after it find the dialog where the user put it, even partly off the screen.
TEST_F(PlatformDialog, MoveByTheUserIsKeptAcrossLaterUpdates) {
  // The program asks for 600,600; the user's later moves win over it.
  place = Point{600, 600};
  places.clear();
  headless::Session session(headless::Script().dialog(
      150, {act::move_to(40, 700), act::scroll(21, scroll_line_down), act::set_text(1003, "300"),
            act::move_to(1100, -10), act::scroll(21, scroll_line_down), act::enter()}));
  EXPECT_EQ(dialog_box(&sample, Window{}, placed_proc, 0), 1);
  // Init at 600,600, the first scroll after moving to 40,700, the second scroll after moving to
  // 1100,-10, and OK still at 1100,-10.
  const std::vector<Point> expected{{600, 600}, {40, 700}, {1100, -10}, {1100, -10}};
  EXPECT_EQ(places, expected);
  EXPECT_EQ(settings.width, 300u);
  // Two line-downs from the default 4.
  EXPECT_EQ(settings.position, 6);
  EXPECT_TRUE(trace_contains("dialog action move to 40,700"));
}

// A place of the program's (its template's or one it gives at its start) is kept, moved
// in just far enough that the whole dialog (300 x 195 pixels) is on the screen; a
// dialog larger than the screen shows its top-left corner.
TEST_F(PlatformDialog, PlaceOfTheProgramIsMovedInOntoTheScreen) {
  // `at` is the corner expected at init, after the placement has been applied.
  struct Case {
    const char* what;
    int screen_width, screen_height;
    std::optional<Point> asked;
    Point template_corner;  // in dialog units
    Point at;
  };
  // Worked numbers for the 300 x 195 dialog: a 1024-high screen limits the top to 1024 - 195 =
  // 829, an 800 x 600 screen limits the corner to 500,405, and a 1024 x 768 screen limits it to
  // 724,573.
  const Case cases[] = {
      {"fits", 1280, 1024, Point{600, 600}, {10, 10}, {600, 600}},
      {"past the bottom", 1280, 1024, Point{600, 900}, {10, 10}, {600, 829}},
      {"past both edges", 800, 600, Point{600, 600}, {10, 10}, {500, 405}},
      {"exactly at the corner", 800, 600, Point{500, 405}, {10, 10}, {500, 405}},
      {"left of and above the screen", 1280, 1024, Point{-50, -20}, {10, 10}, {0, 0}},
      {"larger than the screen", 200, 100, Point{600, 600}, {10, 10}, {0, 0}},
      {"the template's own corner past the edge", 1024, 768, std::nullopt, {900, 500}, {724, 573}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, so each case's template corner leaves the shared `sample` unchanged.
    Dialog_Template t = sample;
    t.x = c.template_corner.x;
    t.y = c.template_corner.y;
    // With std::nullopt, placed_proc does not move the dialog, so the template's own corner is the
    // one checked.
    place = c.asked;
    places.clear();
    headless::Session session(headless::Script().dialog(150, {act::escape()}));
    headless::set_screen_size(c.screen_width, c.screen_height);
    EXPECT_EQ(dialog_box(&t, Window{}, placed_proc, 0), 0);
    ASSERT_FALSE(places.empty());
    // front() is the init entry, the only placement this test checks.
    EXPECT_EQ(places.front(), c.at);
  }
}

// Item operations outside a script: numbers, buffers, combo and list semantics.
const Dialog_Template items{0, "ITEMS", "Items", 0, 0, 100, 100, "MS Sans Serif", 8,
                            {{1003, Control_Kind::edit, "", 0, 0, 10, 10, 0},
                             {1034, Control_Kind::combo_box, "", 0, 0, 10, 10, 0},
                             {1170, Control_Kind::list_box, "", 0, 0, 10, 10, 0},
                             {1, Control_Kind::push_button, "OK", 0, 0, 10, 10, control_default}}};

// Expected outcome of reading one edit text as unsigned and as signed 32-bit; a failed read must
// also give 0.
struct Item_Case {
  const char* text;
  bool uint_ok;
  std::uint32_t uint_value;
  bool int_ok;
  std::int32_t int_value;
};
std::vector<std::string> item_results;

// Runs every check during init, records the name of each one that fails, and ends with 7 so the
// test can tell the procedure ran to its end.
Lresult items_proc(Window d, unsigned m, Wparam, Lparam) {
  if (m != msg_init_dialog) return 0;
  // Surrounding spaces are allowed, and a sign is allowed only for the signed read; trailing
  // letters fail both reads; 4294967295 fits only unsigned, 4294967296 fits neither, and
  // -2147483648 fits only signed.
  const Item_Case cases[] = {
      {"42", true, 42, true, 42},         {"  7 ", true, 7, true, 7},
      {"-5", false, 0, true, -5},          {"", false, 0, false, 0},
      {"12abc", false, 0, false, 0},       {"4294967295", true, 4294967295u, false, 0},
      {"4294967296", false, 0, false, 0}, {"-2147483648", false, 0, true, INT32_MIN},
  };
  for (const auto& c : cases) {
    set_item_text(d, 1003, c.text);
    // Both flags start true, so a case expecting failure passes only if the read clears its flag.
    bool uok = true, iok = true;
    const std::uint32_t u = get_item_uint(d, 1003, &uok);
    const std::int32_t i = get_item_int(d, 1003, &iok);
    if (uok != c.uint_ok || u != c.uint_value || iok != c.int_ok || i != c.int_value)
      item_results.push_back(std::string("number case \"") + c.text + "\"");
  }
  set_item_text(d, 1003, "123456789");
  // Room for 8 includes the terminator, so 7 characters come back.
  if (get_item_text(d, 1003, 8) != "1234567") item_results.push_back("buffer of 8");
  // Sorted combo, prefix selection without regard to case, wrapping from the start index.
  for (const char* n : {"db4", "Haar", "bior2.2", "db2"}) combo_add_string(d, 1034, n);
  // The sort ignores case: "bior2.2", "db2", "db4", "Haar".
  if (combo_item_text(d, 1034, 0) != "bior2.2" || combo_item_text(d, 1034, 3) != "Haar") item_results.push_back("sort");
  // A start of -1 searches from the top: "DB" matches "db2" at index 1 as a prefix.
  if (combo_select_string(d, 1034, -1, "DB") != 1 || combo_text(d, 1034) != "db2") item_results.push_back("select");
  // The search begins after the start index, so from 1 the first match is "db4" at 2.
  if (combo_select_string(d, 1034, 1, "db") != 2) item_results.push_back("select from start");
  // From 2 it wraps past the end back to "db2" at 1.
  if (combo_select_string(d, 1034, 2, "db") != 1) item_results.push_back("select wraps");
  // A failed search returns list_error and leaves the earlier selection at 1.
  if (combo_select_string(d, 1034, -1, "xyz") != list_error || combo_selection(d, 1034) != 1)
    item_results.push_back("select missing");
  // An index past the end returns list_error and clears the selection, so the combo text becomes
  // empty.
  if (combo_set_selection(d, 1034, 9) != list_error || combo_text(d, 1034) != "") item_results.push_back("set sel");
  // Unsorted list without a selection.
  list_add_string(d, 1170, "2024 Zed");
  list_add_string(d, 1170, "2023 Abe");
  // The list box is not sorted, so "2023 Abe" stays at the index it was added at; nothing has been
  // selected, so the selection reads as list_error.
  if (list_selection(d, 1170) != list_error || list_text(d, 1170, 1) != "2023 Abe") item_results.push_back("list");
  // An unknown id gives empty text and a null window.
  if (get_item_text(d, 9999) != "" || dialog_item(d, 9999)) item_results.push_back("missing control");
  end_dialog(d, 7);
  return 1;
}

TEST_F(PlatformDialog, ItemNumbersBuffersCombosAndLists) {
  item_results.clear();
  headless::Session session;  // the procedure ends the dialog in its init: no interaction
  EXPECT_EQ(dialog_box(&items, Window{}, items_proc, 0), 7);
  // The streamed message is evaluated only when the expectation fails, so front() is called only
  // on a non-empty list.
  EXPECT_TRUE(item_results.empty()) << item_results.front();
}

}  // namespace
