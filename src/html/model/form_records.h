// The forms and controls of a document as the builder finds them. The
// controls' windows, reset and submission come with the form model; these
// records keep what it needs from the page.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/model/image_record.h"

namespace brivna::html {

// Control types.
constexpr int CONTROL_TEXT = 0;
constexpr int CONTROL_PASSWORD = 1;
constexpr int CONTROL_CHECKBOX = 2;
constexpr int CONTROL_RADIO = 3;
constexpr int CONTROL_SUBMIT = 4;
constexpr int CONTROL_RESET = 5;
constexpr int CONTROL_SELECT = 6;
constexpr int CONTROL_DROP_DOWN = 7;
constexpr int CONTROL_LIST_BOX = 8;
constexpr int CONTROL_TEXTAREA = 9;
constexpr int CONTROL_OPTION = 10;
constexpr int CONTROL_IMAGE = 11;
constexpr int CONTROL_ISINDEX = 12;
constexpr int CONTROL_HIDDEN = 13;

// Form encodings (ENCTYPE).
constexpr int ENCODING_NONE = 0;
constexpr int ENCODING_URLENCODED = 1;
constexpr int ENCODING_MULTIPART = 2;
constexpr int ENCODING_TEXT_PLAIN = 3;
constexpr int ENCODING_NEW_1 = 4;
constexpr int ENCODING_NEW_2 = 5;
// Today's "multipart/form-data": parts named by Content-Disposition.
constexpr int ENCODING_FORM_DATA = 6;

struct FormRecord;

// One entry of a select control's label list: an option's text, or the
// marker that the next label's option is pre-selected.
struct OptionLabel {
  std::string text;
  bool next_option_selected = false;
};

struct ControlRecord {
  FormRecord* form = nullptr;
  int type = CONTROL_TEXT;
  std::string name;
  std::string value;  // the initial value (a textarea's collected text)
  std::vector<OptionLabel> option_labels;
  std::vector<std::string> option_values;
  bool checked = false;  // CHECKED, or MULTIPLE for a select
  int size = 20;         // SIZE, or COLS of a textarea
  int max_length = -1;   // MAXLENGTH, or ROWS of a textarea
  int longest_label = 0;
  ImageAlignment alignment = ImageAlignment::Bottom;  // ALIGN
  // The window that shows the control, made by the view when the layout
  // first places it; it goes when the record goes.
  std::shared_ptr<void> window;
};

struct FormRecord {
  std::string action;
  // Text collected since the last OPTION, or since TEXTAREA started.
  std::string pending_text;
  bool post = false;
  int encoding = ENCODING_NONE;
  std::vector<std::unique_ptr<ControlRecord>> controls;  // document order
  std::optional<std::string> cryptopts, dn, nonce;

  ControlRecord& add_control(int type);
  // The select control that options go to: the last control, when it is one.
  ControlRecord* open_select();
  // Completes the option whose text is pending and starts the next one
  // (value and SELECTED of the new OPTION; SELECT's end passes "", false).
  void add_option(std::string_view value, bool selected);
};

}  // namespace brivna::html
