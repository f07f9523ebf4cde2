/*
 * Checks how message text is built and shown: split_caption cuts a resource string at its first
 * bar into caption and text, format_one fills in one argument, and the numbered-message functions
 * look a string up in the app context's resources and ask the installed prompt. The fixture swaps
 * in a ScriptedPrompt that records each question and replays scripted answers. It also resets the
 * shared app context before and after each test.
 */
#include "platform/messages.h"

#include <gtest/gtest.h>

#include "platform/app_context.h"

namespace bp = brivna::platform;

// An empty or missing caption falls back to the default passed in. Only the first bar splits, so
// "A|B|C" keeps "B|C" as text.
TEST(Messages, CaptionComesBeforeTheFirstBar) {
  struct Case {
    const char* resource;
    const char* caption;
    const char* text;
  } cases[] = {
      {"Title|Body", "Title", "Body"},
      {"|Body", "App", "Body"},
      {"Just text", "App", "Just text"},
      {"A|B|C", "A", "B|C"},
      {"", "App", ""},
  };
  for (const auto& c : cases) {
    auto parts = bp::split_caption(c.resource, "App");
    EXPECT_EQ(parts.caption, c.caption) << c.resource;
    EXPECT_EQ(parts.text, c.text) << c.resource;
  }
}

// %s and %d are filled and %% turns into one %, while %n and %x are left as written. Only the
// first directive is replaced.
TEST(Messages, FormatReplacesOnlyTheFirstDirective) {
  EXPECT_EQ(bp::format_one("type \"%s\"?", "image/tiff"), "type \"image/tiff\"?");
  EXPECT_EQ(bp::format_one("%s and %s", "a"), "a and %s");
  EXPECT_EQ(bp::format_one("100%% of %d", "7"), "100% of 7");
  EXPECT_EQ(bp::format_one("%n%x", "a"), "%n%x");
}

class NumberedMessage : public ::testing::Test {
 protected:
  // Resource 38 has a caption before its bar. Resource 37 has none, so its caption falls back to
  // the app name.
  void SetUp() override {
    bp::reset_app_context();
    bp::app().prompt = &prompt;
    bp::app().app_name = "Brivna";
    bp::app().resources.add(bp::ResourceKind::String, 38, "", "Unknown type|Save \"%s\"?");
    bp::app().resources.add(bp::ResourceKind::String, 37, "", "Message %d is missing.");
  }
  void TearDown() override { bp::reset_app_context(); }
  bp::ScriptedPrompt prompt;
};

TEST_F(NumberedMessage, ShowsCaptionTextAndReturnsTheAnswer) {
  prompt.answers = {bp::IDYES};
  EXPECT_EQ(bp::show_message_formatted(38, bp::MB_YESNOCANCEL, "image/tiff"), bp::IDYES);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].caption, "Unknown type");
  EXPECT_EQ(prompt.questions[0].text, "Save \"image/tiff\"?");
  EXPECT_EQ(prompt.questions[0].style, bp::MB_YESNOCANCEL);
}

// A number with no string behind it shows message 37 with that number filled in, here 4711.
TEST_F(NumberedMessage, MissingStringShowsMessage37WithItsNumber) {
  bp::show_message_by_number(4711, bp::MB_OK);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text, "Message 4711 is missing.");
  EXPECT_EQ(prompt.questions[0].caption, "Brivna");
}
