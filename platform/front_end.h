// The one interface behind which a front end shows what the layer asks for.
// The headless front end (the default) answers from a test's script; an on-screen
// front end implements the same calls with real widgets.
#pragma once

#include <string>

#include "platform/handles.h"
#include "platform/message_box.h"

namespace platform {

struct Message_Box_Request {
  Window owner;
  std::string text;
  const char* caption = nullptr;
  Box_Buttons buttons = Box_Buttons::ok;
  Box_Icon icon = Box_Icon::none;
};

class Front_End {
 public:
  virtual ~Front_End() = default;
  // Shows the box and returns the button pressed.
  virtual int message_box(const Message_Box_Request& request) = 0;
};

// The front end in use; never null (the headless one until another is set).
Front_End& front_end();
// Sets the front end; null returns to the headless one. The caller keeps ownership.
void set_front_end(Front_End* front);

}  // namespace platform
