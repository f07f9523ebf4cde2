// The access manager's load loop against a scripted protocol module.
#include <deque>

#include "platform/messages.h"
#include "retrieval/access_manager.h"
#include "retrieval/hooks.h"
#include "retrieval/names/anchor.h"
#include "retrieval/protocol.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
using brivna::test::RecordingStream;

namespace {

// One scripted answer: the status, and the redirection target it leaves.
struct Step {
  br::LoadStatus status;
  std::string location = {};
};

class LoadLoop : public brivna::test::RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    bp::app().resources.load(std::string(BRIVNA_ENGLISH_DIR) + "/brivnaRE.NLS");
    br::provide_protocol("http", br::ProtocolModule{"http",
        [this](const std::string& address, br::Anchor&, br::Atom wanted, br::StreamPtr sink, int,
               const std::string&) -> br::LoadStatus {
          calls.push_back(address);
          names.push_back(br::transfer_state().document_name);
          wanted_types.push_back(wanted);
          if (on_load) on_load();
          if (sink) (void)sink->put_string("attempt " + std::to_string(calls.size()) + ";");
          Step step = script.empty() ? Step{forever} : script.front();
          if (!script.empty()) script.pop_front();
          br::load_context().redirection = step.location;
          return step.status;
        }, nullptr});
  }
  void TearDown() override {
    br::provide_protocol("http", br::ProtocolModule{});
    br::retrieval_hooks().secure_error_string = nullptr;
    br::free_anchor_table();
    br::reset_load_context();
    RetrievalTest::TearDown();
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& q : prompt.questions) out.push_back(q.text);
    return out;
  }
  std::string text(int string) { return bp::split_caption(*bp::app().resources.string(string), "").text; }
  // A failure's message names the address it is about.
  std::string about(const std::string& address, int string) { return address + ": " + text(string); }

  std::deque<Step> script;
  br::LoadStatus forever = br::LoadStatus::redirect;
  std::vector<std::string> calls, names;
  std::vector<br::Atom> wanted_types;
  std::function<void()> on_load;
};

TEST_F(LoadLoop, StatusesDecideResultRepeatsAndMessages) {
  struct Case {
    std::vector<Step> script;
    bool result;
    size_t calls;
    std::vector<int> messages;  // string numbers shown, in order
  } cases[] = {
      {{{br::LoadStatus::done}}, true, 1, {}},
      {{{br::LoadStatus::retry_auth}, {br::LoadStatus::done}}, true, 2, {}},
      {{{br::LoadStatus::retry_payment}, {br::LoadStatus::retry_auth}, {br::LoadStatus::done}},
       true,
       3,
       {}},
      {{{br::LoadStatus::redirect, "/moved.html"}, {br::LoadStatus::done}}, true, 2, {}},
      {{{br::LoadStatus::done_no_document}}, false, 1, {}},
      {{{br::LoadStatus::not_modified}}, false, 1, {}},
      {{{br::LoadStatus::already_reported}}, false, 1, {}},  // the module told the user itself
      {{{br::LoadStatus::failed_quietly}}, false, 1, {}},    // a failure without message
      {{{br::LoadStatus::host_not_found}}, false, 1, {61210}},
      {{{br::LoadStatus::connection_refused}}, false, 1, {61224}},
      // One message, after the retries.
      {{{br::LoadStatus::retry_auth}, {br::LoadStatus::connection_reset}}, false, 2, {61222}},
      {{{br::LoadStatus::redirect, ""}}, false, 1, {61321}},  // no location: no reuse of an old one
      {{{br::LoadStatus::redirect, "file:///etc/passwd"}}, false, 1, {61322}},
      {{{br::LoadStatus::redirect, "mailto:someone@example.org"}}, false, 1, {61322}},
      {{{br::LoadStatus::redirect, "telnet://h/"}}, false, 1, {61322}},
  };
  for (const auto& c : cases) {
    script.assign(c.script.begin(), c.script.end());
    calls.clear();
    prompt.questions.clear();
    EXPECT_EQ(br::load_absolute("http://h/dir/page.html"), c.result) << c.script[0].status;
    EXPECT_EQ(calls.size(), c.calls) << c.script[0].status;
    std::vector<std::string> expected;
    for (int string : c.messages) expected.push_back(about("http://h/dir/page.html", string));
    EXPECT_EQ(messages(), expected) << c.script[0].status;
  }
}

