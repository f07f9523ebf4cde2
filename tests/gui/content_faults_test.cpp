// Form controls of a page in a real window, clicked with the real pointer
// (XTest) under the test run's X server: radio buttons follow the page's
// NAME rule, not the toolkit's grouping.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>

#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/uiaction.h>

#include "gui_support.h"
#include "html/doc_chain.h"
#include "html/forms/form_model.h"
#include "retrieval/retrieval_fixture.h"
#include "shell/form_windows.h"

namespace bh = brivna::html;
namespace bs = brivna::shell;
namespace bt = brivna::test;

namespace {

bool is_top_level(wxWindow* window) {
  for (wxWindow* w : wxTopLevelWindows)
    if (w == window) return true;
  return false;
}

// A page's first form with a window for each control, in a frame of its own
// at the top left of the screen.
class FormInAWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "form", wxPoint(0, 0), wxSize(500, 200));
    view_ = new wxScrolledWindow(frame_);
    windows_ = std::make_unique<bs::FormWindows>(
        *view_, [](bh::FormRecord&, std::vector<bh::FormPair>) {});
    frame_->Show();
    frame_->Raise();
    ASSERT_TRUE(bt::pump_until([&] { return view_->IsShownOnScreen(); }));
    bt::pump_for(200);
  }
  void TearDown() override {
    // The controls' windows go with their records, before the frame.
    document_.reset();
    windows_.reset();
    wxFrame* frame = frame_;
    frame->Destroy();
    EXPECT_TRUE(bt::pump_until([frame] { return !is_top_level(frame); }));
  }
  // Builds the page and puts its first form's controls in a row.
  bh::FormRecord& show(const std::string& markup) {
    document_ = bt::build(markup, &page_);
    EXPECT_TRUE(document_ && !document_->forms().empty());
    bh::FormRecord& form = *document_->forms().back();
    int x = 10;
    for (const auto& control : form.controls) {
      windows_->size_for(*control);
      wxWindow* window = bs::FormWindows::window_of(*control);
      if (!window) continue;
      window->Move(x, 20);
      window->Show();
      x += window->GetSize().x + 20;
    }
    bt::pump_for(100);
    return form;
  }
  void click(wxWindow* window) {
    const wxSize size = window->GetSize();
    pointer_.MouseMove(window->ClientToScreen(wxPoint(size.x / 2, size.y / 2)));
    bt::pump_for(60);
    pointer_.MouseClick();
    bt::pump_for(150);
  }
  // The query the form sends as its windows stand now.
  std::string query(const bh::FormRecord& form) {
    std::tm now{};
    const bh::Submission s = bh::prepare_submission(form, {}, bs::FormWindows::state_of,
                                                    page_.address, "utf-8", now);
    return s.address.substr(s.address.find('?') + 1);
  }
  static bool on(const bh::FormRecord& form, std::size_t i) {
    auto* radio = dynamic_cast<wxRadioButton*>(bs::FormWindows::window_of(*form.controls.at(i)));
    EXPECT_TRUE(radio) << i;
    return radio && radio->GetValue();
  }

  bt::TestAnchor page_{"http://h/form.html"};
  wxFrame* frame_ = nullptr;
  wxScrolledWindow* view_ = nullptr;
  std::unique_ptr<bs::FormWindows> windows_;
  std::unique_ptr<bh::CWinbrivnaDoc> document_;
  wxUIActionSimulator pointer_;
};

// None CHECKED: none is on and none sent. A click turns off every other
// radio button of the NAME in the form, also past one of another NAME
// between them, and leaves the other NAME's alone.
TEST_F(FormInAWindow, RadioButtonsOfANameAreOneChoiceAndNoneUntilChosen) {
  bh::FormRecord& form = show(
      "<form action=/s><input type=radio name=r value=1><input type=radio name=x value=a checked>"
      "<input type=radio name=r value=2><input type=radio name=r value=3>"
      "<input type=radio name=y value=b></form>");
  ASSERT_EQ(form.controls.size(), 5u);
  EXPECT_FALSE(on(form, 0));
  EXPECT_TRUE(on(form, 1));
  EXPECT_FALSE(on(form, 2));
  EXPECT_FALSE(on(form, 3));
  EXPECT_FALSE(on(form, 4));
  EXPECT_EQ(query(form), "x=a");

  struct Step {
    std::size_t clicked;
    const char* sent;
  } steps[] = {
      {3, "x=a&r=3"},
      {0, "r=1&x=a"},
      {2, "x=a&r=2"},
      {4, "x=a&r=2&y=b"},
      {2, "x=a&r=2&y=b"},  // a click on the one that is on keeps it on
  };
  for (const Step& step : steps) {
    click(bs::FormWindows::window_of(*form.controls.at(step.clicked)));
    EXPECT_EQ(query(form), step.sent) << "after a click on control " << step.clicked;
  }

  // Reset: exactly the CHECKED ones are on again.
  bs::FormWindows::reset(form);
  EXPECT_EQ(query(form), "x=a");

  // Turned on by the program, as by a click.
  auto* three = dynamic_cast<wxRadioButton*>(bs::FormWindows::window_of(*form.controls.at(3)));
  ASSERT_TRUE(three);
  click(bs::FormWindows::window_of(*form.controls.at(0)));
  three->SetValue(true);
  EXPECT_EQ(query(form), "x=a&r=3");
}

}  // namespace
