/*
 * Reads and edits INI-style profile files, keeping each line's text and line ending exactly.
 * ProfileDocument splits text into lines and indexes, case-insensitively, the first section of
 * each name and the first line of each key in it. Edits rewrite only the lines they touch and
 * rebuild the index afterwards. Reads go through a small cache keyed by path and file identity.
 * Writes hold the cache mutex across load, edit and atomic replacement.
 */
#include "platform/profile_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "platform/atomic_file.h"
#include "platform/unique_fd.h"

namespace brivna::platform {

namespace {

constexpr std::size_t npos = std::string::npos;

// '\n' is left out because parse splits on it first; a stray '\r' inside a line is trimmed like a
// blank.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view trim(std::string_view s) {
  s = trim_left(s);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// ASCII-only folding: bytes outside A-Z, including those above 127, are compared exactly.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower_name(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// "[name]" (blanks allowed around the brackets and the name).
std::optional<std::string_view> section_header(std::string_view line) {
  // Anything after ']' is ignored, so "[Main] ; note" is the section Main.
  std::string_view t = trim_left(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  std::size_t close = t.find(']');
  if (close == npos) return std::nullopt;
  return trim(t.substr(1, close - 1));
}

// The views point into the line's text and are only valid while that string is unchanged.
struct KeyLine {
  std::string_view key;
  std::size_t value_start;  // offset in the line of the trimmed value
  std::string_view value;
};

// "key=value" that is neither a header nor a ';' comment.
std::optional<KeyLine> key_line(std::string_view line) {
  // The header check comes first, so "[a=b]" is a section and never a key.
  if (section_header(line)) return std::nullopt;
  std::string_view t = trim_left(line);
  if (!t.empty() && t.front() == ';') return std::nullopt;
  // The first '=' splits, so "a=b=c" has key "a" and value "b=c".
  std::size_t eq = line.find('=');
  if (eq == npos) return std::nullopt;
  std::string_view after = line.substr(eq + 1);
  std::string_view value = trim(after);
  // value_start skips the blanks after '=': for "key = v" it is 6, so a rewrite keeps "key = " as
  // written.
  std::size_t start = eq + 1 + (after.size() - trim_left(after).size());
  return KeyLine{trim(line.substr(0, eq)), start, value};
}

bool has_line_breaker(std::string_view s) {
  // The explicit length 3 makes the NUL byte part of the searched set.
  return s.find_first_of(std::string_view("\r\n\0", 3)) != npos;
}

// A name is refused when its line would read back as something else.
bool valid_section(std::string_view name) {
  // A ']' in a section name would end the header early when it is read back.
  return !has_line_breaker(name) && name.find(']') == npos;
}

// A leading ';' or '[' would read back as a comment or a header, and an '=' would split the key.
bool valid_key(std::string_view name) {
  std::string_view t = trim(name);
  return !t.empty() && !has_line_breaker(t) && t.find('=') == npos && t.front() != ';' &&
         t.front() != '[';
}

}  // namespace

// ---- ProfileDocument -------------------------------------------------------

ProfileDocument ProfileDocument::parse(std::string_view text) {
  ProfileDocument doc;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    // A last line without a newline keeps an empty ending, so serialize returns the input byte for
    // byte.
    if (nl == npos) {
      doc.lines_.push_back({std::string(text), ""});
      break;
    }
    std::string_view body = text.substr(0, nl);
    // Only a '\r' right before '\n' counts as CRLF, and the ending is stored for each line.
    bool crlf = !body.empty() && body.back() == '\r';
    if (crlf) body.remove_suffix(1);
    doc.lines_.push_back({std::string(body), crlf ? "\r\n" : "\n"});
    text.remove_prefix(nl + 1);
  }
  doc.build_index();
  return doc;
}

void ProfileDocument::build_index() {
  index_.clear();
  SectionIndex* current = nullptr;  // keys before the first header belong to none
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (auto name = section_header(lines_[i].text)) {
      auto [at, added] = index_.try_emplace(lower_name(*name), SectionIndex{i, {}});
      // Only the first section of a name is ever searched.
      current = added ? &at->second : nullptr;
    } else if (current) {
      // try_emplace keeps the first line of a key written twice, the same line find_key stops at.
      if (auto kl = key_line(lines_[i].text)) current->keys.try_emplace(lower_name(kl->key), i);
    }
  }
}

std::size_t ProfileDocument::find_section(std::string_view section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    auto name = section_header(lines_[i].text);
    if (name && same_name(*name, section)) return i;
  }
  return npos;
}

