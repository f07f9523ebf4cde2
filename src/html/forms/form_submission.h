// What a form sends: its pairs of names and values turned into a request
// body in one of the form's encodings, the address a GET submission loads,
// and the checks made before a submission leaves.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace brivna::html {

// One value a control sends, with the control's type (CONTROL_* of
// form_records.h).
struct FormPair {
  int type = 0;
  std::string name;
  std::string value;
  bool operator==(const FormPair&) const = default;
};

// A value (or name) made safe for a form body: characters 1-32 at either
// end go; letters, digits and "*-._@" stay; every other byte is "%" and two
// upper-case hexadecimal digits ("%20" for a space, "%0D%0A" for CR LF).
std::string escape_form_value(std::string_view text);

struct FormBody {
  std::string body;
  // The Content-Type a POST sends it with.
  std::string content_type;
};

// The body for the form's encoding (ENCODING_* of form_records.h):
// "name=value&..." (no ENCTYPE, urlencoded and the two "new" types; an
// ISINDEX field under no ENCTYPE is the whole body), "name TAB value" lines
// (text/plain), or parts with Content-Length and Content-ID headers between
// boundaries made from now (multipart/x-www-form-data), or today's
// multipart/form-data parts, each named by a Content-Disposition line
// ("%22" for a quote, "%0D" and "%0A" for line ends in its name). Names are
// escaped in every encoding, so that none can break the body's form.
FormBody build_form_body(const std::vector<FormPair>& pairs, int encoding, const std::tm& now);

// The address a GET submission loads: ACTION, "?", and the body, with every
// byte a query cannot hold as it is percent-encoded (a text/plain body's
// TABs and line ends, a multipart body's, raw "%" of their values).
std::string form_get_address(std::string_view action, std::string_view body, int encoding);

// The address a searchable page's search field loads: the page's address
// without its query, "?", and the words (blanks and control characters
// around them dropped, those between them "+", every byte outside the safe
// set percent-encoded). At most 511 bytes of text are used. The words come
// in UTF-8 and go out in charset, the page's, as its forms' values do.
std::string search_address(std::string_view document_address, std::string_view text,
                           std::string_view charset);

// What has to happen before a submission leaves.
enum class SubmitCheck {
  Send,                 // http, https or shttp: at once
  AskOtherScheme,       // mailto and every other scheme: the user says yes first
  WarnPasswordInQuery,  // a password would be written into the address (GET)
  WarnLeavingSecure,    // from an https page to a plain http address
};
SubmitCheck check_submission(std::string_view action, std::string_view page_address, bool post,
                             bool has_password);

}  // namespace brivna::html
