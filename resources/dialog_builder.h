// Builds dialog templates with a simple flowing layout: a label column and a control
// column, rows of 14 dialog units, a new column when one is full. Control numbers,
// kinds and texts are what matter; the layout only has to be tidy and readable: the
// columns are as wide as the longest caption and check box need, long texts take as
// many rows as they wrap to, and a group's title stays with its buttons.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/templates.h"

namespace resources::detail {

class Dialog_Builder final {
 public:
  Dialog_Builder(int number, std::string name, std::string title) {
    t_.number = number;
    t_.name = std::move(name);
    t_.title = std::move(title);
  }

  // A static label without a number; a long one wraps over several rows.
  // A label keeps the fields, texts and bars that follow it in its column.
  Dialog_Builder& label(const std::string& text) {
    const int rows = std::max(1, (text_width(text) + wrap_width - 1) / wrap_width);
    const bool after_label = block_ == Block::label;
    add(-1, platform::Control_Kind::static_text, text, 0, Cell::wrapped, rows * row - (rows - 1) * 4);
    if (!after_label) start_block(Block::label);
    return *this;
  }
  // A static text with a number (updated by the program).
  Dialog_Builder& text(int id, const std::string& text = {}) {
    return add(id, platform::Control_Kind::static_text, text, 0, Cell::full);
  }
  // An edit with its label beside it.
  Dialog_Builder& edit(int id, const std::string& caption, unsigned flags = 0) {
    return labelled(id, platform::Control_Kind::edit, caption, flags);
  }
  Dialog_Builder& multiline(int id, const std::string& caption, unsigned flags = 0) {
    return labelled(id, platform::Control_Kind::multiline_edit, caption, flags);
  }
  Dialog_Builder& combo(int id, const std::string& caption, unsigned flags = 0) {
    return labelled(id, platform::Control_Kind::combo_box, caption, flags | platform::control_group);
  }
  Dialog_Builder& list(int id, unsigned flags = 0) {
    return add(id, platform::Control_Kind::list_box, "", flags | platform::control_group, Cell::full, 80);
  }
  Dialog_Builder& scroll_bar(int id) {
    return add(id, platform::Control_Kind::scroll_bar, "", platform::control_group, Cell::bar, 60);
  }
  Dialog_Builder& check(int id, const std::string& text, unsigned flags = 0) {
    return add(id, platform::Control_Kind::check_box, text, flags | platform::control_auto | platform::control_group,
               Cell::button);
  }
  // Radio buttons: the first after group() or new_group() starts a group.
  Dialog_Builder& radio(int id, const std::string& text, unsigned flags = 0) {
    const unsigned g = starts_group_ ? platform::control_group : 0u;
    starts_group_ = false;
    return add(id, platform::Control_Kind::radio_button, text, flags | g | platform::control_auto, Cell::button);
  }
  // A group box (a titled rule over its buttons); the radios after it form a new group
  // unless `same_group`.
  Dialog_Builder& group(const std::string& text, bool same_group = false) {
    add(-1, platform::Control_Kind::group_box, text, 0, Cell::full);
    start_block(Block::group);
    if (!same_group) starts_group_ = true;
    return *this;
  }
  // Starts a radio group without a group box.
  Dialog_Builder& new_group() {
    starts_group_ = true;
    return *this;
  }
  Dialog_Builder& icon(const std::string& name) {
    return add(-1, platform::Control_Kind::static_icon, name, 0, Cell::full);
  }
  Dialog_Builder& button(int id, const std::string& text, bool is_default = false) {
    return add(id, platform::Control_Kind::push_button, text,
               platform::control_group | platform::control_tab_stop | (is_default ? platform::control_default : 0u),
               Cell::full);
  }
  Dialog_Builder& ok_cancel() { return button(1, "OK", true).button(2, "Cancel"); }

  // A control placed exactly (for templates whose layout is fixed).
  Dialog_Builder& place(int id, platform::Control_Kind kind, const std::string& text, int x, int y, int w, int h,
                        unsigned flags = 0) {
    t_.controls.push_back({id, kind, text, x, y, w, h, flags});
    return *this;
  }
  Dialog_Builder& frame(int x, int y, int w, int h) {
    t_.x = x;
    t_.y = y;
    t_.width = w;
    t_.height = h;
    fixed_ = true;
    return *this;
  }

  platform::Dialog_Template build() {
    if (fixed_) return t_;
    // The widest caption sets the label column; the widest check box or radio button,
    // and the label column with a usable field beside it, set the column.
    int label_width = min_label_width;
    for (const auto& i : items_)
      if (i.cell == Cell::label) label_width = std::max(label_width, text_width(i.control.text) + 5);
    int column_width = std::max(min_column_width, label_width + min_field_width + margin);
    for (const auto& i : items_)
      if (i.cell == Cell::button) column_width = std::max(column_width, text_width(i.control.text) + 14 + 2 * margin);
    int columns = 0, tallest = 0;
    for (auto i : items_) {
      const int x = margin + i.column * column_width;
      switch (i.cell) {
        case Cell::label:
          i.control.x = x;
          i.control.width = label_width - 5;
          break;
        case Cell::field:
          i.control.x = x + label_width;
          i.control.width = column_width - label_width - margin;
          break;
        case Cell::bar:  // a vertical scroll bar as wide as the system's
          i.control.x = x;
          i.control.width = 10;
          break;
        default:
          i.control.x = x;
          i.control.width = column_width - 2 * margin;
          break;
      }
      columns = std::max(columns, i.column + 1);
      tallest = std::max(tallest, i.control.y + i.control.height);
      t_.controls.push_back(i.control);
    }
    t_.x = 10;
    t_.y = 10;
    t_.width = columns * column_width + margin;
    t_.height = tallest + margin;
    return t_;
  }

