// What the pipeline needs of the window system and the kernel: message boxes,
// the millisecond tick count and console text. Until the platform layer serves
// the pipeline these go through this small seam; tests replace the hooks to
// answer and record boxes and to drive the clock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The window that owns a message box; null for none.
using Owner_Window = const void*;

// Button pressed in a message box.
inline constexpr int message_box_ok = 1;

struct Pipeline_Services_Record {
  std::function<int(Owner_Window owner, const std::string& text, const std::string& caption)> message_box;
  std::function<std::uint32_t()> tick_count;
  std::function<void(const std::string& text)> console;
};

// The hooks in use; empty hooks fall back to the headless defaults (boxes and
// console text to the standard streams, a steady clock for the ticks).
extern Pipeline_Services_Record Pipeline_Services;

int pipeline_message_box(Owner_Window owner, const std::string& text, const std::string& caption);
std::uint32_t pipeline_tick_count();
void pipeline_console(const std::string& text);
