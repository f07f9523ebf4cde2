// How core code asks the user something. The GUI implements it with wx
// dialogs (src/shell), tests with ScriptedPrompt, headless runs with
// ConsolePrompt.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivna::platform {

// Message-box styles and answers keep their classic numeric values, so a
// style or an answer held as a plain number means the same everywhere.
enum MessageStyle : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_ICONERROR = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONWARNING = 0x30,
  MB_ICONINFORMATION = 0x40,
  MB_BUTTONS = 0xf,
  MB_ICONS = 0xf0,
};
enum Answer : int { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// What the credentials prompt gives back.
struct Credentials {
  std::string user_name;
  std::string password;
};

class UserPrompt {
 public:
  virtual ~UserPrompt() = default;
  // A message box; returns the answer (IDOK for a plain MB_OK box).
  virtual int message_box(std::string_view text, std::string_view caption, unsigned style) = 0;
  // The save-file dialog (hide read-only, prompt before overwrite): the
  // chosen path, or nothing on Cancel.
  virtual std::optional<std::string> ask_save_path(std::string_view proposed_path,
                                                   std::string_view title) = 0;
  // The modal credentials prompt: a text, a user-name field that starts
  // with user_name and a masked password field. Nothing on Cancel (and from
  // an implementation that cannot ask).
  virtual std::optional<Credentials> ask_credentials(std::string_view title,
                                                     std::string_view text,
                                                     std::string_view user_name) {
    (void)title, (void)text, (void)user_name;
    return std::nullopt;
  }
};

// Answers from a queue and records every question, for tests. An empty queue
// answers Cancel (and nothing for a file name).
class ScriptedPrompt : public UserPrompt {
 public:
  struct Question {
    std::string text;
    std::string caption;
    unsigned style;
  };
  std::deque<int> answers;
  std::deque<std::optional<std::string>> save_paths;
  std::vector<Question> questions;
  std::vector<std::string> save_proposals;
  // Credentials prompts: the answers (nothing: Cancel) and what was asked.
  struct CredentialsQuestion {
    std::string title;
    std::string text;
    std::string user_name;
  };
  std::deque<std::optional<Credentials>> credentials;
  std::vector<CredentialsQuestion> credentials_questions;

  int message_box(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<std::string> ask_save_path(std::string_view proposed_path,
                                           std::string_view title) override;
  std::optional<Credentials> ask_credentials(std::string_view title, std::string_view text,
                                             std::string_view user_name) override;
};

// Headless runs: messages go to standard error, questions are answered Cancel
// (or No), so nothing is saved or started without a person to agree. The
// credentials prompt says on standard error what it would have asked and
// answers Cancel: a password is never read from a console that may not be
// a person's.
class ConsolePrompt : public UserPrompt {
 public:
  int message_box(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<std::string> ask_save_path(std::string_view proposed_path,
                                           std::string_view title) override;
  std::optional<Credentials> ask_credentials(std::string_view title, std::string_view text,
                                             std::string_view user_name) override;
};

}  // namespace brivna::platform