 private:
  static constexpr int margin = 7, row = 14, min_column_width = 200, min_label_width = 95, min_field_width = 70,
                       column_rows = 22, wrap_width = min_column_width - 2 * margin;

  // Where a control sits in its column: the label or the field part of a row, the
  // whole row, a check box or radio button (the whole row, its text on one line), a
  // text that wraps, or a vertical scroll bar.
  enum class Cell { label, field, full, button, wrapped, bar };
  enum class Block { none, group, label };
  struct Item {
    platform::Control_Template control;  // x and width are set by build()
    Cell cell;
    int column;
    int row_top, row_height;  // the row the control sits in
  };

  // About how wide a text shows in dialog units: four per average character, capitals
  // and digits a little wider.
  static int text_width(const std::string& text) {
    int w = 0;
    for (unsigned char c : text) {
      if ((c & 0xC0) == 0x80) continue;  // a UTF-8 continuation byte
      w += (c >= 'A' && c <= 'Z') || c == 'm' || c == 'w' || c == 'M' || c == 'W' ? 5 : 4;
    }
    return w + 4;
  }

  Dialog_Builder& labelled(int id, platform::Control_Kind kind, const std::string& caption, unsigned flags) {
    const bool multiline = kind == platform::Control_Kind::multiline_edit;
    if (!caption.empty()) {
      const bool in_block = continues_block(kind);
      if (!in_block) end_block();
      const int height = multiline ? 44 : row;
      items_.push_back(
          {{-1, platform::Control_Kind::static_text, caption, 0, y_ + 2, 0, 8, 0}, Cell::label, column_, y_, height});
      items_.push_back({{id, kind, "", 0, y_, 0, multiline ? 40 : 12, flags | platform::control_tab_stop},
                        Cell::field,
                        column_,
                        y_,
                        height});
      advance(height);
      if (in_block) keep_block_together();
      return *this;
    }
    return add(id, kind, "", flags | platform::control_tab_stop, Cell::full, multiline ? 44 : row);
  }

  Dialog_Builder& add(int id, platform::Control_Kind kind, const std::string& text, unsigned flags, Cell cell,
                      int height = row) {
    const bool in_block = continues_block(kind);
    if (!in_block) end_block();
    items_.push_back({{id, kind, text, 0, y_, 0, height - 2, flags}, cell, column_, y_, height});
    advance(height);
    if (in_block) keep_block_together();
    return *this;
  }

  // A group's title goes with its radio buttons; a label with the fields, texts and
  // bars after it.
  bool continues_block(platform::Control_Kind kind) const {
    using K = platform::Control_Kind;
    if (block_ == Block::group) return kind == K::radio_button;
    if (block_ == Block::label)
      return kind == K::edit || kind == K::multiline_edit || kind == K::combo_box || kind == K::scroll_bar ||
             kind == K::list_box || kind == K::static_text;
    return false;
  }
  void start_block(Block kind) {
    block_ = kind;
    block_first_ = static_cast<int>(items_.size()) - 1;
  }
  void end_block() {
    block_ = Block::none;
    block_first_ = -1;
  }

  // A group whose buttons went on in the next column takes its title and first
  // buttons along, unless it fills the whole column anyway.
  void keep_block_together() {
    const auto first = static_cast<std::size_t>(block_first_);
    const int last_column = items_.back().column;
    if (items_[first].column == last_column || items_[first].control.y == margin) return;
    // Row by row from the top of the new column; a label keeps its place in its row.
    int y = margin, previous_top = items_[first].row_top, previous_height = 0;
    for (std::size_t i = first; i < items_.size(); ++i) {
      Item& item = items_[i];
      if (i != first && item.row_top != previous_top) {
        y += previous_height;
        previous_top = item.row_top;
      }
      previous_height = item.row_height;
      const int offset = item.control.y - item.row_top;
      item.column = last_column;
      item.row_top = y;
      item.control.y = y + offset;
    }
    y_ = y + previous_height;
    column_ = last_column;
  }

  void advance(int h) {
    y_ += h;
    if (y_ > margin + column_rows * row) {
      ++column_;
      y_ = margin;
    }
  }

  platform::Dialog_Template t_;
  std::vector<Item> items_;
  int column_ = 0, y_ = margin;
  Block block_ = Block::none;
  int block_first_ = -1;  // the first item of the block being added, or -1
  bool starts_group_ = true;
  bool fixed_ = false;
};

}  // namespace resources::detail
