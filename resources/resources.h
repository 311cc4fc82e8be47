// The program's resources as data: menus, the accelerator table, dialog templates and
// icon names, looked up by name or number as the program loads them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/templates.h"

namespace resources {

// Null when no resource has that name or number (as "MdiMenuRect", which does not exist).
const platform::Menu_Template* menu(std::string_view name);
const platform::Menu_Template* menu(int number);
const platform::Accelerator_Table* accelerators(std::string_view name);
const platform::Dialog_Template* dialog(std::string_view name);
const platform::Dialog_Template* dialog(int number);

const std::vector<platform::Menu_Template>& all_menus();
const std::vector<platform::Dialog_Template>& all_dialogs();

// Icons are known by name without regard to case ("moja_ikona1" finds "MOJA_IKONA1").
bool has_icon(std::string_view name);

// An icon image: rows top-down, pixels as 0xAARRGGBB.
struct Icon {
  int width = 0, height = 0;
  std::vector<std::uint32_t> argb;
};
// Null when no icon has that name.
const Icon* icon(std::string_view name);

}  // namespace resources
