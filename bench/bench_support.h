// What the HTML benchmarks and comparison drivers share: the real-HTML
// corpus that scripts/get-html-corpus makes, synthetic pages, and a
// structured stream that drops everything.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "html/lexer/structured_stream.h"
#include "html/lexer/tags_and_entities.h"
#include "retrieval/load_status.h"

namespace brivna::bench {

// The file named by BRIVNA_HTML_CORPUS, read once; "" when it is not set.
inline const std::string& html_corpus() {
  static const std::string text = [] {
    const char* path = std::getenv("BRIVNA_HTML_CORPUS");
    if (!path) return std::string();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }();
  return text;
}

// head, then unit repeated until the page is about `size` bytes, then tail.
inline std::string repeat_until(std::size_t size, const std::string& head, const std::string& unit,
                                const std::string& tail = {}) {
  std::string out = head;
  while (out.size() + tail.size() < size) out += unit;
  return out + tail;
}

class NullStructuredStream : public html::StructuredStream {
 public:
  retrieval::LoadStatus abort() override { return retrieval::LoadStatus::done; }
  retrieval::LoadStatus put_character(char) override { return retrieval::LoadStatus::ok; }
  retrieval::LoadStatus put_string(std::string_view) override { return retrieval::LoadStatus::ok; }
  retrieval::LoadStatus write(const char*, std::size_t) override {
    return retrieval::LoadStatus::ok;
  }
  const char* class_name() const override { return "NullSink"; }
  retrieval::LoadStatus start_element(int, const bool*, const char* const*) override {
    return retrieval::LoadStatus::ok;
  }
  retrieval::LoadStatus end_element(int) override { return retrieval::LoadStatus::ok; }
  std::string_view entity_text(int entity) override { return html::entity_texts()[entity]; }
};

// Counts the start tags it is handed, and drops everything else.
class CountingStructuredStream : public NullStructuredStream {
 public:
  explicit CountingStructuredStream(std::size_t& count) : count_(count) {}
  retrieval::LoadStatus start_element(int, const bool*, const char* const*) override {
    ++count_;
    return retrieval::LoadStatus::ok;
  }

 private:
  std::size_t& count_;
};

}  // namespace brivna::bench
