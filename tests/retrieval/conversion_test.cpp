/*
 * Tests how a stream stack is built from a source type to a target type. The fixture swaps five
 * built-in converters for recorders that write into `used` which row matched, then calls
 * build_stream_stack through `stack`. The cases cover which row wins, which cases hand back the
 * caller's sink unchanged, questions asked for an unknown page type, and viewer rows taken from
 * the settings record. TearDown clears every provided converter and frees the table, so no test
 * sees rows left by another.
 */
#include "retrieval/streams/conversion.h"

#include <fcntl.h>

#include "platform/settings_record.h"
#include "retrieval/local/save_and_run.h"
#include "retrieval/names/anchor.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
using brivna::test::RecordingStream;

namespace {

// Converters that say which row built the chain.
br::Converter recorder(std::string* used, std::string name) {
  // The recorded text is the name given here, then the row's target type, then "+sink" when a sink
  // was passed, e.g. "www/mime->text/plain+sink". The stream returned is always a new
  // RecordingStream, so tests check `used`, not the chain.
  return [used, name](const br::Conversion& row, br::Anchor*, br::StreamPtr sink) -> br::StreamPtr {
    *used = name + "->" + row.to_type->text + (sink ? "+sink" : "");
    return std::make_unique<RecordingStream>();
  };
}

class StreamStack : public brivna::test::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    // With no viewers, the table holds only built-in rows and file converters until a test sets
    // viewers and rebuilds.
    record.viewers.clear();
    bp::app().settings = &record;
    // Each recorder is named by its row's source type, so `used` shows which of these five rows
    // built the chain.
    for (auto row : {br::BuiltinRow::MimeParser, br::BuiltinRow::HtmlToC,
                     br::BuiltinRow::HtmlToPlain, br::BuiltinRow::HtmlPresent,
                     br::BuiltinRow::PlainPresent})
      br::provide_converter(row, recorder(&used, br::builtin_row_info(row).from));
    br::install_file_converters();
  }
  void TearDown() override {
    // Every BuiltinRow up to Count is cleared, not only the five set in SetUp, so a converter a
    // test provided is removed too.
    for (int i = 0; i < static_cast<int>(br::BuiltinRow::Count); ++i)
      br::provide_converter(static_cast<br::BuiltinRow>(i), nullptr);
    br::provide_presentation_converter(nullptr);
    br::free_conversion_table();
    RetrievalTest::TearDown();
  }
  // With ask_text true, the only question is whether to show the data as text (see
  // AskTextOffersPlainTextOnly).
  br::StreamPtr stack(const char* from, const char* to, br::StreamPtr sink = nullptr,
                      bool ask_text = false) {
    return br::build_stream_stack(br::atom_for(from), br::atom_for(to), std::move(sink), &anchor,
                                  ask_text);
  }
  bp::SettingsRecord record;
  // The address ends in file.tif; the save tests expect "/file.tif" as the proposed and saved
  // name.
  brivna::test::TestAnchor anchor{"http://h/dir/file.tif"};
  std::string used;
};

