/*
 * Turns a stream of HTML bytes into calls on a structured target: text, element starts with their
 * attribute values, IDs and element ends. Bytes come in through put_character, put_string or
 * write. These count the bytes against the document size limit, copy them into the document source
 * while capture is on, and pass them on to be lexed. process() reads text, comment bodies and
 * quoted values in runs and sends every other byte to step(), which dispatches on the current
 * state. start_element and end_element keep a stack of open container elements, with a count for
 * each element. Once target_failure_ holds a failure, input is no longer processed and that status
 * is returned.
 */
#include "html/lexer/sgml_lexer.h"

#include <cstring>

#include "html/lexer/sgml_characters.h"
#include "html/model/document_source.h"
#include "retrieval/transfer_state.h"

namespace brivna::html {

using namespace sgml;

namespace {

// Characters that end a run of plain content in the states read in runs.
struct RunStops {
  // One table per run state; a true entry marks a byte that ends the run. NUL ends every run so
  // that process() can skip it, and '<' and '>' also end a double-quoted run.
  std::array<bool, 256> text{}, single_quoted{}, double_quoted{};
  constexpr RunStops() {
    text['<'] = text['&'] = text[0] = true;
    single_quoted['\''] = single_quoted['&'] = single_quoted[0] = true;
    double_quoted['"'] = double_quoted['&'] = double_quoted['<'] = double_quoted['>'] = true;
    double_quoted[0] = true;
  }
};
constexpr RunStops STOPS;

// Returns the first stopping byte, or end when the whole span is plain content.
const char* scan(const char* data, const char* end, const std::array<bool, 256>& stops) {
  while (data < end && !stops[static_cast<unsigned char>(*data)]) ++data;
  return data;
}

}  // namespace

SgmlLexer::SgmlLexer(std::unique_ptr<StructuredStream> target) : target_(std::move(target)) {
  // Each new lexer empties the document source, so it holds only this document's bytes.
  document_source().clear();
}

std::unique_ptr<SgmlLexer> create_sgml_lexer(std::unique_ptr<StructuredStream> target) {
  return std::make_unique<SgmlLexer>(std::move(target));
}

// A readable name for each state; '?' is returned only for a value that no case matches.
std::string_view state_name(SgmlLexer::State state) {
  using State = SgmlLexer::State;
  switch (state) {
    case State::Text: return "Text";
    case State::Literal: return "Literal";
    case State::TagName: return "TagName";
    case State::TagGap: return "TagGap";
    case State::AttrName: return "AttrName";
    case State::AttrGap: return "AttrGap";
    case State::Equals: return "Equals";
    case State::Value: return "Value";
    case State::SingleQuoted: return "SingleQuoted";
    case State::DoubleQuoted: return "DoubleQuoted";
    case State::EndTag: return "EndTag";
    case State::JunkTag: return "JunkTag";
    case State::EntityStart: return "EntityStart";
    case State::EntityName: return "EntityName";
    case State::CharRef: return "CharRef";
    case State::Declaration: return "Declaration";
    case State::DeclDash: return "DeclDash";
    case State::Comment: return "Comment";
    case State::CommentDash: return "CommentDash";
    case State::CommentEnd: return "CommentEnd";
  }
  return "?";
}

retrieval::LoadStatus SgmlLexer::write_status(bool within_limit) const {
  // A target failure takes precedence over the size limit. too_large is returned even though the
  // bytes were still lexed.
  if (is_failure(target_failure_)) return target_failure_;
  return within_limit ? retrieval::LoadStatus::ok : retrieval::LoadStatus::too_large;
}

retrieval::LoadStatus SgmlLexer::put_character(char c) {
  if (is_failure(target_failure_)) return target_failure_;
  // A NUL byte is neither counted, captured nor lexed.
  if (c == 0) return retrieval::LoadStatus::ok;
  const bool within_limit = retrieval::note_document_bytes(1);
  if (capture_source_) document_source().append(&c, 1);
  step(static_cast<unsigned char>(c));
  return write_status(within_limit);
}

retrieval::LoadStatus SgmlLexer::put_string(std::string_view text) {
  return write(text.data(), text.size());
}

retrieval::LoadStatus SgmlLexer::write(const char* data, std::size_t length) {
  if (is_failure(target_failure_)) return target_failure_;
  // The document built from this text is kept in memory: the load ends when
  // it passes its size limit.
  const bool within_limit = retrieval::note_document_bytes(length);
  if (capture_source_) document_source().append(data, length);
  process(data, length);
  return write_status(within_limit);
}

// Plain text, comment bodies and quoted values are read in runs; everything
// else one character at a time.
void SgmlLexer::process(const char* data, std::size_t length) {
  const char* end = data + length;
  // Stops as soon as the target fails, and the rest of this buffer is dropped.
  while (data < end && !is_failure(target_failure_)) {
    switch (state_) {
      case State::Text: data = text_run(data, end); break;
      case State::Comment: data = comment_run(data, end); break;
      case State::SingleQuoted:
      case State::DoubleQuoted: data = quoted_run(data, end); break;
      default: break;
    }
    // A run that reached the end of the buffer leaves no byte for step().
    if (data == end) break;
    unsigned char c = static_cast<unsigned char>(*data++);
    // NUL is skipped here as well as in put_character, so no state ever receives it.
    if (c != 0) step(c);
  }
}

const char* SgmlLexer::text_run(const char* data, const char* end) {
  // Everything up to '<', '&' or NUL goes to the target in one write. The stopping byte is left
  // for step().
  const char* stop = scan(data, end, STOPS.text);
  if (stop > data) note(target_->write(data, static_cast<std::size_t>(stop - data)));
  return stop;
}

// The run ends at the next '-' or NUL, which step() handles. Until the comment's first '>' has
// been seen, bytes are discarded; from just after that '>', they are kept in comment_rest_ in case
// the comment never closes. Example: for ' a>b' followed by '-', ' a>' is dropped and 'b' is kept.
const char* SgmlLexer::comment_run(const char* data, const char* end) {
  const char* stop = data;
  while (stop < end && *stop != '-' && *stop != 0) ++stop;
  const char* keep = data;
  if (!comment_seen_close_) {
    const void* close = std::memchr(data, '>', static_cast<std::size_t>(stop - data));
    if (!close) return stop;
    comment_seen_close_ = true;
    keep = static_cast<const char*>(close) + 1;
  }
  comment_rest_.append(keep, stop);
  return stop;
}

const char* SgmlLexer::quoted_run(const char* data, const char* end) {
  const auto& stops = state_ == State::SingleQuoted ? STOPS.single_quoted : STOPS.double_quoted;
  const char* stop = scan(data, end, stops);
  // Quoted value bytes gather in name_ up to the cap, and any bytes beyond it are dropped.
  append_capped(name_, data, static_cast<std::size_t>(stop - data));
  return stop;
}

void SgmlLexer::step(unsigned char c) {
  switch (state_) {
    case State::Text: text_character(c); break;
    case State::Literal: literal_character(c); break;
    case State::TagName: tag_name_character(c); break;
    case State::TagGap: tag_gap_character(c); break;
    case State::AttrName: attribute_name_character(c); break;
    case State::AttrGap: attribute_gap_character(c); break;
    case State::Equals: equals_character(c); break;
    case State::Value: value_character(c); break;
    case State::SingleQuoted: single_quoted_character(c); break;
    case State::DoubleQuoted: double_quoted_character(c); break;
    case State::EndTag: end_tag_character(c); break;
    // A junk tag swallows everything up to its '>', which returns the lexer to text.
    case State::JunkTag:
      if (c == '>') state_ = State::Text;
      break;
    case State::EntityStart: entity_start_character(c); break;
    case State::EntityName: entity_name_character(c); break;
    case State::CharRef: char_ref_character(c); break;
    case State::Declaration:
    case State::DeclDash: declaration_character(c); break;
    case State::Comment:
    case State::CommentDash:
    case State::CommentEnd: comment_character(c); break;
  }
}

// Tags and the element stack.

bool SgmlLexer::text_is_literal() const {
  // True when the innermost open container has Literal, CData or RCData content; false when
  // nothing is open.
  if (stack_.empty()) return false;
  ContentKind kind = tag_table()[stack_.back()].kind;
  return kind == ContentKind::Literal || kind == ContentKind::CData || kind == ContentKind::RCData;
}

bool SgmlLexer::entities_in_text() const {
  // Entities are read at top level and inside RCData or Mixed content only.
  if (stack_.empty()) return true;
  ContentKind kind = tag_table()[stack_.back()].kind;
  return kind == ContentKind::RCData || kind == ContentKind::Mixed;
}

void SgmlLexer::begin_tag(int element) {
  // Resets all per-tag state, so that attributes and an ID from the previous tag never carry over.
  current_element_ = element;
  current_attribute_ = -1;
  present_.fill(false);
  has_value_.fill(false);
  reading_id_ = false;
  id_.clear();
  name_.clear();
}

namespace {
// ID may stand on any element, in any case.
bool is_id_attribute(std::string_view name) {
  // Matches 'id' in any mix of upper and lower case, and nothing longer or shorter.
  return name.size() == 2 && (name[0] == 'i' || name[0] == 'I') && (name[1] == 'd' || name[1] == 'D');
}
}  // namespace

void SgmlLexer::end_attribute_name() {
  // A name the element does not declare gives -1, and only then can it be an ID. Repeating a
  // declared attribute marks it present again and forgets its earlier value.
  current_attribute_ = names_.attribute(current_element_, name_);
  reading_id_ = current_attribute_ < 0 && is_id_attribute(name_);
  if (current_attribute_ >= 0) {
    present_[current_attribute_] = true;
    has_value_[current_attribute_] = false;
  }
  name_.clear();
}

// The value of an unknown attribute is read and dropped; an ID is kept
// aside for the target.
void SgmlLexer::store_value() {
  // A value cut at the cap loses any partial multibyte character at its end. swap hands the buffer
  // over, and name_ is cleared for the next name.
  drop_cut_character(name_);
  if (current_attribute_ >= 0) {
    values_[current_attribute_].swap(name_);
    has_value_[current_attribute_] = true;
  } else if (reading_id_) {
    id_.swap(name_);
  }
  name_.clear();
}

void SgmlLexer::start_element() {
  const int element = current_element_;
  // Only attributes that were given a value get a pointer. Attributes present without a value stay
  // null, as do all unused slots.
  std::array<const char*, MAX_ATTRIBUTES> values{};
  for (int i = 0; i < tag_table()[element].attribute_count; ++i)
    if (present_[i] && has_value_[i]) values[i] = values_[i].c_str();
  state_ = State::Text;
  note(target_->start_element(element, present_.data(), values.data()));
  // The ID goes out right after its element's start and is then cleared.
  if (!id_.empty()) {
    note(target_->element_id(id_));
    id_.clear();
  }
  ContentKind kind = tag_table()[element].kind;
  // Only container kinds go on the stack; Empty and Inline elements are never tracked there.
  if (kind != ContentKind::Empty && kind != ContentKind::Inline) {
    stack_.push_back(element);
    ++open_count_[element];
  }
}

// An end tag closes the elements opened inside its element first; an end tag
// of an element that is not open is ignored.
void SgmlLexer::end_element(int element) {
  ContentKind kind = tag_table()[element].kind;
  // End tags of Empty elements are ignored. Inline end tags go straight to the target and leave
  // the stack alone.
  if (kind == ContentKind::Empty) return;
  if (kind == ContentKind::Inline) {
    note(target_->end_element(element));
    return;
  }
  // A zero count means the element is not open, so the stack is not searched and nothing is
  // popped.
  if (open_count_[element] == 0) return;
  int popped;
  // Example: with A, B and C open, C innermost, an end tag for B ends C and then B, leaving only A
  // open.
  do {
    popped = stack_.back();
    stack_.pop_back();
    --open_count_[popped];
    note(target_->end_element(popped));
  } while (popped != element);
}

}  // namespace brivna::html
