// Sinks that write a document to a file they own. abort() reports ok; what
// happens afterwards (running a viewer, opening the hotlist) happens when the
// sink is destroyed, after the file is closed.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

struct Anchor;

// Writes to fd and closes it on destruction. A write that fails (a full
// disk) returns LoadStatus::write_failed, which ends the load, and so does
// every write after it; abort() then reports it too, and what would run
// after the file is written does not.
class FileSink : public Stream {
 public:
  explicit FileSink(int fd) : fd_(fd) {}
  ~FileSink() override { close(); }
  LoadStatus abort() override;
  [[nodiscard]] LoadStatus write(const char* data, std::size_t length) override;
  bool failed() const { return failed_; }

 protected:
  // Closes the file; false when closing (or syncing, when asked) failed.
  bool close(bool sync = false);
  // Marks the sink failed.
  void fail();
  int fd() const { return fd_; }
  // abort() was called: all the document arrived.
  bool ended() const { return ended_; }

 private:
  int fd_;
  bool failed_ = false;
  bool ended_ = false;
};

// After closing, runs its command and then its second command, each with
// "%s" standing for file.
class FileWriter : public FileSink {
 public:
  FileWriter(int fd, std::string file, std::optional<std::string> command = std::nullopt,
             std::optional<std::string> second_command = std::nullopt)
      : FileSink(fd), file_(std::move(file)), command_(std::move(command)),
        second_command_(std::move(second_command)) {}
  ~FileWriter() override;
  const char* class_name() const override { return "FileWriter"; }

 private:
  std::string file_;
  std::optional<std::string> command_, second_command_;
};

// Writes beside the file that `path` names (the end of its symbolic links)
// and, when released after the whole document arrived and every write went
// well, replaces that file with what was written; a link stays a link. A
// file with other hard links is overwritten in place instead, so that every
// name keeps seeing it. A failed or unfinished write leaves the file as it
// was.
class ReplacingFileWriter : public FileSink {
 public:
  static std::unique_ptr<ReplacingFileWriter> create(const std::string& path);
  ~ReplacingFileWriter() override;
  LoadStatus abort() override;
  const char* class_name() const override { return "FileWriter"; }

 private:
  ReplacingFileWriter(int fd, std::string temporary, std::string target, bool in_place)
      : FileSink(fd), temporary_(std::move(temporary)), target_(std::move(target)),
        in_place_(in_place) {}
  bool replace_target();
  std::string temporary_, target_;
  bool in_place_;
};

// After closing, opens the saved hotlist in the hotlist manager.
class HotlistWriter : public FileSink {
 public:
  HotlistWriter(int fd, std::string path) : FileSink(fd), path_(std::move(path)) {}
  ~HotlistWriter() override;
  const char* class_name() const override { return "HotlistWriter"; }

 private:
  std::string path_;
};

// After closing, runs the downloaded program, but only when the user agrees.
class ExecWriter : public FileSink {
 public:
  ExecWriter(int fd, const Anchor* anchor, std::string path)
      : FileSink(fd), anchor_(anchor), path_(std::move(path)) {}
  ~ExecWriter() override;
  const char* class_name() const override { return "ExecWriter"; }

 private:
  const Anchor* anchor_;
  std::string path_;
};

// After closing, tells the viewer program that registered for the type
// where the document is (the view delivers the notice).
class WriteAndPostDDE : public FileSink {
 public:
  WriteAndPostDDE(int fd, std::string path, std::string url, std::string mime_type,
                  std::string service)
      : FileSink(fd), path_(std::move(path)), url_(std::move(url)),
        mime_type_(std::move(mime_type)), service_(std::move(service)) {}
  ~WriteAndPostDDE() override;
  const char* class_name() const override { return "WriteAndPostDDE"; }

  // The notice's item: "path","url","type","window id".
  static std::string notice_item(const std::string& path, const std::string& url,
                                 const std::string& mime_type, long window_id);

 private:
  std::string path_, url_, mime_type_, service_;
};


constexpr int MSG_RUN_DOWNLOADED = 57;
constexpr int MSG_RUN_SIGNED = 58;

}  // namespace brivna::retrieval
