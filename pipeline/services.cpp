#include "pipeline/services.h"

#include <chrono>
#include <cstdio>

Pipeline_Services_Record Pipeline_Services;

int pipeline_message_box(Owner_Window owner, const std::string& text, const std::string& caption) {
  if (Pipeline_Services.message_box) return Pipeline_Services.message_box(owner, text, caption);
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  return message_box_ok;
}

std::uint32_t pipeline_tick_count() {
  if (Pipeline_Services.tick_count) return Pipeline_Services.tick_count();
  using namespace std::chrono;
  return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void pipeline_console(const std::string& text) {
  if (Pipeline_Services.console) {
    Pipeline_Services.console(text);
    return;
  }
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
}
