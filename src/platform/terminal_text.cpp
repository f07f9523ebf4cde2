#include "platform/terminal_text.h"

namespace brivna::platform {

namespace {

bool c0_or_del(unsigned char c) { return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F; }

// How many continuation bytes follow a UTF-8 lead byte; -1 for a byte that
// cannot start a sequence.
int continuation_count(unsigned char c) {
  if (c < 0x80) return 0;
  if (c >= 0xC2 && c <= 0xDF) return 1;
  if (c >= 0xE0 && c <= 0xEF) return 2;
  if (c >= 0xF0 && c <= 0xF4) return 3;
  return -1;
}

// Printable ASCII, line feed and tab: what most text is, copied in runs.
bool passes_as_is(unsigned char c) { return (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t'; }

}  // namespace

void TerminalFilter::filter(std::string_view data, std::string& out) {
  out.reserve(out.size() + data.size());
  const char* p = data.data();
  const char* const end = p + data.size();
  while (p < end) {
    if (!pending_c2_ && continuation_ == 0) {
      const char* run = p;
      while (p < end && passes_as_is(static_cast<unsigned char>(*p))) ++p;
      out.append(run, static_cast<std::size_t>(p - run));
      if (p == end) break;
    }
    const char ch = *p++;
    unsigned char c = static_cast<unsigned char>(ch);
    if (pending_c2_) {
      pending_c2_ = false;
      continuation_ = 0;
      if (c >= 0x80 && c <= 0x9F) continue;  // U+0080..U+009F: a C1 control
      out.push_back('\xC2');
      if (c >= 0xA0 && c <= 0xBF) {
        out.push_back(ch);
        continue;
      }
      // A lone 0xC2 passes as it came; the byte after it is judged afresh.
    }
    if (continuation_ > 0 && c >= 0x80 && c <= 0xBF) {
      --continuation_;
      out.push_back(ch);
      continue;
    }
    continuation_ = 0;
    if (c0_or_del(c)) continue;
    if (c == 0xC2) {
      pending_c2_ = true;
      continue;
    }
    int count = continuation_count(c);
    if (count < 0 && c <= 0x9F) continue;  // a lone C1 byte
    continuation_ = count > 0 ? count : 0;
    out.push_back(ch);
  }
}

void TerminalFilter::finish(std::string& out) {
  if (pending_c2_) out.push_back('\xC2');
  pending_c2_ = false;
  continuation_ = 0;
}

std::string terminal_safe(std::string_view text) {
  TerminalFilter filter;
  std::string out;
  filter.filter(text, out);
  filter.finish(out);
  return out;
}

}  // namespace brivna::platform
