// Shortcut files: which addresses are read as shortcuts, and which files
// name an address.
#include "retrieval/local/shortcut_files.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "test_support.h"

namespace br = brivna::retrieval;

namespace {

TEST(ShortcutFiles, AKnownVersionNamesItsAddressAnythingElseIsLoadedAsAFile) {
  brivna::test::TempDir dir;
  struct Case {
    const char* file;
    const char* content;
    std::optional<std::string> target;
  } cases[] = {
      {"home.web", "VER12\nhttp://example.org/\n\n", "http://example.org/"},
      {"crlf.WEB", "VER12\r\nhttp://example.org/a\r\n\r\n", "http://example.org/a"},
      {"old.web", "VER02\nhttp://h/old\n", "http://h/old"},
      {"no-end.web", "VER11\nhttp://h/x", "http://h/x"},
      {"major.web", "VER22\nhttp://h/x\n\n", std::nullopt},
      {"minor.web", "VER13\nhttp://h/x\n\n", std::nullopt},
      {"not-ver.web", "<html>a page</html>\n", std::nullopt},
      {"one-line.web", "VER12", std::nullopt},
      {"empty-address.web", "VER12\n\n\n", std::nullopt},
      {"page.html", "VER12\nhttp://h/x\n\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    brivna::test::write_file(dir / c.file, c.content);
    EXPECT_EQ(br::shortcut_target(dir / c.file), c.target) << "as a path";
    EXPECT_EQ(br::shortcut_target("file://" + (dir / c.file)), c.target) << "as a file address";
  }
  EXPECT_EQ(br::shortcut_target("file://localhost" + (dir / "home.web")), "http://example.org/");
  EXPECT_EQ(br::shortcut_target(dir / "missing.web"), std::nullopt);
}

TEST(ShortcutFiles, OnlyLocalFilesTheUserOpenedAreRead) {
  brivna::test::TempDir dir;
  brivna::test::write_file(dir / "home.web", "VER12\nhttp://example.org/\n\n");
  // The same path on a server, with a query, or on another host is never a
  // shortcut: a page cannot make the browser read local files by naming them.
  EXPECT_EQ(br::shortcut_target("http://h" + (dir / "home.web")), std::nullopt);
  EXPECT_EQ(br::shortcut_target("ftp://h" + (dir / "home.web")), std::nullopt);
  EXPECT_EQ(br::shortcut_target("file://other-host" + (dir / "home.web")), std::nullopt);
  EXPECT_EQ(br::shortcut_target((dir / "home.web") + "?x"), std::nullopt);
  // A directory or a device named ".web" is not read.
  std::filesystem::create_directory(dir / "folder.web");
  EXPECT_EQ(br::shortcut_target(dir / "folder.web"), std::nullopt);
}

}  // namespace
