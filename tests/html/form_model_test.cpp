// Forms from page markup to what they send: options paired per option, the
// initial state, the pairs of each control kind, and whole submissions in
// each encoding and character set.
#include "html/forms/form_model.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "doc_chain.h"
#include "html/model/winbrivna_doc.h"
#include "retrieval/retrieval_fixture.h"

namespace bh = brivna::html;
namespace bt = brivna::test;

namespace {

// Only the year, day of year, hour and second are set; every other field stays zero. FORM_BOUNDARY
// below is written to match these fields.
std::tm fixed_time() {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_yday = 347;
  t.tm_hour = 9;
  t.tm_sec = 7;
  return t;
}

// The boundary multipart bodies get at fixed_time().
const std::string FORM_BOUNDARY = "-mimesep-2026-348-09-07-00";

// The submission of the page's first form, every control in its initial
// state unless states says otherwise (by NAME).
bh::Submission submit(const std::string& markup, std::vector<bh::FormPair> leading = {},
                      std::map<std::string, bh::ControlState> states = {},
                      const std::string& charset = "utf-8") {
  bt::TestAnchor page("http://h/d/p.html");
  auto document = bt::build(markup, &page);
  // Reports a failed build, then returns an empty submission instead of dereferencing.
  EXPECT_TRUE(document && !document->forms().empty());
  if (!document || document->forms().empty()) return {};
  // The form list is newest first, so back() is the page's first form.
  const bh::FormRecord& form = *document->forms().back();
  // leading pairs go before the form's own. A control whose NAME is in states is sent with that
  // state; every other control is sent with its initial state.
  return bh::prepare_submission(
      form, std::move(leading),
      [&](const bh::ControlRecord& control) {
        auto found = states.find(control.name);
        return found != states.end() ? found->second : bh::initial_state(control);
      },
      "http://h/d/p.html", charset, fixed_time());
}

TEST(FormModel, OptionsArePairedPerOption) {
  bt::TestAnchor page("http://h/d/p.html");
  auto document = bt::build(
      "<form><select name=s>pre<option value=a>Alpha<option value=b><option value=c selected>"
      "   <option>Delta</select></form>",
      &page);
  // Text before the first option ("pre") belongs to no option and is dropped.
  ASSERT_TRUE(document && document->forms().size() == 1);
  const bh::ControlRecord& select = *document->forms()[0]->controls[0];
  const std::vector<bh::SelectOption> options = bh::select_options(select);
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[0].label, "Alpha");
  EXPECT_EQ(options[0].value, "a");
  // An option with no text still takes its index, so the selected index of the option after it
  // stays right.
  EXPECT_EQ(options[1].label, "") << "an option without text keeps its place";
  EXPECT_EQ(options[1].value, "b");
  // The run of spaces after option c becomes one space, not an empty label.
  EXPECT_EQ(options[2].label, " ");
  EXPECT_EQ(options[2].value, "c");
  EXPECT_TRUE(options[2].selected);
  EXPECT_EQ(options[3].label, "Delta");
  // With no VALUE attribute the value is empty; a submission then sends the label instead, as
  // MarkupToRequest shows.
  EXPECT_EQ(options[3].value, "");
  // initial_state lists selected options by index among the four, so c is 2.
  EXPECT_EQ(bh::initial_state(select).selected, std::vector<int>{2});
}

