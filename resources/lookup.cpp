/*
 * Collects the menus, accelerator tables and dialog templates that the other resource files append
 * into vectors, each built once on the first call of its getter, and answers every lookup by a
 * linear search over them. Menu and dialog lookups by name return null for an empty name, and
 * lookups by number skip entries numbered 0, so each such entry is reached only the other way. The
 * vectors never change after they are built, so returned pointers stay valid for the rest of the
 * program; when two entries match, the first one added wins.
 */
#include <algorithm>
#include <cctype>

#include "resources/resources.h"

namespace resources {
namespace detail {
// Defined in the menu and dialog resource files; each appends its items to the vector it is given.
void add_menus(std::vector<platform::Menu_Template>& out);
void add_accelerators(std::vector<platform::Accelerator_Table>& out);
void add_shell_dialogs(std::vector<platform::Dialog_Template>& out);
void add_experiment_dialogs(std::vector<platform::Dialog_Template>& out);
}  // namespace detail

namespace {

// Built once on first use and never changed: the resources are read-only data.
const std::vector<platform::Accelerator_Table>& all_accelerators() {
  static const std::vector<platform::Accelerator_Table> tables = [] {
    std::vector<platform::Accelerator_Table> t;
    detail::add_accelerators(t);
    return t;
  }();
  return tables;
}

}  // namespace

const std::vector<platform::Menu_Template>& all_menus() {
  static const std::vector<platform::Menu_Template> menus = [] {
    std::vector<platform::Menu_Template> m;
    detail::add_menus(m);
    return m;
  }();
  return menus;
}

const std::vector<platform::Dialog_Template>& all_dialogs() {
  static const std::vector<platform::Dialog_Template> dialogs = [] {
    std::vector<platform::Dialog_Template> d;
    detail::add_shell_dialogs(d);
    // Shell dialogs go in before experiment dialogs, which fixes the order the searches below
    // walk.
    detail::add_experiment_dialogs(d);
    return d;
  }();
  return dialogs;
}

const platform::Menu_Template* menu(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const auto& m : all_menus())
    if (m.name == name) return &m;
  return nullptr;
}

const platform::Menu_Template* menu(int number) {
  for (const auto& m : all_menus())
    if (m.number != 0 && m.number == number) return &m;
  return nullptr;
}

// Unlike menu and dialog, an empty name is not rejected here and would match a table whose name is
// empty.
const platform::Accelerator_Table* accelerators(std::string_view name) {
  for (const auto& a : all_accelerators())
    if (a.name == name) return &a;
  return nullptr;
}

const platform::Dialog_Template* dialog(std::string_view name) {
  if (name.empty()) return nullptr;
  for (const auto& d : all_dialogs())
    if (d.name == name) return &d;
  return nullptr;
}

const platform::Dialog_Template* dialog(int number) {
  for (const auto& d : all_dialogs())
    if (d.number != 0 && d.number == number) return &d;
  return nullptr;
}

// Case is ignored, because resources::icon compares names that way.
bool has_icon(std::string_view name) { return icon(name) != nullptr; }

}  // namespace resources
