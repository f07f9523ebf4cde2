// The history window and the document-source window, each in a frame of its
// own, clicked with the real mouse under the test run's X server.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/wx.h>

#include "browsing/history.h"
#include "gui_support.h"
#include "platform/app_context.h"
#include "shell/history_window.h"
#include "shell/source_window.h"

namespace bs = brivna::shell;
namespace bp = brivna::platform;
namespace bb = brivna::browsing;

namespace {

using brivna::retrieval::RequestMethod;

using brivna::test::pump_until;

using brivna::test::pump_for;

// Escape, as a dialog's key hook sees it.
void press_escape(wxWindow* dialog) {
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.SetEventObject(dialog);
  event.m_keyCode = WXK_ESCAPE;
  dialog->GetEventHandler()->ProcessEvent(event);
  pump_for(50);
}

bool is_top_level(wxWindow* window) {
  for (wxWindow* w : wxTopLevelWindows)
    if (w == window) return true;
  return false;
}

// A plain frame to own the dialogs of one test, gone when the test ends.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new wxFrame(nullptr, wxID_ANY, "dialogs", wxPoint(0, 0), wxSize(300, 200));
  }
  void TearDown() override {
    wxFrame* frame = frame_;
    frame->Destroy();
    EXPECT_TRUE(pump_until([frame] { return !is_top_level(frame); }));
  }
  // Shows a dialog at the top left of the screen and waits until it is there.
  static void show(wxDialog& dialog) {
    dialog.Move(20, 20);
    dialog.Show();
    dialog.Raise();
    ASSERT_TRUE(pump_until([&] { return dialog.IsShownOnScreen(); }));
    pump_for(200);
  }
  wxFrame* frame_ = nullptr;
};

// A history of two trees: A, a link to B, from B a link to C (no title);
// then X typed in.
class HistoryWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    a_ = &history_.record_visit("http://a.example/", "A", false, RequestMethod::get);
    b_ = &history_.record_visit("http://a.example/b", "B", true, RequestMethod::get);
    c_ = &history_.record_visit("http://a.example/b/c", "", true, RequestMethod::get);
    x_ = &history_.record_visit("http://x.example/", "X", false, RequestMethod::get);
  }
  bs::HistoryWindow* make_window() {
    return new bs::HistoryWindow(
        frame_, history_, [this](const bb::HistoryNode& node) { gone_to_.push_back(&node); },
        [this](int context) {
          help_asked_.push_back(context);
          context_during_help_ = bp::app().help_context;
        });
  }
  // Each row as "depth:title:marker", the marker "+" (children closed), "-"
  // (open) or "" (no children).
  static std::vector<std::string> rows_of(const bs::HistoryWindow& window) {
    std::vector<std::string> out;
    for (const bb::OutlineRow& row : window.list()->rows())
      out.push_back(std::to_string(row.depth) + ":" + row.node->title + ":" +
                    (row.has_children ? (row.expanded ? "-" : "+") : ""));
    return out;
  }
  // A left click at point p of a window's client area, delivered to the
  // window as the toolkit reports one. (The X server's own mouse is shared
  // with other windows of a test run, so real clicks can land elsewhere.)
  static void click(wxWindow* window, wxPoint p) {
    for (wxEventType type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP}) {
      wxMouseEvent event(type);
      event.SetEventObject(window);
      event.SetId(window->GetId());
      event.SetPosition(p);
      event.m_leftDown = type == wxEVT_LEFT_DOWN;
      window->GetEventHandler()->ProcessEvent(event);
    }
    pump_for(50);
  }
  // A click on row n; with twice, the list's double-click follows it. The
  // double click is sent as the list reports it: two real clicks can be
  // told apart as two single ones when a loaded X server delays them.
  static void click_row(bs::HistoryWindow& window, size_t n, bool twice = false) {
    wxRect row = window.list()->GetItemRect(n);
    click(window.list(), wxPoint(window.list()->text_x(n) + 4, row.y + row.height / 2));
    if (!twice) return;
    wxCommandEvent event(wxEVT_LISTBOX_DCLICK, window.list()->GetId());
    event.SetEventObject(window.list());
    event.SetInt(static_cast<int>(n));
    window.list()->GetEventHandler()->ProcessEvent(event);
    pump_for(100);
  }
  static void click_button(wxButton* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
    pump_for(50);
  }

  bb::History history_;
  bb::HistoryNode *a_ = nullptr, *b_ = nullptr, *c_ = nullptr, *x_ = nullptr;
  std::vector<const bb::HistoryNode*> gone_to_;
  std::vector<int> help_asked_;
  int context_during_help_ = -1;
};

