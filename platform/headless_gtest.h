// For GoogleTest cases that drive the layer headless (include only from tests).
// A session installs a script, turns script failures into test failures, and at its end
// fails the test when steps of the script were left unused and puts the default screen back.
#pragma once

#include <gtest/gtest.h>

#include "platform/headless.h"
#include "platform/trace.h"

namespace platform::headless {

class Session final {
 public:
  explicit Session(Script script = {}) {
    clear_trace();
    set_failure_handler([](const std::string& message) { ADD_FAILURE() << message; });
    install(std::move(script));
  }
  ~Session() {
    if (steps_left() != 0) ADD_FAILURE() << "script steps left unused:\n" << describe_steps_left();
    install({});
    set_failure_handler({});
    reset_screen_size();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Replaces the script mid-test.
  void then(Script script) { install(std::move(script)); }
};

}  // namespace platform::headless
