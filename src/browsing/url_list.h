// The URL box's list: the addresses last shown, most recent first, each
// with its title, kept across runs in section [FIFO] of the settings file;
// and what the box makes of what is typed into it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivna::browsing {

// What a typed address becomes: blanks before it go, "\" turns into "/", a
// single word W becomes "http://www.W.com/", and a name without a scheme
// gets one by how it begins ("ftp..." gives "ftp://", "news", "gopher" and
// "wais" likewise, anything else "http://"). Text with a ":" is left as
// it is. "" stays "".
std::string complete_url(std::string_view text);

struct UrlEntry {
  std::string title;
  std::string url;
};

// The separator of a line typed as "title  -  address".
constexpr std::string_view TITLE_SEPARATOR = "  -  ";
// The string that names an entry without a title ("Untitled").
constexpr int STR_UNTITLED = 61236;

// A line of the box as title and address: the text before the first
// TITLE_SEPARATOR is the title, the text after it (without surrounding
// blanks) the address; a line without the separator is all address and
// gets untitled as its title.
UrlEntry split_url_line(std::string_view line, std::string_view untitled);

class UrlList {
 public:
  // capacity is "Remember Last" (at least 1).
  explicit UrlList(int capacity);

  // A shown document: a line whose address equals url ignoring case goes
  // first; the entry goes to the top (or the end), and lines beyond the
  // capacity are dropped from the end.
  void add(std::string title, std::string url, bool at_top = true);
  const std::vector<UrlEntry>& entries() const { return entries_; }
  int capacity() const { return capacity_; }

  // Reads "URL 0", "Title 0", "URL 1" ... of [FIFO] up to the first empty
  // address; an empty title reads as untitled.
  void load(std::string_view untitled);
  // Writes the entries back (one rewrite of the settings file), and drops
  // keys of entries the list no longer has. False when it was not written.
  bool save() const;

 private:
  int capacity_;
  std::vector<UrlEntry> entries_;
};

}  // namespace brivna::browsing