TEST_F(LoadLoop, RepeatsAreBoundedAndEndWithAMessage) {
  for (br::LoadStatus status :
       {br::LoadStatus::redirect, br::LoadStatus::retry_auth, br::LoadStatus::retry_payment}) {
    forever = status;
    calls.clear();
    prompt.questions.clear();
    script.clear();
    if (status == br::LoadStatus::redirect)
      for (int i = 0; i < 30; ++i) script.push_back({status, i % 2 ? "/a.html" : "/b.html"});
    EXPECT_EQ(br::load_absolute("http://h/loop.html"), 0);
    EXPECT_EQ(calls.size(), static_cast<size_t>(br::MAX_REPEATS + 1));
    // About the address the last attempt asked for.
    const char* last =
        status == br::LoadStatus::redirect ? "http://h/b.html" : "http://h/loop.html";
    EXPECT_EQ(messages(), std::vector<std::string>{about(last, 61320)});
  }
}

TEST_F(LoadLoop, RedirectionsResolveAgainstTheRequestedAddress) {
  script = {{br::LoadStatus::redirect, "other.html"},
            {br::LoadStatus::redirect, "../up/x.html#frag"},
            {br::LoadStatus::redirect, "http://elsewhere.example/y.html"},
            {br::LoadStatus::redirect, "//third.example/z.html"},
            {br::LoadStatus::done}};
  EXPECT_EQ(br::load_absolute("http://h/dir/page.html"), 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"http://h/dir/page.html", "http://h/dir/other.html",
                                             "http://h/up/x.html", "http://elsewhere.example/y.html",
                                             "http://third.example/z.html"}));
  br::Anchor& anchor = br::find_document_anchor("http://h/dir/page.html");
  EXPECT_EQ(anchor.physical_address, "http://third.example/z.html");
  EXPECT_EQ(anchor.address, "http://h/dir/page.html");
  EXPECT_EQ(names, (std::vector<std::string>{"page.html", "other.html", "x.html", "y.html", "z.html"}));
  EXPECT_EQ(br::transfer_state().document_name, "") << "reset after the load";
}

TEST_F(LoadLoop, QuietFlagAndAReentrantLoad) {
  script = {{br::LoadStatus::already_reported}};
  EXPECT_EQ(br::load_absolute("http://h/a.html"), 0);
  EXPECT_TRUE(br::load_context().quiet);
  // The next attempt clears it; a load asked for while a module runs fails
  // at once, and its message is the only one.
  int inner = -1;
  on_load = [&] {
    on_load = nullptr;
    inner = br::load_absolute("http://h/b.html");
  };
  script = {{br::LoadStatus::done}};
  EXPECT_EQ(br::load_absolute("http://h/a.html"), 1);
  EXPECT_EQ(inner, 0);
  EXPECT_EQ(calls.size(), 2u) << "the inner load never reached the module";
  EXPECT_EQ(messages(), std::vector<std::string>{about("http://h/b.html", 61208)});
  EXPECT_FALSE(br::load_context().module_busy);
}

// A load's request holds while it runs, a load refused inside it leaves it
// as it was, and nothing of it is left afterwards.
TEST_F(LoadLoop, TheRequestBelongsToItsLoad) {
  std::vector<std::string> seen;
  on_load = [&] {
    seen.push_back(br::transfer_state().request.post_data);
    if (seen.size() == 1) br::load_absolute("http://h/inner.html");  // refused: a module runs
    seen.push_back(br::transfer_state().request.post_data);
  };
  script = {{br::LoadStatus::done}};
  EXPECT_EQ(br::load_absolute("http://h/form", br::Request::post("a=1", "text/plain")), 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"a=1", "a=1"}));
  EXPECT_EQ(br::transfer_state().request.method, br::RequestMethod::get);
  EXPECT_EQ(br::transfer_state().request.post_data, "");
}

