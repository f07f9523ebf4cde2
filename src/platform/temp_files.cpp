/*
 * Makes the per-run scratch directory on first use and turns names such as URLs and paths into
 * short 8.3 file names that are unique within a directory. short_file_name gives the first
 * candidate. On each clash, next_collision_name bumps a trailing counter, and create_unique_file
 * or unique_file_path repeat this up to max_tries times. TempDirectory keeps the files it is told
 * about, so that remove_all can unlink them before it deletes the tree.
 */
#include "platform/temp_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

namespace brivna::platform {

namespace {

constexpr std::size_t base_limit = 8;
constexpr std::size_t extension_limit = 3;
// The counter wraps here: a ninth digit would not fit an 8-character base.
constexpr unsigned counter_modulus = 100000000;
constexpr int max_tries = 10000;

// $TEMP, $TMP, $TMPDIR (the first one set), else /tmp.
std::string temp_root() {
  for (const char* name : {"TEMP", "TMP", "TMPDIR"}) {
    const char* value = std::getenv(name);
    if (value && *value) return value;
  }
  return "/tmp";
}

std::string make_private_directory(const std::string& root) {
  std::string pattern = root + "/brivna-XXXXXX";
  // mkdtemp replaces the X characters in place and makes the directory with mode 0700; on failure,
  // "" tells path() to try elsewhere.
  if (::mkdtemp(pattern.data()) == nullptr) return "";
  return pattern;
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

std::string sanitised(std::string_view part, std::size_t limit) {
  // The part is cut first and then mapped, so the limit counts original characters: "My Page"
  // becomes "My_Page".
  std::string out(part.substr(0, limit));
  for (char& c : out) {
    if (!is_ascii_alnum(c)) c = '_';
  }
  return out;
}

struct SplitName {
  std::string_view base;
  std::string_view extension;  // without the dot; empty when there is none
  bool has_dot;
};

SplitName split_at_last_dot(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

std::string join(std::string_view base, std::string_view extension) {
  std::string out(base);
  if (!extension.empty()) {
    out += '.';
    out += extension;
  }
  return out;
}

std::string join_path(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

}  // namespace

TempDirectory::~TempDirectory() { remove_all(); }

const std::string& TempDirectory::path() {
  // If both roots fail, path_ stays empty and the next call tries again.
  if (path_.empty()) {
    std::string root = temp_root();
    path_ = make_private_directory(root);
    // A bad $TEMP should not leave the run without a scratch directory.
    if (path_.empty() && root != "/tmp") path_ = make_private_directory("/tmp");
  }
  return path_;
}

void TempDirectory::remove_all() {
  // Each remembered path is unlinked by itself, since it need not lie inside path_.
  for (const std::string& file : files_) ::unlink(file.c_str());
  files_.clear();
  if (path_.empty()) return;
  // remove_all deletes symbolic links themselves, never what they point to.
  std::error_code ignored;
  // The error_code overload reports failures instead of throwing, so the destructor cannot throw
  // from here.
  std::filesystem::remove_all(path_, ignored);
  path_.clear();
}

std::string short_file_name(std::string_view name) {
  if (name.starts_with("news:")) return "news.htm";
  std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  if (name.empty()) return "kelbri.tmp";

  SplitName parts = split_at_last_dot(name);
  // "Report.final.HTML" splits at the last dot into "Report.final" and "HTML", giving
  // "Report_f.HTM".
  std::string base = sanitised(parts.base, base_limit);
  std::string extension = sanitised(parts.extension, extension_limit);
  // "." and ".." (and ".profile") have no base left; never hand those out.
  if (base.empty()) base.assign(1, '_');
  return join(base, extension);
}

std::string next_collision_name(std::string_view short_name) {
  SplitName parts = split_at_last_dot(short_name);
  std::string_view base = parts.base;
  std::size_t digits_start = base.size();
  // The base's trailing digits hold the previous counter, so "report12.htm" gives 12 and then
  // steps to 13.
  while (digits_start > 0 && base[digits_start - 1] >= '0' && base[digits_start - 1] <= '9') {
    --digits_start;
  }
  unsigned counter = 0;
  for (char c : base.substr(digits_start)) {
    // The modulus keeps a long digit run from overflowing; "99999999" steps to 0, which gives the
    // base "0".
    counter = (counter * 10 + static_cast<unsigned>(c - '0')) % counter_modulus;
  }
  counter = (counter + 1) % counter_modulus;

  std::string number = std::to_string(counter);
  std::string_view stem = base.substr(0, digits_start);
  // The stem is shortened so that stem plus number fit base_limit: "longname" with number "1"
  // keeps 7 characters.
  stem = stem.substr(0, std::min(stem.size(), base_limit - number.size()));
  return join(std::string(stem) + number, parts.extension);
}

CreatedFile create_unique_file(const std::string& dir, std::string_view name) {
  std::string candidate = short_file_name(name);
  for (int tries = 0; tries < max_tries; ++tries) {
    std::string path = join_path(dir.empty() ? "." : dir, candidate);
    // O_EXCL makes the existence check and the creation one step, and O_NOFOLLOW refuses a
    // symbolic link as the last component.
    int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_NOFOLLOW | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::fchmod(fd, 0600);  // whatever the umask
      return {fd, path};
    }
    // A symbolic link at the name counts as taken (EEXIST with O_EXCL).
    if (errno != EEXIST && errno != ELOOP) break;
    candidate = next_collision_name(candidate);
  }
  // This is reached after an error that is not a clash, or after max_tries clashes, and it gives
  // fd -1 with an empty path.
  return {};
}

std::string unique_file_path(const std::string& dir, std::string_view name) {
  std::string candidate = short_file_name(name);
  for (int tries = 0; tries < max_tries; ++tries) {
    std::string path = join_path(dir.empty() ? "." : dir, candidate);
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as taken; only ENOENT
    // means the name is free, and any other error gives "".
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? path : "";
    candidate = next_collision_name(candidate);
  }
  return "";
}

}  // namespace brivna::platform
