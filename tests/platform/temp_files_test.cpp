/*
 * Tests the helpers that reduce arbitrary names, addresses included, to short eight-dot-three file
 * names, pick the next free name when one is taken, and create private files under them. It also
 * tests the temporary directory and its cleanup. File-creating tests run in the scratch directory
 * dir_ and leave each file there, so within one test the expected names depend on the calls made
 * before them. TempDirectory takes its root from environment variables that ScopedEnv sets for one
 * scope.
 */
#include "platform/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "test_support.h"

namespace fs = std::filesystem;
namespace bp = brivna::platform;
using brivna::test::ScopedEnv;

namespace {

// The bits of the name itself: a link where a file should be shows as one.
mode_t mode_of(const std::string& path) { return brivna::test::lstat_mode_of(path); }

// Each file the helper makes stays in dir_, so a repeated name in the same test sees the earlier
// file and moves on to the next collision name.
class TempFiles : public brivna::test::ScratchDirTest {
 protected:
  // Creates a file the way callers do and closes it; returns its name.
  std::string create(std::string_view name) {
    bp::CreatedFile f = bp::create_unique_file(dir_, name);
    EXPECT_GE(f.fd, 0) << name;
    if (f.fd >= 0) ::close(f.fd);
    return fs::path(f.path).filename();
  }
};

}  // namespace

// Each row traces a rule. "verylongfilename.jpeg" keeps eight base and three extension characters,
// giving "verylong.jpe". In "a.b.c" only the last dot separates the extension, and the earlier one
// becomes '_'. Anything up to the last '/' or '\\' is dropped. The two UTF-8 bytes of ï become two
// underscores.
TEST(ShortFileName, MakesEightDotThreeNames) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"my file.html", "my_file.htm"},
      {"longname.gif", "longname.gif"},
      {"verylongfilename.jpeg", "verylong.jpe"},
      {"a.b.c", "a_b.c"},
      {"../x", "x"},
      {"/usr/local/report", "report"},
      {"dir\\sub\\pic.jpeg", "pic.jpe"},
      {"news:comp.lang.c", "news.htm"},
      {"news:", "news.htm"},
      {"", "kelbri.tmp"},
      {"dir/", "kelbri.tmp"},
      {".", "_"},
      {"..", "_"},
      {"a/b/..", "_"},
      {".profile", "_.pro"},
      {"file.", "file"},
      {"na\xc3\xafve.txt", "na__ve.txt"},
      {"x y-z.t~t", "x_y_z.t_t"},
  };
  for (const auto& c : cases) EXPECT_EQ(bp::short_file_name(c.name), c.expected) << c.name;
}

// Every input must give a usable plain name: not empty, not "." or "..", and with no separator of
// either kind.
TEST(ShortFileName, NeverEscapesTheDirectory) {
  const char* names[] = {".", "..", "/", "//", "\\", "a/..", "..\\..", "...", ". .", "x/./",
                         "\0", "%2e%2e", "a\\b/c\\..", "....."};
  for (const char* name : names) {
    std::string s = bp::short_file_name(name);
    EXPECT_FALSE(s.empty()) << name;
    EXPECT_NE(s, ".") << name;
    EXPECT_NE(s, "..") << name;
    EXPECT_EQ(s.find('/'), std::string::npos) << name;
    EXPECT_EQ(s.find('\\'), std::string::npos) << name;
  }
}

// The trailing number counts up, and the base is cut from the right to stay within eight
// characters: "longnam9" becomes "longna10" and "longna99" becomes "longn100". Leading zeros are
// not kept, so "file007" gives "file8".
TEST(NextCollisionName, CountsUpWithinEightCharacters) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"report", "report1"},
      {"report1", "report2"},
      {"report9.txt", "report10.txt"},
      {"longname.gif", "longnam1.gif"},
      {"longnam9.gif", "longna10.gif"},
      {"x9", "x10"},
      {"longna99", "longn100"},
      {"file007.htm", "file8.htm"},
      {"_.pro", "_1.pro"},
      {"12345678", "12345679"},
      // A ninth digit cannot fit: the counter wraps.
      {"99999999", "0"},
      {"99999999.txt", "0.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(bp::next_collision_name(c.name), c.expected) << c.name;
}

// The address and the bare "my file.html" reduce to the same short name, so the second call gets
// the 1 suffix.
TEST_F(TempFiles, CreatesNextFreeShortNames) {
  EXPECT_EQ(create("http://host/my file.html"), "my_file.htm");
  EXPECT_EQ(create("my file.html"), "my_file1.htm");
  EXPECT_EQ(create("longname.gif"), "longname.gif");
  EXPECT_EQ(create("longname.gif"), "longnam1.gif");
  EXPECT_EQ(create("report"), "report");
  EXPECT_EQ(create("report"), "report1");
  EXPECT_EQ(create("report"), "report2");
  EXPECT_EQ(create("news:alt.test"), "news.htm");
  EXPECT_EQ(create(""), "kelbri.tmp");
  EXPECT_EQ(create(""), "kelbri1.tmp");
}

