/*
 * Checks the settings-file layer: ProfileDocument parses text into lines it keeps byte for byte,
 * answers lookups, and edits single lines with set or set_many before serialize gives the text
 * back. profile_integer reads a value as a number. profile_get_string, profile_get_int and
 * profile_write_string do the same against a file path, and writes replace the file by rename so
 * that it gets a new inode, private modes, links followed and read-only files refused. A write
 * that changes nothing leaves the file untouched. resolve_profile_path places bare names in the
 * user's config directory.
 */
#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace fs = std::filesystem;
using brivna::platform::profile_get_int;
using brivna::platform::profile_get_string;
using brivna::platform::profile_integer;
using brivna::platform::profile_write_string;
using brivna::platform::ProfileDocument;
using brivna::platform::resolve_profile_path;
using brivna::test::inode_of;
using brivna::test::mode_of;
using brivna::test::names_in;
using brivna::test::read_file;
using brivna::test::ScopedEnv;
using brivna::test::write_file;

namespace {

class ScratchDir : public brivna::test::ScratchDirTest {
 protected:
  // A test may have left its directory read-only.
  void TearDown() override { ::chmod(dir_.c_str(), 0700); }
  // Path of a name inside the scratch directory.
  std::string file(const std::string& name) const { return dir_ + "/" + name; }
};

}  // namespace

// ---- Reading -------------------------------------------------------------

struct ReadCase {
  const char* name;
  std::string text;
  const char* section;
  const char* key;
  // nullopt means the lookup must find nothing.
  std::optional<std::string> expected;
};

// Section and key names match without regard to case and with blanks trimmed, and values lose
// outer blanks only. The first matching section and the first matching key win. Lines starting
// with ; are comments, and keys before any section or lines without = are no keys. A value runs
// from the first =, with quotes, ; and NUL kept as text and a CR before the newline dropped. A
// header needs its ], and text after it is ignored.
TEST(ProfileDocument, ReadsByTheClassicRules) {
  const ReadCase cases[] = {
      {"plain", "[Main]\nE-Mail=a@b\n", "Main", "E-Mail", "a@b"},
      {"case-insensitive names", "[Main]\nE-Mail=a@b\n", "MAIN", "e-mail", "a@b"},
      {"blanks trimmed", "  [ Main ]  \n\t key  =  v  w \t\n", "main", "KEY", "v  w"},
      {"first section wins", "[A]\nk=1\n[a]\nk=2\nj=3\n", "A", "k", "1"},
      {"later duplicate section unseen", "[A]\nk=1\n[a]\nk=2\nj=3\n", "a", "j", std::nullopt},
      {"first key wins", "[A]\nk=1\nK=2\n", "a", "k", "1"},
      {"comment is no key", "[A]\n;k=1\n  ; k=3\nk=2\n", "A", "k", "2"},
      {"key before any section", "k=1\n[A]\n", "A", "k", std::nullopt},
      {"line without '='", "[A]\nk\n", "A", "k", std::nullopt},
      {"empty value", "[A]\nk=\n", "A", "k", ""},
      {"'=' inside value", "[A]\nk=a=b\n", "A", "k", "a=b"},
      {"quotes are text", "[A]\nk=\"q\" ;x\n", "A", "k", "\"q\" ;x"},
      {"CRLF lines", "[A]\r\nk=v\r\n", "A", "k", "v"},
      {"no final newline", "[A]\nk=v", "A", "k", "v"},
      {"NUL is a byte", std::string("[A]\nk=a\0b\n", 10), "A", "k", std::string("a\0b", 3)},
      {"section absent", "[A]\nk=v\n", "B", "k", std::nullopt},
      {"key in another section", "[A]\n[B]\nk=v\n", "A", "k", std::nullopt},
      {"header needs ']'", "[A\nk=v\n", "A", "k", std::nullopt},
      {"text after header", "[A] ; note\nk=v\n", "A", "k", "v"},
      {"empty text", "", "A", "k", std::nullopt},
  };
  for (const ReadCase& c : cases) {
    ProfileDocument doc = ProfileDocument::parse(c.text);
    EXPECT_EQ(doc.get(c.section, c.key), c.expected) << c.name;
    // Every case, even malformed text, must serialize back to exactly what was parsed.
    EXPECT_EQ(doc.serialize(), c.text) << c.name << ": parsing must keep every byte";
  }
}

