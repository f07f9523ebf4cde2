// The disk cache: documents fetched over HTTP are written, while they
// arrive, into files of the cache directory, and described in a map kept
// in memory and saved in "cache.scd" (disk_cache_file.h). The HTTP client
// serves a copy fetched in this run (or shortly before it started) without
// a connection, asks the server about an older one with If-Modified-Since,
// and delivers the file when the answer is 304.
//
// Entries are keyed by the document's full request address (scheme, host,
// port, path and query), exactly as written. Every file is written beside
// its final name and renamed into place, mode 0600. The least recently used
// entries leave first when the cache outgrows its size; they leave the map
// and their files go with them.
//
// The directory is locked for the cache's life (flock): a second program
// on the same directory keeps a cache of its own for its run (in its private
// temporary directory) rather than clean away the files of the first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/unique_fd.h"
#include "retrieval/cache/disk_cache_file.h"
#include "retrieval/load_status.h"
#include "retrieval/names/atom.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

struct Anchor;

// Entries older than this (from their fetch) are expired: 180 days.
constexpr std::uint32_t CACHE_MAXIMUM_AGE = 15552000;
// A copy fetched less than this before the program started counts as fresh,
// as does one fetched since: 12 hours.
constexpr std::uint32_t CACHE_FRESH_BEFORE_START = 43200;
// The trim starts at this much over the size and ends at the size.
constexpr int CACHE_INSERT_SLACK_PERCENT = 10;

class DiskCache {
 public:
  // Seconds since 1970 (the C library's time()); tests give their own.
  using Clock = std::function<std::uint32_t()>;
  static std::uint32_t system_time();

  // start_time: when the program started, which decides what is fresh.
  explicit DiskCache(std::uint32_t start_time, Clock clock = system_time);
  ~DiskCache();
  DiskCache(const DiskCache&) = delete;
  DiskCache& operator=(const DiskCache&) = delete;

  // Takes the directory (created, mode 0700, when missing), locks it, reads
  // "cache.scd" and deletes it: it exists on disk only while no program
  // uses the cache, so a run that ends without writing it leaves none.
  // Cache files that the description does not name (those of a run that was
  // killed, say) are removed. A damaged description is ignored: the cache
  // starts empty. False, leaving the cache closed, when the directory cannot
  // be made, used or locked.
  bool open_cache(const std::string& directory);
  bool is_open() const { return !directory_.empty(); }
  const std::string& directory() const { return directory_; }

  // maximum_bytes 0 turns the cache off: nothing is added, nothing is
  // served, nothing is trimmed away. Otherwise trims.
  void configure(std::uint64_t maximum_bytes, std::uint32_t maximum_age = CACHE_MAXIMUM_AGE);
  bool enabled() const { return is_open() && maximum_bytes_ > 0; }
  std::uint64_t maximum_bytes() const { return maximum_bytes_; }

  // The live entry for an address (directly, or through a redirection
  // location), or none. An expired entry found is removed.
  const CacheEntry* lookup(const std::string& address);
  // Whether the HTTP client may use the copy without asking the server: it
  // was fetched during this run or less than 12 hours before it started, and
  // its file is there with the recorded size. (An entry whose file is not
  // goes.)
  bool is_fresh(const std::string& address);
  // The fetch time of a copy whose file is there with the recorded size (to
  // ask If-Modified-Since with), or nothing.
  std::optional<std::uint32_t> validation_time(const std::string& address);

  // Stores the entry under the address, replacing (and deleting the file of)
  // any earlier one; then trims with 10 percent slack.
  void insert(const std::string& address, CacheEntry entry);
  // Documents of this location are those of the address's entry.
  void add_redirection(const std::string& address, const std::string& location);
  // The entry, its file and every redirection to it go.
  void remove(const std::string& address);
  // Every entry and file goes (the preferences' "empty the cache").
  void remove_all();

  // Removes expired entries, trims to the size and writes "cache.scd"
  // (beside, then renamed; mode 0600). False when it could not be written.
  bool save_cache();