TEST(FormModel, MarkupToRequest) {
  // leading holds pairs sent ahead of the form's controls, such as a clicked submit button or an
  // image point. body and type stay empty for GET, and address is the full URL for GET or the
  // action for POST.
  struct Case {
    const char* what;
    std::string markup;
    std::vector<bh::FormPair> leading;
    std::map<std::string, bh::ControlState> states;
    std::string address;
    std::string body;  // POST only
    std::string type;
  } cases[] = {
      {"GET with typed text",
       "<form action=/s><input name=a><input name=b value=1%262></form>", {},
       {{"a", {"x y", false, {}}}}, "http://h/s?a=x%20y&b=1%262", "", ""},
      {"a clicked submit button comes first",
       "<form action=/s><input name=q value=w><input type=submit name=go value=Search></form>",
       {{bh::CONTROL_SUBMIT, "go", "Search"}}, {}, "http://h/s?go=Search&q=w", "", ""},
      {"an image input's point",
       "<form action=/s><input name=q value=w></form>",
       {{bh::CONTROL_IMAGE, "map.x", "10"}, {bh::CONTROL_IMAGE, "map.y", "20"}}, {},
       "http://h/s?map.x=10&map.y=20&q=w", "", ""},
      {"check boxes, radio buttons, hidden fields; buttons send nothing",
       "<form action=/s><input type=checkbox name=c checked><input type=checkbox name=d value=x>"
       "<input type=radio name=r value=1><input type=radio name=r value=2 checked>"
       "<input type=hidden name=h value=secret><input type=reset name=z value=Clear>"
       "<input type=submit name=go></form>",
       {}, {}, "http://h/s?c=on&r=2&h=secret", "", ""},
      {"selects: the value, or the label without one; several in a list",
       "<form action=/s><select name=one><option value=1>One<option selected>Two</select>"
       "<select name=many multiple><option value=a selected>A<option>B<option selected>C</select>"
       "</form>",
       {}, {}, "http://h/s?one=Two&many=a&many=C", "", ""},
      {"a drop-down with nothing marked sends its first option",
       "<form action=/s><select name=d><option value=x>X<option value=y>Y</select></form>", {}, {},
       "http://h/s?d=x", "", ""},
      {"a textarea loses its carriage returns",
       "<form action=/s method=post><textarea name=t>l1\nl2</textarea></form>", {},
       {{"t", {"l1\r\nl2", false, {}}}}, "http://h/s", "t=l1%0Al2",
       "application/x-www-form-urlencoded"},
      {"POST text/plain",
       "<form action=/s method=post enctype=text/plain><input name=a value=1>"
       "<input name=b value=2></form>",
       {}, {}, "http://h/s", "a\t1\r\nb\t2", "text/plain"},
      {"GET text/plain keeps no raw tab or line end",
       "<form action=/s enctype=text/plain><input name=a value=1><input name=b value=2></form>",
       {}, {}, "http://h/s?a%091%0D%0Ab%092", "", ""},
      {"an ISINDEX field's words are the query",
       "<form action=/s><input name=isindex><input name=later value=x></form>", {},
       {{"", {"two words", false, {}}}}, "http://h/s?two%20words", "", ""},
      {"today's multipart/form-data: a part per pair that today's servers read",
       "<form action=/s method=post enctype=\"Multipart/Form-Data\"><input name=a value=hello>"
       "<input name='q\"x' value='1 2'></form>",
       {}, {}, "http://h/s",
       "--" + FORM_BOUNDARY + "\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nhello\r\n"
       "--" + FORM_BOUNDARY + "\r\nContent-Disposition: form-data; name=\"q%22x\"\r\n\r\n1 2\r\n"
       "--" + FORM_BOUNDARY + "--\r\n",
       "multipart/form-data; boundary=" + FORM_BOUNDARY},
      {"the classic multipart spelling keeps its own parts",
       "<form action=/s method=post enctype=multipart/x-www-form-data><input name=a value=hello>"
       "</form>",
       {}, {}, "http://h/s",
       "\r\n--" + FORM_BOUNDARY + "\r\nContent-Length: 5\r\nContent-ID: a\r\n\r\nhello\r\n\r\n--" +
           FORM_BOUNDARY + "\r\n\r\n",
       "multipart/x-www-form-data; boundary=\"" + FORM_BOUNDARY + "\""},
      {"unnamed controls send nothing",
       "<form action=/s><input value=x><input name=n value=y></form>", {}, {}, "http://h/s?n=y", "",
       ""},
  };
  // Each case builds its own page and submits its first form.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bh::Submission s = submit(c.markup, c.leading, c.states);
    EXPECT_EQ(s.address, c.address);
    const bool post = s.request.method == brivna::retrieval::RequestMethod::post;
    // A case expects POST exactly when it names a content type.
    EXPECT_EQ(post, !c.type.empty());
    EXPECT_EQ(s.request.post_data, c.body);
    EXPECT_EQ(s.request.post_content_type, c.type);
  }
}

