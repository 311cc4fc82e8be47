// What the pipeline needs of the platform layer, in one place: message boxes,
// the millisecond tick count and console text (the lines the classifier writes
// to the standard output, which tests may take over).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/handles.h"

// The window that owns a message box; a null window for none.
using Owner_Window = platform::Window;

// Shows a box with one OK button and returns the button pressed.
int pipeline_message_box(Owner_Window owner, const std::string& text, const std::string& caption);
std::uint32_t pipeline_tick_count();

// Writes text to the standard output, or to the hook when one is set.
void pipeline_console(const std::string& text);
using Console_Hook = std::function<void(const std::string& text)>;
void set_pipeline_console_hook(Console_Hook hook);
