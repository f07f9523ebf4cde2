#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace brivna::platform {

namespace {

// The kernel's own limit for a chain of links.
constexpr int MAX_LINK_HOPS = 40;

bool fail(int* error, int reason) {
  if (error) *error = reason;
  return false;
}

std::string directory_part(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The rule of the kernel's protected_symlinks, which our own link following
// would otherwise step around: in a sticky, world-writable directory only
// links of our own or of the directory's owner are followed.
bool may_follow(const std::string& link, const struct stat& link_stat) {
  struct stat dir {};
  if (::stat(directory_part(link).c_str(), &dir) != 0) return false;
  bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
  uid_t me = ::geteuid();
  return !shared || link_stat.st_uid == me || link_stat.st_uid == dir.st_uid;
}

std::optional<std::string> read_link(const std::string& path) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return std::nullopt;
    if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

std::optional<std::string> resolve_write_target(const std::string& path, int* error) {
  std::string current = path;
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0) {
      // Nothing there yet: the write creates it (a dangling link's target too).
      if (errno == ENOENT) return current;
      fail(error, errno);
      return std::nullopt;
    }
    if (!S_ISLNK(st.st_mode)) return current;
    if (hops == MAX_LINK_HOPS) {
      fail(error, ELOOP);
      return std::nullopt;
    }
    if (!may_follow(current, st)) {
      fail(error, EPERM);
      return std::nullopt;
    }
    std::optional<std::string> text = read_link(current);
    if (!text || text->empty()) {
      fail(error, text ? ENOENT : errno);
      return std::nullopt;
    }
    if ((*text)[0] == '/') {
      current = *text;
    } else {
      std::size_t slash = current.rfind('/');
      current = slash == std::string::npos ? *text : current.substr(0, slash + 1) + *text;
    }
  }
}

bool is_read_only(const std::string& path, const struct stat& st) {
  // Root may write anything, so the mode bits are the only sign of the
  // owner's wish; for everyone else the system's answer also counts (ACLs,
  // files of other users, read-only mounts).
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return false;
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

bool is_read_only_file(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  return is_read_only(path, st);
}

std::unique_ptr<AtomicFile> AtomicFile::open(const std::string& path, unsigned mode,
                                             ModeRule rule, int* error) {
  std::optional<std::string> target = resolve_write_target(path, error);
  if (!target) return nullptr;
  struct stat old {};
  bool exists = ::lstat(target->c_str(), &old) == 0;
  if (!exists && errno != ENOENT) return fail(error, errno), nullptr;
  if (exists) {
    if (S_ISDIR(old.st_mode)) return fail(error, EISDIR), nullptr;
    // A device or a pipe is not a file content can replace.
    if (!S_ISREG(old.st_mode)) return fail(error, EINVAL), nullptr;
    if (is_read_only(*target, old)) return fail(error, EACCES), nullptr;
  }

  std::string name = *target + ".XXXXXX";
  UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
  if (!fd) return fail(error, errno), nullptr;
  const int made_fd = fd.get();
  // Owner first: changing it clears set-id bits, and the mode comes after.
  if (exists) {
    struct stat made {};
    if (::fstat(made_fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid)) {
      if (::fchown(made_fd, old.st_uid, old.st_gid) != 0) (void)::fchown(made_fd, -1, old.st_gid);
    }
  }
  mode_t bits = exists && rule == ModeRule::keep_existing ? (old.st_mode & 0777) : (mode & 07777);
  if (::fchmod(made_fd, bits) != 0) {
    int reason = errno;
    fd.reset();
    ::unlink(name.c_str());
    return fail(error, reason), nullptr;
  }
  return std::unique_ptr<AtomicFile>(
      new AtomicFile(std::move(fd), std::move(name), std::move(*target)));
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
  fd_.reset();
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

bool AtomicFile::write(std::string_view data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (!failed_ && fd_ && left > 0) {
    ssize_t n = ::write(fd_.get(), p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return !failed_ && fd_.valid();
}

bool AtomicFile::commit() {
  bool ok = !failed_ && fd_ && ::fsync(fd_.get()) == 0;
  // A failed close can mean the data never reached the disk.
  if (fd_) ok = fd_.close() == 0 && ok;
  ok = ok && ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (ok) temporary_.clear();
  discard();
  return ok;
}

bool write_file_atomically(const std::string& path, std::string_view content, unsigned mode,
                           ModeRule rule, int* error) {
  std::unique_ptr<AtomicFile> file = AtomicFile::open(path, mode, rule, error);
  if (!file) return false;
  if (!file->write(content) || !file->commit()) return fail(error, errno);
  return true;
}

}  // namespace brivna::platform
