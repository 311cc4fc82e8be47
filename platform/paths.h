// Path helpers. Paths may come from the program's own Windows-style texts
// ("folder\name") or from Linux ("folder/name"): both separators are accepted.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

inline constexpr char path_separator = '/';

// Position of the last '/' or '\\' of the path, or std::string_view::npos.
std::size_t last_separator(std::string_view path);

// The text after the last '/', '\\' or ':' (the whole path when there is none);
// the extension stays.
std::string file_title(std::string_view path);

// The text after the last '/' or '\\', without what follows its last '.'.
std::string file_stem(std::string_view path);

// Offset just behind the last '.' of the path, or 0 when the path has no '.'.
std::size_t extension_offset(std::string_view path);

// The folder part of the path including its last separator ("" when there is none).
std::string folder_of(std::string_view path);

// folder + name, with one separator between them ('/' unless the folder already ends with one).
std::string join_path(std::string_view folder, std::string_view name);

}  // namespace platform