// The second case maps upper-case names to the same row as the first; the www/mime case with a
// sink matches a different row and records "+sink".
TEST_F(StreamStack, FirstMatchingRowWinsInTheDocumentedOrder) {
  struct Case {
    const char* from;
    const char* to;
    bool sink;
    const char* row;
  } cases[] = {
      {"text/html", "www/present", false, "text/html->www/present"},
      {"TEXT/HTML", "WWW/Present", false, "text/html->www/present"},  // Atoms ignore case
      {"text/html", "text/plain", false, "text/html->text/plain"},
      {"text/html", "text/x-c", false, "text/html->text/x-c"},
      {"www/mime", "www/present", false, "www/mime->www/present"},
      {"www/mime", "text/plain", true, "www/mime->text/plain+sink"},
      {"text/plain", "www/present", false, "text/plain->www/present"},
  };
  for (const auto& c : cases) {
    // Cleared per case, so a case that built no recorder leaves it empty.
    used.clear();
    auto chain = stack(c.from, c.to, c.sink ? std::make_unique<RecordingStream>() : nullptr);
    EXPECT_NE(chain, nullptr) << c.from;
    EXPECT_EQ(used, c.row) << c.from << " to " << c.to;
  }
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(StreamStack, SourceSameTypeAndSinkWithoutStarRowPassThrough) {
  auto sink = std::make_unique<RecordingStream>();
  auto* raw = sink.get();
  // Raw pointers are compared: for www/source and for matching types, the sink itself comes back.
  EXPECT_EQ(stack("text/html", "www/source", std::move(sink)).get(), raw);
  sink = std::make_unique<RecordingStream>();
  raw = sink.get();
  EXPECT_EQ(stack("image/tiff", "image/tiff", std::move(sink)).get(), raw);
  // With a sink only "*" rows match: text/html -> www/present is not used.
  sink = std::make_unique<RecordingStream>();
  raw = sink.get();
  EXPECT_EQ(stack("text/html", "www/present", std::move(sink)).get(), raw);
  EXPECT_EQ(used, "");
  EXPECT_TRUE(prompt.questions.empty());
}

// With no row, unknown inline images give no chain, ask nothing and end no load.
TEST_F(StreamStack, UnknownInlineImagesAreDroppedWithoutAQuestion) {
  EXPECT_EQ(stack("image/tiff", "www/inline_img"), nullptr);
  EXPECT_EQ(stack("application/binary", "www/inline_img"), nullptr);
  EXPECT_TRUE(prompt.questions.empty());
  EXPECT_EQ(loads_ended, 0);
}

TEST_F(StreamStack, UnknownPageTypeAsksWhatToDo) {
  // Only the text after "|" is asked, with the type in place of %s: "Save image/tiff?".
  bp::app().resources.add(bp::ResourceKind::String, 38, "", "Unknown|Save %s?");
  bp::app().resources.add(bp::ResourceKind::String, 59, "", "Unknown|Show %s as text?");
  brivna::test::TempDir dir;
  // Answers are given in order: IDYES saves to a file; IDNO then IDYES shows the data as text;
  // IDNO twice or IDCANCEL give no chain and end the load once.
  struct Case {
    std::vector<int> answers;
    bool chain;
    const char* row;  // which row the chain came from
    size_t questions;
  } cases[] = {
      {{bp::IDYES}, true, "save-as", 1},
      {{bp::IDNO, bp::IDYES}, true, "text/plain->www/present", 2},
      {{bp::IDNO, bp::IDNO}, false, "", 2},
      {{bp::IDCANCEL}, false, "", 1},
  };
  for (const auto& c : cases) {
    prompt.questions.clear();
    prompt.answers.assign(c.answers.begin(), c.answers.end());
    prompt.save_paths = {dir.path() + "/saved.tif"};
    used.clear();
    // A snapshot, so the difference counts only this case's ended load.
    int ended = loads_ended;
    auto chain = stack("image/tiff", "www/present");
    EXPECT_EQ(chain != nullptr, c.chain);
    ASSERT_EQ(prompt.questions.size(), c.questions);
    EXPECT_EQ(prompt.questions[0].text, "Save image/tiff?");
    EXPECT_EQ(prompt.questions[0].style & bp::MB_BUTTONS, bp::MB_YESNOCANCEL);
    if (c.questions > 1) {
      EXPECT_EQ(prompt.questions[1].text, "Show image/tiff as text?");
    }
    if (std::string(c.row) == "save-as") {
      EXPECT_STREQ(chain->class_name(), "FileWriter");
      EXPECT_EQ(prompt.save_proposals.back().substr(prompt.save_proposals.back().rfind('/')),
                "/file.tif");
    } else {
      EXPECT_EQ(used, c.row);
    }
    // A chain means no load was ended; no chain means exactly one was.
    EXPECT_EQ(loads_ended - ended, c.chain ? 0 : 1);
  }
}

TEST_F(StreamStack, AskTextOffersPlainTextOnly) {
  // String 50 is the question ask_text uses, shown with OK and Cancel buttons.
  bp::app().resources.add(bp::ResourceKind::String, 50, "", "Show as text?");
  prompt.answers = {bp::IDOK};
  EXPECT_NE(stack("application/x-odd", "www/present", nullptr, true), nullptr);
  EXPECT_EQ(used, "text/plain->www/present");
  prompt.answers = {bp::IDCANCEL};
  EXPECT_EQ(stack("application/x-odd", "www/present", nullptr, true), nullptr);
  ASSERT_EQ(prompt.questions.size(), 2u);
  EXPECT_EQ(prompt.questions[0].style & bp::MB_BUTTONS, bp::MB_OKCANCEL);
  // Only the cancelled call ended the load.
  EXPECT_EQ(loads_ended, 1);
}

TEST_F(StreamStack, ViewerRowsFollowTheBuiltInRows) {
  // The expected rows show that "%s" and "" are kept as they are, a command without %s gets " %s"
  // added, the overridden entry makes no row, and "*" becomes the default presentation instead of
  // a row.
  record.viewers = {
      {"image/tiff", "%s", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},          // never used
      {"image/tiff", "", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},            // never used
      {"image/tiff", "first", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"image/tiff", "second %s", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"video/mpeg", "hidden %s", ".mpg", 0,
       bp::ViewerEntry::KIND_CONFIGURED | bp::ViewerEntry::KIND_OVERRIDDEN},
      {"*", "fallback %s", "", 0, bp::ViewerEntry::KIND_CONFIGURED},
  };
  // The table must be rebuilt for the new viewers to appear in it.
  br::rebuild_conversion_table();
  std::vector<std::string> commands;
  for (const auto& row : br::conversion_table())
    if (row.command) commands.push_back(row.from_type->text + " " + *row.command);
  EXPECT_EQ(commands, (std::vector<std::string>{"image/tiff %s", "image/tiff ",
                                                "image/tiff first %s", "image/tiff second %s"}));
  ASSERT_TRUE(br::default_presentation().has_value());
  EXPECT_EQ(*br::default_presentation()->command, "fallback %s");
  // The built-in rows come first, in their order.
  EXPECT_EQ(br::conversion_table().front().from_type, br::atom_for("www/mime"));
}

TEST_F(StreamStack, TheFirstUsableViewerRunsOnTheSavedFile) {
  brivna::test::TempDir dir;
  // TMPDIR points at the test directory while the file is saved and is unset at the end.
  setenv("TMPDIR", dir.path().c_str(), 1);
  // Only "touch %s.first" is expected to run: the five entries above it are passed over and the
  // entry after it is not reached.
  record.viewers = {
      {"image/tiff", "%s", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"image/tiff", "", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"image/tiff", " %s", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"image/tiff", "   ", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"image/tiff", "%s --now", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"image/tiff", "touch %s.first", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"image/tiff", "touch %s.second", ".tif", 0, bp::ViewerEntry::KIND_CONFIGURED},
  };
  br::rebuild_conversion_table();
  auto chain = stack("image/tiff", "www/present");
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->put_string("II*\0"), br::LoadStatus::ok);
  EXPECT_EQ(chain->abort(), br::LoadStatus::ok);
  // The viewer's file may appear after reset returns, so it is waited for below.
  chain.reset();  // closes the file and runs the viewer
  ASSERT_EQ(bp::app().temp.files().size(), 1u);
  std::string saved = bp::app().temp.files()[0];
  EXPECT_EQ(saved.substr(saved.rfind('/')), "/file.tif");
  EXPECT_TRUE(brivna::test::wait_for_file(saved + ".first"));
  EXPECT_FALSE(std::filesystem::exists(saved + ".second"));
  EXPECT_TRUE(prompt.questions.empty()) << "no start of the saved file was tried";
  unsetenv("TMPDIR");
}

}  // namespace
