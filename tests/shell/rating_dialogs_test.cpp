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
  Lresult run(int number, Dialog_Proc proc) { return dialog_box(resources::dialog(number), Window{}, proc); }
};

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
  EXPECT_EQ(Observer_Rating.false_positives, -2);
  EXPECT_EQ(Observer_Rating.comment, "widoczne");
  // Every opening sets the comment to "Brak": a cancelled trial leaves no earlier comment
  // for the next parameter row. The grade and counts keep what the last OK stored.
  EXPECT_EQ(run(125, transform_rating_dlg_proc), 0);
  EXPECT_EQ(Observer_Rating.transform_grade, 2);
  EXPECT_EQ(Observer_Rating.true_positives, 3);
  EXPECT_EQ(Observer_Rating.comment, "Brak");
}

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
  EXPECT_EQ(stroke_site_codes(63), " LG  LC  LD  PG  PC  PD ");
}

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
  Observer_Rating = Observer_Rating_Record{};
  EXPECT_EQ(run(137, processing_quality_dlg_proc), 1);
  EXPECT_EQ(Observer_Rating.segmentation_grade, 1);
  EXPECT_EQ(Observer_Rating.perception_grade, -1);
  EXPECT_EQ(run(137, processing_quality_dlg_proc), 0);  // cancelled, yet remembered
  EXPECT_EQ(run(137, processing_quality_dlg_proc), 1);
  EXPECT_EQ(Observer_Rating.segmentation_grade, -2);
}

}  // namespace
