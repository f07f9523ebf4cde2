#include "app/dump.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "html/model/document_source.h"
#include "html/text/text_dump.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"
#include "platform/settings_store.h"
#include "platform/terminal_text.h"
#include "protocols/hooks.h"
#include "retrieval/load_status.h"
#include "retrieval/streams/stream.h"
#include "retrieval/transfer_state.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/core_modules.h"
#include "shell/subsystem_lifecycle.h"

namespace brivna::app {

namespace {

constexpr const char* USAGE =
    "usage: brivna --dump [--width N] [--timeout SECONDS] [-i SETTINGS-FILE] ADDRESS\n";
// Without a window there is no Stop: a server that stays silent this long
// (no byte, no connection) ends the dump. 0 waits without limit.
constexpr int DEFAULT_TIMEOUT_SECONDS = 60;
constexpr int MAX_TIMEOUT_SECONDS = 24 * 60 * 60;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// The dump's text goes to a terminal more often than not: whatever the
// document holds (a plain-text file, a binary of unknown type), no control
// character but line feed and tab gets there.
class StandardOutput : public retrieval::Stream {
 public:
  retrieval::LoadStatus abort() override {
    std::string tail;
    filter_.finish(tail);
    std::fwrite(tail.data(), 1, tail.size(), stdout);
    std::fflush(stdout);
    return retrieval::LoadStatus::done;
  }
  // written counts the bytes of text the document gives; it outlives the
  // stream, which the chain destroys when the document ends.
  explicit StandardOutput(std::size_t& written) : written_(written) {}
  // What standard output does with the text never fails the load.
  retrieval::LoadStatus write(const char* data, std::size_t length) override {
    written_ += length;
    safe_.clear();
    filter_.filter({data, length}, safe_);
    std::fwrite(safe_.data(), 1, safe_.size(), stdout);
    return retrieval::LoadStatus::ok;
  }
  const char* class_name() const override { return "StandardOutput"; }

 private:
  std::size_t& written_;
  platform::TerminalFilter filter_;
  std::string safe_;
};

struct DumpRequest {
  int width = 78;
  int timeout_seconds = DEFAULT_TIMEOUT_SECONDS;
  std::vector<std::string> words;  // the rest, for the ordinary command line
};

bool parse_width(std::string_view text, int& width) {
  char* end = nullptr;
  std::string copy(text);
  long value = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || value < html::MIN_TEXT_WIDTH || value > html::MAX_TEXT_WIDTH)
    return false;
  width = static_cast<int>(value);
  return true;
}

bool parse_timeout(std::string_view text, int& seconds) {
  char* end = nullptr;
  std::string copy(text);
  long value = std::strtol(copy.c_str(), &end, 10);
  if (copy.empty() || *end != '\0' || value < 0 || value > MAX_TIMEOUT_SECONDS) return false;
  seconds = static_cast<int>(value);
  return true;
}

bool parse(int argc, char** argv, DumpRequest& request) {
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--dump") continue;
    if (word == "--width") {
      if (++i >= argc || !parse_width(argv[i], request.width)) return false;
    } else if (word.substr(0, 8) == "--width=") {
      if (!parse_width(word.substr(8), request.width)) return false;
    } else if (word == "--timeout") {
      if (++i >= argc || !parse_timeout(argv[i], request.timeout_seconds)) return false;
    } else if (word.substr(0, 10) == "--timeout=") {
      if (!parse_timeout(word.substr(10), request.timeout_seconds)) return false;
    } else {
      request.words.emplace_back(word);
    }
  }
  return true;
}

std::string executable_path() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "brivna";
}

// The language module, for the texts of messages; found where the window
// program looks for it. Without one, messages fall back to plain English.
void load_language_module() {
  shell::Application application;
  for (const std::string& candidate : application.language_module_candidates(executable_path()))
    if (platform::app().resources.load(candidate)) break;
  if (auto title = platform::app().resources.string(shell::STRING_TITLE)) platform::app().app_name = *title;
}

int dump(const std::string& word, int width) {
  std::error_code ec;
  std::string address = shell::url_for_word(word, std::filesystem::current_path(ec).string());
  if (address.empty()) {
    std::fprintf(stderr, "brivna: %s names no file or address\n", word.c_str());
    return EXIT_FAILED;
  }
  std::size_t printed = 0;
  // A server's error page that gave text was the document: it is printed,
  // and no message follows it.
  protocols::protocol_hooks().claim_error_page = [&printed](retrieval::Anchor&) {
    return printed > 0;
  };
  html::TextOptions options;
  options.width = width;
  if (const platform::SettingsRecord* settings = platform::app().settings)
    options.table_layout = settings->table_layout;
  bool delivered = html::dump_document(address, options, std::make_unique<StandardOutput>(printed));
  protocols::protocol_hooks().claim_error_page = nullptr;
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    std::fprintf(stderr, "brivna: the text could not be written: %s\n", std::strerror(errno));
    return EXIT_FAILED;
  }
  return delivered ? 0 : EXIT_FAILED;
}

// A dump builds one document, writes it and ends. Its heap is given room
// to grow in one piece that the kernel may back with 2 MB pages (where the
// system allows them on request): a long page is then built with a few
// hundred page faults instead of thousands, about a quarter of the time on
// a 5 MB page. The room is address space only: memory is taken as it is
// used, as before. Large blocks stay on the heap for the same reason.
void give_the_heap_room() {
  constexpr std::size_t ROOM = std::size_t{64} << 20;
  constexpr std::uintptr_t PAGE = 4096;
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TOP_PAD, static_cast<int>(ROOM));
  // One allocation past what the heap holds makes it grow by the room now.
  void* volatile grow = std::malloc(std::size_t{1} << 20);
  std::free(grow);
  const auto end = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  if (end == static_cast<std::uintptr_t>(-1) || end < ROOM) return;
  const std::uintptr_t start = (end - ROOM) & ~(PAGE - 1);
  // Advice only: without large pages nothing changes.
  ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

}  // namespace

bool dump_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--dump") == 0) return true;
  return false;
}

int run_dump(int argc, char** argv) {
  give_the_heap_room();
  DumpRequest request;
  if (!parse(argc, argv, request)) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  shell::CommandLine command_line = shell::parse_command_line(request.words);
  if (command_line.rest.size() != 1) {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
  }
  load_language_module();
  // Nothing here shows a page's source.
  html::document_source().kept = false;
  platform::set_settings_path(shell::settings_path_of(command_line));
  platform::SettingsRecord settings;
  settings.load();
  platform::app().settings = &settings;
  shell::install_core_modules();
  shell::read_proxy_table();
  retrieval::set_idle_timeout(request.timeout_seconds > 0 ? request.timeout_seconds * 1000 : -1);

  int status = dump(command_line.rest.front(), request.width);

  platform::app().settings = nullptr;
  shell::free_proxy_table();
  shell::free_retrieval_tables();
  platform::app().temp.remove_all();
  return status;
}

}  // namespace brivna::app
