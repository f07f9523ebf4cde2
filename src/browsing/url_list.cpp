/*
 * Keeps a list of titled addresses, newest first and capped at a capacity, stored as numbered "URL
 * n" and "Title n" keys in the settings' [FIFO] section, and completes typed text into full
 * addresses. load fills the list through add, so stored duplicates collapse and the cap holds;
 * save writes the list back and clears stale numbers past its end.
 */
#include "browsing/url_list.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/settings_store.h"

namespace brivna::browsing {

namespace {

constexpr std::string_view FIFO_SECTION = "FIFO";

std::string_view trim_blanks(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Compares byte by byte with tolower, after checking that the lengths match.
bool same_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// For key "URL" and i 3 this gives "URL 3".
std::string numbered(std::string_view key, std::size_t i) {
  return std::string(key) + " " + std::to_string(i);
}

}  // namespace

std::string complete_url(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::string url(text);
  if (url.empty()) return url;
  std::replace(url.begin(), url.end(), '\\', '/');
  // Any text with a colon is taken as already having a scheme and is returned unchanged.
  if (url.find(':') != std::string::npos) return url;
  if (url.find('.') == std::string::npos) url = "www." + url + ".com/";
  if (url.find("//") != std::string::npos) return url;
  static constexpr std::pair<std::string_view, std::string_view> SCHEMES[] = {
      {"www", "http://"}, {"ftp", "ftp://"},       {"news", "news://"},
      {"gopher", "gopher://"}, {"wais", "wais://"},
  };
  for (const auto& [start, scheme] : SCHEMES)
    if (url.starts_with(start)) return std::string(scheme) + url;
  return "http://" + url;
}

// Only the address part is trimmed; the title keeps any blanks it has.
UrlEntry split_url_line(std::string_view line, std::string_view untitled) {
  const std::size_t at = line.find(TITLE_SEPARATOR);
  if (at == std::string_view::npos) return {std::string(untitled), std::string(line)};
  return {std::string(line.substr(0, at)),
          std::string(trim_blanks(line.substr(at + TITLE_SEPARATOR.size())))};
}

// A capacity of zero or less still gives room for one entry.
UrlList::UrlList(int capacity) : capacity_(std::max(1, capacity)) {}

void UrlList::add(std::string title, std::string url, bool at_top) {
  // An address already held, in any letter case, is dropped first, so the new entry takes its
  // place.
  std::erase_if(entries_, [&](const UrlEntry& entry) { return same_ignoring_case(entry.url, url); });
  UrlEntry entry{std::move(title), std::move(url)};
  if (at_top)
    entries_.insert(entries_.begin(), std::move(entry));
  else
    entries_.push_back(std::move(entry));
  // The excess is cut from the bottom, so adding at the bottom of a full list drops the new entry
  // itself.
  if (entries_.size() > static_cast<std::size_t>(capacity_)) entries_.resize(capacity_);
}

void UrlList::load(std::string_view untitled) {
  entries_.clear();
  // Reading stops at the first empty "URL n".
  for (int i = 0; i < capacity_; ++i) {
    std::string url = platform::get_string(FIFO_SECTION, numbered("URL", i), "");
    if (url.empty()) break;
    std::string title = platform::get_string(FIFO_SECTION, numbered("Title", i), "");
    if (title.empty()) title = untitled;
    add(std::move(title), std::move(url), false);
  }
}

bool UrlList::save() const {
  std::vector<platform::ProfileDocument::Edit> edits;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    edits.push_back({std::string(FIFO_SECTION), numbered("URL", i), entries_[i].url});
    edits.push_back({std::string(FIFO_SECTION), numbered("Title", i), entries_[i].title});
  }
  // Entries of a longer list saved before would come back at the next load.
  for (std::size_t i = entries_.size(); i < static_cast<std::size_t>(capacity_); ++i) {
    // Stops at the first number already empty, the same place where load would stop.
    if (platform::get_string(FIFO_SECTION, numbered("URL", i), "").empty()) break;
    edits.push_back({std::string(FIFO_SECTION), numbered("URL", i), std::nullopt});
    edits.push_back({std::string(FIFO_SECTION), numbered("Title", i), std::nullopt});
  }
  return platform::write_strings(edits);
}

}  // namespace brivna::browsing
