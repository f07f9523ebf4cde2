// The file names behind file addresses, and the addresses of local files.
#pragma once

#include <string>
#include <string_view>

namespace brivna::retrieval {

// The local file-system name for an address. A file address with no host or
// "localhost" names its path with percent escapes decoded; a drive-letter
// form ("/c|/x", "/c:/x") or an escaped NUL names no file (""). Other
// schemes give "/tmp/WWW/<scheme>/<host><path>" with the last segment cut to
// 13 characters (a name to derive temporary names from); a file address on
// another host gives "/Net/<host><path>".
std::string local_name(std::string_view address);

// The file address of an absolute local path, percent-encoding what a URL
// cannot hold as it is (blanks, '%', '#', '?', control and non-ASCII bytes).
std::string file_url_for_local_name(std::string_view path);

}  // namespace brivna::retrieval
