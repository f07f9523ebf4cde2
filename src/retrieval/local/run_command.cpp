/*
 * Starts a configured command on a file and reports launch failures to the user. run_command first
 * offers the command line to the image viewer hook, then builds arguments and launches, mapping
 * any failure code to a message string for the warning.
 */
#include "retrieval/local/run_command.h"

#include "platform/app_context.h"
#include "platform/launcher.h"
#include "platform/messages.h"

namespace brivna::retrieval {

// A code without a row gives 0, and run_command then shows the warning with empty text.
int launch_failure_string(int code) {
  static constexpr struct {
    int code, string;
  } TABLE[] = {{0, 61238},  {2, 61239},  {3, 61240},  {5, 61241},  {6, 61242},  {8, 61243},
               {10, 61244}, {11, 61245}, {12, 61246}, {13, 61247}, {14, 61248}, {15, 61249},
               {16, 61250}, {19, 61251}, {20, 61252}, {21, 61253}};
  for (const auto& row : TABLE)
    if (row.code == code) return row.string;
  return 0;
}

bool command_names_program(std::string_view command) {
  auto words = platform::split_command_words(command);
  // An unbalanced quote still names a program; the launcher reports it.
  if (!words) return command.find_first_not_of(" \t\n") != std::string_view::npos;
  return !words->empty() && !words->front().empty() &&
         words->front().find("%s") == std::string::npos;
}

// Only the first "%s" is replaced: "view %s" with "/tmp/a" gives "view /tmp/a". Without one, the
// file is appended after a blank; an empty file leaves the command as it is.
std::string display_command(std::string_view command, std::string_view file) {
  if (file.empty()) return std::string(command);
  auto at = command.find("%s");
  if (at == std::string_view::npos) return std::string(command) + " " + std::string(file);
  return std::string(command.substr(0, at)) + std::string(file) + std::string(command.substr(at + 2));
}

int run_command(std::string_view command, std::string_view file) {
  using namespace platform;
  AppContext& ctx = app();
  std::string shown = display_command(command, file);
  // A hook that accepts the command counts as a start, and no program is launched.
  if (ctx.offer_to_image_viewer && ctx.offer_to_image_viewer(shown)) return 1;
  int code = 2;  // nothing to start: "file not found"
  if (auto argv = command_arguments(command, file); argv && !argv->empty())
    code = launch_program(*argv);
  if (code == LAUNCH_STARTED) return 1;
  int string_id = launch_failure_string(code);
  std::string text = string_id ? load_string(string_id) : std::string();
  ctx.prompt->message_box(text, format_one("Command \"%s\" failed", shown), MB_OK | MB_ICONWARNING);
  return 0;
}

}  // namespace brivna::retrieval
