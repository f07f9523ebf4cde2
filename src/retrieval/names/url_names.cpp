#include "retrieval/names/url_names.h"

#include <cstring>

namespace brivna::retrieval {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// ---- path simplification on a buffer of known length -----------------------

// Removes p[from, to) from a buffer of length n; returns the new length.
std::size_t cut(char* p, std::size_t n, std::size_t from, std::size_t to) {
    std::memmove(p + from, p + to, n - to);
    return n - (to - from);
}

bool is_parent_segment(const char* p, std::size_t begin, std::size_t end) {
    return end - begin == 2 && p[begin] == '.' && p[begin + 1] == '.';
}

// p[i] is the "/" of a "/.." segment. Cancels it against the segment before
// it; `i` is set where the scan resumes. Returns the new length.
std::size_t drop_parent(char* p, std::size_t n, std::size_t& i) {
    const std::size_t after = i + 3; // the character after ".."
    const bool at_end = after == n;
    std::size_t segment = i;
    while (segment > 0 && p[segment - 1] != '/')
        --segment;
    if (is_parent_segment(p, segment, i)) {
        i = after; // "../.." of a relative path: nothing left to cancel
        return n;
    }
    if (segment > 0) {
        // /a/b/../c -> /a/c, but /a/b/.. -> /a/ (still names the directory)
        const std::size_t slash = segment - 1;
        i = slash;
        return cut(p, n, at_end ? slash + 1 : slash, after);
    }
    // No slash before: /../b climbs above the root and keeps its leading
    // "/"; a/../b cancels the first segment of a relative path.
    const std::size_t from = i == 0 ? 1 : 0;
    i = 0;
    return cut(p, n, from, at_end ? after : after + 1);
}

std::size_t simplify(char* p, std::size_t n) {
    std::size_t i = 0;
    while (i + 1 < n) {
        if (p[i] != '/' || p[i + 1] != '.') {
            ++i;
            continue;
        }
        const std::size_t next = i + 2; // the character after the dot
        if (next == n)
            return cut(p, n, i + 1, n); // trailing "/." names the directory
        if (p[next] == '/')
            n = cut(p, n, i, next);
        else if (p[next] == '.' && (next + 1 == n || p[next + 1] == '/'))
            n = drop_parent(p, n, i);
        else
            ++i; // "/.hidden", "/..x"
    }
    return n;
}

// ---- splitting ---------------------------------------------------------------

// Every ":" before the first "/" or "#" ends the scheme; returns what follows.
char* take_scheme(char* url, UrlParts& parts) {
    char* rest = url;
    for (char* p = url; *p && *p != '/' && *p != '#'; ++p) {
        if (*p == ':') {
            *p = '\0';
            parts.scheme = url;
            rest = p + 1;
        }
    }
    return rest;
}

// Scans backwards so that the first "#" of the URL wins.
void take_fragment(char* url, char* end, UrlParts& parts) {
    for (char* p = end; p != url;) {
        if (*--p == '#') {
            *p = '\0';
            parts.fragment = p + 1;
        }
    }
}

// Host-less schemes (news, mailto) keep their "#" in the name. Only former
// "#" characters are NUL between the fragment mark and the end.
void put_back_fragment(char* end, UrlParts& parts) {
    if (!parts.fragment)
        return;
    for (char* p = const_cast<char*>(parts.fragment) - 1; p != end; ++p) {
        if (*p == '\0')
            *p = '#';
    }
    parts.fragment = nullptr;
}

bool starts_with_host(const char* rest) {
    return rest[0] == '/' && rest[1] == '/';
}

void take_paths(char* rest, UrlParts& parts) {
    if (rest[0] != '/') {
        if (*rest)
            parts.relative = rest;
        return;
    }
    if (rest[1] != '/') {
        parts.absolute = rest + 1;
        return;
    }
    parts.host = rest + 2;
    if (char* slash = std::strchr(rest + 2, '/')) {
        *slash = '\0';
        parts.absolute = slash + 1;
    }
}

std::optional<std::string> owned(const char* text) {
    if (!text)
        return std::nullopt;
    return std::string(text);
}

// ---- resolving -----------------------------------------------------------------

const char* either(const char* first, const char* second) {
    return first ? first : second;
}

// Removes "." and ".." segments from result[start...], up to its search
// part, which is never simplified.
void simplify_from(std::string& result, std::size_t start) {
    std::size_t end = result.find('?', start);
    if (end == std::string::npos)
        end = result.size();
    const std::size_t kept = simplify(result.data() + start, end - start);
    result.erase(start + kept, end - start - kept);
}

// result[start] is the "/" of the base's path. The base's last segment (and
// search part) gives way to `relative`. A name that is only a search part
// keeps the base's whole path: "?page=2" stays on the same page.
void replace_last_segment(std::string& result, std::size_t start,
                          const char* relative) {
    std::size_t mark = result.find('?', start);
    if (relative[0] == '?') {
        if (mark != std::string::npos)
            result.resize(mark);
        result += relative;
        return;
    }
    if (mark == std::string::npos)
        mark = result.size() - 1;
    result.resize(result.rfind('/', mark) + 1);
    result += relative;
    simplify_from(result, start);
}

void append_path(std::string& result, const UrlParts& given,
                 const UrlParts& related, bool host_written, bool punct) {
    if (given.absolute) {
        const std::size_t start = result.size();
        if (punct && given.absolute[0] != '/')
            result += '/';
        result += given.absolute;
        simplify_from(result, start);
    } else if (related.absolute) {
        const std::size_t start = result.size();
        result += '/';
        result += related.absolute;
        if (given.relative)
            replace_last_segment(result, start, given.relative);
    } else if (given.relative) {
        if (host_written && punct && (result.empty() || result.back() != '/'))
            result += '/';
        result += given.relative;
    } else if (related.relative) {
        result += related.relative;
    } else {
        result += '/';
    }
}

std::string assemble(const UrlParts& given, UrlParts related, int parts,
                     std::size_t capacity) {
    const bool punct = parts & PART_PUNCTUATION;
    std::string result;
    result.reserve(capacity);

    const char* scheme = either(given.scheme, related.scheme);
    if ((parts & PART_SCHEME) && scheme) {
        result += scheme;
        if (punct)
            result += ':';
    }
    if (given.scheme && related.scheme && std::strcmp(given.scheme, related.scheme) != 0)
        related = UrlParts{related.scheme}; // the base belongs to another scheme

    const char* host = either(given.host, related.host);
    const bool host_written = (parts & PART_HOST) && host;
    if (host_written) {
        if (punct)
            result += "//";
        result += host;
    }
    if (given.host)
        related.absolute = related.relative = related.fragment = nullptr;

    if (parts & PART_PATH)
        append_path(result, given, related, host_written, punct);

    // Only an empty name keeps the base's fragment: a link to another
    // document (or another search) never inherits it.
    const bool empty_name = !given.scheme && !given.host && !given.absolute &&
                            !given.relative && !given.fragment;
    const char* fragment = empty_name ? related.fragment : given.fragment;
    if ((parts & PART_FRAGMENT) && fragment) {
        if (punct)
            result += '#';
        result += fragment;
    }
    return result;
}

} // namespace

