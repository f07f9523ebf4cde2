// Where the documents the HTML builder finishes for display go. The shell's
// in-memory document list installs a sink; until one is installed (headless
// runs, tests) the html subsystem keeps the newest few itself.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "html/model/winbrivna_doc.h"

namespace brivna::html {

using DocumentSink = std::function<void(std::unique_ptr<CWinbrivnaDoc>)>;

// Installs (or, with nullptr, removes) the receiver of finished documents.
void set_document_sink(DocumentSink sink);
// Hands a finished document to the sink, or keeps it.
void deliver_document(std::unique_ptr<CWinbrivnaDoc> document);

// Documents kept while no sink is installed, oldest first; the oldest goes
// when more than KEPT_DOCUMENTS are kept.
constexpr std::size_t KEPT_DOCUMENTS = 8;
const std::vector<std::unique_ptr<CWinbrivnaDoc>>& kept_documents();
// Takes the newest kept document out of the list (nullptr when none).
std::unique_ptr<CWinbrivnaDoc> take_last_document();
void clear_kept_documents();

}  // namespace brivna::html
