/*
 * Answers the questions core code asks the user, for tests and for headless runs. ScriptedPrompt
 * logs every question, then pops the front of the matching answer queue. When that queue is empty
 * it falls back to Cancel or nothing. ConsolePrompt writes the question to standard error through
 * terminal_safe and declines without reading any input.
 */
#include "platform/user_prompt.h"

#include <iostream>

#include "platform/app_context.h"
#include "platform/terminal_text.h"

namespace brivna::platform {

int ScriptedPrompt::message_box(std::string_view text, std::string_view caption, unsigned style) {
  questions.push_back({std::string(text), std::string(caption), style});
  // With no answer queued, only a plain MB_OK box gets IDOK. For example, MB_YESNO |
  // MB_ICONQUESTION is 0x24, which masks to 4 and so answers IDCANCEL rather than IDNO.
  if (answers.empty()) return (style & MB_BUTTONS) == MB_OK ? IDOK : IDCANCEL;
  int answer = answers.front();
  answers.pop_front();
  return answer;
}

std::optional<std::string> ScriptedPrompt::ask_save_path(std::string_view proposed_path,
                                                         std::string_view) {
  save_proposals.emplace_back(proposed_path);
  // The proposal is logged before the queue is checked. A queued nullopt is popped and answers
  // Cancel, like an empty queue.
  if (save_paths.empty()) return std::nullopt;
  auto answer = save_paths.front();
  save_paths.pop_front();
  return answer;
}

std::optional<Credentials> ScriptedPrompt::ask_credentials(std::string_view title,
                                                           std::string_view text,
                                                           std::string_view user_name) {
  credentials_questions.push_back(
      {std::string(title), std::string(text), std::string(user_name)});
  if (credentials.empty()) return std::nullopt;
  auto answer = credentials.front();
  credentials.pop_front();
  return answer;
}

int ConsolePrompt::message_box(std::string_view text, std::string_view caption, unsigned style) {
  // Texts may carry a server's words (a realm, a file name): no escape
  // sequence of theirs reaches the terminal.
  // "brivna: " already names the program; a caption that is only its name
  // would say it twice.
  std::cerr << "brivna: ";
  if (!caption.empty() && caption != app().app_name) std::cerr << terminal_safe(caption) << ": ";
  std::cerr << terminal_safe(text) << '\n';
  // Masking drops the icon bits, so 0x34 still counts as MB_YESNO and answers IDNO. OKCANCEL and
  // YESNOCANCEL answer IDCANCEL.
  switch (style & MB_BUTTONS) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

std::optional<std::string> ConsolePrompt::ask_save_path(std::string_view, std::string_view) {
  return std::nullopt;
}

std::optional<Credentials> ConsolePrompt::ask_credentials(std::string_view title,
                                                          std::string_view text,
                                                          std::string_view) {
  // The prefilled user name is neither printed nor returned.
  std::cerr << "brivna: " << terminal_safe(title) << ": " << terminal_safe(text)
            << " (not asked: no window)\n";
  return std::nullopt;
}

}  // namespace brivna::platform
