/*
 * Routes the pipeline's message boxes, tick count and console text to the platform layer; console
 * text goes to the hook when one is set, otherwise to the standard output.
 */
#include "pipeline/services.h"

#include <cstdio>

#include "platform/message_box.h"
#include "platform/system.h"

namespace {
Console_Hook console_hook;
}

int pipeline_message_box(Owner_Window owner, const std::string& text, const std::string& caption) {
  return platform::message_box(owner, text, caption.c_str());
}

std::uint32_t pipeline_tick_count() { return platform::tick_count_ms(); }

void pipeline_console(const std::string& text) {
  // An empty hook tests false, so text falls back to the standard output.
  if (console_hook) {
    console_hook(text);
    return;
  }
  std::fputs(text.c_str(), stdout);
  // Flushing makes each line appear at once.
  std::fflush(stdout);
}

void set_pipeline_console_hook(Console_Hook hook) { console_hook = std::move(hook); }
