// A structured stream that records what it is given as one readable line:
// text as a quoted string (control and high bytes as \xNN), start tags as
// <NAME ATTR="value" FLAG> with the attributes in table order, end tags as
// </NAME>, separated by single spaces.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "html/lexer/structured_stream.h"
#include "html/lexer/tags_and_entities.h"
#include "retrieval/load_status.h"

namespace brivna::test {

struct SgmlEvents {
  std::vector<std::string> items;  // tags rendered, text raw (marked by a leading 'T')
  std::string log;                 // "abort;" and "free;" in order
  std::string at_abort;            // the rendering when abort was called

  static void quote(std::string& out, std::string_view text) {
    out += '"';
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c >= 0x7F) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        out += hex;
      } else {
        out += static_cast<char>(c);
      }
    }
    out += '"';
  }

  std::string render() const {
    std::string out;
    for (const std::string& item : items) {
      if (!out.empty()) out += ' ';
      if (item[0] == 'T')
        quote(out, std::string_view(item).substr(1));
      else
        out += item;
    }
    return out;
  }

  void add_text(std::string_view text) {
    if (text.empty()) return;
    if (items.empty() || items.back()[0] != 'T') items.emplace_back("T");
    items.back().append(text);
  }
};

class SgmlRecorder : public html::StructuredStream {
 public:
  explicit SgmlRecorder(SgmlEvents& events,
                        retrieval::LoadStatus status = retrieval::LoadStatus::done)
      : events_(events), status_(status) {}
  ~SgmlRecorder() override { events_.log += "free;"; }

  retrieval::LoadStatus abort() override {
    events_.log += "abort;";
    events_.at_abort = events_.render();
    return status_;
  }
  retrieval::LoadStatus put_character(char c) override {
    events_.add_text(std::string_view(&c, 1));
    return retrieval::LoadStatus::ok;
  }
  retrieval::LoadStatus put_string(std::string_view text) override {
    events_.add_text(text);
    return retrieval::LoadStatus::ok;
  }
  retrieval::LoadStatus write(const char* data, std::size_t length) override {
    events_.add_text(std::string_view(data, length));
    return retrieval::LoadStatus::ok;
  }
  const char* class_name() const override { return "SgmlRecorder"; }

  retrieval::LoadStatus start_element(int element, const bool* present,
                                      const char* const* values) override {
    const html::SgmlTag& tag = html::tag_table()[element];
    std::string out = "<" + std::string(tag.name);
    for (int i = 0; i < tag.attribute_count; ++i) {
      if (!present[i]) continue;
      out += ' ';
      out += tag.attributes[i];
      if (values[i]) {
        out += '=';
        SgmlEvents::quote(out, values[i]);
      }
    }
    events_.items.push_back(out + ">");
    return retrieval::LoadStatus::ok;
  }
  retrieval::LoadStatus end_element(int element) override {
    events_.items.push_back("</" + std::string(html::tag_table()[element].name) + ">");
    return retrieval::LoadStatus::ok;
  }
  std::string_view entity_text(int entity) override { return html::entity_texts()[entity]; }

 private:
  SgmlEvents& events_;
  retrieval::LoadStatus status_;
};

}  // namespace brivna::test
