/*
 * Reads and writes the language resource module: load reads the whole file and hands it to parse,
 * which fills the ordered map through add, and save writes that map back in key order. Lookups go
 * by kind plus number or kind plus name. A failed load or parse leaves no entries and path_ empty,
 * so loaded() stays false.
 */
#include "platform/resource_module.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/atomic_file.h"

namespace brivna::platform {

namespace {

constexpr std::string_view MAGIC = "BRIVNLS1";

// Little-endian: 0x01020304 is written as the bytes 04 03 02 01.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Consumes the four bytes only on success; fewer left means the image is truncated.
bool get_u32(std::string_view& in, std::uint32_t& v) {
  if (in.size() < 4) return false;
  v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  in.remove_prefix(4);
  return true;
}

}  // namespace

void ResourceModule::add(ResourceKind kind, std::uint32_t id, std::string_view name, std::string data) {
  entries_[ResourceKey{kind, id, std::string(name)}] = std::move(data);
}

std::optional<std::string_view> ResourceModule::find(ResourceKind kind, std::uint32_t id) const {
  // Numbered resources carry an empty name, so this key matches only them.
  auto it = entries_.find(ResourceKey{kind, id, {}});
  if (it == entries_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string_view> ResourceModule::find(ResourceKind kind, std::string_view name) const {
  // Named resources carry id 0, which parse insists on for files.
  auto it = entries_.find(ResourceKey{kind, 0, std::string(name)});
  if (it == entries_.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::optional<std::string> ResourceModule::string(int id) const {
  // A negative id would wrap to a huge unsigned number, so it is treated as absent.
  if (id < 0) return std::nullopt;
  auto found = find(ResourceKind::String, static_cast<std::uint32_t>(id));
  if (!found) return std::nullopt;
  return std::string(*found);
}

bool ResourceModule::parse(std::string_view bytes) {
  entries_.clear();
  if (bytes.substr(0, MAGIC.size()) != MAGIC) return false;
  bytes.remove_prefix(MAGIC.size());
  std::uint32_t count = 0;
  if (!get_u32(bytes, count)) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t kind, id, name_length, data_length;
    if (!get_u32(bytes, kind) || !get_u32(bytes, id) || !get_u32(bytes, name_length) ||
        !get_u32(bytes, data_length))
      break;
    // Subtracting from the bytes left keeps name_length + data_length from overflowing.
    if (name_length > bytes.size() || data_length > bytes.size() - name_length) break;
    if (name_length > 0 && id != 0) break;  // named resources have no number
    std::string_view name = bytes.substr(0, name_length);
    std::string data(bytes.substr(name_length, data_length));
    bytes.remove_prefix(static_cast<size_t>(name_length) + data_length);
    add(static_cast<ResourceKind>(kind), id, name, std::move(data));
    // Success only when the last declared entry ends exactly at the end of the image; trailing
    // bytes fall out of the loop as damage.
    if (i + 1 == count && bytes.empty()) return true;
  }
  if (count == 0 && bytes.empty()) return true;
  // A damaged module is refused whole.
  entries_.clear();
  return false;
}

bool ResourceModule::load(const std::string& path) {
  path_.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (!parse(buffer.str())) return false;
  path_ = path;
  return true;
}

bool ResourceModule::save(const std::string& path) const {
  std::string out(MAGIC);
  put_u32(out, static_cast<std::uint32_t>(entries_.size()));
  for (const auto& [key, data] : entries_) {
    put_u32(out, static_cast<std::uint32_t>(key.kind));
    put_u32(out, key.id);
    put_u32(out, static_cast<std::uint32_t>(key.name.size()));
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    out += key.name;
    out += data;
  }
  return write_file_atomically(path, out, 0644);
}

std::string derive_language_module_name(std::string_view executable_path) {
  auto slash = executable_path.find_last_of('/');
  std::string base(slash == std::string_view::npos ? executable_path : executable_path.substr(slash + 1));
  auto dot = base.find_last_of('.');
  if (dot != std::string::npos && dot != 0) base.erase(dot);
  // Example: BRIVNAXE becomes BRIVNAXR; BRIVNARR walks back to the A at index 5, giving BRIVNRRR;
  // a name of eight R's is left as it is.
  if (base.size() == 8) {
    // The last character becomes 'R'; when it already is, the character
    // before the trailing run of 'R's does.
    size_t pos = base.size() - 1;
    if (base[pos] == 'R') {
      while (pos > 0 && base[pos] == 'R') --pos;
      if (base[pos] != 'R') base[pos] = 'R';
    } else {
      base[pos] = 'R';
    }
  } else if (base.size() < 8) {
    // brivna becomes brivnaRE and kel becomes kelRES; names longer than eight characters stay
    // unchanged.
    for (char c : std::string_view("RES")) {
      if (base.size() >= 8) break;
      base.push_back(c);
    }
  }
  return base + ".NLS";
}

}  // namespace brivna::platform
