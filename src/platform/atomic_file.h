// Replacing a file so that a reader sees either the old or the new content,
// never a half-written one.
//
// The name a caller writes to may be a symbolic link (a settings file kept in
// a dotfiles repository, a download saved over a link): the new content goes
// to the file the link points at, and the link stays. A file marked
// read-only is never replaced, whoever we run as.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_fd.h"

namespace brivna::platform {

// The file a write to path lands on: path itself, or the end of its chain of
// symbolic links (which need not exist yet). Relative link text counts from
// the link's own directory. Fails (errno-style reason in *error) with ELOOP
// for a chain longer than 40 links, and with EPERM for a link another user
// planted in a shared sticky directory (such as /tmp), which is not followed.
std::optional<std::string> resolve_write_target(const std::string& path, int* error = nullptr);

// True for a file we must not change: no write permission bit applies to us
// (checked on the mode bits themselves, so this holds for root too), or the
// system refuses us write access. st is the file's own stat (not a link's).
bool is_read_only(const std::string& path, const struct stat& st);
// Same, for a name that may be a link; false when nothing exists there.
bool is_read_only_file(const std::string& path);

// How a replacement gets its permission bits.
enum class ModeRule {
  always,         // the given mode, whatever the old file had
  keep_existing,  // the old file's permission bits (set-id bits dropped);
                  // the given mode only for a new file
};

// A new file beside the target, renamed over it on commit. The replacement
// keeps the old file's owner and group where we are allowed to set them.
// Without commit (or when it fails), the temporary file is removed and the
// target is left as it was.
class AtomicFile {
 public:
  // Reasons for a failed open, besides the errno of the failing call:
  // EACCES for a read-only target, EISDIR or EINVAL for a target that is a
  // directory or no regular file, and those of resolve_write_target.
  static std::unique_ptr<AtomicFile> open(const std::string& path, unsigned mode,
                                          ModeRule rule = ModeRule::always, int* error = nullptr);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The descriptor of the temporary file, for callers that write themselves.
  int fd() const { return fd_.get(); }
  // The resolved file that commit replaces.
  const std::string& target() const { return target_; }
  // Writes all of data; false (and every later write and commit fail) on error.
  bool write(std::string_view data);
  // Syncs, closes and renames over the target. False leaves the target as it
  // was; the temporary file is gone either way.
  bool commit();

 private:
  AtomicFile(UniqueFd fd, std::string temporary, std::string target)
      : fd_(std::move(fd)), temporary_(std::move(temporary)), target_(std::move(target)) {}
  void discard();

  UniqueFd fd_;
  std::string temporary_;
  std::string target_;
  bool failed_ = false;
};

// Writes content to a new file beside the target of path, syncs it and
// renames it over the target. Returns false, leaving the target as it was,
// on any failure (the reason in *error when given).
bool write_file_atomically(const std::string& path, std::string_view content, unsigned mode,
                           ModeRule rule = ModeRule::always, int* error = nullptr);

}  // namespace brivna::platform
