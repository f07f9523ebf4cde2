// UTF-8 reading and writing, repair of malformed text, terminal widths,
// character starts and case folding.
#include "platform/utf8.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <string>
#include <vector>

namespace bp = brivna::platform;

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

std::string hex(char32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
  return text;
}

std::string encode(char32_t code) {
  std::string out;
  bp::append_utf8(out, code);
  return out;
}

// Every character of text as next_utf8 reads it.
std::vector<char32_t> decode_all(std::string_view text) {
  std::vector<char32_t> codes;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t before = i;
    codes.push_back(bp::next_utf8(text, i));
    EXPECT_GT(i, before) << "no progress";
  }
  return codes;
}

TEST(Utf8, CharactersAtTheLengthBoundariesRoundTrip) {
  struct Case {
    char32_t code;
    std::string bytes;
  } cases[] = {
      {0x00, std::string(1, '\0')},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xD7FF, "\xED\x9F\xBF"},
      {0xE000, "\xEE\x80\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode(c.code), c.bytes) << hex(c.code);
    std::size_t i = 0;
    EXPECT_EQ(bp::next_utf8(c.bytes, i), c.code) << hex(c.code);
    EXPECT_EQ(i, c.bytes.size());
    EXPECT_EQ(bp::valid_utf8_prefix(c.bytes), c.bytes.size());
    EXPECT_FALSE(bp::is_incomplete_utf8(c.bytes));
  }
  // No character can be written: U+FFFD instead.
  for (char32_t bad : {0xD800u, 0xDBFFu, 0xDC00u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu})
    EXPECT_EQ(encode(bad), kReplacement) << hex(bad);
}

TEST(Utf8, EveryScalarValueRoundTrips) {
  std::string text;
  for (char32_t code = 0; code <= 0x10FFFF; ++code) {
    if (code == 0xD800) code = 0xE000;
    text.clear();
    bp::append_utf8(text, code);
    std::size_t i = 0;
    const char32_t back = bp::next_utf8(text, i);
    if (back != code || i != text.size() || bp::valid_utf8_prefix(text) != text.size()) {
      ADD_FAILURE() << hex(code);
      break;
    }
  }
}

TEST(Utf8, MalformedSequencesGiveOneReplacementPerMaximalSubpart) {
  const std::string R = kReplacement;
  struct Case {
    std::string in, repaired;
    std::size_t valid_prefix;
  } cases[] = {
      {"\x80", R, 0},                                          // lone continuation
      {"a\x80\xBF" "b", "a" + R + R + "b", 1},
      {"\xC0\x80", R + R, 0},                                  // overlong NUL
      {"\xC1\xBF", R + R, 0},
      {"\xE0\x80\x80", R + R + R, 0},                          // overlong three-byte
      {"\xE0\x9F\xBF", R + R + R, 0},
      {"\xF0\x8F\xBF\xBF", R + R + R + R, 0},                  // overlong four-byte
      {"\xED\xA0\x80", R + R + R, 0},                          // surrogate D800
      {"\xED\xBF\xBF", R + R + R, 0},                          // surrogate DFFF
      {"\xF4\x90\x80\x80", R + R + R + R, 0},                  // above 10FFFF
      {"\xE2\x82", R, 0},                                      // cut by the end
      {"x\xE2\x82" "x", "x" + R + "x", 1},                     // cut by a letter
      {"\xF0\x9F\x98", R, 0},
      {"\xF0\x9F\x98\xC3\xA9", R + "\xC3\xA9", 0},
      {"\xC2\xC2\xA9", R + "\xC2\xA9", 0},
      {"\xF5", R, 0},
      {"\xF5\x80\x80\x80", R + R + R + R, 0},
      {"\xF8\x88\x80\x80\x80", R + R + R + R + R, 0},
      {"\xFE\xFF", R + R, 0},
      {"\xFF", R, 0},
      // A mix: a, F1 80 80, E1 80, C2, b, 80, c, 80 BF, d.
      {"a\xF1\x80\x80\xE1\x80\xC2" "b\x80" "c\x80\xBF" "d",
       "a" + R + R + R + "b" + R + "c" + R + R + "d", 1},
      {"\xEF\xBF\xBD", R, 3},                                  // a real U+FFFD is well-formed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(bp::to_valid_utf8(c.in), c.repaired) << testing::PrintToString(c.in);
    EXPECT_EQ(bp::valid_utf8_prefix(c.in), c.valid_prefix) << testing::PrintToString(c.in);
    // next_utf8 reads the same characters that the repaired text holds.
    EXPECT_EQ(decode_all(c.in), decode_all(c.repaired)) << testing::PrintToString(c.in);
  }
}

