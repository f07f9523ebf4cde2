#include "platform/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace brivna::platform {

namespace {

bool is_word_blank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Characters a backslash escapes inside double quotes.
bool escapable_in_double_quotes(char c) {
  return c == '"' || c == '\\' || c == '$' || c == '`' || c == '\n';
}

// Appends the text of '...' starting at `at` (the opening quote); returns the
// index after the closing quote, or npos when there is none.
std::size_t read_single_quoted(std::string_view s, std::size_t at, std::string& word) {
  std::size_t close = s.find('\'', at + 1);
  if (close == std::string_view::npos) return close;
  word.append(s.substr(at + 1, close - at - 1));
  return close + 1;
}

std::size_t read_double_quoted(std::string_view s, std::size_t at, std::string& word) {
  for (std::size_t i = at + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') return i + 1;
    if (c == '\\' && i + 1 < s.size() && escapable_in_double_quotes(s[i + 1])) {
      ++i;
      // Backslash-newline joins lines: both go.
      if (s[i] != '\n') word += s[i];
    } else {
      word += c;
    }
  }
  return std::string_view::npos;
}

// The one "%s" of the words, when there is exactly one '%' and it is that.
struct Placeholder {
  std::size_t word;
  std::size_t offset;
};

std::optional<Placeholder> single_placeholder(const std::vector<std::string>& words) {
  std::optional<Placeholder> found;
  int percents = 0;
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::size_t pos = words[w].find('%'); pos != std::string::npos;
         pos = words[w].find('%', pos + 1)) {
      ++percents;
      if (pos + 1 < words[w].size() && words[w][pos + 1] == 's') found = Placeholder{w, pos};
    }
  }
  if (percents != 1) return std::nullopt;
  return found;
}

bool any_percent(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w.find('%') != std::string::npos) return true;
  }
  return false;
}

// Children are reaped in the background so none is left a zombie.
void reap_later(pid_t pid) {
  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: the child stays a zombie until we exit.
  }
}

class SpawnSetup {
 public:
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  int error = 0;

  SpawnSetup()
      : actions_ready_(posix_spawn_file_actions_init(&actions) == 0),
        attributes_ready_(posix_spawnattr_init(&attributes) == 0) {
    error = actions_ready_ && attributes_ready_ ? configure() : ENOMEM;
  }
  ~SpawnSetup() {
    if (actions_ready_) posix_spawn_file_actions_destroy(&actions);
    if (attributes_ready_) posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

 private:
  int configure() {
    // The child reads nothing of ours and inherits no stray descriptors.
    if (int e = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0)) return e;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    if (int e = posix_spawn_file_actions_addclosefrom_np(&actions, 3)) return e;
#endif
    // Signals we block or ignore (SIGPIPE) must not stay so in the child.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    if (int e = posix_spawnattr_setsigmask(&attributes, &none)) return e;
    if (int e = posix_spawnattr_setsigdefault(&attributes, &all)) return e;
    return posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  bool actions_ready_;
  bool attributes_ready_;
};

}  // namespace

std::optional<std::vector<std::string>> split_command_words(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;  // so that '' still makes an (empty) word
  std::size_t i = 0;
  while (i < command.size()) {
    char c = command[i];
    if (is_word_blank(c)) {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= command.size()) return std::nullopt;
      // Backslash-newline joins lines and makes no word by itself.
      if (command[i + 1] != '\n') {
        word += command[i + 1];
        in_word = true;
      }
      i += 2;
    } else if (c == '\'' || c == '"') {
      i = c == '\'' ? read_single_quoted(command, i, word) : read_double_quoted(command, i, word);
      if (i == std::string_view::npos) return std::nullopt;
      in_word = true;
    } else {
      word += c;
      in_word = true;
      ++i;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<std::vector<std::string>> command_arguments(std::string_view command,
                                                          std::string_view file) {
  std::optional<std::vector<std::string>> words = split_command_words(command);
  if (!words || !any_percent(*words)) return words;
  if (auto at = single_placeholder(*words)) {
    (*words)[at->word].replace(at->offset, 2, file);
  } else {
    words->emplace_back(file);
  }
  return words;
}

int launch_error_code(int posix_errno) {
  switch (posix_errno) {
    case ENOENT:
      return 2;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;
    case EACCES:
    case EPERM:
      return 5;
    case ENOMEM:
    case E2BIG:
      return 8;
    case ENOEXEC:
      return 11;
    default:
      return 0;
  }
}

int launch_program(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return 2;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnSetup setup;
  if (setup.error) return launch_error_code(setup.error);
  pid_t pid = 0;
  // glibc reports a failed exec (ENOENT, EACCES...) as the return value.
  int error = posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
  if (error) return launch_error_code(error);
  reap_later(pid);
  return LAUNCH_STARTED;
}

}  // namespace brivna::platform
