/*
 * Shows the open and save file dialogs through the front end, tracing their settings first, and
 * fills a File_Dialog_Record from the path the user chose. accept_chosen_file completes a chosen
 * path with the default extension, checks it against the caller's buffer size, then splits it into
 * offsets and a title.
 */
#include "platform/file_dialog.h"

#include <algorithm>

#include "platform/front_end.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "platform/trace.h"

namespace platform {

File_Dialog_Record File_Dialog;

namespace {

bool run(File_Dialog_Record& record, bool save) {
  std::string filters;
  for (const auto& f : record.filters) filters += (filters.empty() ? "" : ", ") + f.pattern;
  trace_event(std::string(save ? "save" : "open") + " file dialog filters=[" + filters +
              "] index=" + std::to_string(record.filter_index) + " default=\"" + record.default_extension +
              "\" folder=\"" + record.initial_folder + "\"");
  return front_end().file_dialog(record, save);
}

}  // namespace

bool get_open_file_name(File_Dialog_Record& record) { return run(record, false); }
bool get_save_file_name(File_Dialog_Record& record) { return run(record, true); }

bool accept_chosen_file(File_Dialog_Record& record, const std::string& chosen) {
  std::string path = chosen;
  const std::string title = file_title(path);
  // Only the file part is searched for a dot, so a dotted folder name does not stop the default
  // extension being added.
  if (title.find('.') == std::string::npos && !record.default_extension.empty())
    path += "." + record.default_extension;
  if (path.empty()) return false;
  // The path and its terminating character must fit in the caller's buffer; a path that
  // does not is refused aloud, never dropped without a word.
  const std::size_t longest = record.max_file > 0 ? std::min<std::size_t>(record.max_file, 0x10000) - 1 : 0;
  if (path.size() > longest) {
    message_box(record.owner,
                "The path is " + std::to_string(path.size()) + " characters long; at most " + std::to_string(longest) +
                    " can be taken:\n" + path,
                nullptr, Box_Buttons::ok, Box_Icon::error);
    return false;
  }
  record.file = path;
  const std::size_t sep = path.find_last_of("/\\");
  record.file_offset = static_cast<std::uint16_t>(sep == std::string::npos ? 0 : sep + 1);
  const std::size_t dot = path.rfind('.');
  // A dot before the file part belongs to a folder: for /a.b/c the file offset is 5 and the
  // extension offset stays 0.
  record.file_extension =
      static_cast<std::uint16_t>(dot == std::string::npos || dot < record.file_offset ? 0 : dot + 1);
  record.file_title = path.substr(record.file_offset);
  if (record.max_file_title > 0 && record.file_title.size() > record.max_file_title - 1)
    record.file_title.resize(record.max_file_title - 1);
  if (!(record.flags & file_no_change_dir) && sep != std::string::npos)
    set_current_folder(sep == 0 ? std::string("/") : path.substr(0, sep));
  return true;
}

}  // namespace platform
