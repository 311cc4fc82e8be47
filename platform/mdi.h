// The multiple-document interface: a frame window, its client window of the class
// "MDICLIENT" (registered by the layer) and the child windows that the client owns.
//
// Creating a child (msg_mdi_create to the client) runs its msg_create and msg_size and
// activates it before the send returns. Activation sends msg_mdi_activate to the child
// losing activation first, then to the child gaining it (wparam = losing, lparam =
// gaining). msg_mdi_set_menu with a null frame menu keeps the frame's menu.
#pragma once

#include "platform/window.h"

namespace platform {

inline constexpr const char* mdi_client_class = "MDICLIENT";

// Creation parameter of the client window (Create_Params::parameter points to it).
struct Client_Create_Info {
  Menu window_menu;
  int first_child_id = 100;
};

// lparam of msg_mdi_create.
struct Mdi_Create_Info {
  std::string class_name;
  std::string title;
  int x = use_default, y = use_default, width = use_default, height = use_default;
  std::uint32_t style = 0;
  Lparam parameter = 0;
};

// Convenience: sends msg_mdi_create to the client.
Window create_mdi_child(Window client, const Mdi_Create_Info& info);

// Default handling of the frame (given its client) and of MDI children.
Lresult default_frame_proc(Window frame, Window client, unsigned message, Wparam wparam, Lparam lparam);
Lresult default_mdi_child_proc(Window child, unsigned message, Wparam wparam, Lparam lparam);

// The system keys of MDI: Ctrl+F4 closes the active child, Ctrl+F6 activates the next.
// True when the message was such a key and was handled.
bool translate_mdi_system_keys(Window client, const Queued_Message& message);

// The program's message loop: each message goes first to the MDI system keys of the
// client, then to the accelerators of the frame, then is translated and dispatched.
// Returns the quit message's code, or -1 when (headless) the input ran out first.
struct Accelerator_Table;
int run_message_loop(Window frame, Window client, const Accelerator_Table* accelerators);

}  // namespace platform