TEST_F(HistoryWindowTest, RowsFollowTheRecordedHistory) {
  bs::HistoryWindow* window = make_window();
  EXPECT_FALSE(window->IsShown()) << "made hidden";
  EXPECT_EQ(window->list()->GetItemCount(), 4u);
  EXPECT_EQ(rows_of(*window), (std::vector<std::string>{
                                  "0:A:-", "1:B:-", "2:http://a.example/b/c:", "0:X:"}));
  EXPECT_EQ(window->list()->GetSelection(), 3) << "the current visit";

  // A link followed from X: X gets an open child, which is selected.
  history_.record_visit("http://x.example/y", "Y", true, RequestMethod::get);
  window->refresh_rows();
  EXPECT_EQ(rows_of(*window), (std::vector<std::string>{"0:A:-", "1:B:-",
                                                        "2:http://a.example/b/c:", "0:X:-",
                                                        "1:Y:"}));
  EXPECT_EQ(window->list()->GetSelection(), 4);

  // Going back to C (typed, so no new node) selects its row again.
  history_.record_visit("http://a.example/b/c", "", false, RequestMethod::get);
  window->refresh_rows();
  EXPECT_EQ(window->list()->GetSelection(), 2);
  EXPECT_EQ(window->list()->GetItemCount(), 5u);

  // Closed children leave the list; the selected row goes with them.
  history_.tree().toggle(*a_);
  window->refresh_rows();
  EXPECT_EQ(rows_of(*window), (std::vector<std::string>{"0:A:+", "0:X:-", "1:Y:"}));
  EXPECT_EQ(window->list()->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(window->go_to_button()->IsEnabled());
}

// What the rows look like: a box with "-" before an open node, "+" before a
// closed one, none before a leaf; each level further right.
TEST_F(HistoryWindowTest, RowsAreDrawnAsAnIndentedOutline) {
  history_.tree().toggle(*b_);  // B closed: rows A(-), B(+), X
  history_.tree().select(nullptr);
  bs::HistoryWindow* window = make_window();
  bs::HistoryOutline& list = *window->list();
  ASSERT_EQ(rows_of(*window), (std::vector<std::string>{"0:A:-", "1:B:+", "0:X:"}));
  ASSERT_EQ(list.GetSelection(), wxNOT_FOUND);
  list.SetForegroundColour(*wxBLACK);

  const wxSize size(300, static_cast<int>(list.GetItemRect(0).height));
  auto draw = [&](size_t n) {
    wxBitmap bitmap(size);
    {
      wxMemoryDC dc(bitmap);
      dc.SetBackground(*wxWHITE_BRUSH);
      dc.Clear();
      list.draw_row(dc, wxRect(wxPoint(0, 0), size), n);
    }
    return bitmap.ConvertToImage();
  };
  auto ink = [](const wxImage& image, int x, int y) {
    return image.GetRed(x, y) + image.GetGreen(x, y) + image.GetBlue(x, y) < 384;
  };
  auto leftmost_ink = [&](const wxImage& image) {
    for (int x = 0; x < image.GetWidth(); ++x)
      for (int y = 0; y < image.GetHeight(); ++y)
        if (ink(image, x, y)) return x;
    return -1;
  };

  const wxRect row(wxPoint(0, 0), size);
  const wxImage open = draw(0), closed = draw(1), leaf = draw(2);
  const wxRect open_box = list.marker_rect(row, 0), closed_box = list.marker_rect(row, 1);
  ASSERT_FALSE(open_box.IsEmpty());
  ASSERT_FALSE(closed_box.IsEmpty());
  EXPECT_TRUE(list.marker_rect(row, 2).IsEmpty()) << "a leaf has no box";
  EXPECT_GT(closed_box.x, open_box.x) << "one level deeper";
  for (const auto& [image, box] : {std::pair{open, open_box}, std::pair{closed, closed_box}}) {
    const int mx = box.x + box.width / 2, my = box.y + box.height / 2;
    EXPECT_EQ(leftmost_ink(image), box.x) << "the box comes first";
    EXPECT_TRUE(ink(image, box.x, my)) << "left edge of the box";
    EXPECT_TRUE(ink(image, box.GetRight(), my)) << "right edge of the box";
    EXPECT_TRUE(ink(image, mx, box.y)) << "top edge of the box";
    EXPECT_TRUE(ink(image, mx - 2, my)) << "the bar of the sign";
    EXPECT_FALSE(ink(image, box.x + 1, box.y + 1)) << "inside the box is clear";
  }
  EXPECT_FALSE(ink(open, open_box.x + open_box.width / 2, open_box.y + 2)) << "'-' has no stem";
  EXPECT_TRUE(ink(closed, closed_box.x + closed_box.width / 2, closed_box.y + 2))
      << "'+' has a stem";
  // The leaf's title starts where titles start, after the room of a box.
  EXPECT_GE(leftmost_ink(leaf), list.text_x(2));
  EXPECT_GT(list.text_x(1), list.text_x(0));
  EXPECT_EQ(list.text_x(2), list.text_x(0)) << "X is a root like A";
  EXPECT_GT(leftmost_ink(leaf), open_box.GetRight());
}

TEST_F(HistoryWindowTest, DoubleClickGoesToTheRowsNodeAndOpensOrClosesItsChildren) {
  bs::HistoryWindow* window = make_window();
  show(*window);
  click_row(*window, 1, true);  // B, open
  ASSERT_TRUE(pump_until([&] { return !gone_to_.empty(); }));
  EXPECT_EQ(gone_to_, (std::vector<const bb::HistoryNode*>{b_}));
  EXPECT_EQ(rows_of(*window), (std::vector<std::string>{"0:A:-", "1:B:+", "0:X:"}));
  EXPECT_EQ(window->list()->GetSelection(), 1);
  EXPECT_EQ(history_.tree().selected(), b_);

  click_row(*window, 1, true);  // and open again
  ASSERT_TRUE(pump_until([&] { return gone_to_.size() >= 2; }));
  EXPECT_EQ(gone_to_.back(), b_);
  EXPECT_EQ(rows_of(*window), (std::vector<std::string>{
                                  "0:A:-", "1:B:-", "2:http://a.example/b/c:", "0:X:"}));

  click_row(*window, 2, true);  // a leaf: only goes there
  ASSERT_TRUE(pump_until([&] { return gone_to_.size() >= 3; }));
  EXPECT_EQ(gone_to_.back(), c_);
  EXPECT_EQ(window->list()->GetItemCount(), 4u);
  pump_for(100);
  EXPECT_EQ(gone_to_.size(), 3u) << "one double click, one go";
}

TEST_F(HistoryWindowTest, GoToIsEnabledOnlyWithASelection) {
  history_.tree().select(nullptr);
  bs::HistoryWindow* window = make_window();
  show(*window);
  EXPECT_EQ(window->list()->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(window->go_to_button()->IsEnabled());

  // The box before A closes its children without selecting or going.
  const wxRect a_row = window->list()->GetItemRect(0);
  const wxRect box = window->list()->marker_rect(a_row, 0);
  click(window->list(), wxPoint(box.x + box.width / 2, box.y + box.height / 2));
  ASSERT_TRUE(pump_until([&] { return window->list()->GetItemCount() == 2; }));
  EXPECT_EQ(rows_of(*window), (std::vector<std::string>{"0:A:+", "0:X:"}));
  EXPECT_EQ(window->list()->GetSelection(), wxNOT_FOUND);
  EXPECT_FALSE(window->go_to_button()->IsEnabled());

  click_row(*window, 1);  // X
  ASSERT_TRUE(pump_until([&] { return window->go_to_button()->IsEnabled(); }));
  EXPECT_EQ(history_.tree().selected(), x_);
  EXPECT_TRUE(gone_to_.empty()) << "a single click only selects";

  click_button(window->go_to_button());
  ASSERT_TRUE(pump_until([&] { return !gone_to_.empty(); }));
  EXPECT_EQ(gone_to_, (std::vector<const bb::HistoryNode*>{x_}));
}

// The list fills the window above the button row, 5 pixels from it; the
// buttons are a quarter of the width wide, at 1/16, 6/16 and 11/16 of it.
TEST_F(HistoryWindowTest, ButtonsFollowTheLayoutRuleAtTwoWidths) {
  bs::HistoryWindow* window = make_window();
  show(*window);
  for (const wxSize wanted : {wxSize(400, 300), wxSize(657, 420)}) {
    window->SetClientSize(wanted);
    ASSERT_TRUE(pump_until([&] { return window->GetClientSize() == wanted; }))
        << window->GetClientSize().x << "x" << window->GetClientSize().y;
    pump_for(50);
    const int w = wanted.x;
    const wxRect list = window->list()->GetRect();
    const wxRect go = window->go_to_button()->GetRect();
    const wxRect close = window->close_button()->GetRect();
    const wxRect help = window->help_button()->GetRect();
    SCOPED_TRACE(w);
    EXPECT_EQ(go.x, w / 16);
    EXPECT_EQ(close.x, 6 * w / 16);
    EXPECT_EQ(help.x, 11 * w / 16);
    for (const wxRect& button : {go, close, help}) {
      EXPECT_EQ(button.width, w / 4);
      EXPECT_EQ(button.y, go.y) << "one row";
      EXPECT_EQ(button.height, go.height);
      EXPECT_LE(button.GetBottom(), wanted.y - 1) << "inside the window";
    }
    EXPECT_GT(go.height, 10);
    EXPECT_EQ(list.x, 0);
    EXPECT_EQ(list.y, 0);
    EXPECT_EQ(list.width, w);
    EXPECT_EQ(list.GetBottom() + 1 + 5, go.y) << "5 pixels above the buttons";
    EXPECT_GE(go.y + go.height, wanted.y - 5) << "the buttons sit at the bottom";
  }
}

TEST_F(HistoryWindowTest, CloseEscapeAndTheWindowManagerHideTheWindow) {
  bs::HistoryWindow* window = make_window();
  show(*window);
  click_button(window->close_button());
  EXPECT_TRUE(pump_until([&] { return !window->IsShown(); }));

  show(*window);
  press_escape(window);
  EXPECT_TRUE(pump_until([&] { return !window->IsShown(); }));

  show(*window);
  EXPECT_FALSE(window->Close()) << "closing is refused";
  EXPECT_TRUE(pump_until([&] { return !window->IsShown(); }));
  EXPECT_TRUE(is_top_level(window)) << "the window lives on";
  EXPECT_TRUE(gone_to_.empty());
}

TEST_F(HistoryWindowTest, HelpOpensTopic27AndPutsTheContextBack) {
  bs::HistoryWindow* window = make_window();
  show(*window);
  bp::app().help_context = 5;
  click_button(window->help_button());
  ASSERT_TRUE(pump_until([&] { return !help_asked_.empty(); }));
  EXPECT_EQ(help_asked_, (std::vector<int>{27}));
  EXPECT_EQ(context_during_help_, 27);
  EXPECT_EQ(bp::app().help_context, 5);
  bp::app().help_context = 0;
}

// The source window reads its caption from the language module.
class SourceWindowTest : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    saved_ = bp::app().resources;
    ASSERT_TRUE(bp::app().resources.load(std::string(BRIVNA_ENGLISH_DIR) + "/brivnaRE.NLS"));
  }
  void TearDown() override {
    bp::app().resources = saved_;
    DialogTest::TearDown();
  }
  bp::ResourceModule saved_;
};

