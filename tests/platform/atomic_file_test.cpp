// Atomic replacement of files the user owns: links are written through and
// kept, read-only files are left alone, modes and owners follow the rules.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "test_support.h"

namespace bp = brivna::platform;
namespace fs = std::filesystem;
using brivna::test::lstat_of;
using brivna::test::mode_of;
using brivna::test::names_in;
using brivna::test::read_file;
using brivna::test::TempDir;
using brivna::test::write_file;

namespace {

constexpr uid_t NOBODY = 65534;

// The chain starts with an absolute link to a link whose text is relative. The write must land in
// the final file, while both links keep their text.
TEST(AtomicFile, LinksAreWrittenThroughAndKept) {
  // settings -> dots/link -> ../repo/real: a relative chain over two folders.
  TempDir dir;
  fs::create_directories(dir / "repo");
  fs::create_directories(dir / "dots");
  write_file(dir / "repo/real", "old");
  fs::create_symlink("../repo/real", dir / "dots/link");
  fs::create_symlink(dir / "dots/link", dir / "settings");

  // The expected path is not normalised: the relative link text is joined to the folder holding
  // that link, so dots plus ../repo/real gives dots/../repo/real.
  EXPECT_EQ(bp::resolve_write_target(dir / "settings"), dir / "dots/../repo/real");
  ASSERT_TRUE(bp::write_file_atomically(dir / "settings", "new", 0600));
  EXPECT_TRUE(fs::is_symlink(dir / "settings"));
  EXPECT_TRUE(fs::is_symlink(dir / "dots/link"));
  EXPECT_EQ(fs::read_symlink(dir / "dots/link"), "../repo/real");
  EXPECT_EQ(read_file(dir / "repo/real"), "new");
  // The listings show that no temporary file survives in either folder.
  EXPECT_EQ(names_in(dir / "repo"), std::vector<std::string>{"real"});
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"dots", "repo", "settings"}));
}

// A link to a file that does not exist yet gets its target created beside it, with the requested
// mode, and stays a link.
TEST(AtomicFile, DanglingLinkCreatesItsTarget) {
  TempDir dir;
  fs::create_symlink("target.ini", dir / "link.ini");
  ASSERT_TRUE(bp::write_file_atomically(dir / "link.ini", "made", 0600));
  EXPECT_TRUE(fs::is_symlink(dir / "link.ini"));
  EXPECT_EQ(read_file(dir / "target.ini"), "made");
  EXPECT_EQ(mode_of(dir / "target.ini"), 0600u);
}

// A loop of two links fails with ELOOP through the error out-parameter, and nothing new appears in
// the folder.
TEST(AtomicFile, LinkLoopsAreRefused) {
  TempDir dir;
  fs::create_symlink("b", dir / "a");
  fs::create_symlink("a", dir / "b");
  int error = 0;
  EXPECT_FALSE(bp::write_file_atomically(dir / "a", "x", 0600, bp::ModeRule::always, &error));
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a", "b"}));
}

// Both the file and a link to it must be reported read-only and refused with EACCES. Afterwards
// the content, the mode and the inode are all unchanged.
TEST(AtomicFile, ReadOnlyFilesAreNotReplacedEvenByRoot) {
  // Root may write anything; the mode bits alone say the owner's wish.
  TempDir dir;
  write_file(dir / "ro", "keep");
  ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
  fs::create_symlink("ro", dir / "to-ro");
  // An equal inode later shows the same file is still in place, not another file with equal
  // content.
  ino_t inode = lstat_of(dir / "ro").st_ino;
  for (const std::string name : {"ro", "to-ro"}) {
    int error = 0;
    EXPECT_TRUE(bp::is_read_only_file(dir / name)) << name;
    EXPECT_FALSE(bp::write_file_atomically(dir / name, "changed", 0600,
                                           bp::ModeRule::always, &error)) << name;
    EXPECT_EQ(error, EACCES) << name;
  }
  EXPECT_EQ(read_file(dir / "ro"), "keep");
  EXPECT_EQ(mode_of(dir / "ro"), 0444u);
  EXPECT_EQ(lstat_of(dir / "ro").st_ino, inode);
  EXPECT_TRUE(fs::is_symlink(dir / "to-ro"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"ro", "to-ro"}));
  EXPECT_FALSE(bp::is_read_only_file(dir / "absent"));
}

