/*
 * String helpers that split and join paths on either '/' or '\\'; each returns a new string or
 * offset and none touches the file system.
 */
#include "platform/paths.h"

namespace platform {

std::size_t last_separator(std::string_view path) { return path.find_last_of("/\\"); }

std::string file_title(std::string_view path) {
  // Also cuts at ':', so "C:name.txt" gives "name.txt".
  const std::size_t cut = path.find_last_of("/\\:");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string file_stem(std::string_view path) {
  const std::size_t cut = last_separator(path);
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  // Only the name part is searched for '.', so "a.b/c" gives "c"; a name without '.' stays whole.
  if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  return std::string(name);
}

std::size_t extension_offset(std::string_view path) {
  // Searches the whole path, folder included: "a.b/c" gives 2.
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? 0 : dot + 1;
}

std::string folder_of(std::string_view path) {
  const std::size_t cut = last_separator(path);
  return cut == std::string_view::npos ? std::string() : std::string(path.substr(0, cut + 1));
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // An empty folder gives the name alone.
  if (!out.empty() && out.back() != '/' && out.back() != '\\') out += path_separator;
  out += name;
  return out;
}

}  // namespace platform
