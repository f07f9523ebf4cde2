// Entity references ("&amp;") and character references ("&#233;") in text
// and in attribute values.
#include <algorithm>

#include "html/encoding/charset.h"
#include "html/lexer/sgml_characters.h"
#include "html/lexer/sgml_lexer.h"
#include "platform/utf8.h"

namespace brivna::html {

using namespace sgml;

namespace {

// The longest entity name: a longer name is known to be unknown at once, so
// an entity name never needs a buffer of its own size.
std::size_t longest_entity_name() {
  static const std::size_t longest = [] {
    std::size_t n = 0;
    for (std::string_view name : entity_names()) n = std::max(n, name.size());
    return n;
  }();
  return longest;
}

// Beyond the last character there is nothing to name; larger numbers stay here.
constexpr std::uint32_t NO_CHARACTER = 0x110000;

// What 128 to 159 mean in Windows-1252, which pages that use them mean:
// the decoder's own table answers.
std::string windows1252_text(std::uint32_t code) {
  static const std::unique_ptr<CharsetDecoder> decoder = make_charset_decoder("windows-1252");
  const char byte = static_cast<char>(code);
  std::string text;
  decoder->decode(std::string_view(&byte, 1), text);
  return text;
}

bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

// Characters that the state an entity returns to reads as markup.
bool is_markup(SgmlLexer::State state, unsigned char c) {
  if (c == '&') return true;
  switch (state) {
    case SgmlLexer::State::Text: return c == '<';
    case SgmlLexer::State::Value: return c == '>' || is_whitespace(c);
    case SgmlLexer::State::SingleQuoted: return c == '\'';
    case SgmlLexer::State::DoubleQuoted: return c == '"' || c == '<' || c == '>';
    default: return false;
  }
}

}  // namespace

void SgmlLexer::begin_entity(State back) {
  entity_back_ = back;
  entity_.clear();
  state_ = State::EntityStart;
}

void SgmlLexer::entity_start_character(unsigned char c) {
  if (c == '#') {
    char_ref_phase_ = 0;
    char_ref_value_ = 0;
    char_ref_hex_ = false;
    state_ = State::CharRef;
  } else {
    state_ = State::EntityName;
    entity_name_character(c);
  }
}

void SgmlLexer::entity_name_character(unsigned char c) {
  if (!is_name_character(c)) {
    resolve_entity(c);
  } else if (entity_.size() < longest_entity_name()) {
    entity_.push_back(static_cast<char>(c));
  } else {
    // No entity is this long: the name so far is text, and so is the rest.
    emit_character('&');
    emit_text(entity_);
    return_from_entity(c, false);
  }
}

// "&#233;" and "&#xE9;". Only the digits up to the first other name
// character count ("&#65x;" is "A"); an "x" before the first digit makes
// the number hexadecimal.
void SgmlLexer::char_ref_character(unsigned char c) {
  if (!is_name_character(c)) {
    resolve_char_ref(c);
    return;
  }
  const bool digit = char_ref_hex_ ? is_hex_digit(c) : is_digit(c);
  if (char_ref_phase_ == 0 && !char_ref_hex_ && (c == 'x' || c == 'X')) {
    char_ref_hex_ = true;
  } else if (digit && char_ref_phase_ < 2) {
    const std::uint32_t base = char_ref_hex_ ? 16 : 10;
    const std::uint32_t value = char_ref_hex_ ? hex_value(c) : c - '0';
    char_ref_value_ =
        char_ref_phase_ == 0 ? value : std::min(char_ref_value_ * base + value, NO_CHARACTER);
    char_ref_phase_ = 1;
  } else if (char_ref_phase_ == 1) {
    char_ref_phase_ = 2;
  }
}

// terminator: the character that ended the name, or -1 at the end of data.
void SgmlLexer::resolve_entity(int terminator) {
  int entity = names_.entity(entity_);
  if (entity >= 0) {
    emit_text(target_->entity_text(entity));
    return_from_entity(terminator, true);
  } else {
    // "AT&T<br>": the name and its terminator are text, and the terminator is
    // read again, so that it may still end a tag or begin one.
    emit_character('&');
    emit_text(entity_);
    return_from_entity(terminator, false);
  }
}

// "&#0;" gives nothing; 128 to 159 are read as the Windows-1252 characters
// pages mean by them; surrogates and numbers past the last character give
// U+FFFD. The number never wraps around.
void SgmlLexer::resolve_char_ref(int terminator) {
  const std::uint32_t code = char_ref_phase_ == 0 ? 0 : char_ref_value_;
  if (code >= 0x80 && code <= 0x9F) {
    emit_text(windows1252_text(code));
  } else if (code != 0) {
    std::string text;
    platform::append_utf8(text, code >= NO_CHARACTER ? U'\uFFFD' : static_cast<char32_t>(code));
    emit_text(text);
  }
  return_from_entity(terminator, true);
}

void SgmlLexer::emit_text(std::string_view text) {
  if (entity_back_ != State::Text)
    append_capped(name_, text.data(), text.size());
  else if (!text.empty())
    note(target_->put_string(text));
}

void SgmlLexer::emit_character(char c) {
  if (entity_back_ != State::Text)
    append_capped(name_, c);
  else
    note(target_->put_character(c));
}

// The terminator of a known entity or a character reference is consumed
// ("&amp;", "&copy 1995"), unless it is markup where the entity returns to:
// "&amp<br>" keeps its tag and the quote of '"x&amp"' still ends the value.
// A terminator beyond ASCII is the first byte of a character of several:
// it is kept, so that no character loses a part ("&eacute\u00e9" keeps both).
void SgmlLexer::return_from_entity(int terminator, bool consume) {
  state_ = entity_back_;
  if (terminator < 0) return;
  const auto c = static_cast<unsigned char>(terminator);
  if (consume && c < 0x80 && !is_markup(state_, c)) return;
  step(c);
}

}  // namespace brivna::html
