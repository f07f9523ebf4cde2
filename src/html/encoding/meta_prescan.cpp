// The META prescan: a small scanner over raw bytes that knows just enough
// markup to skip what is not a META element.
#include "html/encoding/meta_prescan.h"

#include <algorithm>
#include <vector>

#include "html/encoding/charset.h"

namespace brivna::html {

namespace {

constexpr bool is_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

constexpr bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool equals_ignoring_case(std::string_view text, std::string_view lower_word) {
  return text.size() == lower_word.size() &&
         std::equal(text.begin(), text.end(), lower_word.begin(),
                    [](char a, char b) { return ascii_lower(a) == b; });
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// A label that names a known character set, trimmed; nullopt otherwise.
std::optional<std::string> known_label(std::string_view label) {
  label = trim(label);
  if (canonical_charset(label).empty()) return std::nullopt;
  return std::string(label);
}

// The character set named in a content attribute's value
// ("text/html; charset=iso-8859-2"): the value after the first "charset"
// that an equals sign follows, quoted or up to white space or ';'.
std::optional<std::string> charset_in_content(std::string_view s) {
  std::size_t pos = 0;
  for (;;) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = pos; i + 7 <= s.size(); ++i) {
      if (equals_ignoring_case(s.substr(i, 7), "charset")) {
        found = i;
        break;
      }
    }
    if (found == std::string_view::npos) return std::nullopt;
    pos = found + 7;
    while (pos < s.size() && is_space(s[pos])) ++pos;
    if (pos < s.size() && s[pos] == '=') break;
    // "charset" not followed by '=': look again after it.
  }
  ++pos;
  while (pos < s.size() && is_space(s[pos])) ++pos;
  if (pos >= s.size()) return std::nullopt;
  const char first = s[pos];
  if (first == '"' || first == '\'') {
    const std::size_t close = s.find(first, pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return known_label(s.substr(pos + 1, close - pos - 1));
  }
  std::size_t end = pos;
  while (end < s.size() && !is_space(s[end]) && s[end] != ';') ++end;
  return known_label(s.substr(pos, end - pos));
}

struct Attribute {
  std::string name;   // lower case
  std::string value;  // as written
};

enum class Got { attribute, none, ran_out };

class Prescan {
 public:
  explicit Prescan(std::string_view bytes) : s_(bytes) {}

  std::optional<std::string> run() {
    while (pos_ < s_.size()) {
      if (s_.substr(pos_, 4) == "<!--") {
        // To the first "-->"; its dashes may be those of the "<!--".
        const std::size_t end = s_.find("-->", pos_ + 2);
        if (end == std::string_view::npos) return std::nullopt;
        pos_ = end + 2;
      } else if (at_meta_tag()) {
        pos_ += 5;  // at the white space or '/' after the name
        std::optional<std::string> found = meta();
        if (found || ran_out_) return found;
      } else if (at_tag()) {
        while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '>') ++pos_;
        Attribute skipped;
        Got got;
        while ((got = get_attribute(skipped)) == Got::attribute) {
        }
        if (got == Got::ran_out) return std::nullopt;
      } else if (s_[pos_] == '<' && pos_ + 1 < s_.size() &&
                 (s_[pos_ + 1] == '!' || s_[pos_ + 1] == '/' || s_[pos_ + 1] == '?')) {
        pos_ = s_.find('>', pos_ + 1);
        if (pos_ == std::string_view::npos) return std::nullopt;
      }
      ++pos_;
    }
    return std::nullopt;
  }

 private:
  // "<meta" in any case, then white space or '/'.
  bool at_meta_tag() const {
    return pos_ + 5 < s_.size() && s_[pos_] == '<' &&
           equals_ignoring_case(s_.substr(pos_ + 1, 4), "meta") &&
           (is_space(s_[pos_ + 5]) || s_[pos_ + 5] == '/');
  }