TEST_F(LoadLoop, UnknownSchemesEmptyAddressesAndToolkitCodes) {
  EXPECT_EQ(br::load_absolute(""), 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(br::load_absolute("gopher://g.example/"), 0);
  EXPECT_EQ(br::load_absolute("HTTP://h/x.html"), 0) << "scheme names are case-sensitive";
  EXPECT_EQ(messages(), (std::vector<std::string>{about("gopher://g.example/", 61204),
                                                  about("HTTP://h/x.html", 61204)}));

  prompt.questions.clear();
  // A code of no table shows as the message of its number, here one that
  // the module does not have either.
  ASSERT_FALSE(bp::app().resources.string(4242).has_value());
  script = {{br::status_from(-4242)}};
  EXPECT_EQ(br::load_absolute("http://h/secure.html"), 0);
  ASSERT_EQ(prompt.questions.size(), 1u);
  EXPECT_EQ(prompt.questions[0].text,
            "http://h/secure.html: " + bp::format_one(*bp::app().resources.string(37), "4242"));
  br::retrieval_hooks().secure_error_string = [](br::LoadStatus code) {
    return code == br::status_from(-4242) ? 61216 : 0;
  };
  prompt.questions.clear();
  script = {{br::status_from(-4242)}};
  br::load_absolute("http://h/secure.html");
  EXPECT_EQ(messages(), std::vector<std::string>{about("http://h/secure.html", 61216)});
}

TEST_F(LoadLoop, RelativeLinksFragmentsAndSecureAttributes) {
  script = {{br::LoadStatus::done}, {br::LoadStatus::done}, {br::LoadStatus::done}};
  br::Anchor& page = br::find_document_anchor("http://h/dir/page.html");
  EXPECT_EQ(br::load_relative("  #section ", page), 1);
  EXPECT_EQ(calls.back(), "http://h/dir/page.html");
  ASSERT_EQ(page.children.size(), 1u);
  EXPECT_EQ(page.children[0]->tag, "section");
  page.base_address = "http://base.example/b/";
  EXPECT_EQ(br::load_relative("x.html", page), 1);
  EXPECT_EQ(calls.back(), "http://base.example/b/x.html");

  br::load_absolute("http://h/s.html", {}, 0, {}, std::string("CN=Me"), std::string("n1"),
                    std::string("SHTTP-opts"));
  br::Anchor& secure = br::find_document_anchor("http://h/s.html");
  script = {{br::LoadStatus::done}};
  br::load_absolute("http://h/s.html", {}, 0, {}, std::nullopt, std::string("n2"));
  EXPECT_EQ(secure.dn, "CN=Me");
  EXPECT_EQ(secure.nonce, "n2");
  EXPECT_EQ(secure.cryptopts, "SHTTP-opts");
}

TEST_F(LoadLoop, WantedTypeAndASinkThatOutlivesRedirections) {
  script = {{br::LoadStatus::done}};
  br::load_context().wanted_type_override = br::www_inline_img();
  br::load_absolute("http://h/pic.gif");
  EXPECT_EQ(wanted_types.back(), br::www_inline_img());
  br::load_context().wanted_type_override = nullptr;

  std::string saved, log;
  script = {{br::LoadStatus::redirect, "/real.bin"}, {br::LoadStatus::done}};
  EXPECT_EQ(br::load_into_stream("http://h/file.bin", std::make_unique<RecordingStream>(
                                                          &saved, br::LoadStatus::done, &log, "s")),
            1);
  EXPECT_EQ(wanted_types.back(), br::www_present());
  EXPECT_EQ(saved, "attempt 2;attempt 3;");
  EXPECT_EQ(log, "free s;") << "the sink is released once, after the last attempt";
}

TEST_F(LoadLoop, TheMessageNamesTheAddressWithoutItsPassword) {
  // The address of the attempt that failed, after the redirection.
  script = {{br::LoadStatus::redirect, "http://user:secret@elsewhere.example/x.html"},
            {br::LoadStatus::connection_refused}};
  EXPECT_EQ(br::load_absolute("http://h/a.html"), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{about("http://elsewhere.example/x.html", 61224)});
}

TEST_F(LoadLoop, AddressesThatDifferOnlyInCaseLoadWhatWasGiven) {
  // The anchor is shared; the request is for the address given each time.
  script = {{br::LoadStatus::done}, {br::LoadStatus::done}, {br::LoadStatus::done}};
  br::load_absolute("http://h/d/A.html?q=Foo");
  br::load_absolute("http://h/d/a.html?q=foo#part");
  std::string saved;
  br::load_into_stream("http://h/d/A.HTML?Q=FOO", std::make_unique<RecordingStream>(&saved));
  EXPECT_EQ(calls, (std::vector<std::string>{"http://h/d/A.html?q=Foo", "http://h/d/a.html?q=foo",
                                             "http://h/d/A.HTML?Q=FOO"}));
  EXPECT_EQ(&br::find_document_anchor("http://h/d/a.html?q=foo"),
            &br::find_document_anchor("http://h/d/A.html?q=Foo"));
}

TEST_F(LoadLoop, EachAttemptStartsWithoutTheLastOnesLength) {
  // A redirection's short body must not size the progress of the answer
  // that follows it.
  std::vector<long> lengths;
  on_load = [&] {
    lengths.push_back(br::transfer_state().expected_length);
    br::transfer_state().expected_length = 154;
  };
  script = {{br::LoadStatus::redirect, "/big.html"}, {br::LoadStatus::done}};
  EXPECT_EQ(br::load_absolute("http://h/small.html"), 1);
  EXPECT_EQ(lengths, (std::vector<long>{-1, -1}));
}

}  // namespace