// Optional leading blanks, an optional sign touching the digits, then decimal digits up to the
// first other character. No digits gives 0, so "0x1f" stops at x and "- 5" gives 0. Out-of-range
// values clamp to INT_MAX or INT_MIN.
TEST(ProfileDocument, IntegerTakesLeadingSignedDigits) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"12abc", 12},   {"abc", 0},       {"-5", -5},          {"+7", 7},
      {"  42", 42},    {"", 0},          {"-", 0},            {"0x1f", 0},
      {"- 5", 0},      {"007", 7},       {"99999999999", INT_MAX}, {"-99999999999", INT_MIN},
      {"2147483647", INT_MAX}, {"-2147483648", INT_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(profile_integer(c.text), c.expected) << c.text;
}

// ---- Writing in memory ---------------------------------------------------

struct SetCase {
  const char* name;
  const char* before;
  const char* section;
  const char* key;
  // nullopt asks for the key to be removed.
  std::optional<std::string_view> value;
  const char* after;
};

// A replaced value keeps the line's key spelling and the spacing before it, but trailing blanks
// go, as in "  Key = new". A new key goes right after the section's last key line, ahead of
// comments and blank lines, and a new section goes at the end. A missing final newline is added
// first, and the file's own line ending is used. Removing acts on the first match only, and
// removing something absent still succeeds with no change.
TEST(ProfileDocument, SetChangesOnlyWhatItMust) {
  const SetCase cases[] = {
      {"replace keeps the rest", "; top\n[A]\nk=1\n\n[B]\nk=2\n", "a", "K", "9",
       "; top\n[A]\nk=9\n\n[B]\nk=2\n"},
      {"spelling and spacing kept", "[A]\n  Key = old  \n", "A", "key", "new", "[A]\n  Key = new\n"},
      {"empty old value", "[A]\nk=\nz=1\n", "A", "k", "v", "[A]\nk=v\nz=1\n"},
      {"new key after the last key line", "[A]\nx=1\n; c\n\n[B]\n", "A", "y", "2",
       "[A]\nx=1\ny=2\n; c\n\n[B]\n"},
      {"new key in an empty section", "[A]\n[B]\n", "A", "y", "2", "[A]\ny=2\n[B]\n"},
      {"new section at the end", "[A]\nx=1", "B", "k", "v", "[A]\nx=1\n[B]\nk=v\n"},
      {"new key at end without newline", "[A]\nx=1", "A", "k", "v", "[A]\nx=1\nk=v\n"},
      {"empty file", "", "S", "k", "v", "[S]\nk=v\n"},
      {"CRLF file stays CRLF", "[A]\r\nx=1\r\n", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"names trimmed when new", "", " S ", " k ", "v", "[S]\nk=v\n"},
      {"null removes", "[A]\nx=1\ny=2\n", "A", "X", std::nullopt, "[A]\ny=2\n"},
      {"null on absent key", "[A]\nx=1\n", "A", "z", std::nullopt, "[A]\nx=1\n"},
      {"null on absent section", "[A]\nx=1\n", "B", "x", std::nullopt, "[A]\nx=1\n"},
      {"first of duplicate sections", "[A]\nk=1\n[a]\nk=2\n", "A", "k", "3",
       "[A]\nk=3\n[a]\nk=2\n"},
      {"first of duplicate keys", "[A]\nk=1\nk=2\n", "A", "k", std::nullopt, "[A]\nk=2\n"},
      {"empty value written", "[A]\nk=1\n", "A", "k", "", "[A]\nk=\n"},
  };
  for (const SetCase& c : cases) {
    ProfileDocument doc = ProfileDocument::parse(c.before);
    EXPECT_TRUE(doc.set(c.section, c.key, c.value)) << c.name;
    EXPECT_EQ(doc.serialize(), c.after) << c.name;
    // A lookup after the edit must return the value just set.
    if (c.value) {
      EXPECT_EQ(doc.get(c.section, c.key), std::string(*c.value)) << c.name;
    }
  }
}

