#include "app/dump.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "html/text_dump.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"
#include "platform/settings_store.h"
#include "retrieval/load_status.h"
#include "retrieval/stream.h"
#include "shell/application.h"
#include "shell/command_line.h"
#include "shell/core_modules.h"
#include "shell/subsystem_lifecycle.h"

namespace brivna::app {

namespace {

constexpr const char* USAGE = "usage: brivna --dump [--width N] [-i SETTINGS-FILE] ADDRESS\n";
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

class StandardOutput : public retrieval::Stream {
 public:
  int abort() override {
    std::fflush(stdout);
    return retrieval::LOAD_DONE;
  }
  void write(const char* data, std::size_t length) override { std::fwrite(data, 1, length, stdout); }
  const char* class_name() const override { return "StandardOutput"; }
};

struct DumpRequest {
  int width = 78;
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

bool parse(int argc, char** argv, DumpRequest& request) {
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word == "--dump") continue;
    if (word == "--width") {
      if (++i >= argc || !parse_width(argv[i], request.width)) return false;
    } else if (word.substr(0, 8) == "--width=") {
      if (!parse_width(word.substr(8), request.width)) return false;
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

// The settings file: the environment, then -i, as at start-up.
std::string settings_path(const shell::CommandLine& command_line) {
  std::string path = "kelbri.ini";
  for (const char* variable : {"BRIVNA.INI", "BRIVNA_INI"})
    if (const char* value = std::getenv(variable); value && *value) {
      path = value;
      break;
    }
  if (!command_line.settings_path.empty()) path = command_line.settings_path;
  return path;
}

int dump(const std::string& word, int width) {
  std::error_code ec;
  std::string address = shell::url_for_word(word, std::filesystem::current_path(ec).string());
  if (address.empty()) {
    std::fprintf(stderr, "brivna: %s names no file or address\n", word.c_str());
    return EXIT_FAILED;
  }
  bool delivered = html::dump_document(address, {width, true}, std::make_unique<StandardOutput>());
  std::fflush(stdout);
  if (std::ferror(stdout)) {
    std::fprintf(stderr, "brivna: the text could not be written: %s\n", std::strerror(errno));
    return EXIT_FAILED;
  }
  return delivered ? 0 : EXIT_FAILED;
}

}  // namespace

bool dump_requested(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--dump") == 0) return true;
  return false;
}

int run_dump(int argc, char** argv) {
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
  platform::set_settings_path(settings_path(command_line));
  platform::SettingsRecord settings;
  settings.load();
  platform::app().settings = &settings;
  shell::install_core_modules();
  shell::read_proxy_table();

  int status = dump(command_line.rest.front(), request.width);

  platform::app().settings = nullptr;
  shell::free_proxy_table();
  shell::free_retrieval_tables();
  platform::app().temp.remove_all();
  return status;
}

}  // namespace brivna::app
