#include "retrieval/local/file_sinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/app_context.h"
#include "platform/atomic_file.h"
#include "platform/messages.h"
#include "platform/unique_fd.h"
#include "retrieval/hooks.h"
#include "retrieval/load_status.h"
#include "retrieval/local/run_command.h"
#include "retrieval/names/anchor.h"

namespace brivna::retrieval {

LoadStatus FileSink::write(const char* data, std::size_t length) {
  while (fd_ >= 0 && length > 0 && !failed_) {
    ssize_t n = ::write(fd_, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      fail();
      break;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
  return failed_ ? LoadStatus::write_failed : LoadStatus::ok;
}

void FileSink::fail() { failed_ = true; }

LoadStatus FileSink::abort() {
  ended_ = true;
  return failed_ ? LoadStatus::write_failed : LoadStatus::ok;
}

bool FileSink::close(bool sync) {
  if (fd_ < 0) return true;
  bool ok = !sync || ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  return ok;
}

std::unique_ptr<ReplacingFileWriter> ReplacingFileWriter::create(const std::string& path) {
  auto target = platform::resolve_write_target(path);
  if (!target || platform::is_read_only_file(*target)) return nullptr;
  struct stat st;
  bool exists = ::stat(target->c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return nullptr;
  std::string pattern = *target + ".XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // Keep the permissions of the file being replaced.
  ::fchmod(fd, exists ? (st.st_mode & 0777) : 0644);
  bool in_place = exists && st.st_nlink > 1;
  return std::unique_ptr<ReplacingFileWriter>(
      new ReplacingFileWriter(fd, pattern, *target, in_place));
}

LoadStatus ReplacingFileWriter::abort() {
  LoadStatus status = FileSink::abort();
  // Everything is on the disk before the old file goes.
  if (status == LoadStatus::ok && !close(true)) {
    fail();
    status = LoadStatus::write_failed;
  }
  return status;
}

// A file that other hard links share gets the finished temporary file's
// content written over its own (the copy truncates and rewrites the target,
// keeping its inode), so every name keeps seeing it; any other is replaced
// by a rename.
bool ReplacingFileWriter::replace_target() {
  if (!in_place_) return ::rename(temporary_.c_str(), target_.c_str()) == 0;
  std::error_code error;
  bool ok = std::filesystem::copy_file(temporary_, target_,
                                       std::filesystem::copy_options::overwrite_existing, error);
  platform::UniqueFd written(::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  ok = ok && written && ::fsync(written.get()) == 0 && written.close() == 0;
  ::unlink(temporary_.c_str());
  return ok;
}

ReplacingFileWriter::~ReplacingFileWriter() {
  bool ok = ended() && !failed();
  ok = close(true) && ok;
  // A transfer that broke off leaves the old file alone.
  if (!ok || !replace_target()) ::unlink(temporary_.c_str());
}

FileWriter::~FileWriter() {
  close();
  // A viewer is never shown half a document.
  if (failed()) return;
  if (command_) run_command(*command_, file_);
  if (second_command_) run_command(*second_command_, file_);
}

HotlistWriter::~HotlistWriter() {
  close();
  if (failed()) return;
  if (!path_.empty() && retrieval_hooks().open_hotlist) retrieval_hooks().open_hotlist(path_);
}

std::string WriteAndPostDDE::notice_item(const std::string& path, const std::string& url,
                                         const std::string& mime_type, long window_id) {
  return "\"" + path + "\",\"" + url + "\",\"" + mime_type + "\",\"" +
         std::to_string(window_id) + "\"";
}

WriteAndPostDDE::~WriteAndPostDDE() {
  close();
  if (failed()) return;
  const RetrievalHooks& hooks = retrieval_hooks();
  if (service_.empty() || !hooks.active_view_window || !hooks.post_view_document) return;
  auto window = hooks.active_view_window();
  if (!window) return;
  hooks.post_view_document(service_, "WWW_ViewDocFile",
                           notice_item(path_, url_, mime_type_, *window));
}

ExecWriter::~ExecWriter() {
  using namespace platform;
  close();
  if (failed()) return;
  // A downloaded program runs only on the user's explicit yes, signed or not.
  int answer;
  if (anchor_ && anchor_->secure && !anchor_->signer.empty())
    answer = show_message_formatted(MSG_RUN_SIGNED, MB_OKCANCEL | MB_ICONQUESTION, anchor_->signer);
  else
    answer = show_message_by_number(MSG_RUN_DOWNLOADED, MB_OKCANCEL | MB_ICONQUESTION);
  if (answer != IDOK) return;
  ::chmod(path_.c_str(), 0700);
  run_command("%s", path_);
}

}  // namespace brivna::retrieval
