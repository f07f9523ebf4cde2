// The source text of the last document the lexer read, as the
// document-source window shows it: one text for the whole application, with
// CR LF line ends. Each new lexer empties it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace brivna::html {

class DocumentSource {
 public:
  // The whole text, joined.
  std::string text() const;
  // The whole text, handed over: the blocks go (the window is not told; the
  // document that takes the text shows it from then on).
  std::string take();
  std::size_t size() const { return size_; }
  // A new document starts: empties the text and tells the window.
  void clear();
  // Appends received bytes: a line feed becomes CR LF, carriage returns and
  // NUL characters are dropped.
  void append(const char* data, std::size_t length);

  // Set by the view: its document-source window empties itself.
  std::function<void()> on_clear;
  // Whether anything can show the text. Without a window (the headless
  // dump) nothing can, and a page's bytes are not copied.
  bool kept = true;

 private:
  void put(const char* data, std::size_t length);

  // Kept in blocks of fixed size, so that a large document is copied once
  // and never moved as it grows.
  std::vector<std::string> blocks_;
  std::size_t size_ = 0;
};

DocumentSource& document_source();
// Puts back an empty text without a window hook (tests).
void reset_document_source();

}  // namespace brivna::html