TEST(ProfileDocument, LookupsFollowEveryEdit) {
  // Each edit moves the lines after it; every key must still be found.
  ProfileDocument doc = ProfileDocument::parse("[A]\na=1\nb=2\n[B]\nc=3\n[a]\nd=4\n");
  ASSERT_TRUE(doc.set("A", "new", "5"));    // a line inserted before [B]
  ASSERT_TRUE(doc.set("a", "a", std::nullopt));  // a line removed before it
  ASSERT_TRUE(doc.set("C", "e", "6"));      // a section added at the end
  ASSERT_TRUE(doc.set("b", "C", "7"));      // a value changed in place
  const struct {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
  } cases[] = {
      {"A", "a", std::nullopt}, {"A", "b", "2"}, {"a", "NEW", "5"}, {"B", "c", "7"},
      {"C", "e", "6"},          {"A", "d", std::nullopt},  // still the later duplicate's
  };
  for (const auto& c : cases) EXPECT_EQ(doc.get(c.section, c.key), c.expected) << c.key;
  // a=1 is gone, new=5 follows b=2 before [B], the value 7 replaced 3 in [B], and [C] sits at the
  // end.
  EXPECT_EQ(doc.serialize(), "[A]\nb=2\nnew=5\n[B]\nc=7\n[a]\nd=4\n[C]\ne=6\n");
}

// set_many must give the same text, the same success flag and the same lookups as set called once
// per edit. Keys with = and values with a newline make some edits fail midway, and nullopt appears
// twice so removals are drawn more often. The fixed seed makes every run repeatable.
TEST(ProfileDocument, SetManyGivesWhatSetGivesOneByOne) {
  // Long mixed runs of edits over files with the awkward shapes: comments
  // after the last key, duplicate sections and keys, CRLF, no final newline.
  const std::string documents[] = {
      "",
      "[A]\nk=1\nj=2\n; note\n\n[B]\nx=3\n",
      "top=0\n[A]\r\nk=1\r\n[a]\r\nk=2\r\nx=9",
      "[A]\nk=1\nk=2\nK=3\n[C]\n; only a comment\n[A]\nk=4\n",
      "[B]\nx=1",
  };
  const char* sections[] = {"A", "a ", " B", "C", "D"};
  const char* keys[] = {"k", "K", " j", "x", "new", "bad=key"};
  const std::optional<std::string> values[] = {std::nullopt, std::nullopt, "1", "", "v w",
                                               "bad\nvalue"};
  std::mt19937 random(20240611);
  for (const std::string& text : documents) {
    for (int run = 0; run < 20; ++run) {
      std::vector<ProfileDocument::Edit> edits;
      for (int i = 0; i < 40; ++i) {
        edits.push_back({sections[random() % std::size(sections)], keys[random() % std::size(keys)],
                         values[random() % std::size(values)]});
      }
      ProfileDocument one_by_one = ProfileDocument::parse(text);
      bool all_made = true;
      for (const auto& e : edits) {
        std::optional<std::string_view> value;
        if (e.value) value = *e.value;
        // set comes first so that it still runs after an earlier failure, which && would otherwise
        // skip.
        all_made = one_by_one.set(e.section, e.key, value) && all_made;
      }
      ProfileDocument at_once = ProfileDocument::parse(text);
      EXPECT_EQ(at_once.set_many(edits), all_made);
      ASSERT_EQ(at_once.serialize(), one_by_one.serialize()) << "document " << text << " run " << run;
      for (const char* section : sections)
        for (const char* key : keys)
          EXPECT_EQ(at_once.get(section, key), one_by_one.get(section, key)) << section << key;
    }
  }
}

