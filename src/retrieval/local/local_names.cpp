/*
 * Maps addresses to local file names and local paths back to file addresses; both are pure string
 * work with no file-system access.
 */
#include "retrieval/local/local_names.h"

#include <cctype>
#include <cstdio>

#include "retrieval/names/url_names.h"

namespace brivna::retrieval {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int high, low;
    // A '%' counts only when two hex digits follow: "a%20b" gives "a b", while "%zz" and a
    // trailing "%4" are copied as they are.
    if (text[i] == '%' && i + 2 < text.size() &&
        (high = hex_value(text[i + 1])) >= 0 && (low = hex_value(text[i + 2])) >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// "/c|/..." and "/c:/...": a drive of the classic desktop, no file here.
bool drive_letter_path(std::string_view path) {
  return path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
         (path[2] == ':' || path[2] == '|') && (path.size() == 3 || path[3] == '/');
}

}  // namespace

std::string local_name(std::string_view address) {
  std::string scheme = url_part(address, "", PART_SCHEME);
  std::string host = url_part(address, "", PART_HOST);
  std::string path = url_part(address, "", PART_PATH | PART_PUNCTUATION);
  if (scheme != "file") {
    std::string name = "/tmp/WWW/" + scheme + "/" + host + path;
    // rfind always finds at least the slash of "/tmp/", so the leaf start is valid. A leaf
    // "verylongfilename.html" is cut to "verylongfilen".
    std::size_t leaf = name.rfind('/') + 1;
    if (name.size() - leaf > 13) name.resize(leaf + 13);
    return name;
  }
  if (!host.empty() && host != "localhost") return "/Net/" + host + path;
  std::string name = percent_decode(path);
  // A decoded "%00" yields a NUL that no path can hold, so such an address names no file.
  if (name.find('\0') != std::string::npos || drive_letter_path(name) || name.empty()) return {};
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

std::string file_url_for_local_name(std::string_view path) {
  static constexpr std::string_view KEEP_AS_IS = "/-._~!$'()*+,;=:@";
  std::string url = "file://";
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // "a//b" is "a/b" to the file system, and "//" would start a host.
    if (c == '/' && i > 0 && path[i - 1] == '/') continue;
    if (std::isalnum(c) || KEEP_AS_IS.find(static_cast<char>(c)) != std::string_view::npos) {
      url.push_back(static_cast<char>(c));
    } else {
      char escape[4];
      // Each other byte becomes '%' and two uppercase hex digits, so a blank is "%20"; the buffer
      // holds those three characters and the terminator.
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      url += escape;
    }
  }
  return url;
}

}  // namespace brivna::retrieval
