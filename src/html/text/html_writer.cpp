#include "html/text/html_writer.h"

#include <string>

namespace brivna::html {

namespace {

// Values, like text, are HTML as given: an entity a lexer read stays a
// reference (entity_text below). Only the characters that would end the value
// or the tag are written as references, and read back as themselves.
void append_value(std::string& out, const char* value) {
  for (const char* p = value; *p; ++p) {
    switch (*p) {
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += *p; break;
    }
  }
}

bool known_element(int element) { return element >= 0 && element < HTML_ELEMENT_COUNT; }

}  // namespace

// A target that could not take the newline says so in its abort().
retrieval::LoadStatus HtmlWriter::abort() {
  if (!is_failure(failure_)) (void)target_->put_character('\n');
  return target_->abort();
}


retrieval::LoadStatus HtmlWriter::start_element(int element, const bool* present,
                                                const char* const* values) {
  if (!known_element(element)) return retrieval::LoadStatus::ok;
  const SgmlTag& tag = tag_table()[element];
  std::string out = "<";
  out += tag.name;
  for (int i = 0; i < tag.attribute_count; ++i) {
    if (!present[i]) continue;
    out += ' ';
    out += tag.attributes[i];
    if (!values[i]) continue;
    out += "=\"";
    append_value(out, values[i]);
    out += '"';
  }
  out += '>';
  return put_string(out);
}

retrieval::LoadStatus HtmlWriter::end_element(int element) {
  if (!known_element(element)) return retrieval::LoadStatus::ok;
  std::string out = "</";
  out += tag_table()[element].name;
  out += '>';
  return put_string(out);
}

std::string_view HtmlWriter::entity_text(int entity) {
  if (entity < 0 || entity >= ENTITY_COUNT) return {};
  reference_.clear();
  reference_.push_back('&');
  reference_.append(entity_names()[entity]);
  reference_.push_back(';');
  return reference_;
}

std::unique_ptr<HtmlWriter> create_html_writer(retrieval::StreamPtr target) {
  return std::make_unique<HtmlWriter>(std::move(target));
}

}  // namespace brivna::html
