/*
 * Turns the cache description to and from bytes, and checks the names of cache files.
 * CacheDescriptionWriter lays down a zeroed 64-byte header with the title and appends each entry
 * record as it is added. It gathers redirection pairs separately, and in finish() fills the
 * header's counts and offsets and appends the pair section. parse_cache_description walks the same
 * layout back with a Reader whose first failure makes every later read fail, so one check at the
 * end covers a whole record. The EXTENSIONS table serves both the name check and the choice of
 * extension, so both accept the same suffixes.
 */
#include "retrieval/cache/disk_cache_file.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace brivna::retrieval {

namespace {

// Offsets of the header's fields.
constexpr std::size_t VERSION_AT = 0, ENTRIES_AT = 4, PAIRS_AT = 8, SECTION_LENGTH_AT = 12,
                      SECTION_OFFSET_AT = 16, TITLE_AT = 20;
// The smallest entry record: six 32-bit numbers and an empty key, type and name.
constexpr std::size_t SMALLEST_RECORD = 6 * 4;

// Content type to file extension. is_cache_file_name accepts only these extensions, so a row added
// here also widens which files the cache will open or remove; two types may share one extension,
// as image/jpeg and image/jpg do.
constexpr struct {
  const char* type;
  const char* extension;
} EXTENSIONS[] = {
    {"text/html", "htm"},   {"image/gif", "gif"},   {"image/jpeg", "jpg"},
    {"image/jpg", "jpg"},   {"image/x-png", "png"}, {"image/x-xbitmap", "xbm"},
};

// Little-endian: 0x12345678 is appended as the bytes 78 56 34 12.
void put_u32(std::string& out, std::uint32_t value) {
  char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8),
                   static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
  out.append(bytes, 4);
}

// Overwrites four bytes already present, so at + 4 must not pass the end; finish() uses it to fill
// header fields once the records are known.
void put_u32_at(std::string& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(value >> (8 * i));
}

// Reads the four bytes from the highest down, shifting each in: 78 56 34 12 gives 0x12345678
// again. The caller makes sure at + 4 fits.
std::uint32_t u32_at(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A text is its length as a 32-bit number followed by its bytes with no terminator, so an empty
// text takes four bytes.
void put_text(std::string& out, std::string_view text) {
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
}

// Reads the numbers and texts of the records in turn; once anything does not
// fit, every later read fails too.
class Reader {
 public:
  // at and end bound the records; the caller keeps at <= end, so end_ - at_ never wraps.
  Reader(std::string_view bytes, std::size_t at, std::size_t end)
      : bytes_(bytes), at_(at), end_(end) {}
  // Fails, and stays failed, when fewer than four bytes remain before end_.
  bool number(std::uint32_t& out) {
    if (!ok_ || end_ - at_ < 4) return ok_ = false;
    out = u32_at(bytes_, at_);
    at_ += 4;
    return true;
  }
  bool text(std::string& out) {
    std::uint32_t length = 0;
    // The length is checked against what remains before end_, so a damaged length such as
    // 0xFFFFFFFF fails here instead of reading past the records.
    if (!number(length) || end_ - at_ < length) return ok_ = false;
    out.assign(bytes_.substr(at_, length));
    at_ += length;
    return true;
  }
  bool ok() const { return ok_; }
  // Where the next read would start; after the last record it must equal the section offset.
  std::size_t position() const { return at_; }

 private:
  std::string_view bytes_;
  std::size_t at_, end_;
  bool ok_ = true;
};

// Field order must match add_entry exactly (address, fetched, expires, last_used, size, type, file
// name), which differs from CacheEntry's declaration order. The results of the single reads are
// ignored because a failed read fails every later one; in.ok() reports on the record as a whole.
bool read_entry(Reader& in, std::pair<std::string, CacheEntry>& out) {
  CacheEntry& entry = out.second;
  in.text(out.first);
  in.number(entry.fetched);
  in.number(entry.expires);
  in.number(entry.last_used);
  in.number(entry.size);
  in.text(entry.content_type);
  in.text(entry.file_name);
  return in.ok();
}

}  // namespace

