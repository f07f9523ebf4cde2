// The global history: when each address was last visited, kept across runs,
// so that links to pages seen lately are painted in the visited colour.
//
// A link counts as visited when its address was visited at time t and
// t + E is not earlier than the time the history was loaded (program
// start), E being "Visited Anchor Expiration" days; with E = 0 no link counts
// as visited. Measuring against the load time rather than the clock keeps a
// link's colour steady for the whole run.
//
// The file ($XDG_DATA_HOME/brivna/visited) holds one visit a line,
// "<unix-time> <url>", newest first, after a comment line. Lines that do not
// read as a visit are skipped; a file that cannot be read at all loads as an
// empty history. Entries already expired at load are dropped, and at most
// MAX_VISITED_LINKS addresses are kept, the oldest going first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace brivna::browsing {

constexpr std::size_t MAX_VISITED_LINKS = 10'000;
// Longer addresses (form queries, mostly) are not remembered.
constexpr std::size_t MAX_VISITED_URL_BYTES = 4096;
constexpr std::int64_t SECONDS_PER_DAY = 86'400;

class VisitedLinks {
 public:
  // An empty history loaded at loaded_at (seconds since the epoch).
  explicit VisitedLinks(std::int64_t loaded_at = 0) : loaded_at_(loaded_at) {}

  // Reads text in the file's format; expired entries (with expiration_days,
  // relative to loaded_at) and damaged lines are left out.
  static VisitedLinks parse(std::string_view text, std::int64_t loaded_at, int expiration_days);
  // Reads the file at path; a missing, unreadable or damaged file gives an
  // empty history (or what could be read of it).
  static VisitedLinks load(const std::string& path, std::int64_t loaded_at, int expiration_days);

  // The file's content, newest first.
  std::string serialize() const;
  // Replaces the file at path atomically (mode 0600), making its directory
  // (mode 0700) when it is missing. False leaves the old file as it was.
  bool save(const std::string& path) const;

  // Remembers a visit to url (its fragment removed) at when; the later of
  // two visits counts. Refused (false) for an empty or overlong address,
  // one with control characters, and a time before the epoch.
  bool record(std::string_view url, std::int64_t when);

  // Whether a link to url is painted as visited.
  bool visited(std::string_view url, int expiration_days) const;
  // The age of the visit as a percentage of the expiration: 0 to 99 for a
  // visited link, 100 for one never visited or expired.
  int age_percent(std::string_view url, int expiration_days) const;

  // When url was last visited, if it is held.
  std::optional<std::int64_t> visit_time(std::string_view url) const;
  std::int64_t loaded_at() const { return loaded_at_; }
  std::size_t size() const { return visits_.size(); }

 private:
  // Adds without the bound; keep_newest() applies it.
  void add(std::string url, std::int64_t when);
  void keep_newest(std::size_t count);

  std::int64_t loaded_at_;
  std::unordered_map<std::string, std::int64_t> visits_;
};

// $XDG_DATA_HOME/brivna/visited, by default ~/.local/share/brivna/visited.
std::string default_visited_links_path();

}  // namespace brivna::browsing
