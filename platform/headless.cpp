#include "platform/headless.h"

#include <cstdio>
#include <cstdlib>
#include <deque>

#include "platform/front_end.h"
#include "platform/trace.h"

namespace platform::headless {
namespace {

// The installed script and the failure handler survive between calls: a test installs
// them once and the program under test consumes the steps one interaction at a time.
std::deque<Script::Step> pending;
Failure_Handler failure_handler;

const char* buttons_name(Box_Buttons b) {
  switch (b) {
    case Box_Buttons::ok: return "ok";
    case Box_Buttons::ok_cancel: return "ok_cancel";
    case Box_Buttons::yes_no: return "yes_no";
  }
  return "?";
}

const char* icon_name(Box_Icon i) {
  switch (i) {
    case Box_Icon::none: return "none";
    case Box_Icon::warning: return "warning";
    case Box_Icon::question: return "question";
    case Box_Icon::information: return "information";
    case Box_Icon::error: return "error";
  }
  return "?";
}

bool answer_offered(Box_Buttons buttons, int answer) {
  switch (buttons) {
    case Box_Buttons::ok: return answer == box_ok;
    case Box_Buttons::ok_cancel: return answer == box_ok || answer == box_cancel;
    case Box_Buttons::yes_no: return answer == box_yes || answer == box_no;
  }
  return false;
}

// What a box answers when the script has nothing for it: the refusing button.
int refusing_answer(Box_Buttons buttons) {
  switch (buttons) {
    case Box_Buttons::ok: return box_ok;
    case Box_Buttons::ok_cancel: return box_cancel;
    case Box_Buttons::yes_no: return box_no;
  }
  return box_ok;
}

class Headless_Front_End final : public Front_End {
 public:
  int message_box(const Message_Box_Request& r) override {
    const std::string caption = r.caption ? r.caption : "(null)";
    const std::string what = "message box \"" + caption + "\": \"" + r.text + "\"";
    int answer = refusing_answer(r.buttons);
    if (const auto step = take_step(Script::Step::Kind::message_box, what)) {
      if (step->caption && *step->caption != caption)
        report_failure(what + " has not the caption the script expects: " + step->describe());
      else if (step->text && r.text.find(*step->text) == std::string::npos)
        report_failure(what + " has not the text the script expects: " + step->describe());
      else if (!answer_offered(r.buttons, step->answer))
        report_failure(what + " offers no button " + std::to_string(step->answer) + " (buttons " +
                       buttons_name(r.buttons) + ")");
      else
        answer = step->answer;
    }
    trace_event("message_box caption=\"" + caption + "\" text=\"" + r.text + "\" buttons=" + buttons_name(r.buttons) +
                " icon=" + icon_name(r.icon) + " -> " + std::to_string(answer));
    return answer;
  }
};

Headless_Front_End headless_front_end;
Front_End* front = &headless_front_end;

}  // namespace

Script& Script::box(int answer, std::optional<std::string> caption, std::optional<std::string> text) {
  Step s;
  s.kind = Step::Kind::message_box;
  s.answer = answer;
  s.caption = std::move(caption);
  s.text = std::move(text);
  steps_.push_back(std::move(s));
  return *this;
}

std::string Script::Step::describe() const {
  switch (kind) {
    case Kind::message_box:
      return "message box" + (caption ? " \"" + *caption + "\"" : std::string()) +
             (text ? " with text \"" + *text + "\"" : std::string()) + " answered " + std::to_string(answer);
  }
  return "?";
}

void install(Script script) { pending.assign(script.steps().begin(), script.steps().end()); }

std::size_t steps_left() { return pending.size(); }

std::string describe_steps_left() {
  std::string out;
  for (const auto& s : pending) out += s.describe() + "\n";
  return out;
}

void set_failure_handler(Failure_Handler handler) { failure_handler = std::move(handler); }

void report_failure(const std::string& message) {
  trace_event("script failure: " + message);
  if (failure_handler) {
    failure_handler(message);
    return;
  }
  std::fprintf(stderr, "headless script failure: %s\n", message.c_str());
  std::abort();
}

std::optional<Script::Step> take_step(Script::Step::Kind kind, const std::string& what) {
  if (pending.empty()) {
    report_failure("unexpected " + what + ": the script has no more steps");
    return std::nullopt;
  }
  if (pending.front().kind != kind) {
    report_failure("unexpected " + what + ": the script expects " + pending.front().describe());
    return std::nullopt;
  }
  Script::Step step = std::move(pending.front());
  pending.pop_front();
  return step;
}

}  // namespace platform::headless

namespace platform {

Front_End& front_end() { return *headless::front; }
void set_front_end(Front_End* f) { headless::front = f ? f : &headless::headless_front_end; }

int message_box(Window owner, const std::string& text, const char* caption, Box_Buttons buttons, Box_Icon icon) {
  return front_end().message_box({owner, text, caption, buttons, icon});
}

}  // namespace platform