TEST(FormModel, ValuesInThePagesCharacterSetAndTheChecks) {
  const std::string form = "<form action=/s><input name=w></form>";
  // Typed text is given in UTF-8 and converted to the submit charset.
  bh::ControlState typed{"caf\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD", false, {}};
  EXPECT_EQ(submit(form, {}, {{"w", typed}}, "utf-8").address,
            "http://h/s?w=caf%C3%A9%20%E2%82%AC%20%E4%B8%AD");
  // Characters outside Latin-1 are written as a numeric character reference, and that reference is
  // then percent-escaped like any other text.
  EXPECT_EQ(submit(form, {}, {{"w", typed}}, "iso-8859-1").address,
            "http://h/s?w=caf%E9%20%80%20%26%2320013%3B")
      << "what Latin-1 cannot hold goes as a numeric reference";
  // A password field in a form sent by GET ends up in the address, which gives this check.
  EXPECT_EQ(submit("<form action=/s><input type=password name=p></form>").check,
            bh::SubmitCheck::WarnPasswordInQuery);
  // A mailto action is not an HTTP address, which gives AskOtherScheme.
  EXPECT_EQ(submit("<form action=mailto:x@h method=post><input name=p></form>").check,
            bh::SubmitCheck::AskOtherScheme);
}

// A click on a radio button turns off the others of its NAME in its form,
// also past radio buttons of other names between them; none is on, and
// none sent, until one is clicked or CHECKED.
TEST(FormModel, ARadioClickTurnsOffTheOthersOfItsName) {
  bt::TestAnchor page("http://h/d/p.html");
  auto document = bt::build(
      "<form action=/s><input type=radio name=r value=1><input type=radio name=x value=a>"
      "<input type=radio name=r value=2><input type=radio name=R value=3>"
      "<input type=checkbox name=r value=4><input type=radio name=r value=5></form>"
      "<form action=/t><input type=radio name=r value=6></form>",
      &page);
  ASSERT_TRUE(document);
  ASSERT_EQ(document->forms().size(), 2u);
  // The list is newest first, so back() is the form with action /s.
  const bh::FormRecord& form = *document->forms().back();  // newest first
  ASSERT_EQ(form.controls.size(), 6u);
  auto value_of = [](const std::vector<bh::ControlRecord*>& controls) {
    std::vector<std::string> values;
    for (const bh::ControlRecord* control : controls) values.push_back(control->value);
    return values;
  };
  using Values = std::vector<std::string>;
  // The first r turns off values 2 and 5, stepping over x, R and the check box, and leaves alone
  // value 6, which is in the other form.
  EXPECT_EQ(value_of(bh::radios_turned_off_by(*form.controls[0])), (Values{"2", "5"}));
  // The last r turns off the earlier r buttons in the same way.
  EXPECT_EQ(value_of(bh::radios_turned_off_by(*form.controls[5])), (Values{"1", "2"}));
  // The only radio button named x has no others to turn off.
  EXPECT_EQ(value_of(bh::radios_turned_off_by(*form.controls[1])), Values{});
  EXPECT_EQ(value_of(bh::radios_turned_off_by(*form.controls[3])), Values{}) << "R is not r";
  // A check box named r turns off nothing, even though it shares the name.
  EXPECT_EQ(value_of(bh::radios_turned_off_by(*form.controls[4])), Values{}) << "a check box";

  // Neither button is CHECKED, so neither is sent, and the query stays empty after "?".
  const bh::Submission none = submit(
      "<form action=/s><input type=radio name=r value=1><input type=radio name=r value=2></form>");
  EXPECT_EQ(none.address, "http://h/s?");
}

TEST(FormModel, InitialValuesDecodeTheirEscapes) {
  // A valid escape is decoded, while a non-hex one (%zz) and one cut short at the end (%4) are
  // kept as written.
  EXPECT_EQ(bh::decode_initial_value("a%20b%zz%4"), "a b%zz%4");
  // %25 decodes to a single percent sign, which is not then read as the start of another escape.
  EXPECT_EQ(bh::decode_initial_value("100%25"), "100%");
}

}  // namespace
