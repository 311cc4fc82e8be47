// Scrolling of the study and monitor windows: the keys that scroll and the scroll steps.
#pragma once

#include "platform/window.h"

// The scroll step of a code for a client side of `client` pixels: a line is a sixteenth,
// a page a half, each plus one; an up or down request always moves at least one pixel its
// way. Thumb codes move to `thumb`; other codes do not move.
int scroll_step(unsigned code, int client, int position, int thumb);

// Handles msg_hscroll / msg_vscroll for the window's own bars.
void scroll_child(platform::Window window, unsigned message, platform::Wparam wparam);

// Key down: posts the scroll request of Page Up/Down, End, Home and the arrows to the
// window; key up: the end of the scroll. Other keys post nothing.
void post_scroll_for_key(platform::Window window, unsigned message, platform::Wparam key);

// Messages the study and monitor windows answer alike: size changes (scroll ranges), the
// scrolling keys and the scroll requests. True when the message was one of them; its
// result is then in *result.
bool handle_view_message(platform::Window window, unsigned message, platform::Wparam wparam, platform::Lparam lparam,
                         platform::Lresult* result);

// A new child takes the size of its image; a maximised one sets its scroll ranges instead.
void fit_child_to_image(platform::Window window, int width, int height);