  // Copies the address's file into a chain built for its type. The load
  // status of the copy, LoadStatus::ok when there was nothing to deliver.
  LoadStatus deliver_from_cache(Anchor& anchor, StreamPtr sink, Atom wanted);

  // The chain, forked into a new cache file for the anchor's document; the
  // chain unchanged when the cache is off, the address is no http or https
  // one (only the HTTP client serves copies), the copy is fresh already, or
  // no file could be made. content_type is what the entry records.
  StreamPtr cache_fork(StreamPtr chain, const std::string& content_type, Anchor& anchor);

  // For the cache's streams and the tests.
  std::uint32_t now() const { return clock_(); }
  std::uint32_t start_time() const { return start_time_; }
  std::uint64_t total_bytes() const { return total_bytes_; }
  std::size_t entry_count() const { return entries_.size(); }
  std::size_t redirection_count() const { return redirections_.size(); }
  std::string path_of(const std::string& file_name) const { return directory_ + file_name; }
  // The entry under exactly this address, expired or not (tests).
  const CacheEntry* entry(const std::string& address) const;

 private:
  struct LruKey {
    std::uint32_t last_used;
    std::uint64_t order;
    const std::string* address;
    bool operator<(const LruKey& other) const {
      return last_used != other.last_used ? last_used < other.last_used : order < other.order;
    }
  };
  struct Node {
    CacheEntry entry;
    std::set<LruKey>::iterator lru;
  };
  using EntryMap = std::unordered_map<std::string, Node>;

  // The cache files in the directory, and what is to go whatever the
  // description says (the halves of writes cut off, links).
  void list_directory(std::unordered_set<std::string>& present,
                      std::vector<std::string>& doomed) const;
  // Reads the entries whose files are present; the names of those files.
  std::unordered_set<std::string> read_description(const std::unordered_set<std::string>& present);
  bool expired(const CacheEntry& entry, std::uint32_t now) const;
  void remove_expired();
  void trim(int slack_percent);
  void erase(EntryMap::iterator found);
  void touch(Node& node, std::uint32_t when);
  void store(const std::string& address, CacheEntry entry);
  bool file_exists(const CacheEntry& entry) const;
  // The live node for an address (directly or through a redirection);
  // with_file: only one whose file is there as recorded.
  Node* find_node(const std::string& address, bool with_file = false);

  std::uint32_t start_time_;
  Clock clock_;
  // Ends in '/'; empty while closed.
  std::string directory_;
  // The directory, open and locked.
  platform::UniqueFd lock_;
  std::uint64_t maximum_bytes_ = 0;
  std::uint32_t maximum_age_ = CACHE_MAXIMUM_AGE;
  std::uint64_t total_bytes_ = 0;
  EntryMap entries_;
  std::set<LruKey> lru_;
  std::uint64_t next_order_ = 0;
  // Location to address, and each address's locations.
  std::unordered_map<std::string, std::string> redirections_;
  std::unordered_multimap<std::string, std::string> locations_of_;
  // The cache's streams hold a weak reference to this: a stream that ends
  // after the cache has gone stores nothing.
  std::shared_ptr<DiskCache*> token_;
};

// ---- the cache of the run --------------------------------------------------------

// Records the program's start. The cache then opens itself from the
// settings ("Disk Cache Directory", "Disk Cache Size") the first time a
// load asks for it; a size of 0 leaves it closed and untouched.
void install_disk_cache(std::uint32_t start_time);
// The cache of the run (opened now if it is due), or null when there is
// none. Follows a changed "Disk Cache Size" (0: the cache stays open but
// takes and serves nothing).
DiskCache* disk_cache();
// Puts a cache in place of the run's (tests); null removes it.
void set_disk_cache(std::unique_ptr<DiskCache> cache);
// Writes the description of the run's cache, if one is open: at the end of
// every image pass, so that a run that dies later still leaves one.
void save_disk_cache_description();
// Shut-down: writes the description and closes the cache.
void close_disk_cache();
// Installs the retrieval hook through which the MIME parser forks bodies
// into the run's cache.
void install_disk_cache_fork();

}  // namespace brivna::retrieval