  // '<' or "</" followed by a letter: a start or end tag.
  bool at_tag() const {
    if (s_[pos_] != '<') return false;
    std::size_t next = pos_ + 1;
    if (next < s_.size() && s_[next] == '/') ++next;
    return next < s_.size() && is_letter(s_[next]);
  }

  // The attributes of a META element, position just after its name. Returns
  // the label it declares, or nullopt with the position at the '>' that
  // ends it (or ran_out_ set).
  std::optional<std::string> meta() {
    std::vector<std::string> names;
    bool got_pragma = false;
    enum class Need { unknown, pragma, no_pragma } need = Need::unknown;
    enum class Charset { none, failure, found } charset = Charset::none;
    std::string label;
    Attribute attribute;
    for (;;) {
      const Got got = get_attribute(attribute);
      if (got == Got::ran_out) {
        ran_out_ = true;
        return std::nullopt;
      }
      if (got == Got::none) break;
      if (std::find(names.begin(), names.end(), attribute.name) != names.end()) continue;
      names.push_back(attribute.name);
      if (attribute.name == "http-equiv") {
        if (equals_ignoring_case(attribute.value, "content-type")) got_pragma = true;
      } else if (attribute.name == "content") {
        if (charset == Charset::none) {
          if (std::optional<std::string> in_content = charset_in_content(attribute.value)) {
            label = std::move(*in_content);
            charset = Charset::found;
            need = Need::pragma;
          }
        }
      } else if (attribute.name == "charset") {
        std::optional<std::string> named = known_label(attribute.value);
        charset = named ? Charset::found : Charset::failure;
        if (named) label = std::move(*named);
        need = Need::no_pragma;
      }
    }
    if (need == Need::unknown || (need == Need::pragma && !got_pragma)) return std::nullopt;
    if (charset != Charset::found) return std::nullopt;
    const std::string canonical = canonical_charset(label);
    if (canonical == "utf-16le" || canonical == "utf-16be") return "utf-8";
    if (canonical == "x-user-defined") return "windows-1252";
    return label;
  }

  // Reads the attribute at the position into a; none when the position
  // reaches the '>' that ends the tag (and stays on it).
  Got get_attribute(Attribute& a) {
    while (pos_ < s_.size() && (is_space(s_[pos_]) || s_[pos_] == '/')) ++pos_;
    if (pos_ >= s_.size()) return Got::ran_out;
    if (s_[pos_] == '>') return Got::none;
    a.name.clear();
    a.value.clear();
    // The name: up to '=' (a leading '=' belongs to it), white space, '/' or '>'.
    for (;; ++pos_) {
      if (pos_ >= s_.size()) return Got::ran_out;
      const char c = s_[pos_];
      if (c == '=' && !a.name.empty()) break;
      if (is_space(c)) {
        while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
        if (pos_ >= s_.size()) return Got::ran_out;
        if (s_[pos_] != '=') return Got::attribute;  // a name without a value
        break;
      }
      if (c == '/' || c == '>') return Got::attribute;
      a.name += ascii_lower(c);
    }
    ++pos_;  // past '='
    while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
    if (pos_ >= s_.size()) return Got::ran_out;
    const char first = s_[pos_];
    if (first == '"' || first == '\'') {
      const std::size_t close = s_.find(first, pos_ + 1);
      if (close == std::string_view::npos) return Got::ran_out;
      a.value.assign(s_.substr(pos_ + 1, close - pos_ - 1));
      pos_ = close + 1;
      return Got::attribute;
    }
    if (first == '>') return Got::attribute;  // an empty value
    const std::size_t start = pos_;
    while (pos_ < s_.size() && !is_space(s_[pos_]) && s_[pos_] != '>') ++pos_;
    if (pos_ >= s_.size()) return Got::ran_out;
    a.value.assign(s_.substr(start, pos_ - start));
    return Got::attribute;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  bool ran_out_ = false;
};

}  // namespace

std::optional<std::string> prescan_meta_charset(std::string_view head) {
  return Prescan(head).run();
}

}  // namespace brivna::html