// A CR, LF or NUL anywhere is refused. So is a key that contains =, is empty or blank, or begins
// with ; or [, and a section name containing ]. A refused set returns false and leaves the text as
// parsed.
TEST(ProfileDocument, RefusesWhatWouldBreakTheLines) {
  using namespace std::string_view_literals;
  const struct {
    std::string_view section, key, value;
  } cases[] = {
      {"A", "k", "a\nb"},  {"A", "k", "a\rb"},  {"A", "k", "a\0b"sv}, {"A", "k\n", "v"},
      {"A", "k=j", "v"},   {"A", "", "v"},      {"A", "  ", "v"},     {"A", ";k", "v"},
      {"A", "[k]", "v"},   {"A]", "k", "v"},    {"A\n", "k", "v"},    {"A\0"sv, "k", "v"},
  };
  const std::string before = "[A]\nk=1\n";
  for (const auto& c : cases) {
    ProfileDocument doc = ProfileDocument::parse(before);
    EXPECT_FALSE(doc.set(c.section, c.key, c.value)) << c.section << "/" << c.key;
    EXPECT_EQ(doc.serialize(), before);
  }
}

// ---- Files ---------------------------------------------------------------

using ProfileFile = ScratchDir;

// Both getters fall back to their defaults when the file is missing.
TEST_F(ProfileFile, MissingFileGivesDefaults) {
  std::string path = file("none.ini");
  EXPECT_EQ(profile_get_string(path, "A", "k", "dflt"), "dflt");
  EXPECT_EQ(profile_get_int(path, "A", "k", 17), 17);
  EXPECT_FALSE(fs::exists(path)) << "reading must not create the file";
}

// The default only stands in for a missing key. A present value that is empty or not a number
// reads as 0 by the profile_integer rules.
TEST_F(ProfileFile, IntegerDefaultOnlyWhenAbsent) {
  std::string path = file("n.ini");
  write_file(path, "[N]\na=12abc\nb=abc\nc=\nd=-5\n");
  EXPECT_EQ(profile_get_int(path, "n", "a", 99), 12);
  EXPECT_EQ(profile_get_int(path, "n", "b", 99), 0);
  EXPECT_EQ(profile_get_int(path, "n", "c", 99), 0);
  EXPECT_EQ(profile_get_int(path, "n", "d", 99), -5);
  EXPECT_EQ(profile_get_int(path, "n", "e", 99), 99);
}

// The CRLF on the first line, the odd line without = and the spacing around = all survive. Only
// the 7 characters of me@here give way to the new value.
TEST_F(ProfileFile, RewriteChangesOneLineOnly) {
  std::string path = file("kelbri.ini");
  const std::string before =
      "; Brivna settings\r\n[Main]\nHome Page=http://x/\nE-Mail = me@here\n\n"
      "; odd line kept\ngarbage without equals\n[Other]\nk=v\n";
  write_file(path, before);
  ASSERT_TRUE(profile_write_string(path, "MAIN", "e-mail", "you@there"));
  std::string expected = before;
  expected.replace(expected.find("me@here"), 7, "you@there");
  EXPECT_EQ(read_file(path), expected);
  EXPECT_EQ(profile_get_string(path, "main", "E-MAIL", ""), "you@there");
}

// Missing directories are made with mode 0700 and the file with 0600.
TEST_F(ProfileFile, WriteCreatesPrivateFileAndDirectories) {
  std::string path = file("sub/dir/new.ini");
  ASSERT_TRUE(profile_write_string(path, "S", "k", "v"));
  EXPECT_EQ(read_file(path), "[S]\nk=v\n");
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(mode_of(file("sub")), 0700u);
  EXPECT_EQ(mode_of(file("sub/dir")), 0700u);
}

// An existing 0644 file ends up 0600 after a write.
TEST_F(ProfileFile, WriteOfPublicFileMakesItPrivate) {
  std::string path = file("p.ini");
  write_file(path, "[S]\nk=v\n");
  ::chmod(path.c_str(), 0644);
  ASSERT_TRUE(profile_write_string(path, "S", "k", "w"));
  EXPECT_EQ(mode_of(path), 0600u);
}

// The new inode shows a rename over the old file. Removing the only key leaves the bare header,
// and the listing shows that no temporary file remains.
TEST_F(ProfileFile, WriteReplacesAtomicallyAndLeavesNoTemporaries) {
  std::string path = file("a.ini");
  write_file(path, "[S]\nk=1\n");
  ino_t before = inode_of(path);
  ASSERT_TRUE(profile_write_string(path, "S", "k", "2"));
  EXPECT_NE(inode_of(path), before) << "the file must be replaced by rename, not rewritten";
  ASSERT_TRUE(profile_write_string(path, "S", "k", std::nullopt));
  EXPECT_EQ(read_file(path), "[S]\n");
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"a.ini"});
}