// The scan stops at the next header, so keys of a later section never match.
std::size_t ProfileDocument::find_key(std::size_t header, std::string_view key) const {
  for (std::size_t i = header + 1; i < lines_.size(); ++i) {
    if (section_header(lines_[i].text)) break;
    auto kl = key_line(lines_[i].text);
    if (kl && same_name(kl->key, key)) return i;
  }
  return npos;
}

// Returns the header itself when the section has no key line. Comments or blanks after the last
// key therefore stay after a newly inserted key.
std::size_t ProfileDocument::last_key_line(std::size_t header) const {
  std::size_t last = header;
  for (std::size_t i = header + 1; i < lines_.size(); ++i) {
    if (section_header(lines_[i].text)) break;
    if (key_line(lines_[i].text)) last = i;
  }
  return last;
}

std::optional<std::string> ProfileDocument::get(std::string_view section,
                                                std::string_view key) const {
  // Section and key are trimmed and lowered to match the index; the value is reparsed from the
  // stored line.
  auto found = index_.find(lower_name(trim(section)));
  if (found == index_.end()) return std::nullopt;
  auto at = found->second.keys.find(lower_name(trim(key)));
  if (at == found->second.keys.end()) return std::nullopt;
  return std::string(key_line(lines_[at->second].text)->value);
}

// New lines follow the file's own convention, so a CRLF file stays CRLF.
std::string ProfileDocument::new_line_ending() const {
  // The first line that has an ending decides; a file with no ending at all gets "\n".
  for (const Line& line : lines_) {
    if (!line.eol.empty()) return line.eol;
  }
  return "\n";
}

void ProfileDocument::insert_line(std::size_t at, std::string text) {
  std::string eol = new_line_ending();
  // Without this, a last line that has no ending would run into the new one: "a=1" plus "b=2"
  // gives "a=1\nb=2\n".
  if (at > 0 && lines_[at - 1].eol.empty()) lines_[at - 1].eol = eol;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), eol});
}

bool ProfileDocument::set(std::string_view section, std::string_view key,
                          std::optional<std::string_view> value) {
  // A refused name, or a value holding a line break, leaves the document untouched and returns
  // false.
  if (!valid_section(section) || !valid_key(key)) return false;
  if (value && has_line_breaker(*value)) return false;
  section = trim(section);
  key = trim(key);

  std::size_t header = find_section(section);
  if (header == npos) {
    // Deleting from a section that does not exist succeeds with nothing to do.
    if (!value) return true;
    std::string header_line(1, '[');
    header_line.append(section).push_back(']');
    insert_line(lines_.size(), std::move(header_line));
    insert_line(lines_.size(), std::string(key) + "=" + std::string(*value));
    build_index();
    return true;
  }
  std::size_t at = find_key(header, key);
  if (at == npos) {
    // A new key goes right after the section's last key line.
    if (value) insert_line(last_key_line(header) + 1, std::string(key) + "=" + std::string(*value));
  } else if (value) {
    // Only the value changes; the key's spelling and spacing stay as written.
    std::string& text = lines_[at].text;
    text = text.substr(0, key_line(text)->value_start) + std::string(*value);
  } else {
    // Only the first matching line is erased; a duplicate further down then becomes the value that
    // get returns.
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  // Inserts and erases shift line numbers, so the index is rebuilt after every change.
  build_index();
  return true;
}

// Applies the edits in order and returns false if any was refused, while still making the others.
bool ProfileDocument::set_many(const std::vector<Edit>& edits) {
  bool all_made = true;
  // set() finds its place by scanning and shifts every later line; here the
  // lines are a list and each section keeps its key lines and its last key
  // line at hand, so each edit costs about the same whatever the file's size.
  using Lines = std::list<Line>;
  using At = Lines::iterator;
  struct Section {
    At header;
    At last_key;  // the header while the section has no key line
    // Every line of each key in file order: front() is the one a read sees, and a delete exposes
    // the next.
    std::unordered_map<std::string, std::deque<At>> keys;  // in file order
  };
  // List iterators stay valid across the other inserts and erases; lines_ is refilled from the
  // list at the end.
  Lines lines(std::make_move_iterator(lines_.begin()), std::make_move_iterator(lines_.end()));
  std::unordered_map<std::string, Section> sections;
  Section* current = nullptr;
  for (At at = lines.begin(); at != lines.end(); ++at) {
    if (auto name = section_header(at->text)) {
      auto [it, added] = sections.try_emplace(lower_name(*name), Section{at, at, {}});
      // A repeated section name is not tracked, matching build_index.
      current = added ? &it->second : nullptr;
    } else if (current) {
      if (auto kl = key_line(at->text)) {
        current->keys[lower_name(kl->key)].push_back(at);
        current->last_key = at;
      }
    }
  }
  // Same line-ending rule as insert_line, applied to the list.
  auto insert_before = [&lines](At next, std::string text) {
    std::string eol = "\n";
    for (const Line& line : lines) {
      if (!line.eol.empty()) {
        eol = line.eol;
        break;
      }
    }
    if (next != lines.begin() && std::prev(next)->eol.empty()) std::prev(next)->eol = eol;
    return lines.insert(next, Line{std::move(text), eol});
  };

  for (const Edit& e : edits) {
    if (!valid_section(e.section) || !valid_key(e.key) || (e.value && has_line_breaker(*e.value))) {
      all_made = false;
      continue;
    }
    std::string_view section = trim(e.section);
    std::string_view key = trim(e.key);
    std::string key_name = lower_name(key);
    auto found = sections.find(lower_name(section));
    if (found == sections.end()) {
      if (!e.value) continue;
      std::string header_line(1, '[');
      header_line.append(section).push_back(']');
      At header = insert_before(lines.end(), std::move(header_line));
      At added = insert_before(lines.end(), std::string(key) + "=" + *e.value);
      // Tracking the new section lets later edits in the same batch add to it rather than make a
      // second header.
      Section& made = sections.emplace(lower_name(section), Section{header, added, {}}).first->second;
      made.keys[key_name].push_back(added);
      continue;
    }
    Section& sec = found->second;
    auto matches = sec.keys.find(key_name);
    // A key can keep an empty deque after all its lines were deleted, so an empty deque counts as
    // absent.
    if (matches == sec.keys.end() || matches->second.empty()) {
      if (!e.value) continue;
      // For a section with no keys, last_key is the header, so the new line lands right after it.
      At added = insert_before(std::next(sec.last_key), std::string(key) + "=" + *e.value);
      sec.last_key = added;
      sec.keys[key_name].push_back(added);
    } else if (e.value) {
      std::string& text = matches->second.front()->text;
      text = text.substr(0, key_line(text)->value_start) + *e.value;
    } else {
      At gone = matches->second.front();
      matches->second.pop_front();
      // When the last key line goes, walk back to the previous key line, or to the header when
      // none is left.
      if (gone == sec.last_key) {
        At back = gone;
        do --back;
        while (back != sec.header && !key_line(back->text));
        sec.last_key = back;
      }
      lines.erase(gone);
    }
  }
  lines_.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  build_index();
  return all_made;
}

// An unedited parse round-trips exactly, since each text is followed by its own stored ending.
std::string ProfileDocument::serialize() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += line.eol;
  }
  return out;
}

