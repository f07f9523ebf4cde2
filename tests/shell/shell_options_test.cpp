// The program's own command-line options, where the main window is placed,
// and what becomes of a failed toolkit assertion.
#include <gtest/gtest.h>

#include <wx/debug.h>
#include <wx/gdicmn.h>

#include <climits>

#include "shell/brivna_app.h"
#include "shell/main_frame.h"
#include "test_support.h"

namespace bs = brivna::shell;
using brivna::test::ScopedEnv;

namespace {

// Each size word is passed to take_shell_options among other arguments; the table fixes the
// accepted form: digits only with no sign or space, exactly one 'x', and each side from 1 to 8192,
// so 8193, 0 and a number too large for an int are refused.
TEST(ShellOptions, SizeIsCheckedBeforeAnyWindowIsMade) {
  const struct {
    const char* size;
    int width, height;  // 0, 0: refused
  } cases[] = {
      {"800x600", 800, 600},
      {"8192x8192", 8192, 8192},
      {"1x1", 1, 1},
      {"100000x100000", 0, 0},
      {"8193x600", 0, 0},
      {"800x8193", 0, 0},
      {"0x600", 0, 0},
      {"-800x600", 0, 0},
      {"+800x600", 0, 0},
      {"99999999999x600", 0, 0},  // would overflow an int
      {"800", 0, 0},
      {"800x", 0, 0},
      {"x600", 0, 0},
      {"800x600x2", 0, 0},
      {"800 x600", 0, 0},
      {"", 0, 0},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--screenshot", "out.png", "--size", c.size, "http://h/"};
    bs::ShellOptions options = bs::take_shell_options(args);
    // Accepted or refused, the options and their values are taken out of args, leaving only the
    // address, so a bad size never ends up being treated as a page.
    EXPECT_EQ(args, std::vector<std::string>{"http://h/"}) << c.size;
    EXPECT_EQ(options.screenshot_path, "out.png");
    // A zero width in the table marks a refused case; a refusal must leave an error that quotes
    // the size it refused.
    bool accepted = c.width > 0;
    EXPECT_EQ(options.error.empty(), accepted) << c.size;
    if (accepted) {
      EXPECT_EQ(options.width, c.width) << c.size;
      EXPECT_EQ(options.height, c.height) << c.size;
    } else {
      EXPECT_NE(options.error.find(c.size), std::string::npos) << options.error;
    }
  }
}

// Saved edges are left, top, right and bottom, while the expected rectangles are x, y, width and
// height; "off to the right" keeps its 800 x 600 size and is moved until its right edge meets
// 1280, so x = 1280 - 800 = 480, and "hanging over the edge" likewise gets y = 1024 - 600 = 424;
// edges that are reversed, too close together or wider than the screen give the whole screen.
TEST(MainWindowPlacement, AnySavedEdgesGiveAWindowOnTheScreen) {
  const wxRect screen(0, 0, 1280, 1024);
  const wxRect right_screen(1280, 0, 1920, 1080);
  const struct {
    const char* name;
    int left, top, right, bottom;
    wxRect on;
    wxRect expected;
  } cases[] = {
      {"as saved", 10, 20, 810, 620, screen, wxRect(10, 20, 800, 600)},
      {"extreme edges", 0, INT_MIN, 800, INT_MAX, screen, wxRect(0, 0, 800, 1024)},
      {"extreme both ways", INT_MIN, INT_MIN, INT_MAX, INT_MAX, screen, screen},
      {"reversed", INT_MAX, 0, INT_MIN, 600, screen, screen},
      {"too small", 10, 10, 100, 100, screen, screen},
      {"off to the right", 5000, 0, 5800, 600, screen, wxRect(480, 0, 800, 600)},
      {"off to the top left", -900, -700, -100, -100, screen, wxRect(0, 0, 800, 600)},
      {"hanging over the edge", 1000, 900, 1800, 1500, screen, wxRect(480, 424, 800, 600)},
      {"larger than the screen", -10, -10, 3000, 3000, screen, screen},
      {"second screen", 0, 0, 800, 600, right_screen, wxRect(1280, 0, 800, 600)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bs::fit_placement(c.left, c.top, c.right, c.bottom, c.on), c.expected) << c.name;
}

// Filled only when record_assertion is the installed handler; both blocks of the test below read
// it.
std::vector<std::string> recorded;
void record_assertion(const wxString&, int, const wxString&, const wxString&,
                      const wxString& message) {
  recorded.push_back(message.ToStdString());
}

TEST(ToolkitAssertions, GoToStandardErrorAndTheProgramGoesOn) {
  // The handler in place before the test is put back at the end, so later tests see the toolkit as
  // they found it.
  wxAssertHandler_t before = wxSetAssertHandler(record_assertion);
  {
    ScopedEnv no_dialog("BRIVNA_ASSERT_DIALOG", nullptr);
    // With the variable unset, log_toolkit_assertions replaces record_assertion: the failure is
    // written to standard error with its message and source file name, and recorded stays empty.
    bs::log_toolkit_assertions();
    testing::internal::CaptureStderr();
    wxFAIL_MSG("probe of the handler");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("probe of the handler"), std::string::npos) << err;
    EXPECT_NE(err.find("shell_options_test.cpp"), std::string::npos) << err;
    EXPECT_TRUE(recorded.empty());
  }
  {
    // A developer who asks for the box keeps whatever handler was there.
    wxSetAssertHandler(record_assertion);
    ScopedEnv dialog("BRIVNA_ASSERT_DIALOG", "1");
    // With the variable set, the handler installed just before is left alone, so record_assertion
    // receives the message.
    bs::log_toolkit_assertions();
    wxFAIL_MSG("kept");
    EXPECT_EQ(recorded, std::vector<std::string>{"kept"});
  }
  wxSetAssertHandler(before);
}

}  // namespace