// Writing the same value, or removing an absent key, succeeds without touching the file, so its
// inode is unchanged. Removing from a file that does not exist does not create it.
TEST_F(ProfileFile, NoChangeMeansNoWrite) {
  std::string path = file("same.ini");
  write_file(path, "[S]\nk=1\n");
  ino_t before = inode_of(path);
  EXPECT_TRUE(profile_write_string(path, "S", "k", "1"));
  EXPECT_TRUE(profile_write_string(path, "S", "absent", std::nullopt));
  EXPECT_EQ(inode_of(path), before);
  EXPECT_TRUE(profile_write_string(file("never.ini"), "S", "k", std::nullopt));
  EXPECT_FALSE(fs::exists(file("never.ini")));
}

// A value with newlines would add lines of its own, so the write is refused before the file is
// touched.
TEST_F(ProfileFile, InvalidValueLeavesFileAlone) {
  std::string path = file("v.ini");
  write_file(path, "[S]\nk=1\n");
  EXPECT_FALSE(profile_write_string(path, "S", "k", "1\n[Evil]\nx=y"));
  EXPECT_EQ(read_file(path), "[S]\nk=1\n");
}

TEST_F(ProfileFile, FailedWriteKeepsOldFile) {
  // The longest name a directory can hold: the temporary file beside it
  // cannot be made, whoever we run as.
  std::string path = file(std::string(255, 'n'));
  write_file(path, "[S]\nk=old\n");
  ASSERT_EQ(read_file(path), "[S]\nk=old\n");
  // The write reports failure and the old text is still there to be read.
  EXPECT_FALSE(profile_write_string(path, "S", "k", "new"));
  EXPECT_EQ(read_file(path), "[S]\nk=old\n");
  EXPECT_EQ(profile_get_string(path, "S", "k", ""), "old");
}

TEST_F(ProfileFile, ReadOnlyDirectoryRefusesWrite) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores directory permissions";
  std::string path = file("ro.ini");
  write_file(path, "[S]\nk=old\n");
  // With mode 0500 no new entry, the temporary file included, can be made in the directory. The
  // mode is restored before the file is read back.
  ASSERT_EQ(::chmod(dir_.c_str(), 0500), 0);
  EXPECT_FALSE(profile_write_string(path, "S", "k", "new"));
  ::chmod(dir_.c_str(), 0700);
  EXPECT_EQ(read_file(path), "[S]\nk=old\n");
}

TEST_F(ProfileFile, ReadOnlyFileIsReadButNeverWritten) {
  // The mode alone decides, so this holds when the tests run as root too.
  std::string path = file("ro.ini");
  write_file(path, "[S]\nk=old\n");
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  ino_t before = inode_of(path);
  EXPECT_EQ(profile_get_string(path, "S", "k", ""), "old");
  EXPECT_FALSE(profile_write_string(path, "S", "k", "new"));
  EXPECT_FALSE(profile_write_string(path, "S", "added", "v"));
  // An unchanged value needs no write, so it succeeds even on a read-only file.
  EXPECT_TRUE(profile_write_string(path, "S", "k", "old")) << "no change asks for no write";
  EXPECT_EQ(read_file(path), "[S]\nk=old\n");
  EXPECT_EQ(mode_of(path), 0444u);
  EXPECT_EQ(inode_of(path), before);
}