TEST_F(SourceWindowTest, ShowsTheExactTextInAFixedPitchFont) {
  auto* window = new bs::SourceWindow(frame_);
  EXPECT_FALSE(window->IsShown()) << "made hidden";
  EXPECT_FALSE(window->has_source());
  EXPECT_EQ(window->GetTitle(), "Document Source");
  // The lexer's copy: UTF-8 with CR LF line ends.
  window->show_source(
      "<title>Caf\xc3\xa9</title>\r\n<p>cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65 \xe2\x82\xac 5\r\n"
      "\tend\r\n");
  EXPECT_TRUE(window->has_source());
  wxTextCtrl& text = *window->text_control();
  EXPECT_EQ(text.GetValue(),
            wxString::FromUTF8("<title>Caf\xc3\xa9</title>\n<p>cr\xc3\xa8me "
                               "br\xc3\xbbl\xc3\xa9\x65 \xe2\x82\xac 5\n\tend\n"));
  EXPECT_EQ(text.GetNumberOfLines(), 4);
  EXPECT_EQ(text.GetLineText(1), wxString::FromUTF8("<p>cr\xc3\xa8me br\xc3\xbbl\xc3\xa9\x65 "
                                                    "\xe2\x82\xac 5"));
  EXPECT_FALSE(text.IsEditable());
  EXPECT_TRUE(text.GetFont().IsFixedWidth());
  EXPECT_TRUE(text.IsMultiLine());

  // A new text replaces the old one; a lone CR stays in the line.
  window->show_source("one\rtwo");
  EXPECT_EQ(window->text_control()->GetValue(), "one\rtwo");

  window->clear();
  EXPECT_TRUE(window->text_control()->IsEmpty());
  EXPECT_FALSE(window->has_source());
}

