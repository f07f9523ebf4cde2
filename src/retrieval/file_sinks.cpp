/*
 * Destructors of the file sinks: each closes its file first and only then acts on the finished
 * file, by renaming it into place, running commands on it, opening it as a hotlist, posting it to
 * a viewer, or running it once the user agrees. The optional actions go through the shared
 * SinkHooks, and each is skipped while its hook is unset.
 */
#include "retrieval/file_sinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "retrieval/anchor.h"
#include "retrieval/run_command.h"

namespace brivna::retrieval {

// Built on first call and shared by every sink.
SinkHooks& sink_hooks() {
  static SinkHooks hooks;
  return hooks;
}

void FileSink::write(const char* data, std::size_t length) {
  // Loops over short writes and retries on EINTR; an error or a zero-byte write sets failed_,
  // after which every later write is dropped.
  while (fd_ >= 0 && length > 0 && !failed_) {
    ssize_t n = ::write(fd_, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      failed_ = true;
      break;
    }
    data += n;
    length -= static_cast<std::size_t>(n);
  }
}

bool FileSink::close(bool sync) {
  if (fd_ < 0) return true;
  // The descriptor is closed even when fsync fails, and set to -1 so that a second close returns
  // true.
  bool ok = !sync || ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  return ok;
}

std::unique_ptr<ReplacingFileWriter> ReplacingFileWriter::create(const std::string& path) {
  std::string pattern = path + ".XXXXXX";
  // The temporary sits beside the final path, so the rename stays within one directory; mkstemp
  // fills in the six X's and opens the file.
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) return nullptr;
  // Keep the permissions of the file being replaced.
  struct stat st;
  ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  return std::unique_ptr<ReplacingFileWriter>(new ReplacingFileWriter(fd, pattern, path));
}

ReplacingFileWriter::~ReplacingFileWriter() {
  bool ok = !failed();
  ok = close(true) && ok;
  // A failed write, fsync or close unlinks the temporary and leaves the old file untouched.
  if (!ok || ::rename(temporary_.c_str(), path_.c_str()) != 0) ::unlink(temporary_.c_str());
}

FileWriter::~FileWriter() {
  close();
  // The commands run after close, first command_ and then second_command_, each given the finished
  // file.
  if (command_) run_command(*command_, file_);
  if (second_command_) run_command(*second_command_, file_);
}

HotlistWriter::~HotlistWriter() {
  close();
  if (!path_.empty() && sink_hooks().open_hotlist) sink_hooks().open_hotlist(path_);
}

std::string WriteAndPostDDE::notice_item(const std::string& path, const std::string& url,
                                         const std::string& mime_type, long window_id) {
  // Four quoted fields joined by commas: ("/tmp/a", "u", "image/gif", 7) gives
  // "/tmp/a","u","image/gif","7".
  return "\"" + path + "\",\"" + url + "\",\"" + mime_type + "\",\"" +
         std::to_string(window_id) + "\"";
}

WriteAndPostDDE::~WriteAndPostDDE() {
  close();
  const SinkHooks& hooks = sink_hooks();
  // Nothing is posted when no service was given, when either hook is missing, or when no view is
  // active.
  if (service_.empty() || !hooks.active_view_window || !hooks.post_view_document) return;
  auto window = hooks.active_view_window();
  if (!window) return;
  hooks.post_view_document(service_, "WWW_ViewDocFile",
                           notice_item(path_, url_, mime_type_, *window));
}

ExecWriter::~ExecWriter() {
  using namespace platform;
  close();
  // A downloaded program runs only on the user's explicit yes, signed or not.
  int answer;
  // The signer's name is shown only for a secure anchor with a named signer; any answer but OK
  // leaves the file unrun and its mode unchanged.
  if (anchor_ && anchor_->secure && !anchor_->signer.empty())
    answer = show_message_formatted(MSG_RUN_SIGNED, MB_OKCANCEL | MB_ICONQUESTION, anchor_->signer);
  else
    answer = show_message_by_number(MSG_RUN_DOWNLOADED, MB_OKCANCEL | MB_ICONQUESTION);
  if (answer != IDOK) return;
  ::chmod(path_.c_str(), 0700);
  run_command("%s", path_);
}

}  // namespace brivna::retrieval
