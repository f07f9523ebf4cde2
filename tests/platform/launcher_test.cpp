/*
 * Checks four things: splitting command text into words by shell quoting rules with nothing
 * expanded, building an argument list from a viewer template and a file name, mapping error
 * numbers to small result codes, and starting programs. split_command_words feeds
 * command_arguments, whose result is what launch_program takes, as the shell test shows. The
 * Launch fixture gives each test a scratch directory in dir_. Started programs run on their own,
 * so those tests poll with wait_for until the child's effect appears.
 */
#include "platform/launcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "test_support.h"

namespace fs = std::filesystem;
namespace bp = brivna::platform;
using brivna::test::wait_for;
using Words = std::vector<std::string>;

namespace {

class Launch : public brivna::test::ScratchDirTest {
 protected:
  // Names of the entries in the scratch directory, used to show that a child made exactly one file
  // under exactly the expected name.
  Words entries() const { return brivna::test::names_in(dir_); }
};

}  // namespace

// Single quotes keep everything literally. Inside double quotes a backslash only escapes a double
// quote, dollar, backquote, backslash or newline, so "\n" stays two characters. Backslash-newline
// joins lines, so "a\\\nb" gives "ab" but "a \\\n b" gives two words. Quoted and bare pieces that
// touch make one word, and empty quotes give an empty word. $, ~, *, backquotes and ;|& are kept
// as plain text.
TEST(SplitCommandWords, FollowsShellWordRules) {
  const struct {
    const char* command;
    Words expected;
  } cases[] = {
      {"a b  c", {"a", "b", "c"}},
      {"  lead\ttab\nnl ", {"lead", "tab", "nl"}},
      {"'a b' c", {"a b", "c"}},
      {"'a \"b\" \\c'", {"a \"b\" \\c"}},
      {"\"a \\\" b\"", {"a \" b"}},
      {"\"\\$x \\` \\\\ \\n\"", {"$x ` \\ \\n"}},
      {"\"it's\"", {"it's"}},
      {"a\\ b \\'c\\\"", {"a b", "'c\""}},
      {"'' x \"\"", {"", "x", ""}},
      {"a'b'\"c\"d", {"abcd"}},
      {"--file='x y'", {"--file=x y"}},
      {"a\\\nb", {"ab"}},
      {"a \\\n b", {"a", "b"}},
      {"\"a\\\nb\"", {"ab"}},
      {"'$HOME' $HOME ~ * `id` ;|&", {"$HOME", "$HOME", "~", "*", "`id`", ";|&"}},
      {"", {}},
      {" \t\n", {}},
  };
  for (const auto& c : cases) {
    auto words = bp::split_command_words(c.command);
    ASSERT_TRUE(words.has_value()) << c.command;
    EXPECT_EQ(*words, c.expected) << c.command;
  }
}

// Each case ends inside a quote or after a lone backslash. In "\"abc\\\"" the escaped quote leaves
// the double quote open, and in "x 'it''s" the second '' closes and reopens, leaving one quote
// open.
TEST(SplitCommandWords, RefusesUnfinishedText) {
  const char* cases[] = {"'abc", "a \"abc", "abc\\", "\"abc\\\"", "'a'\"", "x 'it''s"};
  for (const char* c : cases) EXPECT_FALSE(bp::split_command_words(c).has_value()) << c;
}

// The file takes the place of a lone %s inside its word, even within quotes or with text around
// it. If the template holds more than one %s or any other percent sequence (%d, %n, %%, a trailing
// %), the words stay as written and the file is added as the last word. With no percent at all the
// file is not added. A file name that itself contains %s or shell characters is kept whole.
TEST(CommandArguments, PutsTheFileInOneWord) {
  const std::string f = "/tmp/a b.txt";
  const struct {
    const char* command;
    std::string file;
    Words expected;
  } cases[] = {
      {"viewer %s", f, {"viewer", f}},
      {"viewer --file=%s -x", f, {"viewer", "--file=" + f, "-x"}},
      {"viewer '%s'", f, {"viewer", f}},
      {"'my viewer' -a %s.bak", f, {"my viewer", "-a", f + ".bak"}},
      {"viewer %s %s", f, {"viewer", "%s", "%s", f}},
      {"viewer %d", f, {"viewer", "%d", f}},
      {"viewer %n %s", f, {"viewer", "%n", "%s", f}},
      {"viewer %% %s", f, {"viewer", "%%", "%s", f}},
      {"viewer 100%", f, {"viewer", "100%", f}},
      {"viewer -x", f, {"viewer", "-x"}},
      {"viewer %s", "%s", {"viewer", "%s"}},
      {"viewer %s", "it's \"q\" $(id).txt", {"viewer", "it's \"q\" $(id).txt"}},
  };
  for (const auto& c : cases) {
    auto args = bp::command_arguments(c.command, c.file);
    ASSERT_TRUE(args.has_value()) << c.command;
    EXPECT_EQ(*args, c.expected) << c.command;
  }
  EXPECT_FALSE(bp::command_arguments("'unterminated %s", f).has_value());
}