TEST_F(ProfileFile, LinkedFileIsWrittenThroughAndStaysALink) {
  // The dotfiles case: the settings file is a link into a repository.
  fs::create_directories(file("dotfiles"));
  write_file(file("dotfiles/kelbri.ini"), "[S]\nk=old\n");
  std::string path = file("kelbri.ini");
  fs::create_symlink("dotfiles/kelbri.ini", path);
  ASSERT_TRUE(profile_write_string(path, "S", "k", "new"));
  ASSERT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(fs::read_symlink(path), "dotfiles/kelbri.ini");
  EXPECT_EQ(read_file(file("dotfiles/kelbri.ini")), "[S]\nk=new\n");
  EXPECT_EQ(profile_get_string(path, "S", "k", ""), "new");
  // The file the link points to is the one written, and it ends up 0600.
  EXPECT_EQ(mode_of(file("dotfiles/kelbri.ini")), 0600u);

  // A link to a read-only file leaves both alone.
  ASSERT_EQ(::chmod(file("dotfiles/kelbri.ini").c_str(), 0444), 0);
  EXPECT_FALSE(profile_write_string(path, "S", "k", "newer"));
  EXPECT_TRUE(fs::is_symlink(path));
  EXPECT_EQ(read_file(file("dotfiles/kelbri.ini")), "[S]\nk=new\n");
}

TEST_F(ProfileFile, UnreadableTargetIsNotReplaced) {
  // A directory where the file should be: neither read nor clobbered.
  std::string path = file("d.ini");
  fs::create_directory(path);
  // Reading a directory gives the default, and writing to it fails without replacing it.
  EXPECT_EQ(profile_get_string(path, "S", "k", "dflt"), "dflt");
  EXPECT_FALSE(profile_write_string(path, "S", "k", "v"));
  EXPECT_TRUE(fs::is_directory(path));
}

// The file is first rewritten in place with a new size, then replaced by one of equal size with a
// new inode. Each read must return the new value, and the default once the file is gone.
TEST_F(ProfileFile, SeesChangesMadeByOthers) {
  std::string path = file("c.ini");
  write_file(path, "[S]\nk=1\n");
  EXPECT_EQ(profile_get_string(path, "S", "k", ""), "1");
  write_file(path, "[S]\nk=22\n");  // same inode, new size
  EXPECT_EQ(profile_get_string(path, "S", "k", ""), "22");
  std::string other = file("c.new");
  write_file(other, "[S]\nk=33\n");  // same size, new inode
  fs::rename(other, path);
  EXPECT_EQ(profile_get_string(path, "S", "k", ""), "33");
  fs::remove(path);
  EXPECT_EQ(profile_get_string(path, "S", "k", "gone"), "gone");
}

// A bare name goes under XDG_CONFIG_HOME/brivna when that is absolute, with any trailing slash
// dropped. When it is unset, empty or relative, HOME/.config/brivna is used instead. A name
// holding a slash, or an absolute one, comes back unchanged.
TEST_F(ProfileFile, ResolvesBareNamesInTheConfigDirectory) {
  const struct {
    const char* xdg;
    const char* home;
    const char* name;
    const char* expected;
  } cases[] = {
      {"/x/cfg", "/home/u", "kelbri.ini", "/x/cfg/brivna/kelbri.ini"},
      {"/x/cfg/", "/home/u", "kelbri.ini", "/x/cfg/brivna/kelbri.ini"},
      {nullptr, "/home/u", "kelbri.ini", "/home/u/.config/brivna/kelbri.ini"},
      {"", "/home/u", "kelbri.ini", "/home/u/.config/brivna/kelbri.ini"},
      {"relative", "/home/u", "kelbri.ini", "/home/u/.config/brivna/kelbri.ini"},
      {"/x/cfg", "/home/u", "dir/a.ini", "dir/a.ini"},
      {"/x/cfg", "/home/u", "/abs/a.ini", "/abs/a.ini"},
  };
  for (const auto& c : cases) {
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(resolve_profile_path(c.name), c.expected) << c.name;
  }
}

// The first write makes the brivna folder with mode 0700, and a lookup in a different case finds
// the key.
TEST_F(ProfileFile, ConfigDirectoryIsCreatedPrivate) {
  ScopedEnv xdg("XDG_CONFIG_HOME", dir_.c_str());
  std::string path = resolve_profile_path("kelbri.ini");
  ASSERT_EQ(path, dir_ + "/brivna/kelbri.ini");
  ASSERT_TRUE(profile_write_string(path, "Main", "k", "v"));
  EXPECT_EQ(mode_of(dir_ + "/brivna"), 0700u);
  EXPECT_EQ(profile_get_string(path, "main", "K", ""), "v");
}
