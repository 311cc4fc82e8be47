// The headless front end: nothing is shown; every modal interaction is answered from a
// script that a test installs, in order. An interaction the script did not expect (or
// whose caption or text differ from the script's) is reported through the failure
// handler with the interaction's caption and text, and every interaction is traced.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform::headless {

class Script final {
 public:
  // Message box answered with a button (box_ok, box_cancel, box_yes, box_no). When given,
  // the caption must equal the box's caption ("(null)" matches a box without caption) and
  // the text must occur in the box's text.
  Script& box(int answer, std::optional<std::string> caption = std::nullopt,
              std::optional<std::string> text = std::nullopt);

  struct Step {
    enum class Kind { message_box } kind = Kind::message_box;
    int answer = 0;
    std::optional<std::string> caption;
    std::optional<std::string> text;
    std::string describe() const;
  };
  const std::vector<Step>& steps() const { return steps_; }

 private:
  std::vector<Step> steps_;
};

// Replaces the script in use (the steps not used of the previous one are dropped).
void install(Script script);
// Steps of the installed script not used yet.
std::size_t steps_left();
// Description of the steps not used yet, one per line ("" when none are left).
std::string describe_steps_left();

// Where failures go. The default writes the failure to the standard error stream and
// aborts, so that a test without a handler still fails loudly. An empty function
// restores the default.
using Failure_Handler = std::function<void(const std::string& message)>;
void set_failure_handler(Failure_Handler handler);
void report_failure(const std::string& message);

// Takes the next step of the installed script if it is of the kind; otherwise the failure
// handler hears `what` together with what the script expected, and the result is empty.
// A step of the wrong kind stays in the script.
std::optional<Script::Step> take_step(Script::Step::Kind kind, const std::string& what);

}  // namespace platform::headless
