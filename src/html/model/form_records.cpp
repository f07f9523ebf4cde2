/*
 * Holds one form's controls as the builder finds them. add_control appends a record that points
 * back at its form. add_option turns the text gathered in pending_text into a label of the select
 * that is the form's last control.
 */
#include "html/model/form_records.h"

#include <algorithm>

namespace brivna::html {

// Records are held through unique_ptr, so the returned reference stays valid as later controls are
// added.
ControlRecord& FormRecord::add_control(int type) {
  auto control = std::make_unique<ControlRecord>();
  control->form = this;
  control->type = type;
  controls.push_back(std::move(control));
  return *controls.back();
}

ControlRecord* FormRecord::open_select() {
  if (controls.empty() || controls.back()->type != CONTROL_SELECT) return nullptr;
  return controls.back().get();
}

void FormRecord::add_option(std::string_view value, bool selected) {
  ControlRecord* select = open_select();
  // With no select open, the gathered text is thrown away, so it never reaches a later select.
  if (!select) {
    pending_text.clear();
    return;
  }
  // Leading spaces go; a label of spaces only keeps its last one.
  std::string_view label = pending_text;
  std::size_t first = label.find_first_not_of(' ');
  // "  Red" gives "Red", "   " gives " ", and "" stays empty.
  label = first == std::string_view::npos ? label.substr(label.empty() ? 0 : label.size() - 1)
                                          : label.substr(first);
  select->option_labels.push_back({std::string(label), false});
  select->option_values.emplace_back(value);
  select->longest_label = std::max(select->longest_label, static_cast<int>(label.size()));
  // The marker follows the label just completed, so it stands before the label that the new
  // option's text becomes.
  if (selected) select->option_labels.push_back({{}, true});
  pending_text.clear();
}

}  // namespace brivna::html