// Reads an optional sign and leading digits and stops at the first other character: " 42px" gives
// 42, "abc" gives 0.
int profile_integer(std::string_view text) {
  text = trim_left(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Saturate instead of overflowing: a huge number reads as the limit.
    if (n <= static_cast<long long>(INT_MAX) + 1) n = n * 10 + (c - '0');
  }
  // Growth stops past INT_MAX+1, so "-2147483648" still reaches INT_MIN and larger magnitudes
  // clamp.
  if (negative) n = -n;
  if (n > INT_MAX) return INT_MAX;
  if (n < INT_MIN) return INT_MIN;
  return static_cast<int>(n);
}

// ---- Paths -----------------------------------------------------------------

std::string xdg_directory(const char* variable, std::string_view home_relative) {
  // The variable is used only when it holds an absolute path; otherwise HOME, then the passwd
  // entry, then the bare relative name.
  const char* xdg = std::getenv(variable);
  std::string base;
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = getpwuid(getuid());
      home = pw ? pw->pw_dir : nullptr;
    }
    // Without any home, a relative directory is safer than a shared one.
    base = home && *home ? std::string(home) + "/" + std::string(home_relative)
                         : std::string(home_relative);
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A root base becomes empty, so the result is "/brivna/" and not "//brivna/".
  if (base == "/") base.clear();
  return base + "/brivna/";
}

std::string config_directory() { return xdg_directory("XDG_CONFIG_HOME", ".config"); }

std::string resolve_profile_path(std::string_view name) {
  // With XDG_CONFIG_HOME unset and HOME=/h, "a.ini" gives "/h/.config/brivna/a.ini"; any name
  // holding '/' is used as given.
  if (name.find('/') != npos) return std::string(name);
  return config_directory() + std::string(name);
}

// ---- Reading and writing files -------------------------------------------

namespace {

// Device, inode, size and nanosecond mtime must all match for a cached parse to be reused.
struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const FileIdentity& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

struct CacheEntry {
  FileIdentity identity;
  std::shared_ptr<const ProfileDocument> doc;
};

// Many settings are read at start-up: a file is parsed once for as long as
// its identity (inode, size, mtime) stays the same.
struct ProfileCache {
  std::mutex mutex;  // also serialises read-modify-write cycles
  std::map<std::string, CacheEntry> entries;
};

ProfileCache& cache() {
  static ProfileCache instance;
  return instance;
}

constexpr std::size_t max_cached_files = 16;

std::optional<std::string> read_all(int fd) {
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return data;
    data.append(buffer, static_cast<std::size_t>(n));
  }
}

