// The SGML lexer: a stream that reads the characters of an HTML document and
// calls a structured stream with text, start tags with their attributes, end
// tags and entity text, as the tag and entity tables direct. It repairs
// nothing: omitted start or end tags are not invented, and elements still
// open at the end of the document are not ended.
//
// The target gets text through put_character, put_string (entity text) and
// write (runs of plain characters); the three carry the same kind of bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/lexer/sgml_name_cache.h"
#include "html/lexer/structured_stream.h"
#include "html/lexer/tags_and_entities.h"
#include "retrieval/streams/stream.h"

namespace brivna::html {

// Tag names, attribute names and values are kept up to this many
// characters; the rest of an over-long one is dropped and reading goes on.
constexpr std::size_t MAX_NAME_LENGTH = 64 * 1024;

class SgmlLexer : public retrieval::Stream {
 public:
  // Empties the document source text; the lexer copies its input there.
  explicit SgmlLexer(std::unique_ptr<StructuredStream> target);
  // Destroys the target, which finishes the document.
  ~SgmlLexer() override = default;
  SgmlLexer(const SgmlLexer&) = delete;
  SgmlLexer& operator=(const SgmlLexer&) = delete;

  // End of data: text held back for a possible entity or end tag is passed
  // on, a comment left open is recovered, then the target's status.
  retrieval::LoadStatus abort() override;
  // Each counts the bytes against the document size limit and reads them,
  // and returns LoadStatus::too_large once the document is over it (what
  // came is still read); or the failure the target returned, after which
  // nothing more is read or passed on.
  retrieval::LoadStatus put_character(char c) override;
  retrieval::LoadStatus put_string(std::string_view text) override;
  retrieval::LoadStatus write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "SGMLParser"; }

  enum class State : std::uint8_t {
    Text, Literal, TagName, TagGap, AttrName, AttrGap, Equals, Value, SingleQuoted,
    DoubleQuoted, EndTag, JunkTag, EntityStart, EntityName, CharRef, Declaration, DeclDash,
    Comment, CommentDash, CommentEnd,
  };
  // Where the lexer stands after the characters it has read (see
  // state_name), for debugging and tests.
  State state() const { return state_; }

 private:
  void process(const char* data, std::size_t length);
  // Keeps the first failure the target returns.
  void note(retrieval::LoadStatus status) {
    if (is_failure(status) && !is_failure(target_failure_)) target_failure_ = status;
  }
  // What a write returns: the target's failure, else too_large when the
  // document is over its limit.
  retrieval::LoadStatus write_status(bool within_limit) const;
  const char* text_run(const char* data, const char* end);
  const char* comment_run(const char* data, const char* end);
  const char* quoted_run(const char* data, const char* end);
  void step(unsigned char c);

  // The states outside entities, one function each.
  void text_character(unsigned char c);
  void literal_character(unsigned char c);
  void tag_name_character(unsigned char c);
  void tag_gap_character(unsigned char c);
  void attribute_name_character(unsigned char c);
  void attribute_gap_character(unsigned char c);
  void equals_character(unsigned char c);
  void value_character(unsigned char c);
  void single_quoted_character(unsigned char c);
  void double_quoted_character(unsigned char c);
  void end_tag_character(unsigned char c);
  void declaration_character(unsigned char c);
  void comment_character(unsigned char c);

  // Tags and the element stack.
  bool text_is_literal() const;
  bool entities_in_text() const;
  void begin_tag(int element);
  void end_attribute_name();
  void store_value();
  void start_element();
  void end_element(int element);

  // Entities and character references, in text and in attribute values.
  void begin_entity(State back);
  void entity_start_character(unsigned char c);
  void entity_name_character(unsigned char c);
  void char_ref_character(unsigned char c);
  void resolve_entity(int terminator);
  void resolve_char_ref(int terminator);
  void emit_text(std::string_view text);
  void emit_character(char c);
  void return_from_entity(int terminator, bool consume);

  // End of data: held-back text is passed on, and a comment the document
  // never closes is recovered.
  void flush_pending();
  bool in_comment() const;
  void recover_comment();
  void feed_recovered(std::string_view text);

  std::unique_ptr<StructuredStream> target_;
  retrieval::LoadStatus target_failure_ = retrieval::LoadStatus::ok;
  State state_ = State::Text;
  // Where an entity returns to: Text, or the value state it interrupted.
  State entity_back_ = State::Text;

  sgml::NameCache names_;
  int current_element_ = -1;
  int current_attribute_ = -1;
  std::array<bool, MAX_ATTRIBUTES> present_{};
  std::array<bool, MAX_ATTRIBUTES> has_value_{};
  std::array<std::string, MAX_ATTRIBUTES> values_;
  // The ID of the tag being read, which any element may carry, and whether
  // the attribute being read is it.
  std::string id_;
  bool reading_id_ = false;

  // Tag names, attribute names and values, and the end tag of literal text.
  std::string name_;
  // The name of an entity being read.
  std::string entity_;
  // A character reference: 0 before its first digit, 1 in its digits, 2 after.
  int char_ref_phase_ = 0;
  bool char_ref_hex_ = false;
  std::uint32_t char_ref_value_ = 0;

  // Open elements whose kind is kept on the stack, top last, and how many
  // times each element is open, so that an end tag of an element that is not
  // open costs nothing.
  std::vector<int> stack_;
  std::array<int, HTML_ELEMENT_COUNT> open_count_{};

  // Text of an open comment after its first ">", kept for the recovery of a
  // comment the document never closes.
  std::string comment_rest_;
  bool comment_seen_close_ = false;

  bool capture_source_ = true;
  int bracket_depth_ = 0;
  std::int64_t quote_depth_ = 0;
};

std::unique_ptr<SgmlLexer> create_sgml_lexer(std::unique_ptr<StructuredStream> target);

// The state's name as written in the enum ("AttrName", "CommentDash"); "?"
// for a number outside it.
std::string_view state_name(SgmlLexer::State state);

}  // namespace brivna::html
