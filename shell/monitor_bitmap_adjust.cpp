/*
 * Opens the bit-window dialog over a monitor window's record.
 */
#include "platform/dialog.h"
#include "resources/resources.h"
#include "shell/bit_window_dialogs.h"
#include "shell/monitor_commands.h"
#include "shell/shell_state.h"

void on_monitor_bitmap_adjust(platform::Window monitor) {
  const auto* slice = static_cast<const Monitor_Slice*>(platform::window_record(monitor));
  // A monitor window without a record opens no dialog.
  if (!slice) return;
  // A record with 16-bit samples gets the 16-bit procedure, and any other record gets the 8-bit
  // one.
  platform::dialog_box(resources::dialog(112), monitor,
                       slice->pixels16 ? bit_window_monitor16_dlg_proc : bit_window_monitor8_dlg_proc,
                       platform::to_lparam(monitor));
}
