// The menus and the accelerator table of the workbench, item by item.
#include <vector>

#include "platform/window.h"
#include "resources/resources.h"

namespace resources::detail {

namespace {

using platform::Menu_Item_Template;

// An item carries its command number, text and flags and no children; separators and popups both
// have command 0 and are told apart by their flag.
Menu_Item_Template item(int command, const char* text, unsigned flags = 0) { return {command, text, flags, {}}; }
Menu_Item_Template separator() { return {0, "", platform::item_separator, {}}; }
Menu_Item_Template popup(const char* text, std::vector<Menu_Item_Template> items) {
  return {0, text, platform::item_popup, std::move(items)};
}

}  // namespace

// Appends four menus; the right-button menu has an empty name and number 40103, and since
// resources::menu rejects empty names it is found only by that number, while its presets 40095 to
// 40097 repeat those of the menu bar.
void add_menus(std::vector<platform::Menu_Template>& out) {
  // Numbered 0, this menu, like the other two named menus, is found only by its name.
  out.push_back({"MdiMenuInit",
                 0,
                 {item(40118, "Open_Patients_List"), item(40078, "&Open_Study"), item(40001, "&About"),
                  item(13, "E&xit")}});

  // Commands repeat within this bar: 40086 runs at top level and as "All" under the presets popup,
  // 40088 both opens a saved study and "Open ReconDIR", 30 tiles both at top level and in the
  // Window popup, and 13 exits from the File popup as in MdiMenuInit; a doubled '&' stands for one
  // literal ampersand.
  out.push_back(
      {"MdiMenuOpen",
       0,
       {item(40086, "&Run_Kestrova"),
        popup("&WL_Presets", {item(40097, "90/40"), item(40095, "120/40"), item(40096, "150/50")}),
        item(30, "&Tile"),
        item(40107, "Open_Saved_S&eries"),
        item(40088, "Open_Saved_S&tudy"),
        item(40113, "Prev_Slice(&Z)"),
        item(40114, "Next_Slice(&X)"),
        item(40119, "E&xit"),
        popup("&File",
              {item(40005, "Open"), item(40088, "Open ReconDIR"), item(40015, "Save as"), item(12, "&Close"),
               separator(),
               popup("Compression",
                     {popup("&Compression",
                            {popup("Classic", {item(40018, "SPIHT"), item(40024, "MBWT"), item(40025, "JPEG2000"),
                                               item(40032, "JPEG-LS")}),
                             popup("Extensions",
                                   {item(40028, "SPIHT_E"), item(40011, "MBWT_e"), item(40033, "JPEG-LS_e")})}),
                      popup("Quality Assessment",
                            {item(40030, "Image Quality Comparison"), item(40031, "Diagnostic Accuracy Measure"),
                             item(40070, "Enhancement Comparison"),
                             popup("SequenceMonitor", {item(40072, "Start"), item(40073, "CloseAll")})})}),
               separator(), item(13, "E&xit")}),
        popup("&Kestrova",
              {popup("Kestrova Presets", {item(40086, "All"), item(40123, "PP"), item(40125, "SE"),
                                          item(40121, "DD"), item(40122, "DE")}),
               popup("Options", {item(40065, "MultiscaleDecomposition"), item(40064, "Segmentation"),
                                 item(40066, "Denoising && Contrast Enhancement"),
                                 item(40059, "Start Visualization (single image only)"),
                                 item(40061, "Visualization (single image only)"), item(40067, "ExtraProcessing")}),
               item(40058, "Start Detection")}),
        popup("&Image", {item(40029, "Information"), item(40016, "Bitmap_adjust"), item(40083, "Window/Level")}),
        popup("&Window", {item(31, "&Cascade\tShift+F5"), item(30, "&Tile\tShift+F4"), item(32, "Arrange &Icons"),
                          item(33, "Close &All")})}});

  // The slice and exit commands here (40115, 40116, 40120) differ from those of MdiMenuOpen
  // (40113, 40114, 40119), so the two menus send different commands for the same labels.
  out.push_back({"MdiMenuRecon",
                 0,
                 {item(40106, "S&ave_Study"), item(40012, "&Save_Series"), item(30, "&Tile"),
                  item(40115, "Prev_Slice(&Z)"), item(40116, "Next_Slice(&X)"), item(40105, "&New_Study"),
                  item(40120, "E&xit")}});

  // The study window's right-button menu; the window shows its first popup.
  out.push_back({"",
                 40103,
                 {popup("WL_Presets",
                        {item(40108, "Right Button Mode", platform::item_grayed), separator(),
                         item(40112, "Oryginal size", platform::item_checked),
                         item(40109, "Zoom x2", platform::item_checked), separator(),
                         item(40110, "W/L", platform::item_checked), item(40097, "90/40"), item(40095, "120/40"),
                         item(40096, "150/50"), separator(), item(40104, "Process", platform::item_checked)})}});
}

// Shift+F5 sends 31 and Shift+F4 sends 30, the Cascade and Tile commands whose menu text shows
// those keys after a tab.
void add_accelerators(std::vector<platform::Accelerator_Table>& out) {
  out.push_back({"MdiAccel", {{platform::key_f5, platform::modifier_shift, 31}, {platform::key_f4, platform::modifier_shift, 30}}});
}

}  // namespace resources::detail
