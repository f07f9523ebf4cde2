#include "platform/settings_record.h"

#include <gtest/gtest.h>

#include "platform/app_context.h"
#include "platform/profile_file.h"
#include "test_support.h"

namespace bp = brivna::platform;
using brivna::test::TempDir;

class SettingsRecordTest : public ::testing::Test {
 protected:
  std::string file() const { return brivna::test::read_file(dir / "kelbri.ini"); }
  TempDir dir;
  brivna::test::ScopedSettingsPath settings{dir / "kelbri.ini"};
};

TEST_F(SettingsRecordTest, AbsentKeysTakeTheirDefaults) {
  bp::settings_defaults().home_page = "file:///start.html";
  bp::SettingsRecord record;
  record.load();
  EXPECT_EQ(record.anchor_color, bp::make_colour(0, 0, 0xEE));
  EXPECT_EQ(record.visited_anchor_color, bp::make_colour(0x55, 0x1A, 0x8B));
  EXPECT_TRUE(record.display_inline_images);
  EXPECT_EQ(record.toolbar_style, 2);
  EXPECT_DOUBLE_EQ(record.redraw_time, 1.5);
  EXPECT_EQ(record.remember_last, 20);
  EXPECT_EQ(record.visited_anchor_expiration, 14);
  EXPECT_EQ(record.memory_cache_percent, 25);
  EXPECT_EQ(record.disk_cache_size, 5);
  EXPECT_EQ(record.memory, 4);
  EXPECT_FALSE(record.autoload_home_page);
  EXPECT_EQ(record.home_page, "file:///start.html");
  EXPECT_TRUE(record.url_display);
  EXPECT_TRUE(record.toolbar);
  EXPECT_TRUE(record.viewers.empty());
  // Loading writes nothing.
  EXPECT_EQ(file(), "");
  bp::settings_defaults() = {};
}

TEST_F(SettingsRecordTest, StoredValuesAreReadWithTheirKindsRules) {
  brivna::test::write_file(dir / "kelbri.ini",
                           "[Main]\nAutoload Home Page=true\nHome Page=http://h/\nToolbar=no\n"
                           "Redraw Time=0.25\nRemember Last=500\nUse Internal Tools=nope\n"
                           "e-mail=me@example.org\n"
                           "[Settings]\nAnchor Color=255,0,0\nVisited Anchor Color=bad\n"
                           "[Document Caching]\nMemory Cache Percent=140\n"
                           "[proxy information]\nhttp_proxy=proxy.example\nExclude=.local\n");
  bp::SettingsRecord record;
  record.load();
  EXPECT_TRUE(record.autoload_home_page);  // four letters mean yes
  EXPECT_EQ(record.home_page, "http://h/");
  EXPECT_FALSE(record.toolbar);
  EXPECT_DOUBLE_EQ(record.redraw_time, 0.25);
  EXPECT_EQ(record.remember_last, 200);          // clamped to its range
  EXPECT_EQ(record.memory_cache_percent, 100);   // clamped to its range
  EXPECT_TRUE(record.use_internal_tools);        // "nope" has four letters
  EXPECT_EQ(record.extended_news_parsing, record.use_internal_tools);
  EXPECT_EQ(record.email, "me@example.org");     // "E-Mail" and "e-mail" are one key
  EXPECT_EQ(record.anchor_color, bp::make_colour(255, 0, 0));
  EXPECT_EQ(record.visited_anchor_color, bp::make_colour(0x55, 0x1A, 0x8B));  // "bad": the default
  EXPECT_EQ(record.proxies.http, "proxy.example");
  EXPECT_EQ(record.proxies.exclude, ".local");
}

TEST_F(SettingsRecordTest, ShutDownWritesOnlyTheTwoFlags) {
  bp::SettingsRecord record;
  record.load();
  record.url_display = false;
  record.home_page = "http://not-written/";
  record.save_flags();
  EXPECT_EQ(bp::profile_get_string(dir / "kelbri.ini", "Main", "URL Display", "?"), "no");
  EXPECT_EQ(bp::profile_get_string(dir / "kelbri.ini", "Main", "Toolbar", "?"), "yes");
  EXPECT_EQ(bp::profile_get_string(dir / "kelbri.ini", "Main", "Home Page", "?"), "?");
}

TEST_F(SettingsRecordTest, ViewerTableRoundTripsAndShrinks) {
  bool rebuilt = false;
  bp::app().on_viewer_table_saved = [&] { rebuilt = true; };
  bp::ViewerTable table = {
      {"image/tiff", "viewer %s", ".tif,.tiff", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"audio/x-wav", "player", ".wav", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"video/mpeg", "Service", " ", 0, bp::ViewerEntry::KIND_REGISTERED},  // not stored
  };
  bp::write_string("Viewers", "telnet", "xterm -e telnet");
  bp::save_viewer_table(table);
  EXPECT_TRUE(rebuilt);

  bp::ViewerTable loaded;
  bp::load_viewer_table(loaded);
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].type, "image/tiff");
  EXPECT_EQ(loaded[0].command, "viewer %s");
  EXPECT_EQ(loaded[0].suffixes, ".tif,.tiff");
  EXPECT_EQ(loaded[0].kind, bp::ViewerEntry::KIND_CONFIGURED);
  EXPECT_EQ(loaded[1].type, "audio/x-wav");

  table.erase(table.begin());
  bp::save_viewer_table(table);
  bp::load_viewer_table(loaded);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].type, "audio/x-wav");
  EXPECT_EQ(bp::get_string("Viewers", "image/tiff", "gone"), "gone");
  // The terminal programs share the section and survive.
  EXPECT_EQ(bp::get_string("Viewers", "telnet", ""), "xterm -e telnet");
  bp::app().on_viewer_table_saved = nullptr;
}

