/*
 * Routes finished documents: deliver_document hands each non-null document to the installed sink,
 * or else keeps it in a bounded list. kept_documents reads that list, and take_last_document and
 * clear_kept_documents empty it. The sink and the list live in one function-local static that all
 * these calls share.
 */
#include "html/model/document_list.h"

namespace brivna::html {

namespace {

struct DocumentList {
  DocumentSink sink;
  std::vector<std::unique_ptr<CWinbrivnaDoc>> kept;
};

DocumentList& documents() {
  static DocumentList list;
  return list;
}

}  // namespace

void set_document_sink(DocumentSink sink) { documents().sink = std::move(sink); }

void deliver_document(std::unique_ptr<CWinbrivnaDoc> document) {
  if (!document) return;
  DocumentList& list = documents();
  if (list.sink) {
    list.sink(std::move(document));
    return;
  }
  list.kept.push_back(std::move(document));
  // Adding a ninth document drops the first, so the list holds the eight newest, oldest first.
  if (list.kept.size() > KEPT_DOCUMENTS) list.kept.erase(list.kept.begin());
}

const std::vector<std::unique_ptr<CWinbrivnaDoc>>& kept_documents() { return documents().kept; }

std::unique_ptr<CWinbrivnaDoc> take_last_document() {
  auto& kept = documents().kept;
  if (kept.empty()) return nullptr;
  auto document = std::move(kept.back());
  kept.pop_back();
  return document;
}

void clear_kept_documents() { documents().kept.clear(); }

}  // namespace brivna::html