TEST_F(SourceWindowTest, CaptionNamesTheAddress) {
  auto* window = new bs::SourceWindow(frame_);
  window->set_address("http://h.example/caf\xc3\xa9.html");
  EXPECT_EQ(window->GetTitle(), wxString::FromUTF8("Document Source - http://h.example/caf\xc3\xa9.html"));
  // An address holding "%s" is put in as it is.
  window->set_address("http://h.example/?q=%s%25");
  EXPECT_EQ(window->GetTitle(), "Document Source - http://h.example/?q=%s%25");
  window->set_address("");
  EXPECT_EQ(window->GetTitle(), "Document Source");
}

TEST_F(SourceWindowTest, ALargeSourceArrivesWhole) {
  std::string source;
  const int lines = 20000;
  for (int i = 0; i < lines; ++i) source += "<p>line " + std::to_string(i) + " \xc3\xa9t\xc3\xa9\r\n";
  auto* window = new bs::SourceWindow(frame_);
  window->show_source(source);
  wxTextCtrl& text = *window->text_control();
  EXPECT_EQ(text.GetNumberOfLines(), lines + 1);  // the last line is empty
  EXPECT_EQ(text.GetLineText(lines - 1), wxString::FromUTF8("<p>line 19999 \xc3\xa9t\xc3\xa9"));
  EXPECT_EQ(text.GetValue().length(), wxString::FromUTF8(source).length() - lines);
}

TEST_F(SourceWindowTest, EscapeAndTheWindowManagerHideTheWindow) {
  auto* window = new bs::SourceWindow(frame_);
  window->show_source("<p>x");
  show(*window);
  press_escape(window);
  EXPECT_TRUE(pump_until([&] { return !window->IsShown(); }));

  show(*window);
  EXPECT_FALSE(window->Close());
  EXPECT_TRUE(pump_until([&] { return !window->IsShown(); }));
  EXPECT_TRUE(is_top_level(window));
  EXPECT_TRUE(window->has_source()) << "hiding keeps the text";
}

}  // namespace
