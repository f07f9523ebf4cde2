/*
 * Makes and manages the toolkit windows that stand for a page's form controls. size_for makes a
 * control's window the first time layout asks for its size, sized from the view's font and the
 * record's size and max_length, and gives the record ownership through a shared pointer whose
 * deleter destroys the window. place then moves and shows the laid-out windows for the scroll
 * position, hides those no longer laid out and keeps shown_ in page order for Tab. state_of reads
 * a window back for sending, set_state writes one, and reset restores a whole form; radios use
 * RadioWindow so the form decides which go off.
 */
#include "shell/form_windows.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "platform/messages.h"
#include "shell/wx_services.h"

namespace brivna::shell {

namespace {

using namespace html;

// Text metrics of the controls' font: height, external leading, average
// character width.
struct Metrics {
  int h = 16, e = 0, w = 8;
};

// "Xg" spans ascent and descent, so height covers a full line; the clamps keep height and
// character width at least 1 and leading never negative, so sizes built from them never collapse.
Metrics metrics_of(wxWindow& window) {
  Metrics m;
  int width = 0, height = 0, descent = 0, leading = 0;
  window.GetTextExtent("Xg", &width, &height, &descent, &leading);
  m.h = std::max(1, height);
  m.e = std::max(0, leading);
  m.w = std::max(1, window.GetCharWidth());
  return m;
}

// A radio button that can be off while no other of its NAME is on, which the
// toolkit's groups never allow: each button is grouped alone with a hidden
// partner that takes the "on" when the button goes off. Which buttons go off
// when one comes on (a click, or SetValue) is the form's rule
// (radios_turned_off_by), not the toolkit's.
class RadioWindow : public wxRadioButton {
 public:
  // control_ is a reference, so the record must outlive this window; the record owns the window
  // through make_window's shared pointer, which keeps that so.
  RadioWindow(wxWindow* parent, const ControlRecord& control)
      : control_(control),
        off_(new wxRadioButton(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                               wxDefaultSize, wxRB_GROUP)) {
    // The partner is never seen or clicked; it exists only to hold the group's "on" when this
    // button is turned off.
    off_->Hide();
    // Made right after its partner, it joins the partner's group.
    Create(parent, wxID_ANY, wxEmptyString);
    Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent& event) {
      // Skip lets other handlers of the click still see it before the form's rule turns the others
      // off.
      event.Skip();
      turn_off_the_others();
    });
  }
  // On or off as told, the others left as they are (a reset).
  void show(bool on) {
    // In a two-button group, checking the hidden partner is what unchecks this one.
    if (on)
      wxRadioButton::SetValue(true);
    else
      off_->SetValue(true);
  }
  // Unlike show, turning on through SetValue also applies the form's rule to the other radios.
  void SetValue(bool on) override {
    show(on);
    if (on) turn_off_the_others();
  }
  // The record's window goes with its page; its partner goes with it.
  bool Destroy() override {
    // The partner is a separate child of the parent, not of this button, so it must be destroyed
    // here or it would outlive the radio.
    off_->Destroy();
    return wxRadioButton::Destroy();
  }

 private:
  void turn_off_the_others() {
    // Others without a window yet or with a window that is not a RadioWindow are skipped;
    // show(false) is used so turning one off never sets off another round.
    for (const ControlRecord* other : radios_turned_off_by(control_))
      if (auto* window = dynamic_cast<RadioWindow*>(FormWindows::window_of(*other)))
        window->show(false);
  }

  const ControlRecord& control_;
  wxRadioButton* off_;
};

void set_state(wxWindow* window, const ControlState& state) {
  if (auto* text = dynamic_cast<wxTextCtrl*>(window)) {
    // ChangeValue, unlike SetValue, sends no text-change event, so restoring a value looks like no
    // user edit.
    text->ChangeValue(to_wx(state.text));
  } else if (auto* box = dynamic_cast<wxCheckBox*>(window)) {
    box->SetValue(state.checked);
  } else if (auto* radio = dynamic_cast<RadioWindow*>(window)) {
    // show, not SetValue: a reset sets each radio on its own without turning its neighbours off.
    radio->show(state.checked);
  } else if (auto* choice = dynamic_cast<wxChoice*>(window)) {
    // Only the first selected index is used; an empty selection leaves the choice with none.
    choice->SetSelection(state.selected.empty() ? wxNOT_FOUND : state.selected.front());
  } else if (auto* list = dynamic_cast<wxListBox*>(window)) {
    // Clearing first means only the state's indices stay selected; indices outside the list's
    // items are skipped.
    list->DeselectAll();
    for (int index : state.selected)
      if (index >= 0 && static_cast<unsigned>(index) < list->GetCount()) list->SetSelection(index);
  }
}

wxArrayString labels_of(const ControlRecord& control) {
  wxArrayString labels;
  // Labels go in option order, so window item n is option n, the index that selected holds.
  for (const SelectOption& option : select_options(control)) labels.Add(to_wx(option.label));
  return labels;
}

}  // namespace

