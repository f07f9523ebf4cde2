// Form markup and typed values from the input, through the builder, the
// form model and the encoders: a GET address never holds a raw blank or
// control character, a multipart body's boundary occurs in no value and
// closes the body, and a name never starts a line of its own (nor, in
// today's multipart/form-data, ends its quotes).
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "html/builder/html_builder.h"
#include "html/forms/form_model.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "html/model/winbrivna_doc.h"
#include "retrieval/names/anchor.h"

using namespace brivna;

namespace {

struct PageAnchor : retrieval::Anchor {
  PageAnchor() {
    address = "http://example.org/dir/page.html";
    physical_address = address;
  }
};

const char* const CHARSETS[] = {"utf-8", "windows-1252", "iso-8859-2", "shift_jis", "x-user-defined"};

// A multipart/form-data body splits at its boundary, which occurs in no
// value, into parts that each start with one Content-Disposition line whose
// name holds no quote or line end; the closing boundary ends it.
void check_form_data(const std::string& type, const std::string& body) {
  const std::string delimiter = "--" + type.substr(30);
  const std::string header = "Content-Disposition: form-data; name=\"";
  fuzz::check(body.ends_with(delimiter + "--\r\n"));
  std::size_t pos = 0;
  for (;;) {
    fuzz::check(body.compare(pos, delimiter.size(), delimiter) == 0);
    pos += delimiter.size();
    if (body.compare(pos, 4, "--\r\n") == 0) {
      fuzz::check(pos + 4 == body.size());
      return;
    }
    fuzz::check(body.compare(pos, 2 + header.size(), "\r\n" + header) == 0);
    pos += 2 + header.size();
    const std::size_t quote = body.find('"', pos);
    fuzz::check(quote != std::string::npos);
    fuzz::check(body.substr(pos, quote - pos).find_first_of("\r\n") == std::string::npos);
    fuzz::check(body.compare(quote, 5, "\"\r\n\r\n") == 0);
    const std::size_t next = body.find("\r\n" + delimiter, quote + 5);
    fuzz::check(next != std::string::npos);
    pos = next + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the character set; up to the first NUL is the page,
  // the rest is what the user typed into every text field.
  const char* charset = CHARSETS[data[0] % std::size(CHARSETS)];
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::size_t split = rest.find('\0');
  const std::string_view markup = rest.substr(0, split);
  const std::string typed(split == std::string_view::npos ? std::string_view() : rest.substr(split + 1));

  static PageAnchor anchor;
  html::clear_kept_documents();
  {
    auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(&anchor));
    // No size limit, and a builder takes everything.
    fuzz::check(lexer->write(markup.data(), markup.size()) == retrieval::LoadStatus::ok);
    lexer->abort();
  }
  std::unique_ptr<html::CWinbrivnaDoc> document = html::take_last_document();
  if (!document) return 0;
  std::tm now{};
  now.tm_year = 126;
  for (const auto& form : document->forms()) {
    const html::Submission s = html::prepare_submission(
        *form, {{html::CONTROL_SUBMIT, typed, typed}},
        [&](const html::ControlRecord& control) {
          html::ControlState state = html::initial_state(control);
          if (!typed.empty()) state.text = typed;
          state.checked = !state.checked;
          return state;
        },
        anchor.address, charset, now);
    if (s.request.method == retrieval::RequestMethod::get) {
      // Past the ACTION, the query holds no raw blank or control byte.
      const std::string_view query = std::string_view(s.address).substr(form->action.size());
      for (char c : query) fuzz::check(static_cast<unsigned char>(c) > 0x20 && c != 0x7f);
    }
    const std::string& type = s.request.post_content_type;
    if (type.starts_with("multipart/form-data; boundary=")) check_form_data(type, s.request.post_data);
    if (type.starts_with("multipart/x-www-form-data")) {
      const std::size_t open = type.find("boundary=\"");
      fuzz::check(open != std::string::npos);
      const std::string boundary = type.substr(open + 10, type.size() - open - 11);
      const std::string& body = s.request.post_data;
      fuzz::check(body.ends_with("\r\n--" + boundary + "\r\n\r\n"));
      // Read back part by part, each value by its Content-Length: the
      // parts and their headers are exactly what was meant.
      std::size_t pos = 0;
      for (bool first = true;; first = false) {
        const std::string separator = (first ? "" : "\r\n") + std::string("\r\n--") + boundary + "\r\n";
        fuzz::check(body.compare(pos, separator.size(), separator) == 0);
        pos += separator.size();
        if (pos + 2 == body.size()) break;  // the closing boundary
        fuzz::check(body.compare(pos, 16, "Content-Length: ") == 0);
        pos += 16;
        std::size_t length = 0;
        while (pos < body.size() && body[pos] >= '0' && body[pos] <= '9')
          length = length * 10 + static_cast<std::size_t>(body[pos++] - '0');
        fuzz::check(body.compare(pos, 14, "\r\nContent-ID: ") == 0);
        pos += 14;
        const std::size_t end = body.find("\r\n", pos);
        fuzz::check(end != std::string::npos && body.compare(end, 4, "\r\n\r\n") == 0);
        fuzz::check(body.substr(pos, end - pos).find_first_of(":\n") == std::string::npos);
        pos = end + 4 + length;
        fuzz::check(pos <= body.size());
      }
    }
  }
  return 0;
}