std::optional<CacheDescription> parse_cache_description(std::string_view bytes) {
  // Every header field read below lies within the first 64 bytes, so this one check covers them
  // all.
  if (bytes.size() < CACHE_HEADER_SIZE) return std::nullopt;
  if (u32_at(bytes, VERSION_AT) != CACHE_FORMAT_VERSION) return std::nullopt;
  // The title with its NUL: a file of another program with the same version
  // word is not ours.
  if (bytes.substr(TITLE_AT, CACHE_DESCRIPTION_TITLE.size() + 1) !=
      std::string(CACHE_DESCRIPTION_TITLE) + '\0')
    return std::nullopt;
  const std::uint32_t entry_count = u32_at(bytes, ENTRIES_AT);
  const std::uint32_t pair_count = u32_at(bytes, PAIRS_AT);
  const std::size_t section_length = u32_at(bytes, SECTION_LENGTH_AT);
  const std::size_t section_offset = u32_at(bytes, SECTION_OFFSET_AT);
  // The section ends the file.
  if (section_offset < CACHE_HEADER_SIZE || section_offset > bytes.size() ||
      bytes.size() - section_offset != section_length)
    return std::nullopt;
  // The records lie between the header and the section; a count they cannot
  // hold is damage, found before anything is set aside for it.
  if (entry_count > (section_offset - CACHE_HEADER_SIZE) / SMALLEST_RECORD) return std::nullopt;
  // Each pair takes two tabs at least.
  if (pair_count > section_length / 2) return std::nullopt;

  CacheDescription description;
  // The resize comes only after the count was bounded by the space for records: with the section
  // at offset 304, at most (304 - 64) / 24 = 10 entries pass.
  description.entries.resize(entry_count);
  Reader records(bytes, CACHE_HEADER_SIZE, section_offset);
  for (auto& entry : description.entries)
    if (!read_entry(records, entry)) return std::nullopt;
  // The records must fill their space exactly; bytes left between the last record and the section
  // make the whole file count as damaged.
  if (records.position() != section_offset) return std::nullopt;

  std::string_view section = bytes.substr(section_offset, section_length);
  description.redirections.reserve(pair_count);
  // Each pair is location, tab, address, tab: "a\tb\tc\td\t" with a count of 2 gives (a, b) and
  // (c, d). A missing tab anywhere fails the whole parse.
  for (std::uint32_t i = 0; i < pair_count; ++i) {
    std::size_t first = section.find('\t');
    std::size_t second = first == std::string_view::npos ? first : section.find('\t', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    description.redirections.emplace_back(std::string(section.substr(0, first)),
                                          std::string(section.substr(first + 1, second - first - 1)));
    section.remove_prefix(second + 1);
  }
  // Bytes after the counted pairs are damage too, so the section must split into exactly
  // pair_count pairs.
  if (!section.empty()) return std::nullopt;
  return description;
}

CacheDescriptionWriter::CacheDescriptionWriter() {
  // The header starts zero-filled, so the byte after the title is the NUL the parser checks; the
  // version and counts are written only by finish().
  bytes_.assign(CACHE_HEADER_SIZE, '\0');
  std::memcpy(bytes_.data() + TITLE_AT, CACHE_DESCRIPTION_TITLE.data(),
              CACHE_DESCRIPTION_TITLE.size());
}

// Appended straight into the output in the parser's field order; no copy of the entries is kept.
void CacheDescriptionWriter::add_entry(std::string_view address, const CacheEntry& entry) {
  put_text(bytes_, address);
  put_u32(bytes_, entry.fetched);
  put_u32(bytes_, entry.expires);
  put_u32(bytes_, entry.last_used);
  put_u32(bytes_, entry.size);
  put_text(bytes_, entry.content_type);
  put_text(bytes_, entry.file_name);
  ++entry_count_;
}

bool CacheDescriptionWriter::add_redirection(std::string_view location, std::string_view address) {
  if (location.find('\t') != std::string_view::npos ||
      address.find('\t') != std::string_view::npos)
    return false;
  redirections_.append(location);
  redirections_.push_back('\t');
  redirections_.append(address);
  redirections_.push_back('\t');
  // Refused pairs are not counted, so pair_count_ always matches the pairs actually in the
  // section.
  ++pair_count_;
  return true;
}

std::string CacheDescriptionWriter::finish() {
  // The section offset is taken before the section is appended, so it is the header size plus all
  // records, and the section length then makes the file end exactly where the parser expects.
  put_u32_at(bytes_, VERSION_AT, CACHE_FORMAT_VERSION);
  put_u32_at(bytes_, ENTRIES_AT, entry_count_);
  put_u32_at(bytes_, PAIRS_AT, pair_count_);
  put_u32_at(bytes_, SECTION_LENGTH_AT, static_cast<std::uint32_t>(redirections_.size()));
  put_u32_at(bytes_, SECTION_OFFSET_AT, static_cast<std::uint32_t>(bytes_.size()));
  bytes_ += redirections_;
  redirections_.clear();
  return std::move(bytes_);
}

std::string serialize_cache_description(const CacheDescription& description) {
  CacheDescriptionWriter writer;
  for (const auto& [address, entry] : description.entries) writer.add_entry(address, entry);
  // The result of add_redirection is ignored: pairs holding a tab are left out of the file without
  // notice.
  for (const auto& [location, address] : description.redirections)
    writer.add_redirection(location, address);
  return writer.finish();
}

// Only letters and digits may fill the six stem characters, and only a listed extension may follow
// one dot: "sce0a1b2c" and "sce0a1b2c.gif" pass, but "sce0a1b2c.jpeg", "sce0a1b2" and "sce../../x"
// do not, so no accepted name holds a slash.
bool is_cache_file_name(std::string_view name) {
  constexpr std::size_t STEM = 9;  // "sce" and six
  if (name.size() < STEM || name.substr(0, 3) != "sce") return false;
  for (char c : name.substr(3, 6))
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  std::string_view rest = name.substr(STEM);
  if (rest.empty()) return true;
  if (rest.front() != '.') return false;
  for (const auto& row : EXTENSIONS)
    if (rest.substr(1) == row.extension) return true;
  return false;
}

// Parameters after ';' and trailing blanks are dropped, then the type is compared without regard
// to case and at full length: "Text/HTML ; charset=UTF-8" gives "htm", while "text/htmlx" or a
// type with leading blanks gives "". The result points into the static table.
std::string_view cache_extension_for(std::string_view content_type) {
  std::string_view type = content_type.substr(0, content_type.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  for (const auto& row : EXTENSIONS)
    if (type.size() == std::strlen(row.type) &&
        ::strncasecmp(type.data(), row.type, type.size()) == 0)
      return row.extension;
  return {};
}

}  // namespace brivna::retrieval
