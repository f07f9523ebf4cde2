#include "html/builder/html_builder.h"

#include "html/hooks.h"

#include "html/model/document_list.h"
#include "retrieval/load_status.h"
#include "retrieval/names/anchor.h"

namespace brivna::html {

SecureBlockHandler secure_block_handler;

namespace {

const TextStyle* normal_style() { return find_style("Normal"); }

// The fonts and margins belong to the layout; they are read once a run,
// when the first builder is made.
void load_style_sheet() {
  if (html_hooks().style_sheet_loader) html_hooks().style_sheet_loader();
}

bool title_blank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

HtmlBuilder::HtmlBuilder(retrieval::Anchor* anchor)
    : anchor_(anchor), normal_(normal_style()), styles_(normal_) {
  load_style_sheet();
}

HtmlBuilder::HtmlBuilder(retrieval::Anchor* anchor, retrieval::StreamPtr output,
                         TextOptions options)
    : anchor_(anchor),
      output_(std::move(output)),
      text_options_(options),
      normal_(normal_style()),
      styles_(normal_) {
  load_style_sheet();
}

namespace {
CWinbrivnaDoc*& in_progress() {
  static CWinbrivnaDoc* document = nullptr;
  return document;
}
}  // namespace

CWinbrivnaDoc* document_in_progress() { return in_progress(); }

HtmlBuilder::~HtmlBuilder() { (void)finish(); }

CWinbrivnaDoc& HtmlBuilder::document() {
  if (!document_) {
    handle_ = std::make_unique<DocHandle>();
    handle_->output = output_.get();
    handle_->anchor = anchor_;
    document_ = std::make_unique<CWinbrivnaDoc>(anchor_, anchor_ ? anchor_->address : std::string());
    handle_->document = document_.get();
    document_->begin(normal_);
    if (!text_options_) in_progress() = document_.get();
    if (!charset_.empty()) document_->set_charset(charset_);
    handle_->current_style = normal_;
  }
  return *document_;
}

void HtmlBuilder::set_charset(std::string_view name) {
  charset_ = std::string(name);
  if (document_) document_->set_charset(charset_);
}

std::string HtmlBuilder::base_address() const {
  return anchor_ ? anchor_->resolve_base() : std::string();
}

void HtmlBuilder::set_comment_strings(std::string start, std::string end) {
  comment_start_ = std::move(start);
  comment_end_ = std::move(end);
}

// The end of the data: the document is finished now (delivered, or its
// text written), so that whoever ends the load finds it.
retrieval::LoadStatus HtmlBuilder::abort() { return finish(); }

void HtmlBuilder::to_form_text(char c, CharacterMode mode) {
  FormRecord* form = document_ ? document_->current_form() : nullptr;
  // A TEXTAREA or SELECT outside any form has nowhere to put its text.
  if (!form) return;
  if (mode == CharacterMode::Textarea) {
    if (c == '\r') return;
    if (c == '\n') form->pending_text += '\r';
    form->pending_text += c;
  } else if (c != '\t' && c != '\n' && c != '\r') {
    form->pending_text += c;
  }
}

retrieval::LoadStatus HtmlBuilder::put_character(char c) { return write(&c, 1); }

retrieval::LoadStatus HtmlBuilder::put_string(std::string_view text) {
  return write(text.data(), text.size());
}

retrieval::LoadStatus HtmlBuilder::write(const char* data, std::size_t length) {
  take_text(data, length);
  return retrieval::LoadStatus::ok;
}

// The innermost element decides where characters go; it cannot change
// within one call, so a whole run is handled alike.
void HtmlBuilder::take_text(const char* data, std::size_t length) {
  if (length == 0) return;
  const char* end = data + length;
  switch (CharacterMode mode = styles_.innermost().mode) {
    case CharacterMode::Title:
      for (const char* c = data; c < end; ++c)
        if (!title_blank(*c)) collection_ += *c;
      return;
    case CharacterMode::Collect:
      collection_.append(data, length);
      return;
    case CharacterMode::Preformatted:
      document().append_run({data, length}, false);
      return;
    case CharacterMode::Textarea:
    case CharacterMode::Select:
      for (const char* c = data; c < end; ++c) to_form_text(*c, mode);
      return;
    case CharacterMode::Document:
      document().append_run({data, length}, true);
      return;
    case CharacterMode::Hidden: return;
  }
}

std::string_view HtmlBuilder::entity_text(int entity) {
  if (entity < 0 || entity >= ENTITY_COUNT) return {};
  return entity_texts()[static_cast<std::size_t>(entity)];
}

retrieval::LoadStatus HtmlBuilder::finish() {
  if (finished_) return retrieval::LoadStatus::done;
  finished_ = true;
  // The C-comment text opened with "/* " is closed even on an empty page.
  if (comment_end_) document().append_text(*comment_end_);
  // Tables still open at the end end there.
  if (document_ && table_model_) table_model_->end_all(document_->output_place());
  if (document_) {
    handle_->current_style = document_->current_style();
    document_->keep_handle(std::move(handle_));
    // Finished: from here it goes where finished documents go.
    if (in_progress() == document_.get()) in_progress() = nullptr;
  }
  retrieval::LoadStatus status = retrieval::LoadStatus::done;
  if (output_) {
    // An output that fails takes no more of the text, and the failure is
    // the status (the first one: its abort() may report it again).
    retrieval::LoadStatus written = retrieval::LoadStatus::ok;
    if (text_options_ && document_)
      render_text(*document_, *text_options_, [this, &written](std::string_view piece) {
        if (!is_failure(written)) written = output_->put_string(piece);
      });
    const retrieval::LoadStatus ended = output_->abort();
    if (is_failure(written))
      status = written;
    else if (is_failure(ended))
      status = ended;
    output_.reset();
  }
  // A text conversion's document has served its purpose; a displayed one
  // goes to the document list.
  if (document_ && !text_options_) deliver_document(std::move(document_));
  document_.reset();
  return status;
}

}  // namespace brivna::html
