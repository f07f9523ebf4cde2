#include "browsing/visited_links.h"

#include "platform/profile_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>
#include <vector>

#include "platform/atomic_file.h"
#include "retrieval/names/url_names.h"

namespace brivna::browsing {

namespace {

// 9999-12-31T23:59:59Z: a later time is a damaged line, and the bound keeps
// t + E far from overflowing.
constexpr std::int64_t LATEST_TIME = 253'402'300'799;
constexpr int MAX_EXPIRATION_DAYS = 1'000'000;
// A file larger than the bound can hold is not ours to read whole.
constexpr std::size_t MAX_FILE_BYTES = MAX_VISITED_LINKS * (MAX_VISITED_URL_BYTES + 32);

constexpr std::string_view HEADER = "# Brivna visited links: <unix-time> <address>, newest first\n";

std::int64_t expiration_seconds(int days) {
  return static_cast<std::int64_t>(std::clamp(days, 0, MAX_EXPIRATION_DAYS)) * SECONDS_PER_DAY;
}

bool has_control_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

bool acceptable(std::string_view url) {
  return !url.empty() && url.size() <= MAX_VISITED_URL_BYTES && !has_control_byte(url);
}

std::optional<std::string> address_of(std::string_view url) {
  // Checked before the split, which would stop at a NUL.
  if (!acceptable(url)) return std::nullopt;
  std::string address = retrieval::url_part(url, "", retrieval::PART_NO_FRAGMENT);
  if (!acceptable(address)) return std::nullopt;
  return address;
}

// "<digits> <url>": the time, or nothing for a damaged line.
std::optional<std::int64_t> read_time(std::string_view line, std::string_view& url) {
  std::size_t i = 0;
  std::int64_t when = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    when = when * 10 + (line[i] - '0');
    if (when > LATEST_TIME) return std::nullopt;
    ++i;
  }
  if (i == 0 || i >= line.size() || line[i] != ' ') return std::nullopt;
  url = line.substr(i + 1);
  return when;
}

using Visit = std::pair<std::int64_t, const std::string*>;

// Newest first; equal times by address, so that the order is always the same.
bool newer(const Visit& a, const Visit& b) {
  return a.first != b.first ? a.first > b.first : *a.second < *b.second;
}

// mkdir -p; the parts it makes are private.
bool make_directories(const std::string& dir) {
  std::size_t slash = 0;
  do {
    slash = dir.find('/', slash + 1);
    std::string part = dir.substr(0, slash);
    struct stat st {};
    // Some file systems report EROFS or EACCES even for a part that exists.
    if (::mkdir(part.c_str(), 0700) != 0 &&
        !(::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return false;
  } while (slash != std::string::npos);
  return true;
}

}  // namespace

VisitedLinks VisitedLinks::parse(std::string_view text, std::int64_t loaded_at,
                                 int expiration_days) {
  VisitedLinks links(loaded_at);
  const std::int64_t lifetime = expiration_seconds(expiration_days);
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    std::string_view url;
    std::optional<std::int64_t> when = read_time(line, url);
    if (!when || *when + lifetime < loaded_at || !acceptable(url)) continue;
    links.add(std::string(url), *when);
    // A file of many distinct lines must not grow the table without end.
    if (links.size() >= 2 * MAX_VISITED_LINKS) links.keep_newest(MAX_VISITED_LINKS);
  }
  links.keep_newest(MAX_VISITED_LINKS);
  return links;
}

VisitedLinks VisitedLinks::load(const std::string& path, std::int64_t loaded_at,
                                int expiration_days) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return VisitedLinks(loaded_at);
  std::string text;
  char block[65536];
  while (text.size() < MAX_FILE_BYTES && in.read(block, sizeof block).gcount() > 0)
    text.append(block, static_cast<std::size_t>(in.gcount()));
  // The newest come first: a file cut at the limit loses only old visits,
  // and its cut last line is no visit.
  if (text.size() >= MAX_FILE_BYTES) {
    text.resize(MAX_FILE_BYTES);
    text.resize(text.rfind('\n') + 1);
  }
  return parse(text, loaded_at, expiration_days);
}

std::string VisitedLinks::serialize() const {
  std::vector<Visit> order;
  order.reserve(visits_.size());
  for (const auto& [url, when] : visits_) order.emplace_back(when, &url);
  std::sort(order.begin(), order.end(), newer);
  std::string text(HEADER);
  for (const auto& [when, url] : order) {
    text += std::to_string(when);
    text += ' ';
    text += *url;
    text += '\n';
  }
  return text;
}

bool VisitedLinks::save(const std::string& path) const {
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash)))
    return false;
  return platform::write_file_atomically(path, serialize(), 0600);
}

bool VisitedLinks::record(std::string_view url, std::int64_t when) {
  if (when < 0 || when > LATEST_TIME) return false;
  std::optional<std::string> address = address_of(url);
  if (!address) return false;
  add(std::move(*address), when);
  keep_newest(MAX_VISITED_LINKS);
  return true;
}

bool VisitedLinks::visited(std::string_view url, int expiration_days) const {
  const std::int64_t lifetime = expiration_seconds(expiration_days);
  if (lifetime == 0) return false;
  std::optional<std::int64_t> when = visit_time(url);
  return when && *when + lifetime >= loaded_at_;
}

int VisitedLinks::age_percent(std::string_view url, int expiration_days) const {
  if (!visited(url, expiration_days)) return 100;
  std::int64_t age = loaded_at_ - *visit_time(url);
  if (age <= 0) return 0;
  // A visit exactly E old still counts as visited, so it stays below 100.
  return static_cast<int>(
      std::min<std::int64_t>(age * 100 / expiration_seconds(expiration_days), 99));
}

std::optional<std::int64_t> VisitedLinks::visit_time(std::string_view url) const {
  std::optional<std::string> address = address_of(url);
  if (!address) return std::nullopt;
  auto it = visits_.find(*address);
  if (it == visits_.end()) return std::nullopt;
  return it->second;
}

void VisitedLinks::add(std::string url, std::int64_t when) {
  auto [it, added] = visits_.try_emplace(std::move(url), when);
  if (!added) it->second = std::max(it->second, when);
}

void VisitedLinks::keep_newest(std::size_t count) {
  if (visits_.size() <= count) return;
  std::vector<Visit> order;
  order.reserve(visits_.size());
  for (const auto& [url, when] : visits_) order.emplace_back(when, &url);
  auto cut = order.begin() + static_cast<std::ptrdiff_t>(count);
  std::nth_element(order.begin(), cut, order.end(), newer);
  std::vector<std::string> dropped;
  for (auto it = cut; it != order.end(); ++it) dropped.push_back(*it->second);
  for (const std::string& url : dropped) visits_.erase(url);
}

std::string default_visited_links_path() {
  return platform::xdg_directory("XDG_DATA_HOME", ".local/share") + "visited";
}

}  // namespace brivna::browsing