// The parsed file; an empty document when it does not exist; nullptr when it
// exists but cannot be read (a writer must not replace what it did not see).
// Called with the cache mutex held.
std::shared_ptr<const ProfileDocument> load_locked(const std::string& path) {
  // O_NONBLOCK keeps a FIFO planted at the path from hanging us.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    // A missing file reads as an empty document so that a write can create it.
    if (errno == ENOENT) return std::make_shared<const ProfileDocument>();
    return nullptr;
  }
  struct stat st {};
  // Anything but a regular file, such as a FIFO, a directory or a device, counts as unreadable.
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  // The identity comes from the open descriptor, so it describes the same file that is then read.
  FileIdentity id{st.st_dev, st.st_ino, st.st_size, st.st_mtim};

  auto& entries = cache().entries;
  auto found = entries.find(path);
  if (found != entries.end() && found->second.identity == id) return found->second.doc;

  std::optional<std::string> text = read_all(fd.get());
  if (!text) return nullptr;
  auto doc = std::make_shared<const ProfileDocument>(ProfileDocument::parse(*text));
  // A full cache is dropped as a whole; documents already handed out live on through their
  // shared_ptr.
  if (entries.size() >= max_cached_files) entries.clear();
  entries[path] = CacheEntry{id, doc};
  return doc;
}

std::optional<std::string> read_value(const std::string& path, std::string_view section,
                                      std::string_view key) {
  std::shared_ptr<const ProfileDocument> doc;
  {
    std::lock_guard lock(cache().mutex);
    doc = load_locked(path);
  }
  // An unreadable file gives no value, so callers fall back to their default.
  if (!doc) return std::nullopt;
  return doc->get(section, key);
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p with private permissions for the parts it creates.
bool make_directories(const std::string& dir) {
  // Each prefix up to a '/' is created in turn: "/a/b" tries "/a", then "/a/b". Success needs dir
  // to be a directory at the end.
  std::size_t slash = 0;
  do {
    slash = dir.find('/', slash + 1);
    std::string part = dir.substr(0, slash);
    // Some file systems report EROFS or EACCES even for a part that exists.
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST && !is_directory(part)) return false;
  } while (slash != npos);
  return is_directory(dir);
}

std::string parent_directory(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

std::string profile_get_string(const std::string& path, std::string_view section,
                               std::string_view key, std::string_view default_value) {
  std::optional<std::string> value = read_value(path, section, key);
  // A missing or unreadable file, section or key gives default_value; a key present with an empty
  // value gives "".
  return value ? *value : std::string(default_value);
}

int profile_get_int(const std::string& path, std::string_view section, std::string_view key,
                    int default_value) {
  std::optional<std::string> value = read_value(path, section, key);
  // A value that is present but not numeric gives 0, not the default.
  return value ? profile_integer(*value) : default_value;
}

namespace {

// Reads the file, edits it in memory and replaces it when anything changed.
template <typename Edit>
bool edit_file(const std::string& path, Edit edit) {
  // The mutex is held from load to write, so two edits in this process cannot both start from the
  // same old content.
  std::lock_guard lock(cache().mutex);
  std::shared_ptr<const ProfileDocument> old = load_locked(path);
  // An existing file that cannot be read is never replaced.
  if (!old) return false;
  // Edits work on a copy, because the cached document is shared with readers.
  ProfileDocument doc = *old;
  // A refused edit changes nothing; the others are still written.
  bool all_made = edit(doc);
  std::string content = doc.serialize();
  // An edit that changes no byte writes nothing, so the file and its cache entry stay as they are.
  if (content == old->serialize()) return all_made;

  if (!make_directories(parent_directory(path))) return false;
  // Dropping the entry before the write makes the next load read the file again, whatever the
  // outcome.
  cache().entries.erase(path);
  // ModeRule::always with 0600 leaves every replaced profile readable by its owner only.
  return write_file_atomically(path, content, 0600) && all_made;
}

}  // namespace

bool profile_write_string(const std::string& path, std::string_view section, std::string_view key,
                          std::optional<std::string_view> value) {
  // A nullopt value deletes the key.
  return edit_file(path, [&](ProfileDocument& doc) { return doc.set(section, key, value); });
}

bool profile_write_many(const std::string& path, const std::vector<ProfileDocument::Edit>& edits) {
  // The whole batch costs one read and at most one write.
  return edit_file(path, [&](ProfileDocument& doc) { return doc.set_many(edits); });
}

}  // namespace brivna::platform