wxWindow* FormWindows::window_of(const ControlRecord& control) {
  // The record stores its window untyped (set by make_window); null until one is made.
  return static_cast<wxWindow*>(control.window.get());
}

layout::Size FormWindows::size_for(ControlRecord& control) {
  wxWindow* window = window_of(control);
  if (!window) window = make_window(control);
  if (!window) return {};
  const wxSize size = window->GetSize();
  // Four pixels of room: place puts the window 2 pixels in, e.g. a 100x24 window gets 104x24. A
  // control with no window kind gets an empty size.
  return {size.x + 4, size.y};
}

wxWindow* FormWindows::make_window(ControlRecord& control) {
  const Metrics m = metrics_of(view_);
  const int type = control.type;
  const wxString initial = to_wx(decode_initial_value(control.value));
  FormRecord* form = control.form;
  wxWindow* window = nullptr;
  switch (type) {
    case CONTROL_TEXT:
    case CONTROL_ISINDEX:
    case CONTROL_PASSWORD: {
      const long style = wxTE_PROCESS_ENTER | (type == CONTROL_PASSWORD ? wxTE_PASSWORD : 0);
      auto* text = new wxTextCtrl(&view_, wxID_ANY, initial, wxDefaultPosition, wxDefaultSize, style);
      // At least one and a half lines: with h 16 and e 0 the field is 24 pixels high, or its best
      // height if taller.
      const int height = std::max(text->GetBestSize().y, 3 * (m.h + m.e) / 2);
      // Width is size plus one characters, size below 1 counting as 1: size 20 at 8 pixels a
      // character gives 168.
      text->SetSize(wxSize((std::max(1, control.size) + 1) * m.w, height));
      // A max_length of 0 or less sets no limit.
      if (control.max_length > 0) text->SetMaxLength(static_cast<unsigned long>(control.max_length));
      // Enter sends the form, as users expect of a text field.
      text->Bind(wxEVT_TEXT_ENTER, [this, form](wxCommandEvent&) {
        // The form is taken when the window is made; a control with no form ignores Enter. No
        // pairs lead the form's own.
        if (form) submit_(*form, {});
      });
      window = text;
      break;
    }
    case CONTROL_TEXTAREA: {
      auto* text = new wxTextCtrl(&view_, wxID_ANY, initial, wxDefaultPosition, wxDefaultSize,
                                  wxTE_MULTILINE | wxHSCROLL);
      // For a text area max_length is the row count: 4 rows at h 16, e 2 give 18*4+10 = 82 pixels.
      const int rows = control.max_length > 0 ? control.max_length : 1;
      text->SetSize(wxSize((std::max(1, control.size) + 1) * m.w, (m.h + m.e) * rows + 10));
      window = text;
      break;
    }
    case CONTROL_CHECKBOX: {
      auto* box = new wxCheckBox(&view_, wxID_ANY, wxEmptyString);
      box->SetSize(box->GetBestSize());
      window = box;
      break;
    }
    case CONTROL_RADIO: {
      auto* radio = new RadioWindow(&view_, control);
      radio->SetSize(radio->GetBestSize());
      window = radio;
      break;
    }
    case CONTROL_SUBMIT:
    case CONTROL_RESET: {
      std::string label = control.value;
      // The label falls back from VALUE to the language text, then to fixed English.
      if (label.empty()) label = platform::load_string(type == CONTROL_SUBMIT ? STR_SUBMIT_LABEL : STR_RESET_LABEL);
      if (label.empty()) label = type == CONTROL_SUBMIT ? "Submit" : "Reset";
      auto* button = new wxButton(&view_, wxID_ANY, to_wx(label), wxDefaultPosition, wxDefaultSize,
                                  wxBU_EXACTFIT);
      button->SetSize(button->GetBestSize());
      ControlRecord* pressed = &control;
      button->Bind(wxEVT_BUTTON, [this, pressed](wxCommandEvent&) {
        // Form and type are read at click time from the record, not when the button was made.
        if (!pressed->form) return;
        if (pressed->type == CONTROL_RESET) {
          reset(*pressed->form);
          return;
        }
        std::vector<FormPair> leading;
        // A named submit button sends its own name and value ahead of the form's fields; an
        // unnamed one adds nothing.
        if (!pressed->name.empty()) leading.push_back({CONTROL_SUBMIT, pressed->name, pressed->value});
        submit_(*pressed->form, std::move(leading));
      });
      window = button;
      break;
    }
    case CONTROL_SELECT:
    case CONTROL_DROP_DOWN:
    case CONTROL_LIST_BOX: {
      const wxArrayString labels = labels_of(control);
      // Longest label plus two characters plus 25 pixels: 10 characters at 8 pixels give 121.
      const int width = (control.longest_label + 2) * m.w + 20 + 5;
      if (is_list_box(control)) {
        // A set checked flag on the record gives extended selection of several items.
        const long style = (control.checked ? wxLB_EXTENDED : wxLB_SINGLE) | wxLB_HSCROLL | wxLB_NEEDED_SB;
        auto* list = new wxListBox(&view_, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels, style);
        const int rows = control.size > 0 ? control.size : 5;
        // Rows default to 5; with h 16 that is 20*5+4 = 104 pixels, never less than one character
        // line plus 6.
        list->SetSize(wxSize(width, std::max(list->GetCharHeight() + 6, (m.h + 4) * rows + 4)));
        window = list;
      } else {
        auto* choice = new wxChoice(&view_, wxID_ANY, wxDefaultPosition, wxDefaultSize, labels);
        choice->SetSize(wxSize(std::max(width, choice->GetBestSize().x), choice->GetBestSize().y));
        window = choice;
      }
      break;
    }
    // Other types get no window, and size_for then reports an empty size.
    default: return nullptr;
  }
  // Kept hidden until place puts it at its spot, so it never shows at the default position.
  window->Hide();
  set_state(window, initial_state(control));
  // Tab and Shift+Tab walk the page's controls in order.
  ControlRecord* self = &control;
  window->Bind(wxEVT_KEY_DOWN, [this, self](wxKeyEvent& event) {
    if (event.GetKeyCode() != WXK_TAB || event.ControlDown() || event.AltDown()) {
      event.Skip();
      return;
    }
    // Not skipped, so the toolkit's own Tab handling does not also move the focus.
    focus_next(*self, !event.ShiftDown());
  });
  // The record owns its window: a page dropped from memory takes them along.
  control.window = std::shared_ptr<void>(window, [](void* w) { static_cast<wxWindow*>(w)->Destroy(); });
  return window;
}

