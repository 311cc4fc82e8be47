// Builds dialog templates with a simple flowing layout: a label column and a control
// column, rows of 14 dialog units, a new column when one is full. Control numbers,
// kinds and texts are what matter; the layout only has to be tidy.
#pragma once

#include <string>
#include <utility>

#include "platform/templates.h"

namespace resources::detail {

class Dialog_Builder final {
 public:
  Dialog_Builder(int number, std::string name, std::string title) {
    t_.number = number;
    t_.name = std::move(name);
    t_.title = std::move(title);
  }

  // A static label without a number.
  Dialog_Builder& label(const std::string& text) { return add(-1, platform::Control_Kind::static_text, text, 0, true); }
  // A static text with a number (updated by the program).
  Dialog_Builder& text(int id, const std::string& text = {}) {
    return add(id, platform::Control_Kind::static_text, text, 0, true);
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
    return add(id, platform::Control_Kind::list_box, "", flags | platform::control_group, true, 80);
  }
  Dialog_Builder& scroll_bar(int id) {
    return add(id, platform::Control_Kind::scroll_bar, "", platform::control_group, true, 60);
  }
  Dialog_Builder& check(int id, const std::string& text, unsigned flags = 0) {
    return add(id, platform::Control_Kind::check_box, text, flags | platform::control_auto | platform::control_group,
               true);
  }
  // Radio buttons: the first after group() or new_group() starts a group.
  Dialog_Builder& radio(int id, const std::string& text, unsigned flags = 0) {
    const unsigned g = starts_group_ ? platform::control_group : 0u;
    starts_group_ = false;
    return add(id, platform::Control_Kind::radio_button, text, flags | g | platform::control_auto, true);
  }
  // A group box; the radios after it form a new group unless `same_group`.
  Dialog_Builder& group(const std::string& text, bool same_group = false) {
    add(-1, platform::Control_Kind::group_box, text, 0, true, 10);
    if (!same_group) starts_group_ = true;
    return *this;
  }
  // Starts a radio group without a group box.
  Dialog_Builder& new_group() {
    starts_group_ = true;
    return *this;
  }
  Dialog_Builder& icon(const std::string& name) { return add(-1, platform::Control_Kind::static_icon, name, 0, true); }
  Dialog_Builder& button(int id, const std::string& text, bool is_default = false) {
    return add(id, platform::Control_Kind::push_button, text,
               platform::control_group | platform::control_tab_stop | (is_default ? platform::control_default : 0u),
               true);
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
    if (!fixed_) {
      t_.x = 10;
      t_.y = 10;
      t_.width = (column_ + 1) * column_width + margin;
      t_.height = std::max(tallest_, y_) + margin;
    }
    return t_;
  }

 private:
  static constexpr int margin = 7, row = 14, column_width = 200, label_width = 95, column_rows = 20;

  Dialog_Builder& labelled(int id, platform::Control_Kind kind, const std::string& caption, unsigned flags) {
    if (!caption.empty()) {
      t_.controls.push_back({-1, platform::Control_Kind::static_text, caption, x(), y_ + 2, label_width - 5, 8, 0});
      t_.controls.push_back({id, kind, "", x() + label_width, y_, column_width - label_width - margin,
                             kind == platform::Control_Kind::multiline_edit ? 40 : 12,
                             flags | platform::control_tab_stop});
      advance(kind == platform::Control_Kind::multiline_edit ? 44 : row);
      return *this;
    }
    return add(id, kind, "", flags | platform::control_tab_stop, true,
               kind == platform::Control_Kind::multiline_edit ? 44 : row);
  }

  Dialog_Builder& add(int id, platform::Control_Kind kind, const std::string& text, unsigned flags, bool,
                      int height = row) {
    t_.controls.push_back({id, kind, text, x(), y_, column_width - 2 * margin, height - 2, flags});
    advance(height);
    return *this;
  }

  int x() const { return margin + column_ * column_width; }
  void advance(int h) {
    y_ += h;
    tallest_ = std::max(tallest_, y_);
    if (y_ > margin + column_rows * row) {
      ++column_;
      y_ = margin;
    }
  }

  platform::Dialog_Template t_;
  int column_ = 0, y_ = margin, tallest_ = 0;
  bool starts_group_ = true;
  bool fixed_ = false;
};

}  // namespace resources::detail