// ENOENT gives 2, ENOTDIR, ELOOP and ENAMETOOLONG give 3, EACCES and EPERM give 5, ENOMEM and
// E2BIG give 8, ENOEXEC gives 11, and the other numbers shown give 0.
TEST(LaunchErrorCode, KeepsTheClassicNumbers) {
  const struct {
    int error;
    int code;
  } cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ELOOP, 3},   {ENAMETOOLONG, 3}, {EACCES, 5}, {EPERM, 5},
      {ENOMEM, 8}, {E2BIG, 8},   {ENOEXEC, 11}, {EAGAIN, 0},      {EIO, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(bp::launch_error_code(c.error), c.code) << c.error;
}

// LAUNCH_STARTED comes back without waiting for the child, so the file is polled for. The spaces
// in the name must reach touch inside one argument.
TEST_F(Launch, StartsProgramWithArgumentKeptWhole) {
  std::string target = dir_ + "/a b c.txt";
  ASSERT_EQ(bp::launch_program({"touch", target}), bp::LAUNCH_STARTED);
  ASSERT_TRUE(wait_for([&] { return fs::exists(target); }));
  EXPECT_EQ(entries(), Words{"a b c.txt"});
}

// Through a shell, $(echo y) would run and ; would end the command. The file's exact name proves
// the words went straight to the program.
TEST_F(Launch, CommandTemplateNeverReachesAShell) {
  std::string target = dir_ + "/it's \"x\" $(echo y);z.txt";
  auto args = bp::command_arguments("touch -- %s", target);
  ASSERT_TRUE(args.has_value());
  ASSERT_EQ(bp::launch_program(*args), bp::LAUNCH_STARTED);
  ASSERT_TRUE(wait_for([&] { return fs::exists(target); }));
  EXPECT_EQ(entries(), Words{"it's \"x\" $(echo y);z.txt"});
}

// In the child, /proc/self/fd/0 is a link naming whatever its standard input is.
TEST_F(Launch, ChildReadsNothingFromOurInput) {
  // cp -P copies the descriptor's symbolic link, showing what stdin was.
  std::string copy = dir_ + "/stdin";
  ASSERT_EQ(bp::launch_program({"cp", "-P", "/proc/self/fd/0", copy}), bp::LAUNCH_STARTED);
  ASSERT_TRUE(wait_for([&] { return fs::is_symlink(fs::symlink_status(copy)); }));
  EXPECT_EQ(fs::read_symlink(copy), "/dev/null");
}

// waitid with P_ALL fails with ECHILD only once the process has no child left at all. The outer
// wait_for retries because the launcher may reap the child a little after it exits.
TEST_F(Launch, ChildrenAreReaped) {
  std::string marker = dir_ + "/done";
  ASSERT_EQ(bp::launch_program({"touch", marker}), bp::LAUNCH_STARTED);
  ASSERT_TRUE(wait_for([&] { return fs::exists(marker); }));
  // No child of ours may linger, not even as a zombie; WNOWAIT leaves any
  // zombie in place for the check.
  EXPECT_TRUE(wait_for([] {
    siginfo_t info{};
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
  }));
}

// These failures come back as a code from the call itself rather than LAUNCH_STARTED. Both an
// empty argument list and an empty program name give 2.
TEST_F(Launch, FailuresGiveClassicCodes) {
  std::string plain = dir_ + "/plain.txt";
  std::ofstream(plain) << "not a program\n";
  fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
  std::string sub = dir_ + "/subdir";
  fs::create_directory(sub);

  EXPECT_EQ(bp::launch_program({}), 2);
  EXPECT_EQ(bp::launch_program({""}), 2);
  {
    // An unreadable directory in $PATH would turn the answer into EACCES.
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", "/usr/bin:/bin", 1);
    int code = bp::launch_program({"no-such-program-xyz", "arg"});
    ::setenv("PATH", old_path.c_str(), 1);
    // PATH is put back before the result is checked, so later tests search the old path.
    EXPECT_EQ(code, 2);
  }
  EXPECT_EQ(bp::launch_program({dir_ + "/missing"}), 2);
  EXPECT_EQ(bp::launch_program({plain}), 5);  // not executable: EACCES
  EXPECT_EQ(bp::launch_program({sub}), 5);    // glibc reports a directory as EACCES
  EXPECT_EQ(bp::launch_program({plain + "/x"}), 3);  // ENOTDIR
}
