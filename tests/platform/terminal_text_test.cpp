// Text bound for a terminal keeps no control character but line feed and tab.
#include "platform/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/user_prompt.h"

namespace bp = brivna::platform;

namespace {

TEST(TerminalText, ControlCharactersAreDroppedAndTextIsKept) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain text\n\tindented", "plain text\n\tindented"},
      {"\x1b]0;pwned\x07title", "]0;pwnedtitle"},             // an OSC: its ESC and BEL go
      {"a\x1b[2Jb\rc\bd\x7f" "e", "a[2Jbcde"},              // CSI, CR, BS, DEL
      {std::string("nul\0byte", 8), "nulbyte"},
      {"\xC2\x9B" "31m red", "31m red"},                    // U+009B, the one-byte CSI
      {"\x9B" "31m", "31m"},                                // the same as a lone byte
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xC2\xA0nbsp \xC2\xBF", "\xC2\xA0nbsp \xC2\xBF"},   // U+00A0 and U+00BF stay
      {"\xE2\x80\x9B", "\xE2\x80\x9B"},                     // 0x9B as a continuation byte stays
      {"end\xC2", "end\xC2"},                               // a last lead byte is kept
      {"\xC2" "A", "\xC2" "A"},                             // a lone lead byte too
  };
  for (const auto& c : cases) EXPECT_EQ(bp::terminal_safe(c.in), c.out) << c.in;
}

TEST(TerminalText, SequencesSplitBetweenPiecesAreJudgedWhole) {
  const std::string text = "x\xC2\x9By\xC3\xA9z\x1b";
  std::string whole = bp::terminal_safe(text);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    bp::TerminalFilter filter;
    std::string out;
    filter.filter(std::string_view(text).substr(0, cut), out);
    filter.filter(std::string_view(text).substr(cut), out);
    filter.finish(out);
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
  EXPECT_EQ(whole, "xy\xC3\xA9z");
}

TEST(TerminalText, HeadlessMessagesCarryNoServersEscapes) {
  // A realm or a server's text in a message printed on standard error.
  bp::ConsolePrompt console;
  testing::internal::CaptureStderr();
  console.message_box("Enter your password for \"\x1b]0;owned\x07realm\"", "Pass\x1b[2Jword", bp::MB_OK);
  console.ask_credentials("Password \x9b" "1m", "realm \x1b[8m", "user");
  std::string printed = testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x07'), std::string::npos) << printed;
  EXPECT_EQ(printed.find('\x9b'), std::string::npos) << printed;
  EXPECT_NE(printed.find("Enter your password for \"]0;ownedrealm\""), std::string::npos) << printed;
}

}  // namespace
