// Handles of the platform layer: small values that name a window or a menu.
// Handle values are never reused, so a handle kept after its window is gone
// stays harmless: every operation on it is a no-op that answers "nothing".
#pragma once

#include <cstdint>

namespace platform {

struct Window {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(Window, Window) = default;
};

struct Menu {
  std::uint64_t id = 0;
  explicit operator bool() const { return id != 0; }
  friend bool operator==(Menu, Menu) = default;
};

}  // namespace platform
