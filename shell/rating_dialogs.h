// The observer rating dialogs: the grade of an image after a transformation (125), the
// quality of segmentation and stroke perception in a monitor window (137) and the stroke
// sites seen there (138). They only fill Observer_Rating; the windows that open them
// write the log records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/window.h"

struct Observer_Rating_Record {
  std::int32_t transform_grade = 0;            // dialog 125: +3 .. -3
  std::int32_t true_positives = 0;             // dialog 125
  std::int32_t false_positives = 0;            // dialog 125
  std::string comment;                         // dialog 125: "Brak" each time it opens
  std::int32_t stroke_sites = 0;               // dialog 138: bits 1, 2, 4, 8, 16, 32 (the opener presets it)
  std::optional<std::string> stroke_comment;   // dialog 138; the window logs and clears it
  std::int32_t segmentation_grade = 0;         // dialog 137: 2 .. -2
  std::int32_t perception_grade = 0;           // dialog 137: 2 .. -2
  std::optional<std::string> quality_comment;  // dialog 137; the window logs and clears it
};
extern Observer_Rating_Record Observer_Rating;

// Back to the defaults, with the choices dialog 137 remembers.
void reset_observer_rating();

platform::Lresult transform_rating_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                            platform::Lparam lparam);
platform::Lresult stroke_indication_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                             platform::Lparam lparam);
platform::Lresult processing_quality_dlg_proc(platform::Window dialog, unsigned message, platform::Wparam wparam,
                                              platform::Lparam lparam);

// The codes of the stroke sites in a bit set, in bit order: " LG ", " LC ", " LD ", " PG ",
// " PC ", " PD ".
std::string stroke_site_codes(std::int32_t sites);
