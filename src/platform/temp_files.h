// The private temporary directory of one run and the files made in it.
// The directory is made with mkdtemp (mode 0700) under $TEMP, $TMP, $TMPDIR
// or /tmp, in that order, and removed with everything in it at shut-down.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivna::platform {

class TempDirectory {
 public:
  TempDirectory() = default;
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  // Creates the directory on first use; "" when it could not be made.
  const std::string& path();
  bool exists() const { return !path_.empty(); }

  // Every temporary file made during the run, in creation order.
  const std::vector<std::string>& files() const { return files_; }
  void remember(std::string file_path) { files_.push_back(std::move(file_path)); }

  // Deletes the remembered files (failures ignored), then the directory and
  // whatever else is left inside it.
  void remove_all();

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// The short "8.3" form of the last path segment of name: every character of
// the base name and of the extension that is not an ASCII letter or digit
// becomes '_', the base is cut to 8 characters and the extension to 3.
// An empty name gives "kelbri.tmp"; a name starting with "news:" gives "news.htm".
std::string short_file_name(std::string_view name);

// The next candidate after base name `stem` collides: trailing digits + 1,
// written over the end of the stem so the base stays within 8 characters
// ("report" -> "report1", "report9" -> "report10", "longname" -> "longnam1").
std::string next_collision_name(std::string_view short_name);

// Creates a new empty file named after `name` (see short_file_name) inside
// `dir`, with O_CREAT | O_EXCL | O_NOFOLLOW and mode 0600, stepping through
// next_collision_name while the name exists. Returns the open descriptor and
// its path, or fd -1 when no file could be made.
struct CreatedFile {
  int fd = -1;
  std::string path;
};
CreatedFile create_unique_file(const std::string& dir, std::string_view name);

// Just the free name that create_unique_file would take (for a proposed name
// shown in a save dialog); nothing is created.
std::string unique_file_path(const std::string& dir, std::string_view name);

}  // namespace brivna::platform
