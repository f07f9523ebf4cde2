// The character set an HTML document declares in a META element near its
// start, found before the document is decoded.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivna::html {

// The character set that <meta charset=...> or <meta http-equiv="Content-Type"
// content="text/html; charset=..."> declares in head, the first bytes of a
// document (the caller passes at most 1,024). The bytes are scanned as the
// WHATWG HTML "prescan a byte stream to determine its encoding" algorithm
// scans them: comments, other tags with their attributes, end tags and <! and
// <? constructs are stepped over whole, so a META inside a comment or inside
// another tag's attribute value does not count; attribute names and values
// are case-insensitive, quoted or not, in any order. Only a label that
// canonical_charset() knows counts, and the first META that declares one
// decides. The label is returned as written (without surrounding white
// space), except that a UTF-16 label gives "utf-8" (a document whose bytes
// can be scanned as ASCII is not UTF-16) and "x-user-defined" gives
// "windows-1252". nullopt when nothing is declared, or when head ends inside
// the construct being scanned.
std::optional<std::string> prescan_meta_charset(std::string_view head);

}  // namespace brivna::html
