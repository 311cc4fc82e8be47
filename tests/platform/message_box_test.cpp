/*
 * Checks message_box under a scripted session. Each script step gives the answer and may require
 * the caption exactly and a part of the text. Each box adds one trace line. A box the script does
 * not expect fails and is answered with its refusing button, and a mismatched step, an answer the
 * box does not offer, or steps left over when the session ends all fail the test.
 */
#include "platform/message_box.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include "platform/headless_gtest.h"
#include "platform/trace.h"

namespace {

using platform::Box_Buttons;
using platform::Box_Icon;
namespace headless = platform::headless;

TEST(PlatformMessageBox, AnswersFromTheScriptForEachButtonSet) {
  struct Case {
    Box_Buttons buttons;
    int answer;
  };
  // Each answer is one the button set offers.
  const Case cases[] = {{Box_Buttons::ok, platform::box_ok},
                        {Box_Buttons::ok_cancel, platform::box_ok},
                        {Box_Buttons::ok_cancel, platform::box_cancel},
                        {Box_Buttons::yes_no, platform::box_yes},
                        {Box_Buttons::yes_no, platform::box_no}};
  for (const auto& c : cases) {
    // "close window" matches because the step's text is a part of the box's text.
    headless::Session session(headless::Script().box(c.answer, "Closing", "close window"));
    EXPECT_EQ(platform::message_box({}, "OK to close window and exit application?", "Closing", c.buttons,
                                    Box_Icon::question),
              c.answer);
  }
  // The answer codes' numeric values.
  EXPECT_EQ(platform::box_ok, 1);
  EXPECT_EQ(platform::box_cancel, 2);
  EXPECT_EQ(platform::box_yes, 6);
  EXPECT_EQ(platform::box_no, 7);
}

TEST(PlatformMessageBox, TracesNullCaptionAndPolishText) {
  // The first box has a null caption, which the script matches as "(null)"; the second checks that
  // Polish UTF-8 text passes through unchanged.
  headless::Session session(headless::Script().box(platform::box_ok, "(null)").box(platform::box_ok, "Błąd"));
  platform::message_box({}, "Not avaliable for 8bit images", nullptr);
  platform::message_box({}, "Błąd odczytu plikow w katalogu", "Błąd", Box_Buttons::ok, Box_Icon::warning);
  ASSERT_EQ(platform::trace_lines().size(), 2u);
  // The trace shows the defaults, ok buttons and no icon, with the answer 1.
  EXPECT_EQ(platform::trace_lines()[0],
            "message_box caption=\"(null)\" text=\"Not avaliable for 8bit images\" buttons=ok icon=none -> 1");
  EXPECT_TRUE(platform::trace_contains("caption=\"Błąd\" text=\"Błąd odczytu plikow w katalogu\""));
}

TEST(PlatformMessageBox, UnexpectedBoxFailsWithItsCaptionAndText) {
  int answer = 0;
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session;
        answer = platform::message_box({}, "Study was processed! Process again?", "Information", Box_Buttons::yes_no);
      },
      "unexpected message box \"Information\": \"Study was processed! Process again?\"");
  // With no step to answer it, the yes/no box gets No.
  EXPECT_EQ(answer, platform::box_no);  // the refusing button
}

TEST(PlatformMessageBox, MismatchedCaptionTextOrButtonFails) {
  // The caption must match exactly, including case.
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().box(platform::box_ok, "RESULTS"));
        platform::message_box({}, "x", "Results");
      },
      "has not the caption");
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().box(platform::box_ok, std::nullopt, "PSNR"));
        platform::message_box({}, "MSE 1.0", "RESULTS");
      },
      "has not the text");
  // Answer 6 (Yes) is not a button on an ok box.
  EXPECT_NONFATAL_FAILURE(
      {
        headless::Session session(headless::Script().box(platform::box_yes));
        platform::message_box({}, "Compression Error", nullptr, Box_Buttons::ok);
      },
      "offers no button 6");
}

TEST(PlatformMessageBox, UnusedStepsFailTheSession) {
  // The session ends with its step unused, which fails on destruction.
  EXPECT_NONFATAL_FAILURE({ headless::Session session(headless::Script().box(platform::box_ok, "Koniec")); },
                          "script steps left unused");
}

}  // namespace
