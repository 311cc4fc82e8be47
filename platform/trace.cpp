#include "platform/trace.h"

namespace platform {
namespace {
// Kept for the whole process: tests read what earlier calls recorded.
std::vector<std::string> lines;
}  // namespace

void trace_event(std::string line) { lines.push_back(std::move(line)); }
const std::vector<std::string>& trace_lines() { return lines; }
void clear_trace() { lines.clear(); }

bool trace_contains(std::string_view text) {
  for (const auto& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace platform
