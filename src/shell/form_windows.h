// The windows of a page's form controls: made when the layout first places
// a control (never while painting), placed on the page after each layout,
// read when the form is sent and set back on reset.
#pragma once

#include <wx/scrolwin.h>

#include <functional>
#include <vector>

#include "html/forms/form_model.h"
#include "html/model/form_records.h"
#include "layout/line_layout.h"

namespace brivna::shell {

// Language texts: the labels of submit and reset buttons without VALUE.
constexpr int STR_SUBMIT_LABEL = 15;
constexpr int STR_RESET_LABEL = 16;

class FormWindows {
 public:
  // What the windows ask of the view: send a form with leading pairs.
  using SubmitFn = std::function<void(html::FormRecord&, std::vector<html::FormPair>)>;
  FormWindows(wxScrolledWindow& view, SubmitFn submit) : view_(view), submit_(std::move(submit)) {}
  // Tab or Shift+Tab in a control: the view's walk over links and controls
  // goes on from it (true), else the next control has the keyboard.
  using TabFn = std::function<bool(const html::ControlRecord&, bool forward)>;
  void set_tab_handler(TabFn tab) { tab_ = std::move(tab); }

  // The control's window (made now when it has none) and the room the
  // layout gives it: the window's size, 4 pixels wider.
  layout::Size size_for(html::ControlRecord& control);
  // Puts the windows of the laid-out controls at their places for the
  // view's scroll position, shows them, and hides every other one shown.
  void place(const layout::LineLayout& layout);
  // Hides every window (another page is shown).
  void hide_all();

  // What the control's window holds now.
  static html::ControlState state_of(const html::ControlRecord& control);
  // Sets every control of form back to how the page gave it.
  static void reset(html::FormRecord& form);
  static wxWindow* window_of(const html::ControlRecord& control);

 private:
  wxWindow* make_window(html::ControlRecord& control);
  void focus_next(const html::ControlRecord& from, bool forward);

  wxScrolledWindow& view_;
  SubmitFn submit_;
  TabFn tab_;
  // The windows shown now, in page order (Tab walks them).
  std::vector<html::ControlRecord*> shown_;
};

}  // namespace brivna::shell