TEST(Utf8, IncompleteSequencesAreOnlyWellFormedBeginnings) {
  struct Case {
    std::string in;
    bool incomplete;
  } cases[] = {
      {"\xC3", true},          {"\xE2\x82", true},  {"\xF0\x9F\x98", true}, {"\xE2", true},
      {"\xC3\xA9", false},     {"\xE0\x80", false}, {"\xED\xA0", false},    {"\xF4\x90", false},
      {"\x80", false},         {"a", false},        {"\xF5", false},        {"", false},
      {"\xE2\x82x", false},    {"\xC3\xA9\xC3", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(bp::is_incomplete_utf8(c.in), c.incomplete) << testing::PrintToString(c.in);
}

// The well-formed prefix as next_utf8 sees it, one character at a time.
std::size_t reference_valid_prefix(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t start = i;
    const char32_t code = bp::next_utf8(text, i);
    if (code == 0xFFFD && text.substr(start, i - start) != kReplacement) return start;
  }
  return text.size();
}

TEST(Utf8, ValidPrefixFindsTheFirstErrorWhereverItIs) {
  // Long texts go through a vector reader 32 bytes at a time, short ones and
  // the ends of long ones one character at a time: an error or a cut
  // sequence must be found at any offset and across any block boundary.
  const std::string units[] = {"a", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
  std::vector<std::string> texts;
  for (std::size_t mix = 0; mix < 6; ++mix) {
    std::string text;
    for (std::size_t k = 0; text.size() < 150; ++k)
      text += units[mix < 4 ? mix : (k * (mix + 1) + k / 3) % 4];
    texts.push_back(text);
  }
  const std::string bad[] = {"\x80",         "\xBF\xBF",  "\xC0\x80", "\xC2",     "\xE0\x9F\xBF",
                             "\xED\xA0\x80", "\xE2\x82", "\xF0\x8F", "\xF4\x90", "\xF0\x9F\x98",
                             "\xF5",         "\xFF"};
  for (const std::string& text : texts) {
    ASSERT_EQ(bp::valid_utf8_prefix(text), text.size());
    // Cut at every length: a sequence cut by the end is not well-formed.
    for (std::size_t n = 0; n <= text.size(); ++n) {
      const std::string_view cut = std::string_view(text).substr(0, n);
      ASSERT_EQ(bp::valid_utf8_prefix(cut), reference_valid_prefix(cut)) << n;
    }
    // A malformed sequence put in at every byte offset, mid-character too.
    for (std::size_t at = 0; at <= text.size(); ++at) {
      for (const std::string& b : bad) {
        const std::string broken = text.substr(0, at) + b + text.substr(at);
        ASSERT_EQ(bp::valid_utf8_prefix(broken), reference_valid_prefix(broken))
            << at << " " << testing::PrintToString(b) << " in " << testing::PrintToString(text);
      }
    }
  }
}

TEST(Utf8, AsciiPrefixLength) {
  for (std::size_t at = 0; at < 150; ++at) {
    std::string text(160, 'x');
    text[at] = static_cast<char>(0x80 + at % 128);
    EXPECT_EQ(bp::ascii_prefix_length(text), at) << at;
    EXPECT_EQ(bp::ascii_prefix_length(std::string_view(text).substr(0, at)), at) << at;
  }
  EXPECT_EQ(bp::ascii_prefix_length(""), 0u);
}

TEST(Utf8, CharacterWidths) {
  struct Case {
    char32_t code;
    int width;
  } cases[] = {
      {U'a', 1},     {0xE9, 1},    {0x20AC, 1},   // a, é, €
      {0x0301, 0},   {0x20DD, 0},                 // combining acute (Mn), enclosing circle (Me)
      {0x302A, 0},                                // a combining mark that is also wide
      {0x4E2D, 2},   {0xAC00, 2},  {0xFF21, 2},   // 中, 가, fullwidth A
      {0x3000, 2},   {0x3400, 2},                 // ideographic space, CJK extension A
      {0x2FFFD, 2},                               // unassigned in plane 2
      {0x1F600, 2},  {0x1F680, 2},               // emoji
      {0xFF61, 1},   {0x0410, 1},                 // halfwidth ideographic full stop, Cyrillic A
      {0x200B, 0},   {0x200F, 0},  {0x2060, 0},  {0xFEFF, 0},
      {0x00, 0},     {0x09, 0},    {0x1B, 0},    {0x7F, 0},   {0x85, 0},  {0x9F, 0},
      {0xA0, 1},     {0x10FFFF, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(bp::char_width(c.code), c.width) << hex(c.code);

  struct Text {
    std::string text;
    int width;
    std::size_t characters;
  } texts[] = {
      {"", 0, 0},
      {"plain", 5, 5},
      {"e\xCC\x81t\xC3\xA9", 3, 4},                  // e + combining acute, t, é
      {"\xE4\xB8\xAD\xE6\x96\x87", 4, 2},            // 中文
      {"a\xF0\x9F\x98\x80" "b", 4, 3},
      {"\xE2\x82" "a", 3, 2},                        // a cut sequence: its two bytes count 1 each
      {"\xFF\xFE", 2, 2},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(bp::display_width(t.text), t.width) << testing::PrintToString(t.text);
    EXPECT_EQ(bp::character_count(t.text), t.characters) << testing::PrintToString(t.text);
  }
}

TEST(Utf8, CharacterStartFindsTheLeadByte) {
  // a, é (2), 中 (3), 😀 (4), then a stray continuation byte and a cut
  // sequence at the end.
  const std::string text = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xBF\xE2\x82";
  const std::size_t expected[] = {0, 1, 1, 3, 3, 3, 6, 6, 6, 6, 10, 11, 11};
  ASSERT_EQ(std::size(expected), text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
    EXPECT_EQ(bp::utf8_character_start(text, i), expected[i]) << i;
  EXPECT_EQ(bp::utf8_character_start(text, text.size()), text.size());

  // It agrees with where next_utf8 starts each character, on text with
  // malformed runs too, and never moves back more than 3 bytes.
  const std::string mixed =
      "\x80\x80\x80\x80\x80" "x\xC3\xA9\xA9\xF0\x9F\x98\xE1\x80\xC2\xED\xA0\x80\xF4\x8F\xBF\xBF";
  std::vector<std::size_t> start_of(mixed.size());
  for (std::size_t i = 0; i < mixed.size();) {
    const std::size_t start = i;
    bp::next_utf8(mixed, i);
    for (std::size_t k = start; k < i; ++k) start_of[k] = start;
  }
  for (std::size_t i = 0; i < mixed.size(); ++i) {
    EXPECT_EQ(bp::utf8_character_start(mixed, i), start_of[i]) << i;
    EXPECT_LE(i - bp::utf8_character_start(mixed, i), 3u) << i;
  }
}

TEST(Utf8, FoldCaseLowersTheCoveredScriptsOnly) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"Hello WORLD 42", "hello world 42"},
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},            // Été -> été
      {"\xC3\x9F", "\xC3\x9F"},                              // ß stays
      {"\xC3\x97", "\xC3\x97"},                              // × is no letter
      {"\xC5\xB8", "\xC3\xBF"},                              // Ÿ -> ÿ
      {"\xC4\xB0", "i"},                                     // İ -> i
      {"\xCE\xA9\xCE\x86", "\xCF\x89\xCE\xAC"},              // ΩΆ -> ωά
      {"\xD0\x94\xD0\x81", "\xD0\xB4\xD1\x91"},              // ДЁ -> дё
      {"\xEF\xBC\xA1", "\xEF\xBC\xA1"},                      // fullwidth A: not covered
      {"\xE1\xBA\x9E", "\xE1\xBA\x9E"},                      // capital sharp s: not covered
      {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
      {"A\xC3\xFF\xE2\x82" "B", "a\xC3\xFF\xE2\x82" "b"},    // malformed bytes kept
  };
  for (const auto& c : cases)
    EXPECT_EQ(bp::fold_case(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(Utf8, FoldCaseAgreesWithTheCLibraryOverTheCoveredBlocks) {
  // The C library's own Unicode tables, read independently of ours.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale";
  const std::pair<char32_t, char32_t> blocks[] = {
      {0x41, 0x5A}, {0xC0, 0x17F}, {0x370, 0x3FF}, {0x400, 0x52F}};
  int differences = 0;
  for (auto [first, last] : blocks) {
    for (char32_t code = first; code <= last; ++code) {
      const auto lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(code), utf8));
      if (bp::fold_case(encode(code)) != encode(lower) && ++differences <= 10)
        ADD_FAILURE() << hex(code) << " folds unlike " << hex(lower);
    }
  }
  freelocale(utf8);
}

TEST(Utf8, WhiteSpaceForWordBreaking) {
  for (char32_t c : {U' ', U'\t', U'\n', U'\r', U'\f'})
    EXPECT_TRUE(bp::is_white_space(c)) << static_cast<unsigned>(c);
  for (char32_t c : {char32_t{0xA0}, char32_t{0x0B}, char32_t{0x2003}, U'a'})
    EXPECT_FALSE(bp::is_white_space(c)) << static_cast<unsigned>(c);
  EXPECT_TRUE(bp::is_no_break_space(0xA0));
  EXPECT_FALSE(bp::is_no_break_space(U' '));
}

}  // namespace
