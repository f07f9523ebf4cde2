// Entity references ("&amp;") and character references ("&#233;") in text
// and in attribute values.
#include <algorithm>

#include "html/lexer/sgml_characters.h"
#include "html/lexer/sgml_lexer.h"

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

// The document is single-byte: characters above 255 that the entity table
// names get that entity's text; the rest become "?".
struct Approximation {
  std::uint32_t code;
  const char* entity;
};
constexpr Approximation APPROXIMATIONS[] = {
    {0x2002, "ensp"},   {0x2003, "emsp"},   {0x2010, "hyphen"}, {0x2013, "ndash"},
    {0x2014, "mdash"},  {0x2015, "horbar"}, {0x2018, "lsquo"},  {0x2019, "rsquo"},
    {0x201C, "ldquo"},  {0x201D, "rdquo"},  {0x2026, "hellip"}, {0x2122, "trade"},
    {0x2153, "frac13"}, {0x2154, "frac23"}, {0x2155, "frac15"}, {0x2156, "frac25"},
    {0x2157, "frac35"}, {0x2158, "frac45"}, {0x2159, "frac16"}, {0x215A, "frac56"},
    {0x215B, "frac18"}, {0x215C, "frac38"}, {0x215D, "frac58"}, {0x215E, "frac78"},
    {0x2190, "larr"},   {0x2191, "uarr"},   {0x2192, "rarr"},
};

int approximating_entity(std::uint32_t code) {
  for (const Approximation& a : APPROXIMATIONS)
    if (a.code == code) return find_entity(a.entity);
  return -1;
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

// Only the digits from the first one count ("&#x41;" is "&#41;"); hexadecimal
// references are not known.
void SgmlLexer::char_ref_character(unsigned char c) {
  if (!is_name_character(c)) {
    resolve_char_ref(c);
  } else if (is_digit(c)) {
    if (char_ref_phase_ == 0) {
      char_ref_phase_ = 1;
      char_ref_value_ = c - '0';
    } else if (char_ref_phase_ == 1) {
      char_ref_value_ = std::min(char_ref_value_ * 10 + (c - '0'), NO_CHARACTER);
    }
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

// "&#0;" gives nothing; the number never wraps around into a byte.
void SgmlLexer::resolve_char_ref(int terminator) {
  const std::uint32_t code = char_ref_phase_ == 0 ? 0 : char_ref_value_;
  if (code >= 1 && code <= 255) {
    emit_character(static_cast<char>(code));
  } else if (code > 255) {
    int entity = approximating_entity(code);
    if (entity >= 0)
      emit_text(target_->entity_text(entity));
    else
      emit_character('?');
  }
  return_from_entity(terminator, true);
}

void SgmlLexer::emit_text(std::string_view text) {
  if (entity_back_ != State::Text)
    append_capped(name_, text.data(), text.size());
  else if (!text.empty())
    target_->put_string(text);
}

void SgmlLexer::emit_character(char c) {
  if (entity_back_ != State::Text)
    append_capped(name_, c);
  else
    target_->put_character(c);
}

// The terminator of a known entity or a character reference is consumed
// ("&amp;", "&copy 1995"), unless it is markup where the entity returns to:
// "&amp<br>" keeps its tag and the quote of '"x&amp"' still ends the value.
void SgmlLexer::return_from_entity(int terminator, bool consume) {
  state_ = entity_back_;
  if (terminator < 0) return;
  const auto c = static_cast<unsigned char>(terminator);
  if (consume && !is_markup(state_, c)) return;
  step(c);
}

}  // namespace brivna::html