char* strip_blanks(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && is_blank(text[n - 1]))
        text[--n] = '\0';
    while (is_blank(*text))
        ++text;
    return text;
}

std::string_view strip_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.back()))
        text.remove_suffix(1);
    while (!text.empty() && is_blank(text.front()))
        text.remove_prefix(1);
    return text;
}

void split_url(char* working_copy, UrlParts& parts) {
    parts = UrlParts{};
    char* url = strip_blanks(working_copy);
    char* end = url + std::strlen(url);
    char* rest = take_scheme(url, parts);
    take_fragment(url, end, parts);
    if (parts.scheme && !starts_with_host(rest))
        put_back_fragment(end, parts);
    take_paths(rest, parts);
}

UrlPieces split_url(std::string_view url) {
    std::string copy(url);
    UrlParts parts;
    split_url(copy.data(), parts);
    return {owned(parts.scheme), owned(parts.host), owned(parts.absolute),
            owned(parts.relative), owned(parts.fragment)};
}

std::string url_part(std::string_view name, std::string_view base, int parts) {
    std::string name_copy(name);
    std::string base_copy(base);
    UrlParts given;
    UrlParts related;
    split_url(name_copy.data(), given);
    split_url(base_copy.data(), related);
    return assemble(given, related, parts, name.size() + base.size() + 10);
}

void simplify_path(std::string& path) {
    path.resize(simplify(path.data(), path.size()));
}

char* simplify_path(char* path) {
    path[simplify(path, std::strlen(path))] = '\0';
    return path;
}

} // namespace brivna::retrieval
