#include "retrieval/local/file_types.h"

#include "platform/settings_record.h"
#include "retrieval/local/local_names.h"
#include "retrieval/protocol.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;

namespace {

class FileTypes : public brivna::test::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    bp::app().settings = &record;
    bp::app().resources.add(bp::ResourceKind::String, 50, "", "Show as text?");
    bp::app().resources.add(bp::ResourceKind::String, 12, "", "Save it?");
    br::rebuild_suffix_table();
  }
  void TearDown() override {
    br::reset_load_context();
    br::free_suffix_table();
    RetrievalTest::TearDown();
  }
  std::string type(const char* name, const char* fallback = nullptr, bool local = true) {
    br::Atom t = br::type_for_name(name, fallback ? br::atom_for(fallback) : nullptr, local);
    return t ? t->text : "none";
  }
  bp::SettingsRecord record;
};

TEST_F(FileTypes, SuffixTableAndItsFallBacks) {
  struct Case {
    const char* name;
    const char* fallback;
    const char* type;
  } cases[] = {
      {"/docs/index.html", nullptr, "text/html"},
      {"/docs/INDEX.HTM", nullptr, "text/html"},        // second pass ignores case
      {"/src/main.c", nullptr, "text/plain"},
      {"/a/b/notes.txt", nullptr, "text/plain"},
      {"/pics/cat.jpeg", nullptr, "image/jpeg"},
      {"/pics/logo.png", nullptr, "image/x-png"},
      {"/x/list.hot", nullptr, "application/x-velkbrivna-hotlist"},
      {"/snd/beep.aif", nullptr, "audio/aiff"},
      {"/mail/message.mime", nullptr, "www/mime"},
      {"/cgi/page.html?x=1.gif", nullptr, "text/html"},  // the search part does not count
      {"/docs/README", nullptr, "text/plain"},           // no extension
      {"/home/.profile", nullptr, "text/plain"},         // a leading dot is no extension
      {"/docs/README", "application/octet-stream", "application/octet-stream"},
      {"/data/x.bin", "application/octet-stream", "application/octet-stream"},
      {"C:\\docs\\page.htm", nullptr, "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(type(c.name, c.fallback), c.type) << c.name;
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(FileTypes, UnknownExtensionsAreAskedAbout) {
  struct Case {
    bool local;
    int answer;
    const char* question;
    const char* type;
  } cases[] = {
      {true, bp::IDOK, "Show as text?", "text/plain"},
      {true, bp::IDCANCEL, "Show as text?", "none"},
      {false, bp::IDOK, "Save it?", "application/binary"},
      {false, bp::IDCANCEL, "Save it?", "none"},
  };
  for (const auto& c : cases) {
    prompt.questions.clear();
    prompt.answers = {c.answer};
    EXPECT_EQ(type("/data/archive.xyz", nullptr, c.local), c.type);
    ASSERT_EQ(prompt.questions.size(), 1u);
    EXPECT_EQ(prompt.questions[0].text, c.question);
  }
  // Inline images of unknown types are binary data, without a question.
  prompt.questions.clear();
  br::load_context().wanted_type_override = br::www_inline_img();
  EXPECT_EQ(type("/pics/photo.tiff"), "application/binary");
  EXPECT_TRUE(prompt.questions.empty());
}

TEST_F(FileTypes, ViewerSuffixesFollowTheBuiltInRows) {
  record.viewers = {
      {"image/tiff", "viewer %s", "x.tif, .tiff;", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"video/mpeg", "player %s", ".mpg", 0,
       bp::ViewerEntry::KIND_CONFIGURED | bp::ViewerEntry::KIND_OVERRIDDEN},
      {"text/html", "editor %s", ".xyz", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"", "", ".stop", 0, bp::ViewerEntry::KIND_CONFIGURED},
      {"audio/x-wav", "play %s", ".wav", 0, bp::ViewerEntry::KIND_CONFIGURED},
  };
  br::rebuild_suffix_table();
  EXPECT_EQ(type("/p/scan.tif"), "image/tiff");
  EXPECT_EQ(type("/p/scan.tiff"), "image/tiff");
  EXPECT_EQ(type("/p/page.xyz"), "text/html");
  prompt.answers = {bp::IDCANCEL, bp::IDCANCEL};
  EXPECT_EQ(type("/m/film.mpg"), "none");   // overridden rows take no part
  EXPECT_EQ(type("/s/ring.wav"), "none");   // the scan stopped at the empty type
  // Built-in rows keep precedence over viewers.
  EXPECT_EQ(br::suffix_table().front().suffix, ".mime");
}

TEST(LocalName, FileAddressesArePosixPaths) {
  struct Case {
    const char* address;
    const char* name;
  } cases[] = {
      {"file:///home/me/page.html", "/home/me/page.html"},
      {"file://localhost/home/me/page.html", "/home/me/page.html"},
      {"file:///home/me/a%20b%23c.html", "/home/me/a b#c.html"},
      {"file:///home/me/dir/", "/home/me/dir"},
      {"file:///", "/"},
      {"file:///home/Me/CASE.html", "/home/Me/CASE.html"},  // never lower-cased
      {"file:///c|/docs/a.htm", ""},                        // a drive names no file
      {"file:///c:/docs/a.htm", ""},
      {"file:///x%00y", ""},
      {"file:///bad%zzescape", "/bad%zzescape"},
      {"file://otherhost/pub/x", "/Net/otherhost/pub/x"},
      {"http://h/dir/a-very-long-file-name.html", "/tmp/WWW/http/h/dir/a-very-long-f"},
  };
  for (const auto& c : cases) EXPECT_EQ(br::local_name(c.address), c.name) << c.address;
}

TEST(LocalName, FileUrlsComeBackToTheSamePath) {
  const char* paths[] = {"/", "/tmp/plain.html", "/tmp/a b#c?d%e.html", "/tmp/\xe4\xf6.txt",
                         "/tmp/quote\"and&amp<>.txt"};
  for (const char* path : paths) {
    std::string url = br::file_url_for_local_name(path);
    EXPECT_EQ(url.find_first_of(" #?\"<>&"), std::string::npos) << url;
    EXPECT_EQ(br::local_name(url), path) << url;
  }
}

}  // namespace
