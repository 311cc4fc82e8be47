// The observer rating dialogs, driven as a user answers them.
#include "shell/rating_dialogs.h"

#include <gtest/gtest.h>

#include "platform/dialog.h"
#include "platform/headless_gtest.h"
#include "resources/resources.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
namespace act = platform::headless::act;

// Windows and the shared Observer_Rating record are reset before and after each test, since every
// dialog writes into that record.
class Rating : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_windows();
    reset_observer_rating();
  }
  void TearDown() override {
    reset_windows();
    reset_observer_rating();
  }
  // Runs dialog number from the resources with no owner and returns its result; the tests see 1
  // after click 1 or Enter and 0 after click 2.
  Lresult run(int number, Dialog_Proc proc) { return dialog_box(resources::dialog(number), Window{}, proc); }
};

// Each run takes the next dialog script of the session in order, so the three openings below
// follow the three scripts.
TEST_F(Rating, TransformRatingDefaultsAndCounts) {
  headless::Session session(
      headless::Script{}
          .dialog(125, {act::expect_checked(1119, true), act::expect_text(1003, "0"), act::expect_text(1012, "Brak"),
                        act::click(1)})
          .dialog(125, {act::click(1117), act::set_text(1003, "3"), act::set_text(1004, "-2"),
                        act::set_text(1012, "widoczne"), act::click(1)})
          .dialog(125, {act::expect_text(1012, "Brak"), act::click(1122), act::set_text(1012, "inny"), act::click(2)}));
  EXPECT_EQ(run(125, transform_rating_dlg_proc), 1);
  EXPECT_EQ(Observer_Rating.transform_grade, 0);
  EXPECT_EQ(Observer_Rating.true_positives, 0);
  EXPECT_EQ(Observer_Rating.false_positives, 0);
  EXPECT_EQ(Observer_Rating.comment, "Brak");
  EXPECT_EQ(run(125, transform_rating_dlg_proc), 1);
  EXPECT_EQ(Observer_Rating.transform_grade, 2);
  EXPECT_EQ(Observer_Rating.true_positives, 3);
  // A negative count typed into the dialog is stored as it is.
  EXPECT_EQ(Observer_Rating.false_positives, -2);
  EXPECT_EQ(Observer_Rating.comment, "widoczne");
  // Every opening sets the comment to "Brak": a cancelled trial leaves no earlier comment
  // for the next parameter row. The grade and counts keep what the last OK stored.
  EXPECT_EQ(run(125, transform_rating_dlg_proc), 0);
  EXPECT_EQ(Observer_Rating.transform_grade, 2);
  EXPECT_EQ(Observer_Rating.true_positives, 3);
  EXPECT_EQ(Observer_Rating.comment, "Brak");
}

// Starting from 9, boxes 1046 and 1164 show checked; clearing 1046 and pressing OK stores 8, and
// the later cancel leaves 8 although 1047 was checked.
TEST_F(Rating, StrokeIndicationShowsAndStoresTheSites) {
  Observer_Rating.stroke_sites = 9;
  headless::Session session(headless::Script{}
                                .dialog(138, {act::expect_checked(1046, true), act::expect_checked(1164, true),
                                              act::expect_checked(1048, false), act::expect_checked(1047, false),
                                              act::check(1046, false), act::set_text(1157, "prawa"), act::click(1)})
                                .dialog(138, {act::check(1047), act::click(2)}));
  EXPECT_EQ(run(138, stroke_indication_dlg_proc), 1);
  EXPECT_EQ(Observer_Rating.stroke_sites, 8);
  EXPECT_EQ(Observer_Rating.stroke_comment, "prawa");
  EXPECT_EQ(run(138, stroke_indication_dlg_proc), 0);
  EXPECT_EQ(Observer_Rating.stroke_sites, 8);
  // With all six bits set every site code is listed.
  EXPECT_EQ(stroke_site_codes(63), " LG  LC  LD  PG  PC  PD ");
}

