// URL names: splitting a URL into its parts and resolving a (possibly
// relative) name against a base URL.
//
// Malformed names are never rejected: whatever the splitting rules give is
// returned. Percent-escaping is left to the callers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivna::retrieval {

// Bits of the `parts` mask of url_part().
constexpr int PART_SCHEME = 16;      // "http" (no colon)
constexpr int PART_HOST = 8;         // "user:pw@host:8080" (no "//")
constexpr int PART_PATH = 4;         // "/dir/page.html?x"
constexpr int PART_FRAGMENT = 2;     // "frag" (no "#")
constexpr int PART_PUNCTUATION = 1;  // ":", "//", "/" and "#" separators
constexpr int PART_ALL = 31;         // whole absolute URL with fragment
constexpr int PART_NO_FRAGMENT = 29; // absolute URL naming a document

// Pointers into a working copy owned by the caller; any may be null.
struct UrlParts {
    const char* scheme = nullptr;   // before the colon that ends the scheme
    const char* host = nullptr;     // after "//" up to the next "/"
    const char* absolute = nullptr; // after the "/" starting the path, search part included
    const char* relative = nullptr; // the rest when it does not start with "/"
    const char* fragment = nullptr; // after "#"
};

// Splits a writable NUL-terminated copy in place (NULs are written into it).
void split_url(char* working_copy, UrlParts& parts);

// Owning form of the same split, for callers that keep no working copy.
struct UrlPieces {
    std::optional<std::string> scheme;
    std::optional<std::string> host;
    std::optional<std::string> absolute;
    std::optional<std::string> relative;
    std::optional<std::string> fragment;
};
UrlPieces split_url(std::string_view url);

// Resolves `name` against `base` and returns the parts selected by `parts`.
// A name stops at its first NUL byte, as does the base.
std::string url_part(std::string_view name, std::string_view base, int parts);

// Removes "." and ".." segments: /a/./b -> /a/b, /a/b/../c -> /a/c,
// /a/b/.. -> /a/, /../b -> /b. The path never grows.
void simplify_path(std::string& path);
char* simplify_path(char* path); // in place; returns path

// Trailing spaces, tabs and newlines are cut off in place; the result points
// past the leading ones.
char* strip_blanks(char* text);
std::string_view strip_blanks(std::string_view text);

} // namespace brivna::retrieval