void FormWindows::place(const layout::LineLayout& layout) {
  std::vector<ControlRecord*> now;
  for (const layout::CLineList& node : layout.nodes()) {
    if (node.kind != layout::PieceKind::Control || !node.control) continue;
    wxWindow* window = window_of(*node.control);
    if (!window) continue;
    wxPoint at;
    // Layout positions are page coordinates; CalcScrolledPosition turns them into the view's
    // client coordinates for the current scroll.
    view_.CalcScrolledPosition(node.x + 2, node.y + 2, &at.x, &at.y);
    window->Move(at);
    window->Show();
    now.push_back(node.control);
  }
  // Windows shown after the last layout but absent from this one are hidden.
  for (ControlRecord* control : shown_)
    if (std::find(now.begin(), now.end(), control) == now.end())
      if (wxWindow* window = window_of(*control)) window->Hide();
  shown_ = std::move(now);
}

void FormWindows::hide_all() {
  for (ControlRecord* control : shown_)
    if (wxWindow* window = window_of(*control)) window->Hide();
  shown_.clear();
}

void FormWindows::focus_next(const ControlRecord& from, bool forward) {
  // The view's own walk gets the first say; only when it declines does Tab cycle over shown
  // controls.
  if (tab_ && tab_(from, forward)) return;
  auto at = std::find(shown_.begin(), shown_.end(), &from);
  // A control not shown now (for instance scrolled out of the layout) moves no focus.
  if (at == shown_.end() || shown_.empty()) return;
  const std::size_t count = shown_.size();
  std::size_t index = static_cast<std::size_t>(at - shown_.begin());
  // The walk wraps: with 3 shown, going back from index 0 gives (0+3-1)%3 = 2.
  index = forward ? (index + 1) % count : (index + count - 1) % count;
  if (wxWindow* window = window_of(*shown_[index])) window->SetFocus();
}

ControlState FormWindows::state_of(const ControlRecord& control) {
  wxWindow* window = window_of(control);
  if (!window) return initial_state(control);
  ControlState state;
  if (auto* text = dynamic_cast<wxTextCtrl*>(window)) {
    state.text = from_wx(text->GetValue());
  } else if (auto* box = dynamic_cast<wxCheckBox*>(window)) {
    state.checked = box->GetValue();
  } else if (auto* radio = dynamic_cast<wxRadioButton*>(window)) {
    state.checked = radio->GetValue();
  } else if (auto* choice = dynamic_cast<wxChoice*>(window)) {
    if (choice->GetSelection() != wxNOT_FOUND) state.selected.push_back(choice->GetSelection());
  } else if (auto* list = dynamic_cast<wxListBox*>(window)) {
    wxArrayInt chosen;
    list->GetSelections(chosen);
    for (int index : chosen) state.selected.push_back(index);
    // Sorted so the order does not depend on how the toolkit lists selections.
    std::sort(state.selected.begin(), state.selected.end());
  } else {
    // Buttons and other windows hold no state of their own, so the page's initial state is
    // reported.
    return initial_state(control);
  }
  return state;
}

void FormWindows::reset(FormRecord& form) {
  for (const auto& control : form.controls)
    if (wxWindow* window = window_of(*control)) set_state(window, initial_state(*control));
}

}  // namespace brivna::shell
