/*
 * Tests the settings store: where its file lives, how each kind of value is read from and written
 * to text, how names match, and how a read-only file is handled. The fixture points the store at a
 * fresh file for each test and writes raw file text. A test can then set up what a user might have
 * typed and check the exact bytes afterwards. Writes change a value in place, keeping comments,
 * other lines and the stored spelling of names.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/app_context.h"
#include "platform/profile_file.h"
#include "platform/user_prompt.h"
#include "test_support.h"

namespace fs = std::filesystem;
namespace bp = brivna::platform;
using brivna::test::ScopedEnv;

namespace {

// Points the settings at a fresh file for each test and back afterwards.
class Settings : public brivna::test::ScratchDirTest {
 protected:
  void store(const std::string& content) { brivna::test::write_file(path_, content); }
  // One stored value in section [T] (written raw, as a user might).
  void store_value(const std::string& value) { store("[T]\nk=" + value + "\n"); }
  std::string contents() const { return brivna::test::read_file(path_); }
  // raw() reads the file with the profile reader instead of the store's typed readers, and
  // "<absent>" tells a removed key apart from an empty value.
  std::string raw() const { return bp::profile_get_string(path_, "T", "k", "<absent>"); }

  const std::string path_ = dir_ + "/kelbri.ini";
  brivna::test::ScopedSettingsPath settings_{path_};
};

}  // namespace

TEST_F(Settings, PathIsTheOneSet) {
  EXPECT_EQ(bp::settings_path(), path_);
  store("[T]\nk=here\n");
  EXPECT_EQ(bp::get_string("T", "k", nullptr), "here");
}

TEST_F(Settings, BareNameResolvesInConfigDirectory) {
  std::string resolved;
  {
    ScopedEnv xdg("XDG_CONFIG_HOME", dir_.c_str());
    bp::set_settings_path("other.ini");
    resolved = bp::settings_path();
  }
  // The bare name was resolved under XDG_CONFIG_HOME's brivna folder while the variable was set,
  // and the write made after it is restored still lands in that file.
  EXPECT_EQ(resolved, dir_ + "/brivna/other.ini");
  ASSERT_TRUE(bp::write_bool("Main", "Flag", true));
  EXPECT_EQ(bp::profile_get_string(dir_ + "/brivna/other.ini", "Main", "Flag", ""), "yes");
}

TEST_F(Settings, StringReads) {
  store("[T]\nk=  text with blanks  \ne=\n");
  // Blanks around a value are trimmed, an empty value is returned rather than the default, and a
  // null default reads as empty.
  EXPECT_EQ(bp::get_string("T", "k", "d"), "text with blanks");
  EXPECT_EQ(bp::get_string("T", "e", "d"), "");
  EXPECT_EQ(bp::get_string("T", "absent", "d"), "d");
  EXPECT_EQ(bp::get_string("T", "absent", nullptr), "");
  EXPECT_EQ(bp::get_string("Nosection", "k", "d"), "d");
}

TEST_F(Settings, BoolReadsByLength) {
  const struct {
    std::optional<std::string> stored;  // nullopt: key absent
    bool default_value;
    bool expected;
  } cases[] = {
      {"yes", false, true},    {"true", false, true},  {"abc", false, true},
      {"yess", false, true},   {"no", true, false},    {"false", true, false},
      {"1", true, false},      {"", true, false},      {"no ", true, false},
      {"yesss", true, false},  {"  on  ", true, false}, {"off", false, true},
      {std::nullopt, true, true}, {std::nullopt, false, false},
  };
  // A bool is judged by the length of its trimmed text, not by its words: three or four characters
  // mean true and any other length false, so "off" is true and "no " counts as two characters.
  // Only an absent key yields the default.
  for (const auto& c : cases) {
    store(c.stored ? "[T]\nk=" + *c.stored + "\n" : "[T]\n");
    EXPECT_EQ(bp::get_bool("T", "k", c.default_value), c.expected)
        << (c.stored ? "'" + *c.stored + "'" : "absent") << " default " << c.default_value;
  }
  EXPECT_TRUE(bp::bool_from_text("true"));
  EXPECT_FALSE(bp::bool_from_text("false"));
}

TEST_F(Settings, IntAndLongRead) {
  const struct {
    std::optional<std::string> stored;
    int int_expected;
    long long_expected;
  } cases[] = {
      {"12abc", 12, 12},
      {"-5", -5, -5},
      {"abc", 0, 0},
      {"", 0, 0},
      {"123456789012", INT_MAX, 123456789012L},
      {std::nullopt, 7, -3},  // defaults below
  };
  // Numbers take their leading digits and ignore the rest. Text with no digits, even empty text,
  // gives 0 rather than the default, and an int too large is clamped to INT_MAX while the long
  // read keeps it.
  for (const auto& c : cases) {
    store(c.stored ? "[T]\nk=" + *c.stored + "\n" : "[T]\n");
    const char* label = c.stored ? c.stored->c_str() : "absent";
    EXPECT_EQ(bp::get_int("T", "k", 7), c.int_expected) << label;
    EXPECT_EQ(bp::get_long("T", "k", -3), c.long_expected) << label;
  }
}

TEST_F(Settings, FloatRead) {
  const struct {
    std::optional<std::string> stored;
    double default_value;
    double expected;
  } cases[] = {
      {"1.5", 0, 1.5},
      {"2.5e3", 0, 2500},
      {"-0.125xyz", 0, -0.125},
      {"abc", 9, 0},
      {std::nullopt, 0.25, 0.25},
      // The default goes through "%g" on its way, as it always did.
      {std::nullopt, 1234567.0, 1234570.0},
  };
  // An absent key yields the default after a round trip through %g, which keeps six significant
  // digits: 1234567 becomes 1.23457e+06 and reads back as 1234570.
  for (const auto& c : cases) {
    store(c.stored ? "[T]\nk=" + *c.stored + "\n" : "[T]\n");
    EXPECT_DOUBLE_EQ(bp::get_float("T", "k", c.default_value), c.expected)
        << (c.stored ? *c.stored : "absent");
  }
}

TEST_F(Settings, ColourRead) {
  const bp::Colour dflt = bp::make_colour(9, 8, 7);
  const struct {
    std::optional<std::string> stored;
    bp::Colour expected;
  } cases[] = {
      {"255,128,0", bp::make_colour(255, 128, 0)},
      {"1, 2, 3", bp::make_colour(1, 2, 3)},
      {"10,20,30xyz", bp::make_colour(10, 20, 30)},
      {"256,0,-1", bp::make_colour(0, 0, 255)},
      {"+4,5,6", bp::make_colour(4, 5, 6)},
      {"1 ,2,3", dflt},
      {"1,2", dflt},
      {"a,b,c", dflt},
      {"", dflt},
      {std::nullopt, dflt},
  };
  // A colour needs three comma-separated numbers, with blanks allowed after a comma but not before
  // it, and any text after the third ignored; otherwise the default comes back. Each part keeps
  // its low eight bits, so 256 gives 0 and -1 gives 255.
  for (const auto& c : cases) {
    store(c.stored ? "[T]\nk=" + *c.stored + "\n" : "[T]\n");
    EXPECT_EQ(bp::get_color("T", "k", dflt), c.expected) << (c.stored ? *c.stored : "absent");
  }
  // An overflowing number must not upset the other two.
  store_value("99999999999999999999,1,2");
  bp::Colour got = bp::get_color("T", "k", dflt);
  EXPECT_EQ(bp::colour_green(got), 1);
  EXPECT_EQ(bp::colour_blue(got), 2);
}

TEST_F(Settings, WritesInTheStoredForms) {
  ASSERT_TRUE(bp::write_bool("T", "k", true));
  EXPECT_EQ(raw(), "yes");
  ASSERT_TRUE(bp::write_bool("T", "k", false));
  EXPECT_EQ(raw(), "no");
  ASSERT_TRUE(bp::write_int("T", "k", -12));
  EXPECT_EQ(raw(), "-12");
  ASSERT_TRUE(bp::write_long("T", "k", -1234567890123L));
  EXPECT_EQ(raw(), "-1234567890123");
  EXPECT_EQ(bp::get_long("T", "k", 0), -1234567890123L);

  const struct {
    double value;
    const char* text;
  } floats[] = {{0.1, "0.1"}, {1e20, "1e+20"}, {1234567.0, "1.23457e+06"}, {-2.5, "-2.5"}, {0, "0"}};
  for (const auto& f : floats) {
    ASSERT_TRUE(bp::write_float("T", "k", f.value));
    EXPECT_EQ(raw(), f.text);
  }

  ASSERT_TRUE(bp::write_color("T", "k", bp::make_colour(1, 22, 255)));
  EXPECT_EQ(raw(), "1,22,255");
  EXPECT_EQ(bp::get_color("T", "k", 0), bp::make_colour(1, 22, 255));

  // Writing nullopt removes the key, and the emptied section header stays.
  ASSERT_TRUE(bp::write_string("T", "k", std::nullopt));
  EXPECT_EQ(raw(), "<absent>");
  EXPECT_EQ(contents(), "[T]\n");
}

TEST_F(Settings, NumbersIgnoreTheProcessLocale) {
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"};
  std::string old = std::setlocale(LC_NUMERIC, nullptr);
  bool switched = false;
  for (const char* name : comma_locales) {
    if (std::setlocale(LC_NUMERIC, name)) {
      switched = true;
      break;
    }
  }
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma installed";
  bool wrote = bp::write_float("T", "k", 2.5);
  std::string text = raw();
  store_value("0.75");
  double read = bp::get_float("T", "k", 0);
  // The locale is restored before any assertion, so a failing check cannot leave later tests
  // reading numbers with a decimal comma.
  std::setlocale(LC_NUMERIC, old.c_str());
  EXPECT_TRUE(wrote);
  EXPECT_EQ(text, "2.5");
  EXPECT_DOUBLE_EQ(read, 0.75);
}

TEST_F(Settings, NamesMatchWithoutCase) {
  store("; mine\n[Main]\nE-Mail=x@y\n[Other]\nE-mail=other\n");
  EXPECT_EQ(bp::get_string("MAIN", "E-mail", ""), "x@y");
  ASSERT_TRUE(bp::write_string("main", "e-mail", "z@w"));
  // The write finds the section and key without case and keeps their stored spelling, the comment
  // and the other section.
  EXPECT_EQ(contents(), "; mine\n[Main]\nE-Mail=z@w\n[Other]\nE-mail=other\n");
}

TEST_F(Settings, FirstDuplicateWins) {
  // Sections that differ only in case share a name, but only the first is read or written: "only"
  // in the later [a] is not found, and only the first k changes.
  store("[A]\nk=first\nk=second\n[a]\nk=third\nonly=later\n");
  EXPECT_EQ(bp::get_string("a", "K", ""), "first");
  EXPECT_EQ(bp::get_int("a", "only", -1), -1);
  ASSERT_TRUE(bp::write_int("A", "k", 5));
  EXPECT_EQ(contents(), "[A]\nk=5\nk=second\n[a]\nk=third\nonly=later\n");
}

TEST_F(Settings, ReadOnlyFileIsNeverWrittenAndTheUserIsToldOnce) {
  bp::reset_app_context();
  bp::ScriptedPrompt prompt;
  bp::app().prompt = &prompt;
  bp::app().resources.add(bp::ResourceKind::String, bp::MSG_SETTINGS_READ_ONLY, "",
                          "Not saved|%s is read-only.");
  store("[T]\nk=1\n");
  EXPECT_FALSE(bp::settings_file_read_only());
  ASSERT_EQ(::chmod(path_.c_str(), 0444), 0);  // root too: the mode decides
  EXPECT_TRUE(bp::settings_file_read_only());
  EXPECT_EQ(bp::get_int("T", "k", 0), 1);
  EXPECT_FALSE(bp::write_int("T", "k", 2));
  EXPECT_FALSE(bp::write_string("T", "j", "x"));
  EXPECT_FALSE(bp::write_bool("Main", "Toolbar", false));
  EXPECT_EQ(contents(), "[T]\nk=1\n");
  // Three refused writes bring a single message, its resource text split at the bar into caption
  // and body, with %s filled by the file's path.
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].caption, "Not saved");
  EXPECT_EQ(prompt.questions[0].text, path_ + " is read-only.");

  // Another read-only file is news again; a failure of another kind is not
  // this message.
  std::string other = dir_ + "/other.ini";
  std::ofstream(other) << "[T]\n";
  ASSERT_EQ(::chmod(other.c_str(), 0400), 0);
  bp::set_settings_path(other);
  EXPECT_FALSE(bp::write_int("T", "k", 3));
  EXPECT_FALSE(bp::write_int("T", "k", 4));
  fs::create_directory(dir_ + "/folder.ini");
  bp::set_settings_path(dir_ + "/folder.ini");
  EXPECT_FALSE(bp::write_int("T", "k", 5));
  // Two refused writes to a second read-only file give one more message, and the folder in the
  // file's place gives none, so there are two in all.
  ASSERT_EQ(prompt.questions.size(), 2u);
  EXPECT_EQ(prompt.questions[1].text, other + " is read-only.");
  bp::reset_app_context();
}
