// Builds a language module from its source folder:
//   strings*.txt         "NUMBER<TAB>text" per line; \n, \t and \\ escapes; '#' comments
//                        (one file per subsystem; a number may be defined once)
//   menus/N.xrc          menu resource N          dialogs/N.xrc   dialog resource N
//   bitmaps/NAME.png     bitmap N (numeric name) or named bitmap
//   icons/, cursors/     the same for icons and cursors
//   accelerators/N.txt   accelerator table N      data/N.*        custom data resource N
// Usage: nlspack SOURCE_DIR OUTPUT_FILE
#include <algorithm>
#include <cstdlib>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/resource_module.h"

namespace fs = std::filesystem;
using brivna::platform::ResourceKind;
using brivna::platform::ResourceModule;

namespace {

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// A backslash before n or t gives a newline or tab, and before any other character gives that
// character, so "\\" gives one backslash; a backslash at the very end is kept as it is.
std::string unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      char c = text[++i];
      out.push_back(c == 'n' ? '\n' : c == 't' ? '\t' : c);
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool add_strings(ResourceModule& module, const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  int line_number = 0;
  while (std::getline(in, line)) {
    ++line_number;
    // '#' counts as a comment only in the first column; later on the line it is part of the text.
    if (line.empty() || line[0] == '#') continue;
    auto tab = line.find('\t');
    char* end = nullptr;
    long id = std::strtol(line.c_str(), &end, 10);
    // The number must end exactly at the first tab: "12 x" has no tab and "12x<TAB>x" stops short
    // of it, so both lines are refused, and so is a negative number.
    if (tab == std::string::npos || end != line.c_str() + tab || id < 0) {
      std::cerr << file.string() << ":" << line_number << ": expected NUMBER<TAB>text\n";
      return false;
    }
    // All strings files feed one module, so a number used again in any later file is refused; the
    // first error ends the build with status 1 before anything is written.
    if (module.find(ResourceKind::String, static_cast<std::uint32_t>(id))) {
      std::cerr << file.string() << ":" << line_number << ": string " << id << " defined twice\n";
      return false;
    }
    module.add(ResourceKind::String, static_cast<std::uint32_t>(id), "",
               unescape(std::string_view(line).substr(tab + 1)));
  }
  return true;
}

// A folder that does not exist is skipped; a file whose stem is all digits becomes that number
// with no name, e.g. "3.png" gives id 3, and any other stem becomes a named resource with id 0.
// The extension is ignored, so "3.png" and "3.bmp" both claim id 3.
void add_folder(ResourceModule& module, const fs::path& folder, ResourceKind kind) {
  if (!fs::is_directory(folder)) return;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string stem = entry.path().stem().string();
    char* end = nullptr;
    long id = std::strtol(stem.c_str(), &end, 10);
    bool numeric = !stem.empty() && *end == '\0' && id >= 0;
    module.add(kind, numeric ? static_cast<std::uint32_t>(id) : 0, numeric ? "" : stem,
               read_file(entry.path()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: nlspack SOURCE_DIR OUTPUT_FILE\n";
    return 2;
  }
  fs::path source = argv[1];
  ResourceModule module;
  std::vector<fs::path> string_files;
  for (const auto& entry : fs::directory_iterator(source)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("strings") && name.ends_with(".txt")) string_files.push_back(entry.path());
  }
  // Sorted so that files load in a fixed order and a number defined twice is always reported
  // against the same file: "strings.txt" sorts before "strings_net.txt" because '.' comes before
  // '_'.
  std::sort(string_files.begin(), string_files.end());
  for (const auto& file : string_files)
    if (!add_strings(module, file)) return 1;
  add_folder(module, source / "menus", ResourceKind::Menu);
  add_folder(module, source / "dialogs", ResourceKind::Dialog);
  add_folder(module, source / "bitmaps", ResourceKind::Bitmap);
  add_folder(module, source / "icons", ResourceKind::Icon);
  add_folder(module, source / "cursors", ResourceKind::Cursor);
  add_folder(module, source / "accelerators", ResourceKind::Accelerators);
  add_folder(module, source / "data", ResourceKind::Data);
  // Exit status is 2 for wrong usage, and 1 for a bad strings file or a failed write.
  if (!module.save(argv[2])) {
    std::cerr << "nlspack: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
