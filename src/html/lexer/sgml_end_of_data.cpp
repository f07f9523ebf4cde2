// The end of a document: what the lexer still holds is passed on, and a
// comment the document never closes is taken to end at its first ">".
#include "html/lexer/sgml_lexer.h"

namespace brivna::html {

// The recovery runs before the target hears of the end, so that it gets the
// recovered text while the document is still open. A target that failed
// gets nothing more; its abort() reports its status.
retrieval::LoadStatus SgmlLexer::abort() {
  if (!is_failure(target_failure_)) {
    flush_pending();
    if (in_comment()) recover_comment();
  }
  return target_->abort();
}

// "AT&T" at the very end still shows its "&T"; "<xmp>a <" its "<".
void SgmlLexer::flush_pending() {
  switch (state_) {
    case State::EntityStart:
    case State::EntityName: resolve_entity(-1); break;
    case State::CharRef: resolve_char_ref(-1); break;
    case State::Literal:
      note(target_->put_character('<'));
      if (!name_.empty()) note(target_->put_string(name_));
      name_.clear();
      state_ = State::Text;
      break;
    default: break;
  }
}

bool SgmlLexer::in_comment() const {
  return state_ == State::DeclDash || state_ == State::Comment ||
         state_ == State::CommentDash || state_ == State::CommentEnd;
}

// The text after the comment's first ">" is read again, without a second
// copy into the document source; a comment text without ">" is dropped.
void SgmlLexer::recover_comment() {
  capture_source_ = false;
  std::string rest;
  if (comment_seen_close_) rest.swap(comment_rest_);
  comment_rest_.clear();
  comment_seen_close_ = false;
  state_ = State::Text;
  feed_recovered(rest);
  flush_pending();
  if (in_comment()) state_ = State::Text;
}

// The recovered text is the tail of a comment that never ended, so no
// comment opened inside it can end either: each is cut at its first ">" at
// once. That gives what reading the rest again after each of them would give,
// in one pass.
void SgmlLexer::feed_recovered(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool opening = state_ == State::DeclDash;
    step(static_cast<unsigned char>(text[i]));
    if (!opening || state_ != State::Comment) continue;
    comment_rest_.clear();
    comment_seen_close_ = false;
    state_ = State::Text;
    const std::size_t close = text.find('>', i + 1);
    if (close == std::string_view::npos) return;
    i = close;
  }
}

}  // namespace brivna::html
