/*
 * Turns a control's recorded markup into what the form shows and sends. select_options rebuilds a
 * select's options from its recorded labels and values, initial_state derives a control's starting
 * text, check or selection from them, and collect_pairs turns a state back into the pairs it
 * submits. prepare_submission collects every control's pairs after the leading ones, converts all
 * names and values into the page's character set, builds the body for the form's encoding and runs
 * check_submission, giving either a POST request or a GET address carrying the body.
 */
#include "html/forms/form_model.h"

#include <algorithm>
#include <cctype>

#include "html/encoding/charset.h"

namespace brivna::html {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool sends_text(int type) {
  return type == CONTROL_TEXT || type == CONTROL_PASSWORD || type == CONTROL_TEXTAREA ||
         type == CONTROL_ISINDEX;
}

bool is_select(int type) {
  return type == CONTROL_SELECT || type == CONTROL_DROP_DOWN || type == CONTROL_LIST_BOX;
}

}  // namespace

std::vector<SelectOption> select_options(const ControlRecord& select) {
  // The labels: the text before the first OPTION, then each option's text,
  // a marker just before the text of every option marked SELECTED. The
  // values: each option's, then one more for SELECT's end.
  std::vector<SelectOption> options;
  // marked carries a SELECTED marker over to the next text label; before_first drops the first
  // text label, the text ahead of the first OPTION, and clears any marker seen before it. For
  // labels ["Pick:", marker, "Red", "Blue"] and values ["r", "b", ""], the result is Red/r
  // selected, then Blue/b.
  bool marked = false;
  bool before_first = true;
  for (const OptionLabel& label : select.option_labels) {
    if (label.next_option_selected) {
      marked = true;
      continue;
    }
    if (before_first) {
      before_first = false;
      marked = false;
      continue;
    }
    // The k-th option text takes the k-th value; when the values run short the option's value is
    // empty.
    const std::size_t k = options.size();
    options.push_back({label.text, k < select.option_values.size() ? select.option_values[k] : "",
                       marked});
    marked = false;
  }
  return options;
}

// For a select, checked holds MULTIPLE, so a multiple select is a list even with SIZE 1.
bool is_list_box(const ControlRecord& select) { return select.size > 1 || select.checked; }

std::string decode_initial_value(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    // Only a '%' with two more bytes after it can start an escape; "%zz", or "%4" at the end,
    // stays as written, while "a%20b" gives "a b".
    if (value[i] == '%' && i + 2 < value.size()) {
      const int high = hex_digit(value[i + 1]), low = hex_digit(value[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += value[i];
  }
  return out;
}

ControlState initial_state(const ControlRecord& control) {
  ControlState state;
  if (sends_text(control.type)) state.text = decode_initial_value(control.value);
  if (control.type == CONTROL_CHECKBOX || control.type == CONTROL_RADIO) state.checked = control.checked;
  if (is_select(control.type)) {
    const std::vector<SelectOption> options = select_options(control);
    for (std::size_t i = 0; i < options.size(); ++i)
      if (options[i].selected) state.selected.push_back(static_cast<int>(i));
    // One choice only, unless MULTIPLE: the last marked one wins.
    if (!control.checked && state.selected.size() > 1) state.selected = {state.selected.back()};
    // A drop-down with nothing marked starts on its first option; a list box may start with
    // nothing chosen.
    if (state.selected.empty() && !is_list_box(control) && !options.empty()) state.selected = {0};
  }
  return state;
}

void collect_pairs(const ControlRecord& control, const ControlState& state,
                   std::vector<FormPair>& pairs) {
  const int type = control.type;
  // An ISINDEX field has no name of its own: its words are the query.
  if (control.name.empty() && type != CONTROL_ISINDEX) return;
  if (sends_text(type)) {
    std::string text = state.text;
    // Carriage returns are removed, so a CR LF line end is sent as a bare LF.
    std::erase(text, '\r');
    pairs.push_back({type, control.name, std::move(text)});
  } else if (type == CONTROL_CHECKBOX || type == CONTROL_RADIO) {
    if (state.checked) pairs.push_back({type, control.name, control.value.empty() ? "on" : control.value});
  } else if (type == CONTROL_HIDDEN) {
    pairs.push_back({type, control.name, control.value});
  } else if (is_select(type)) {
    const std::vector<SelectOption> options = select_options(control);
    // Indices outside the current options are skipped rather than read.
    for (int index : state.selected) {
      if (index < 0 || static_cast<std::size_t>(index) >= options.size()) continue;
      const SelectOption& option = options[static_cast<std::size_t>(index)];
      pairs.push_back({type, control.name, option.value.empty() ? option.label : option.value});
    }
  }
}

std::vector<ControlRecord*> radios_turned_off_by(const ControlRecord& radio) {
  std::vector<ControlRecord*> off;
  // Only a radio button that has a form has partners; the name match is exact, and the button
  // itself is left out by address.
  if (radio.type != CONTROL_RADIO || !radio.form) return off;
  for (const auto& control : radio.form->controls)
    if (control.get() != &radio && control->type == CONTROL_RADIO && control->name == radio.name)
      off.push_back(control.get());
  return off;
}

Submission prepare_submission(const FormRecord& form, std::vector<FormPair> leading,
                              const std::function<ControlState(const ControlRecord&)>& state_of,
                              std::string_view page_address, std::string_view charset,
                              const std::tm& now) {
  std::vector<FormPair> pairs = std::move(leading);
  bool has_password = false;
  for (const auto& control : form.controls) {
    collect_pairs(*control, state_of(*control), pairs);
    // Any password control, named or not, sets has_password, which only feeds the GET warning of
    // check_submission.
    has_password = has_password || control->type == CONTROL_PASSWORD;
  }
  // Names and values are converted before the body is built, so escaping and multipart lengths
  // work on the page's own bytes.
  for (FormPair& pair : pairs) {
    pair.name = encode_to_charset(pair.name, charset);
    pair.value = encode_to_charset(pair.value, charset);
  }
  const FormBody body = build_form_body(pairs, form.encoding, now);
  Submission submission;
  submission.check = check_submission(form.action, page_address, form.post, has_password);
  if (form.post) {
    submission.address = form.action;
    submission.request = retrieval::Request::post(body.body, body.content_type);
  } else {
    submission.address = form_get_address(form.action, body.body, form.encoding);
  }
  return submission;
}

}  // namespace brivna::html
