// Message boxes: a text, a caption, a set of buttons and an icon; the answer is the
// button pressed. Headless runs take the answer from the installed script (headless.h).
#pragma once

#include <string>

#include "platform/handles.h"

namespace platform {

enum class Box_Buttons { ok, ok_cancel, yes_no };
enum class Box_Icon { none, warning, question, information, error };

// Buttons pressed.
inline constexpr int box_ok = 1;
inline constexpr int box_cancel = 2;
inline constexpr int box_yes = 6;
inline constexpr int box_no = 7;

// caption may be null (the front end's default caption; the trace records "(null)").
// owner may be a null window.
int message_box(Window owner, const std::string& text, const char* caption, Box_Buttons buttons = Box_Buttons::ok,
                Box_Icon icon = Box_Icon::none);

}  // namespace platform
