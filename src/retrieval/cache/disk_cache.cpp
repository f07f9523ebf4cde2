#include "retrieval/cache/disk_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "platform/app_context.h"
#include "platform/atomic_file.h"
#include "platform/settings_record.h"
#include "retrieval/hooks.h"
#include "retrieval/mime/mime_parser.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"
#include "retrieval/network/copy_loop.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/streams/fork_stream.h"
#include "retrieval/transfer_state.h"

namespace brivna::retrieval {

namespace {

// A description larger than this is no description of ours (20,000 entries
// take a few megabytes).
constexpr off_t MAX_DESCRIPTION_SIZE = 512L * 1024 * 1024;

// Creates every missing level of an absolute path, each mode 0700.
bool make_directories(const std::string& path) {
  if (path.empty() || path.front() != '/') return false;
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string level = path.substr(0, slash);
    if (!level.empty() && ::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool all_alnum(std::string_view text) {
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  return true;
}

// The file beside a target that an atomic write left behind when it was cut
// off: the target's name, a dot and six letters or digits.
bool is_leftover_of_write(std::string_view name) {
  if (name.size() < 8 || name[name.size() - 7] != '.' || !all_alnum(name.substr(name.size() - 6)))
    return false;
  std::string_view target = name.substr(0, name.size() - 7);
  return target == CACHE_DESCRIPTION_NAME || is_cache_file_name(target);
}

// A plain file (no link) of the directory open as dir.
bool is_regular_file(int dir, const std::string& name, std::uint64_t* size = nullptr) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
    return false;
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return true;
}

std::optional<std::string> read_small_file(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_DESCRIPTION_SIZE)
    return std::nullopt;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

// Only documents the HTTP client fetched are ever served from the cache.
bool cacheable_address(const std::string& address) {
  std::string scheme = url_part(address, "", PART_SCHEME);
  return ::strcasecmp(scheme.c_str(), "http") == 0 || ::strcasecmp(scheme.c_str(), "https") == 0;
}

// Writes a document's bytes into a new cache file while they pass on to the
// document's own chain. The entry is stored when the stream is released
// after the end of the transfer, and only then: a transfer broken off
// leaves nothing. Its own troubles (a full disk) never fail the load.
class CacheStream : public Stream {
 public:
  CacheStream(std::weak_ptr<DiskCache*> cache, std::string address, std::string location,
              CacheEntry entry, std::string placeholder,
              std::unique_ptr<platform::AtomicFile> file, std::uint64_t limit)
      : cache_(std::move(cache)), address_(std::move(address)), location_(std::move(location)),
        entry_(std::move(entry)), placeholder_(std::move(placeholder)), file_(std::move(file)),
        limit_(limit) {}

  ~CacheStream() override {
    std::shared_ptr<DiskCache*> cache = cache_.lock();
    if (cache && file_ && ended_ && bytes_ > 0 && !load_context().quiet && file_->commit()) {
      DiskCache& owner = **cache;
      entry_.size = static_cast<std::uint32_t>(bytes_);
      owner.insert(address_, std::move(entry_));
      if (!location_.empty()) owner.add_redirection(address_, location_);
      return;
    }
    file_.reset();
    ::unlink(placeholder_.c_str());
  }

  LoadStatus abort() override {
    ended_ = true;
    return LoadStatus::done;
  }
  LoadStatus write(const char* data, std::size_t length) override {
    if (!file_) return LoadStatus::ok;
    bytes_ += length;
    // A document larger than the whole cache would only push everything
    // else out and then leave itself.
    if (bytes_ > limit_ || !file_->write(std::string_view(data, length))) file_.reset();
    return LoadStatus::ok;
  }
  const char* class_name() const override { return "CacheStream"; }

 private:
  std::weak_ptr<DiskCache*> cache_;
  std::string address_, location_;
  CacheEntry entry_;
  std::string placeholder_;
  std::unique_ptr<platform::AtomicFile> file_;
  std::uint64_t limit_;
  std::uint64_t bytes_ = 0;
  bool ended_ = false;
};

}  // namespace

std::uint32_t DiskCache::system_time() { return static_cast<std::uint32_t>(std::time(nullptr)); }

DiskCache::DiskCache(std::uint32_t start_time, Clock clock)
    : start_time_(start_time), clock_(std::move(clock)),
      token_(std::make_shared<DiskCache*>(this)) {}

DiskCache::~DiskCache() = default;

bool DiskCache::open_cache(const std::string& directory) {
  if (is_open() || !make_directories(directory)) return false;
  platform::UniqueFd lock(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return false;
  lock_ = std::move(lock);
  directory_ = directory.back() == '/' ? directory : directory + "/";
  // One listing of the directory tells which files are there: a stat for
  // each of thousands of entries would cost more than all the rest.
  std::unordered_set<std::string> present;
  std::vector<std::string> doomed;
  list_directory(present, doomed);
  std::unordered_set<std::string> named = read_description(present);
  for (const std::string& name : present)
    if (!named.count(name)) doomed.push_back(name);
  for (const std::string& name : doomed) ::unlinkat(lock_.get(), name.c_str(), 0);
  return true;
}

void DiskCache::list_directory(std::unordered_set<std::string>& present,
                               std::vector<std::string>& doomed) const {
  platform::UniqueFd again(::dup(lock_.get()));
  DIR* dir = again ? ::fdopendir(again.get()) : nullptr;
  if (!dir) return;
  again.release();
  ::rewinddir(dir);
  while (dirent* item = ::readdir(dir)) {
    std::string_view name = item->d_name;
    if (is_leftover_of_write(name)) {
      doomed.emplace_back(name);
    } else if (is_cache_file_name(name)) {
      bool regular = item->d_type == DT_REG;
      if (item->d_type == DT_UNKNOWN) regular = is_regular_file(lock_.get(), std::string(name));
      // A link or a directory under one of our names is none of ours to keep.
      if (regular)
        present.emplace(name);
      else
        doomed.emplace_back(name);
    }
  }
  ::closedir(dir);
}

std::unordered_set<std::string> DiskCache::read_description(
    const std::unordered_set<std::string>& present) {
  std::unordered_set<std::string> files;
  const std::string path = directory_ + CACHE_DESCRIPTION_NAME;
  platform::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  // A link in its place would lead the next save elsewhere: it goes.
  if (!fd && errno == ELOOP) ::unlink(path.c_str());
  if (!fd) return files;
  std::optional<std::string> bytes = read_small_file(fd.get());
  fd.reset();
  ::unlink(path.c_str());
  if (!bytes) return files;
  std::optional<CacheDescription> description = parse_cache_description(*bytes);
  if (!description) return files;
  entries_.reserve(description->entries.size());
  files.reserve(description->entries.size());
  for (auto& [address, entry] : description->entries) {
    // An entry is kept only when its file is there: one of our names, a
    // plain file, not claimed by another entry. (Its size is checked when
    // the copy is used: a description older than its files is not believed.)
    if (!present.count(entry.file_name) || entries_.count(address) ||
        !files.insert(entry.file_name).second)
      continue;
    total_bytes_ += entry.size;
    store(address, std::move(entry));
  }
  for (auto& [location, address] : description->redirections)
    if (entries_.count(address)) add_redirection(address, location);
  return files;
}

void DiskCache::configure(std::uint64_t maximum_bytes, std::uint32_t maximum_age) {
  maximum_bytes_ = maximum_bytes;
  maximum_age_ = maximum_age;
  trim(0);
}

bool DiskCache::expired(const CacheEntry& entry, std::uint32_t now) const {
  return entry.expires < now ||
         static_cast<std::uint64_t>(entry.fetched) + maximum_age_ < static_cast<std::uint64_t>(now);
}

bool DiskCache::file_exists(const CacheEntry& entry) const {
  std::uint64_t size = 0;
  return is_regular_file(lock_.get(), entry.file_name, &size) && size == entry.size;
}

DiskCache::Node* DiskCache::find_node(const std::string& address, bool with_file) {
  auto found = entries_.find(address);
  if (found == entries_.end()) {
    auto redirected = redirections_.find(address);
    if (redirected == redirections_.end()) return nullptr;
    found = entries_.find(redirected->second);
    if (found == entries_.end()) return nullptr;
  }
  // An expired entry goes, and so does one whose file went or is not the
  // one recorded.
  if (expired(found->second.entry, now()) || (with_file && !file_exists(found->second.entry))) {
    erase(found);
    return nullptr;
  }
  return &found->second;
}

const CacheEntry* DiskCache::lookup(const std::string& address) {
  Node* node = find_node(address);
  return node ? &node->entry : nullptr;
}

const CacheEntry* DiskCache::entry(const std::string& address) const {
  auto found = entries_.find(address);
  return found == entries_.end() ? nullptr : &found->second.entry;
}

bool DiskCache::is_fresh(const std::string& address) {
  if (!enabled()) return false;
  Node* node = find_node(address, true);
  if (!node) return false;
  const std::int64_t since = static_cast<std::int64_t>(start_time_) - CACHE_FRESH_BEFORE_START;
  return static_cast<std::int64_t>(node->entry.fetched) > since;
}

std::optional<std::uint32_t> DiskCache::validation_time(const std::string& address) {
  if (!enabled()) return std::nullopt;
  Node* node = find_node(address, true);
  if (!node) return std::nullopt;
  return node->entry.fetched;
}

void DiskCache::store(const std::string& address, CacheEntry entry) {
  auto [found, added] = entries_.try_emplace(address);
  found->second.entry = std::move(entry);
  found->second.lru = lru_.insert({found->second.entry.last_used, next_order_++, &found->first}).first;
}

void DiskCache::touch(Node& node, std::uint32_t when) {
  const std::string* address = node.lru->address;
  lru_.erase(node.lru);
  node.entry.last_used = when;
  node.lru = lru_.insert({when, next_order_++, address}).first;
}

void DiskCache::erase(EntryMap::iterator found) {
  const std::string& address = found->first;
  Node& node = found->second;
  if (!node.entry.file_name.empty()) ::unlink(path_of(node.entry.file_name).c_str());
  total_bytes_ -= node.entry.size;
  lru_.erase(node.lru);
  auto [first, last] = locations_of_.equal_range(address);
  for (auto it = first; it != last; ++it) {
    auto pair = redirections_.find(it->second);
    if (pair != redirections_.end() && pair->second == address) redirections_.erase(pair);
  }
  locations_of_.erase(first, last);
  entries_.erase(found);
}

void DiskCache::insert(const std::string& address, CacheEntry entry) {
  if (auto found = entries_.find(address); found != entries_.end()) erase(found);
  total_bytes_ += entry.size;
  store(address, std::move(entry));
  trim(CACHE_INSERT_SLACK_PERCENT);
}

void DiskCache::add_redirection(const std::string& address, const std::string& location) {
  if (location == address) return;
  auto [pair, added] = redirections_.try_emplace(location, address);
  if (!added) {
    if (pair->second == address) return;
    auto [first, last] = locations_of_.equal_range(pair->second);
    for (auto it = first; it != last; ++it)
      if (it->second == location) {
        locations_of_.erase(it);
        break;
      }
    pair->second = address;
  }
  locations_of_.emplace(address, location);
}

void DiskCache::remove(const std::string& address) {
  if (auto found = entries_.find(address); found != entries_.end()) erase(found);
}

void DiskCache::remove_all() {
  while (!entries_.empty()) erase(entries_.begin());
  redirections_.clear();
  locations_of_.clear();
}

void DiskCache::remove_expired() {
  const std::uint32_t now = this->now();
  for (auto it = entries_.begin(); it != entries_.end();) {
    auto next = std::next(it);
    if (expired(it->second.entry, now)) erase(it);
    it = next;
  }
}

void DiskCache::trim(int slack_percent) {
  // Off: what the cache holds stays for when it is turned on again.
  if (maximum_bytes_ == 0) return;
  if (total_bytes_ < maximum_bytes_ + maximum_bytes_ * slack_percent / 100) return;
  remove_expired();
  while (total_bytes_ > maximum_bytes_ && !lru_.empty())
    erase(entries_.find(*lru_.begin()->address));
}

bool DiskCache::save_cache() {
  if (!is_open()) return false;
  remove_expired();
  trim(0);
  if (!make_directories(directory_.substr(0, directory_.size() - 1))) return false;
  CacheDescriptionWriter writer;
  for (const auto& [address, node] : entries_) writer.add_entry(address, node.entry);
  for (const auto& [location, address] : redirections_) writer.add_redirection(location, address);
  return platform::write_file_atomically(directory_ + CACHE_DESCRIPTION_NAME, writer.finish(),
                                         0600);
}

LoadStatus DiskCache::deliver_from_cache(Anchor& anchor, StreamPtr sink, Atom wanted) {
  if (!enabled()) return LoadStatus::ok;
  const std::string address = anchor.request_address();
  Node* node = find_node(address);
  if (!node) return LoadStatus::ok;
  platform::UniqueFd fd(
      ::open(path_of(node->entry.file_name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) != node->entry.size) {
    // The file went (or is not the one recorded): so does the entry, and
    // the document is fetched.
    erase(entries_.find(*node->lru->address));
    return LoadStatus::ok;
  }
  touch(*node, now());
  // The entry may go while the copy runs (the file stays readable through
  // the descriptor): nothing below looks at it again.
  const std::string content_type = node->entry.content_type;
  TransferState& transfer = transfer_state();
  transfer.content_charset = content_type_parameter(content_type, "charset");
  transfer.expected_length = static_cast<long>(st.st_size);
  std::string_view type_name = std::string_view(content_type).substr(0, content_type.find(';'));
  while (!type_name.empty() && (type_name.back() == ' ' || type_name.back() == '\t'))
    type_name.remove_suffix(1);
  transfer.content_type = std::string(type_name);
  // Into a sink the document goes as it is, as from the network.
  Atom into = sink && wanted == www_present() ? atom_for("application/binary") : wanted;
  StreamPtr chain = build_stream_stack(atom_for(type_name), into, std::move(sink), &anchor, false);
  if (!chain) return LoadStatus::no_stream;
  LoadStatus copied = copy_to_stream(fd.get(), *chain, true);
  if (is_failure(copied) && !keeps_partial_document(copied)) return copied;
  LoadStatus ended = chain->abort();
  chain.reset();
  if (is_failure(copied)) return copied;
  // A failure the chain found at the end (a sink that could not write what
  // it was given) fails the delivery.
  if (is_failure(ended)) return ended;
  return LoadStatus::done;
}

StreamPtr DiskCache::cache_fork(StreamPtr chain, const std::string& content_type, Anchor& anchor) {
  const std::string& address = anchor.request_address();
  // A fresh copy is kept, unless a Reload asked the server past it and got
  // a new answer.
  if (!chain || !enabled() || !cacheable_address(address) ||
      (is_fresh(address) && !transfer_state().request.revalidate))
    return chain;
  std::string_view extension = cache_extension_for(content_type);
  std::string placeholder = directory_ + "sceXXXXXX";
  if (!extension.empty()) placeholder += "." + std::string(extension);
  const int suffix = extension.empty() ? 0 : static_cast<int>(extension.size() + 1);
  // The name is taken at once (created empty, mode 0600); the content goes
  // into a file beside it that replaces it when the transfer is complete.
  platform::UniqueFd reserved(::mkostemps(placeholder.data(), suffix, O_CLOEXEC));
  if (!reserved) return chain;
  reserved.reset();
  auto file = platform::AtomicFile::open(placeholder, 0600);
  if (!file) {
    ::unlink(placeholder.c_str());
    return chain;
  }
  CacheEntry entry;
  entry.fetched = entry.last_used = now();
  entry.content_type = content_type;
  entry.file_name = placeholder.substr(directory_.size());
  const std::uint64_t limit = std::min<std::uint64_t>(maximum_bytes_, NEVER_EXPIRES);
  auto writer = std::make_unique<CacheStream>(token_, address,
                                              load_context().redirection, std::move(entry),
                                              std::move(placeholder), std::move(file), limit);
  return fork_stream(std::move(chain), std::move(writer));
}

// ---- the cache of the run --------------------------------------------------------

namespace {

struct RunCache {
  bool installed = false;
  bool opening_tried = false;
  // The cache lives in the run's private directory, which goes at shut-down:
  // it has no description to write.
  bool for_this_run_only = false;
  std::uint32_t start_time = 0;
  // The "Disk Cache Size" the cache was configured with, -1 before.
  long long configured_megabytes = -1;
  std::unique_ptr<DiskCache> cache;
};

RunCache& run_cache() {
  static RunCache state;
  return state;
}

std::uint64_t bytes_for(long long megabytes) {
  return megabytes > 0 ? static_cast<std::uint64_t>(megabytes) * 1048576u : 0;
}

void open_from_settings(RunCache& run, const platform::SettingsRecord& settings) {
  run.opening_tried = true;
  auto cache = std::make_unique<DiskCache>(run.start_time);
  // A relative directory names no place: the run's private directory
  // serves instead (the cache then lasts for the run).
  const std::string& directory = settings.disk_cache_directory;
  bool opened = !directory.empty() && directory.front() == '/' && cache->open_cache(directory);
  if (!opened) {
    const std::string& temporary = platform::app().temp.path();
    opened = !temporary.empty() && cache->open_cache(temporary + "/cache");
    run.for_this_run_only = opened;
  }
  if (opened) run.cache = std::move(cache);
}

}  // namespace

namespace {

// The MIME parser drops the copy of an answer its server says must not be
// stored through this hook.
void install_disk_cache_forget() {
  retrieval_hooks().disk_cache_forget = [](const std::string& address) {
    if (DiskCache* cache = disk_cache()) cache->remove(address);
  };
}

}  // namespace

void install_disk_cache(std::uint32_t start_time) {
  RunCache& run = run_cache();
  run = RunCache{};
  run.installed = true;
  run.start_time = start_time;
  install_disk_cache_fork();
}

DiskCache* disk_cache() {
  RunCache& run = run_cache();
  const platform::SettingsRecord* settings = platform::app().settings;
  if (run.installed && settings) {
    const long long megabytes = settings->disk_cache_size;
    if (!run.cache && !run.opening_tried && megabytes > 0) open_from_settings(run, *settings);
    if (run.cache && megabytes != run.configured_megabytes) {
      run.configured_megabytes = megabytes;
      run.cache->configure(bytes_for(megabytes));
    }
  }
  return run.cache.get();
}

void set_disk_cache(std::unique_ptr<DiskCache> cache) {
  RunCache& run = run_cache();
  run = RunCache{};
  run.cache = std::move(cache);
  install_disk_cache_forget();
}

void save_disk_cache_description() {
  RunCache& run = run_cache();
  if (run.cache && !run.for_this_run_only) run.cache->save_cache();
}

void close_disk_cache() {
  save_disk_cache_description();
  run_cache() = RunCache{};
  retrieval_hooks().disk_cache_fork = nullptr;
}

void install_disk_cache_fork() {
  install_disk_cache_forget();
  retrieval_hooks().disk_cache_fork = [](StreamPtr chain, Atom type, Anchor& anchor) {
    DiskCache* cache = disk_cache();
    if (!cache || !type) return chain;
    std::string content_type = type->text;
    const std::string& charset = transfer_state().content_charset;
    if (!charset.empty()) content_type += "; charset=" + charset;
    return cache->cache_fork(std::move(chain), content_type, anchor);
  };
}

}  // namespace brivna::retrieval