TEST_F(SettingsRecordTest, ALongViewerTableLoadsWhole) {
  // Thousands of rows are read one key at a time; each row must come back
  // with its own command and suffixes, in order. (Reading them once took
  // time that grew with the square of the rows; this size then ran for
  // minutes.)
  constexpr int ROWS = 20000;
  std::string text = "[Viewers]\ntelnet=xterm -e telnet\n";
  for (int n = 0; n < ROWS; ++n) text += "TYPE" + std::to_string(n) + "=x/t" + std::to_string(n) + "\n";
  for (int n = ROWS - 1; n >= 0; --n) text += "x/t" + std::to_string(n) + "=v" + std::to_string(n) + " %s\n";
  text += "[Suffixes]\n";
  for (int n = 0; n < ROWS; ++n) text += "x/t" + std::to_string(n) + "=.s" + std::to_string(n) + "\n";
  brivna::test::write_file(dir / "kelbri.ini", text);

  bp::ViewerTable table;
  bp::load_viewer_table(table);
  ASSERT_EQ(table.size(), static_cast<size_t>(ROWS));
  int wrong = 0;
  for (int n = 0; n < ROWS; ++n) {
    const auto& row = table[static_cast<size_t>(n)];
    std::string id = std::to_string(n);
    if (row.type != "x/t" + id || row.command != "v" + id + " %s" || row.suffixes != ".s" + id)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(table.back().command, "v" + std::to_string(ROWS - 1) + " %s");
}

TEST_F(SettingsRecordTest, ViewerTableSaveFollowsTheStoredForm) {
  // A gap after TYPE0: only that row is loaded, and only its keys are removed.
  brivna::test::write_file(dir / "kelbri.ini",
                           "[Viewers]\nTYPE0=a/a\nTYPE2=c/c\na/a=va\nc/c=vc\n"
                           "[Suffixes]\na/a=.a\nc/c=.c\n");
  bp::ViewerTable loaded;
  bp::load_viewer_table(loaded);
  ASSERT_EQ(loaded.size(), 1u);
  // Two rows of one type: two TYPE keys, one command and suffix list (the
  // later row's), which both rows carry after a reload.
  bp::ViewerTable table = {
      {"x/x", "first %s", ".1", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"y/y", "dde", " ", 0, bp::ViewerEntry::KIND_REGISTERED},
      {"x/x", "second %s", ".2", 0,
       bp::ViewerEntry::KIND_CONFIGURED | bp::ViewerEntry::KIND_OVERRIDDEN},
  };
  bp::save_viewer_table(table);
  EXPECT_EQ(file(),
            "[Viewers]\nTYPE2=c/c\nc/c=vc\nTYPE0=x/x\nTYPE1=x/x\nx/x=second %s\n"
            "[Suffixes]\nc/c=.c\nx/x=.2\n");
  bp::load_viewer_table(loaded);
  // The old TYPE2 was never loaded, so it stays and now follows without a gap.
  ASSERT_EQ(loaded.size(), 3u);
  for (size_t n = 0; n < 2; ++n) {
    EXPECT_EQ(loaded[n].command, "second %s");
    EXPECT_EQ(loaded[n].suffixes, ".2");
    EXPECT_EQ(loaded[n].kind, bp::ViewerEntry::KIND_CONFIGURED);
  }
  EXPECT_EQ(loaded[2].type, "c/c");
}

TEST_F(SettingsRecordTest, ALongViewerTableIsSavedWhole) {
  // One rewrite of the file for the whole table: a rewrite per key took
  // time that grew with the square of the rows (hours for this size).
  constexpr int ROWS = 20000;
  bp::ViewerTable table;
  for (int n = 0; n < ROWS; ++n) {
    std::string id = std::to_string(n);
    table.push_back({"x/t" + id, "v" + id + " %s", ".s" + id, 0, bp::ViewerEntry::KIND_CONFIGURED});
  }
  bp::save_viewer_table(table);
  table.resize(ROWS / 2);
  bp::save_viewer_table(table);
  bp::ViewerTable loaded;
  bp::load_viewer_table(loaded);
  ASSERT_EQ(loaded.size(), table.size());
  int wrong = 0;
  for (size_t n = 0; n < table.size(); ++n) {
    if (loaded[n].type != table[n].type || loaded[n].command != table[n].command ||
        loaded[n].suffixes != table[n].suffixes)
      ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(bp::get_string("Viewers", "x/t" + std::to_string(ROWS - 1), "gone"), "gone");
}
