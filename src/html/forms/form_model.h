// A form's controls as the user sees them: the options of a select, the
// initial state a reset brings back, the pairs each control sends, and a
// whole submission made ready for the view to send.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "html/forms/form_submission.h"
#include "html/model/form_records.h"
#include "retrieval/request.h"

namespace brivna::html {

struct SelectOption {
  std::string label;
  std::string value;
  bool selected = false;  // SELECTED
};

// The options of a select, each with its own label and value (an option
// without text keeps its place: the values never shift).
std::vector<SelectOption> select_options(const ControlRecord& select);
// A select shown as a list (SIZE above 1, or MULTIPLE) rather than a
// drop-down.
bool is_list_box(const ControlRecord& select);

// An initial value as the control shows it: "%" and two hexadecimal
// digits stand for that byte.
std::string decode_initial_value(std::string_view value);

// What a control's window holds now.
struct ControlState {
  std::string text;           // text fields and text areas
  bool checked = false;       // check boxes and radio buttons
  std::vector<int> selected;  // the options chosen, in list order
  bool operator==(const ControlState&) const = default;
};

// The state a control starts in, and returns to on reset: its initial text,
// CHECKED, the options marked SELECTED (a drop-down with none marked shows
// its first).
ControlState initial_state(const ControlRecord& control);

// Appends the pairs a control sends in its state: a text's NAME and text
// (carriage returns removed); a checked box's or radio button's NAME and
// VALUE ("on" without one); a select's NAME with each chosen option's value
// (its label when the value is empty); a hidden field's NAME and value.
// Buttons, image inputs and controls without a NAME (but for the ISINDEX
// field) send nothing.
void collect_pairs(const ControlRecord& control, const ControlState& state,
                   std::vector<FormPair>& pairs);

// The radio buttons a click on radio turns off: every other one of its form
// whose NAME is the same (case counts), wherever it stands in the form.
std::vector<ControlRecord*> radios_turned_off_by(const ControlRecord& radio);

// Everything a submission sends.
struct Submission {
  std::string address;        // ACTION, with the query for a GET
  retrieval::Request request;  // GET, or POST with its body and type
  SubmitCheck check = SubmitCheck::Send;
};

// The submission of form: leading pairs (the clicked button's, an image
// input's ".x" and ".y") first, then every control's pairs in document
// order from its state, in the page's character set.
Submission prepare_submission(const FormRecord& form, std::vector<FormPair> leading,
                              const std::function<ControlState(const ControlRecord&)>& state_of,
                              std::string_view page_address, std::string_view charset,
                              const std::tm& now);

}  // namespace brivna::html
