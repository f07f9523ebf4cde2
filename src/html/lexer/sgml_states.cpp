// The lexer's states outside entities and the end of data: text, literal
// text, tags with their attributes, end tags, declarations and comments.
#include "html/lexer/sgml_characters.h"
#include "html/lexer/sgml_lexer.h"

namespace brivna::html {

using namespace sgml;

void SgmlLexer::text_character(unsigned char c) {
  if (c == '&' && entities_in_text()) {
    begin_entity(State::Text);
  } else if (c == '<') {
    name_.clear();
    state_ = text_is_literal() ? State::Literal : State::TagName;
  } else {
    note(target_->put_character(static_cast<char>(c)));
  }
}

// Inside LISTING, XMP, PLAINTEXT and TITLE only the element's own end tag is
// markup. On a mismatch what was held back is text, and the mismatching
// character is read again as text: it may begin the real end tag ("<</xmp>")
// or, in TITLE, an entity.
void SgmlLexer::literal_character(unsigned char c) {
  const std::string_view name = tag_table()[stack_.back()].name;
  const std::size_t matched = name_.size();
  if (matched == name.size() + 1 && c == '>') {
    name_.clear();
    state_ = State::Text;
    end_element(stack_.back());
    return;
  }
  const char expected = matched == 0 ? '/' : (matched <= name.size() ? name[matched - 1] : 0);
  if (expected && to_upper(c) == static_cast<unsigned char>(expected)) {
    name_.push_back(static_cast<char>(c));
    return;
  }
  note(target_->put_character('<'));
  if (!name_.empty()) note(target_->put_string(name_));
  name_.clear();
  state_ = State::Text;
  text_character(c);
}

void SgmlLexer::tag_name_character(unsigned char c) {
  if (c == '!') {
    state_ = State::Declaration;
  } else if (is_name_character(c)) {
    append_capped(name_, static_cast<char>(c));
  } else if (c == '/' && name_.empty()) {
    state_ = State::EndTag;
  } else {
    int element = names_.tag(name_);
    name_.clear();
    if (element < 0) {
      state_ = c == '>' ? State::Text : State::JunkTag;
      return;
    }
    begin_tag(element);
    if (c == '>')
      start_element();
    else
      state_ = State::TagGap;
  }
}

// A "/" between attributes, as in "<br/>" and "<img src=x.gif />", marks
// the tag as empty in XHTML's way; it means nothing here.
void SgmlLexer::tag_gap_character(unsigned char c) {
  if (is_whitespace(c) || c == '/') return;
  if (c == '>') {
    start_element();
  } else {
    name_.push_back(static_cast<char>(c));
    state_ = State::AttrName;
  }
}

void SgmlLexer::attribute_name_character(unsigned char c) {
  if (!is_whitespace(c) && c != '=' && c != '>' && c != '/') {
    append_capped(name_, static_cast<char>(c));
    return;
  }
  end_attribute_name();
  if (c == '>')
    start_element();
  else if (c == '/')
    state_ = State::TagGap;  // "<input checked/>"
  else
    state_ = c == '=' ? State::Equals : State::AttrGap;
}

// A new attribute name begins; the previous attribute keeps no value.
void SgmlLexer::attribute_gap_character(unsigned char c) {
  if (is_whitespace(c)) return;
  if (c == '/') {
    state_ = State::TagGap;
    return;
  }
  if (c == '>') {
    start_element();
  } else if (c == '=') {
    state_ = State::Equals;
  } else {
    name_.push_back(static_cast<char>(c));
    state_ = State::AttrName;
  }
}

void SgmlLexer::equals_character(unsigned char c) {
  if (is_whitespace(c)) return;
  if (c == '\'') {
    state_ = State::SingleQuoted;
  } else if (c == '"') {
    quote_depth_ = 0;
    state_ = State::DoubleQuoted;
  } else {
    state_ = State::Value;
    value_character(c);
  }
}

void SgmlLexer::value_character(unsigned char c) {
  if (is_whitespace(c) || c == '>') {
    store_value();
    if (c == '>')
      start_element();
    else
      state_ = State::TagGap;
  } else if (c == '&') {
    begin_entity(State::Value);
  } else {
    append_capped(name_, static_cast<char>(c));
  }
}

void SgmlLexer::single_quoted_character(unsigned char c) {
  if (c == '\'') {
    store_value();
    state_ = State::TagGap;
  } else if (c == '&') {
    begin_entity(State::SingleQuoted);
  } else {
    append_capped(name_, static_cast<char>(c));
  }
}

// A value whose closing quote is missing ends at the first ">" that no "<"
// inside the value balances.
void SgmlLexer::double_quoted_character(unsigned char c) {
  if (c == '"') {
    store_value();
    state_ = State::TagGap;
  } else if (c == '&') {
    begin_entity(State::DoubleQuoted);
  } else if (c == '>' && ++quote_depth_ == 1) {
    store_value();
    start_element();
  } else {
    if (c == '<') --quote_depth_;
    append_capped(name_, static_cast<char>(c));
  }
}

void SgmlLexer::end_tag_character(unsigned char c) {
  if (is_name_character(c)) {
    append_capped(name_, static_cast<char>(c));
  } else if (c == ' ') {
    // "</a >" ends A.
  } else if (c == '>') {
    int element = names_.tag(name_);
    name_.clear();
    current_attribute_ = -1;
    state_ = State::Text;
    if (element >= 0) end_element(element);
  } else {
    name_.clear();
    state_ = State::JunkTag;
  }
}

// "<!DOCTYPE ...>" and other declarations are skipped up to a ">" outside
// square brackets; "--" at the outer level opens a comment.
void SgmlLexer::declaration_character(unsigned char c) {
  if (state_ == State::DeclDash) {
    if (c == '-') {
      comment_rest_.clear();
      comment_seen_close_ = false;
      state_ = State::Comment;
    } else {
      state_ = State::Declaration;
    }
  } else if (c == '[') {
    ++bracket_depth_;
  } else if (c == ']') {
    if (bracket_depth_ > 0) --bracket_depth_;
  } else if (bracket_depth_ == 0 && c == '-') {
    state_ = State::DeclDash;
  } else if (bracket_depth_ == 0 && c == '>') {
    state_ = State::Text;
  }
}

// A comment ends at "--" followed by any run of whitespace and dashes and
// then ">". Its text after the first ">" is kept for the recovery of a
// comment that never ends.
void SgmlLexer::comment_character(unsigned char c) {
  if (comment_seen_close_)
    comment_rest_.push_back(static_cast<char>(c));
  else if (c == '>')
    comment_seen_close_ = state_ != State::CommentEnd;
  switch (state_) {
    case State::Comment:
      if (c == '-') state_ = State::CommentDash;
      break;
    case State::CommentDash:
      state_ = c == '-' ? State::CommentEnd : State::Comment;
      break;
    default:  // CommentEnd
      if (c == '>') {
        comment_rest_.clear();
        comment_seen_close_ = false;
        state_ = State::Text;
      } else if (!is_whitespace(c) && c != '-') {
        state_ = State::Comment;
      }
      break;
  }
}

}  // namespace brivna::html
