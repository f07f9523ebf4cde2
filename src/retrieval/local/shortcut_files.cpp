/*
 * Finds the address a local ".web" shortcut file names: local_file_asked_for turns the URL into a
 * local path, ends_with_web checks the suffix, and shortcut_target reads at most 8192 bytes,
 * checks the first line's version and returns the second line. Any failure along the way gives
 * nothing, and the URL is then loaded as it is.
 */
#include "retrieval/local/shortcut_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "platform/unique_fd.h"
#include "retrieval/local/local_names.h"
#include "retrieval/names/url_names.h"

namespace brivna::retrieval {

namespace {

// A shortcut is a few dozen bytes; a longer first part is no shortcut.
constexpr std::size_t MAX_SHORTCUT_BYTES = 8192;

bool ends_with_web(std::string_view name) {
  // The last four characters are compared lowercased, so "LINK.WEB" counts and a name shorter than
  // four never does.
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".web";
}

// The local file the user asked for: a path, or a file address on this
// machine; empty for every other address.
std::string local_file_asked_for(std::string_view url) {
  // An absolute path is taken as it stands, with no scheme check.
  if (!url.empty() && url.front() == '/') return std::string(url);
  if (url_part(url, "", PART_SCHEME) != "file") return {};
  const std::string host = url_part(url, "", PART_HOST);
  if (!host.empty() && host != "localhost") return {};
  return local_name(url);
}

}  // namespace

std::optional<std::string> shortcut_target(std::string_view url) {
  // An address with a search part is never read as a shortcut.
  if (url.find('?') != std::string_view::npos) return std::nullopt;
  const std::string name = local_file_asked_for(url);
  if (name.empty() || !ends_with_web(name)) return std::nullopt;

  // O_NONBLOCK keeps open() from waiting on a FIFO; the fstat check then refuses anything but a
  // regular file.
  platform::UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text(MAX_SHORTCUT_BYTES, '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
    // A read interrupted by a signal is retried instead of cutting the text short.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  text.resize(got);

  const std::size_t first_end = text.find('\n');
  if (first_end == std::string::npos) return std::nullopt;
  const std::string_view first = std::string_view(text).substr(0, first_end);
  if (first.size() < 5 || first.substr(0, 3) != "VER") return std::nullopt;
  // "VER12" passes; "VER22" fails on the major digit and "VER13" on the minor.
  if (!(first[3] < '2') || first[4] > '2') return std::nullopt;
  std::size_t second_end = text.find('\n', first_end + 1);
  // With no newline after the address, it runs to the end of what was read.
  if (second_end == std::string::npos) second_end = text.size();
  std::string address = text.substr(first_end + 1, second_end - first_end - 1);
  // A CRLF line end leaves '\r', which is dropped.
  if (!address.empty() && address.back() == '\r') address.pop_back();
  if (address.empty()) return std::nullopt;
  return address;
}

}  // namespace brivna::retrieval