// With always, the requested mode is applied even over an existing 0644 file. With keep_existing
// the old mode stays, as in 0640 staying 0640 when 0600 is asked. The set-id bit is dropped, so
// 04755 becomes 0755. A new file gets the requested mode under either rule.
TEST(AtomicFile, ModeRules) {
  const struct {
    const char* name;
    int existing;  // -1: no file yet
    unsigned mode;
    bp::ModeRule rule;
    mode_t expected;
  } cases[] = {
      {"new file, always", -1, 0600, bp::ModeRule::always, 0600},
      {"new file, keep", -1, 0644, bp::ModeRule::keep_existing, 0644},
      {"public made private", 0644, 0600, bp::ModeRule::always, 0600},
      {"existing kept", 0640, 0600, bp::ModeRule::keep_existing, 0640},
      {"group-writable kept", 0660, 0600, bp::ModeRule::keep_existing, 0660},
      {"set-id bits dropped", 04755, 0600, bp::ModeRule::keep_existing, 0755},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh folder, so no file from an earlier case is seen.
    TempDir dir;
    std::string path = dir / "f";
    if (c.existing >= 0) {
      write_file(path, "old");
      ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.existing)), 0);
    }
    ASSERT_TRUE(bp::write_file_atomically(path, "new", c.mode, c.rule)) << c.name;
    EXPECT_EQ(read_file(path), "new") << c.name;
    EXPECT_EQ(mode_of(path), c.expected) << c.name;
  }
}

// A directory is refused with EISDIR and a FIFO with EINVAL. Both survive and no other entry
// appears.
TEST(AtomicFile, NothingButRegularFilesIsReplaced) {
  TempDir dir;
  fs::create_directory(dir / "d");
  ASSERT_EQ(::mkfifo((dir / "p").c_str(), 0600), 0);
  const struct {
    const char* name;
    int error;
  } cases[] = {{"d", EISDIR}, {"p", EINVAL}};
  for (const auto& c : cases) {
    int error = 0;
    EXPECT_FALSE(bp::write_file_atomically(dir / c.name, "x", 0600, bp::ModeRule::always, &error));
    EXPECT_EQ(error, c.error) << c.name;
  }
  EXPECT_TRUE(fs::is_directory(dir / "d"));
  EXPECT_TRUE(fs::is_fifo(dir / "p"));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"d", "p"}));
}

// An AtomicFile dropped without commit leaves the target's content as it was and leaves no other
// entry. Writes add up, commit puts the text in place, and a second commit fails.
TEST(AtomicFile, WithoutCommitTheTargetStays) {
  TempDir dir;
  write_file(dir / "t", "before");
  {
    auto file = bp::AtomicFile::open(dir / "t", 0600);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->target(), dir / "t");
    EXPECT_TRUE(file->write("half"));
  }
  EXPECT_EQ(read_file(dir / "t"), "before");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});

  auto file = bp::AtomicFile::open(dir / "t", 0600);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->write("one "));
  EXPECT_TRUE(file->write("two"));
  EXPECT_TRUE(file->commit());
  EXPECT_FALSE(file->commit()) << "a second commit has nothing to rename";
  EXPECT_EQ(read_file(dir / "t"), "one two");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"t"});
}

// When root replaces a file owned by another user, the uid and gid it had are kept, not root's.
TEST(AtomicFile, RootKeepsTheOwnerOfWhatItReplaces) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file away";
  TempDir dir;
  write_file(dir / "theirs", "old");
  ASSERT_EQ(::chown((dir / "theirs").c_str(), NOBODY, NOBODY), 0);
  ASSERT_TRUE(bp::write_file_atomically(dir / "theirs", "new", 0600));
  struct stat st = lstat_of(dir / "theirs");
  EXPECT_EQ(st.st_uid, NOBODY);
  EXPECT_EQ(st.st_gid, NOBODY);
  EXPECT_EQ(read_file(dir / "theirs"), "new");
}

// A link owned by another user in a world-writable folder with the sticky bit (01777) is refused
// with EPERM, and the file it points to is untouched. Once the link belongs to the running user,
// the same write goes through it.
TEST(AtomicFile, StrangersLinksInSharedStickyFoldersAreNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a link owned by another user";
  TempDir dir;
  fs::create_directory(dir / "shared");
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
  write_file(dir / "victim", "precious");
  fs::create_symlink(dir / "victim", dir / "shared/planted");
  ASSERT_EQ(::lchown((dir / "shared/planted").c_str(), NOBODY, NOBODY), 0);
  int error = 0;
  EXPECT_FALSE(bp::write_file_atomically(dir / "shared/planted", "evil", 0600,
                                         bp::ModeRule::always, &error));
  EXPECT_EQ(error, EPERM);
  EXPECT_EQ(read_file(dir / "victim"), "precious");
  // Our own link there is followed.
  ASSERT_EQ(::lchown((dir / "shared/planted").c_str(), 0, 0), 0);
  EXPECT_TRUE(bp::write_file_atomically(dir / "shared/planted", "mine", 0600));
  EXPECT_EQ(read_file(dir / "victim"), "mine");
}

}  // namespace