// A size of three after writing three bytes shows the file started empty.
TEST_F(TempFiles, FilesArePrivateAndEmpty) {
  bp::CreatedFile f = bp::create_unique_file(dir_, "x.txt");
  ASSERT_GE(f.fd, 0);
  EXPECT_EQ(f.path, dir_ + "/x.txt");
  EXPECT_EQ(::write(f.fd, "abc", 3), 3) << "the descriptor must be writable";
  ::close(f.fd);
  EXPECT_EQ(mode_of(f.path), 0600u);
  EXPECT_EQ(fs::file_size(f.path), 3u);
}

// A dangling link still occupies the name, so both calls move on to pic1.gif, and the link's
// target is never created.
TEST_F(TempFiles, SymlinkAtTheNameIsNotFollowed) {
  std::string outside = dir_ + "/outside-target";
  fs::create_symlink(outside, dir_ + "/pic.gif");  // dangling: open would create the target
  EXPECT_EQ(bp::unique_file_path(dir_, "pic.gif"), dir_ + "/pic1.gif");
  EXPECT_EQ(create("pic.gif"), "pic1.gif");
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside)));
  EXPECT_TRUE(fs::is_symlink(dir_ + "/pic.gif"));
}

// The two creates hold a_b.htm and a_b1.htm, so the query reports a_b2.htm while the directory
// still holds only those two.
TEST_F(TempFiles, UniquePathCreatesNothing) {
  EXPECT_EQ(bp::unique_file_path(dir_, "a b.html"), dir_ + "/a_b.htm");
  EXPECT_FALSE(fs::exists(dir_ + "/a_b.htm"));
  create("a b.html");
  create("a b.html");
  EXPECT_EQ(bp::unique_file_path(dir_, "a b.html"), dir_ + "/a_b2.htm");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(TempFiles, MissingDirectoryGivesNoFile) {
  bp::CreatedFile f = bp::create_unique_file(dir_ + "/missing", "x.txt");
  EXPECT_EQ(f.fd, -1);
}

// TEMP wins over TMP, which wins over TMPDIR. An empty TEMP counts as unset, and with none set the
// root is /tmp. The directory is made only when path() is first called.
TEST_F(TempFiles, DirectoryComesFromTheFirstSetVariable) {
  fs::create_directory(dir_ + "/temp");
  fs::create_directory(dir_ + "/tmp");
  fs::create_directory(dir_ + "/tmpdir");
  std::string temp = dir_ + "/temp", tmp = dir_ + "/tmp", tmpdir = dir_ + "/tmpdir";
  const struct {
    const char* temp;
    const char* tmp;
    const char* tmpdir;
    std::string expected_root;
  } cases[] = {
      {temp.c_str(), tmp.c_str(), tmpdir.c_str(), temp},
      {nullptr, tmp.c_str(), tmpdir.c_str(), tmp},
      {"", tmp.c_str(), tmpdir.c_str(), tmp},
      {nullptr, nullptr, tmpdir.c_str(), tmpdir},
      {nullptr, nullptr, nullptr, "/tmp"},
  };
  for (const auto& c : cases) {
    // All three variables are set on each iteration, with a null value leaving one unset, so no
    // row sees the values of the row before.
    ScopedEnv e1("TEMP", c.temp), e2("TMP", c.tmp), e3("TMPDIR", c.tmpdir);
    bp::TempDirectory td;
    EXPECT_FALSE(td.exists());
    std::string path = td.path();
    EXPECT_EQ(fs::path(path).parent_path(), c.expected_root);
    EXPECT_TRUE(fs::path(path).filename().string().starts_with("brivna-")) << path;
    EXPECT_EQ(mode_of(path), 0700u);
    EXPECT_EQ(td.path(), path) << "made once";
  }
}

TEST_F(TempFiles, RemoveAllDeletesEverythingButNotWhatLinksPointTo) {
  ScopedEnv e1("TEMP", dir_.c_str());
  std::string outside = dir_ + "/keep";
  fs::create_directory(outside);
  std::ofstream(outside + "/precious") << "x";
  std::string elsewhere = dir_ + "/remembered-elsewhere";
  std::ofstream(elsewhere) << "x";

  std::string tmp;
  {
    bp::TempDirectory td;
    tmp = td.path();
    ASSERT_FALSE(tmp.empty());
    bp::CreatedFile f = bp::create_unique_file(tmp, "doc.html");
    ASSERT_GE(f.fd, 0);
    ::close(f.fd);
    td.remember(f.path);
    td.remember(elsewhere);
    td.remember(tmp + "/never-made");  // failures are ignored
    fs::create_directories(tmp + "/sub/deeper");
    std::ofstream(tmp + "/sub/deeper/f") << "x";
    fs::create_directory_symlink(outside, tmp + "/link");
    fs::create_directory_symlink(outside, tmp + "/sub/link");
    // All three remembered paths count, including the one never created, but the files made
    // directly in the tree do not.
    EXPECT_EQ(td.files().size(), 3u);

    // Removes the remembered file outside the tree too and the nested directories, but drops the
    // links without emptying what they point to.
    td.remove_all();
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(td.exists());
    EXPECT_TRUE(td.files().empty());
    EXPECT_FALSE(fs::exists(elsewhere));
    EXPECT_TRUE(fs::exists(outside + "/precious"));

    tmp = td.path();  // usable again; the destructor cleans up this one
    std::ofstream(tmp + "/late") << "x";
  }
  EXPECT_FALSE(fs::exists(tmp));
  EXPECT_TRUE(fs::exists(outside + "/precious"));
}
