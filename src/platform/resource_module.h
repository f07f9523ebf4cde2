// The language resource module: one data file holding every numbered string,
// menu, dialog, bitmap, icon, cursor and data resource, keyed by kind and
// number (or by name, for named bitmaps). No code is ever loaded from it.
//
// File layout (all integers little-endian u32):
//   "BRIVNLS1"  count
//   count x { kind  id  name_length  data_length  name-bytes  data-bytes }
// id is the resource number; named resources have id 0 and a name.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace brivna::platform {

enum class ResourceKind : std::uint32_t {
  String = 1,
  Menu = 2,    // XRC document holding a wxMenuBar or wxMenu named by its number
  Dialog = 3,  // XRC document holding a wxDialog named by its number
  Bitmap = 4,  // PNG
  Icon = 5,    // PNG
  Cursor = 6,  // PNG; the hot spot in the name "x,y"
  Accelerators = 7,
  Data = 8,
};

struct ResourceKey {
  ResourceKind kind;
  std::uint32_t id;
  std::string name;
  auto operator<=>(const ResourceKey&) const = default;
};

class ResourceModule {
 public:
  // Reads a module file; false (and an empty module) when it is missing or
  // malformed.
  bool load(const std::string& path);
  bool loaded() const { return !path_.empty(); }
  const std::string& path() const { return path_; }

  void add(ResourceKind kind, std::uint32_t id, std::string_view name, std::string data);
  std::optional<std::string_view> find(ResourceKind kind, std::uint32_t id) const;
  std::optional<std::string_view> find(ResourceKind kind, std::string_view name) const;
  std::optional<std::string> string(int id) const;
  const std::map<ResourceKey, std::string>& entries() const { return entries_; }

  // Serialises to the file layout above (atomically replaced).
  bool save(const std::string& path) const;
  // Parses an image of the file; false when malformed.
  bool parse(std::string_view bytes);

 private:
  std::string path_;
  std::map<ResourceKey, std::string> entries_;
};

// The module's file name for an executable: the executable's base name,
// padded with "RES" or ending in "R", plus ".NLS".
std::string derive_language_module_name(std::string_view executable_path);

}  // namespace brivna::platform
