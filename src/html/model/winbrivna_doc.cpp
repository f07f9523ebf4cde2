/*
 * Builds the document, adopts its handle and chooses the colour of links.
 */
#include "html/model/winbrivna_doc.h"

#include "html/model/doc_handle.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"

namespace brivna::html {

CWinbrivnaDoc::CWinbrivnaDoc(retrieval::Anchor* anchor, std::string address)
    : anchor_(anchor), address_(std::move(address)) {}

CWinbrivnaDoc::~CWinbrivnaDoc() = default;

void CWinbrivnaDoc::keep_handle(std::unique_ptr<DocHandle> handle) {
  handle_ = std::move(handle);
  if (handle_) {
    // The adopted handle is tied to this document and no longer to any output.
    handle_->output = nullptr;
    handle_->document = this;
  }
}

platform::Colour CWinbrivnaDoc::link_colour(bool visited) const {
  const DocColor& own = visited ? colors_.visited_link : colors_.link;
  bool background_arriving = background_image_ && background_image_->loading;
  // A page colour counts only once no background picture is still loading; while one is, the
  // user's colour is used even if the page set its own.
  if (own.set && !background_arriving) return own.value;
  const platform::SettingsRecord* settings = platform::app().settings;
  // With no settings record, the built-in anchor defaults are used.
  if (!settings) return visited ? platform::DEFAULT_VISITED_ANCHOR_COLOR : platform::DEFAULT_ANCHOR_COLOR;
  return visited ? settings->visited_anchor_color : settings->anchor_color;
}

}  // namespace brivna::html
