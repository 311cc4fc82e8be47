// The trace: one line per thing a person would have seen or answered (message boxes,
// dialogs, file dialogs, window titles, activation, menus, started programs).
// Tests read it to check what the program showed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

void trace_event(std::string line);
const std::vector<std::string>& trace_lines();
void clear_trace();

// True when some line of the trace contains the text.
bool trace_contains(std::string_view text);

}  // namespace platform