// Clicks in either order give the same grades, and a choice made before Cancel is shown checked at
// the next opening.
TEST_F(Rating, ProcessingQualityRemembersEachGroup) {
  headless::Session session(headless::Script{}
                                .dialog(137, {act::click(1)})
                                .dialog(137, {act::click(1117), act::click(1155), act::click(1)})
                                .dialog(137, {act::click(1155), act::click(1117), act::click(1)})
                                .dialog(137, {act::click(1120), act::click(2)})
                                .dialog(137, {act::expect_checked(1120, true), act::expect_checked(1117, false),
                                              act::expect_checked(1155, true), act::click(1)}));
  EXPECT_EQ(run(137, processing_quality_dlg_proc), 1);  // no choice: both grades stay
  EXPECT_EQ(Observer_Rating.segmentation_grade, 0);
  EXPECT_EQ(Observer_Rating.perception_grade, 0);
  EXPECT_EQ(Observer_Rating.quality_comment, "");
  EXPECT_EQ(run(137, processing_quality_dlg_proc), 1);
  EXPECT_EQ(Observer_Rating.segmentation_grade, 1);
  EXPECT_EQ(Observer_Rating.perception_grade, -1);
  // The record is cleared so the next grades can only come from that run's clicks.
  Observer_Rating = Observer_Rating_Record{};
  EXPECT_EQ(run(137, processing_quality_dlg_proc), 1);
  EXPECT_EQ(Observer_Rating.segmentation_grade, 1);
  EXPECT_EQ(Observer_Rating.perception_grade, -1);
  EXPECT_EQ(run(137, processing_quality_dlg_proc), 0);  // cancelled, yet remembered
  EXPECT_EQ(run(137, processing_quality_dlg_proc), 1);
  // 1120, chosen in the cancelled run and still checked, replaces 1117 and gives -2; 1155 keeps
  // -1.
  EXPECT_EQ(Observer_Rating.segmentation_grade, -2);
}

// The rating dialogs move to (600, 600), in just far enough that OK and Cancel are on
// the screen: on 1280 x 1024 dialog 137 (310 x 432 pixels here) would reach 8 pixels
// below the screen's bottom, dialog 125 (310 x 393) fits.
Rect rating_place;

// Records where the dialog stands when OK arrives, before the wrapped procedure handles it and
// closes the dialog.
template <Dialog_Proc proc>
Lresult placed(Window dialog, unsigned message, Wparam wparam, Lparam lparam) {
  if (message == msg_command && low_word(wparam) == id_ok) rating_place = window_rect(dialog);
  return proc(dialog, message, wparam, lparam);
}

// Each dialog stands at 600 unless its size would cross the screen's edge: 137 is 432 high, 1024 -
// 432 = 592 and 768 - 432 = 336; on 800 x 600 it also moves left to 800 - 310 = 490 and up to 600
// - 432 = 168; 125 is 393 high, 768 - 393 = 375.
TEST_F(Rating, DialogsStandAtTheirPlaceWhollyOnTheScreen) {
  struct Case {
    int number;
    Dialog_Proc proc;
    int screen_width, screen_height;
    Point at;
  };
  const Case cases[] = {
      {137, placed<processing_quality_dlg_proc>, 1280, 1024, {600, 592}},
      {137, placed<processing_quality_dlg_proc>, 1024, 768, {600, 336}},
      {137, placed<processing_quality_dlg_proc>, 800, 600, {490, 168}},
      {125, placed<transform_rating_dlg_proc>, 1280, 1024, {600, 600}},
      {125, placed<transform_rating_dlg_proc>, 1024, 768, {600, 375}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " on " + std::to_string(c.screen_width) + " x " +
                 std::to_string(c.screen_height));
    headless::Session session(headless::Script{}.dialog(c.number, {act::enter()}));
    // The screen size must be set before the dialog opens, since its place is chosen from it.
    headless::set_screen_size(c.screen_width, c.screen_height);
    // Cleared each time so a run that never records its place fails with zeros instead of keeping
    // the last case's.
    rating_place = {};
    EXPECT_EQ(run(c.number, c.proc), 1);
    EXPECT_EQ(rating_place.left, c.at.x);
    EXPECT_EQ(rating_place.top, c.at.y);
    EXPECT_LE(rating_place.right, c.screen_width);
    EXPECT_LE(rating_place.bottom, c.screen_height);
  }
}

}  // namespace
