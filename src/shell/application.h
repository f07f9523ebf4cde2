// The application object: everything that runs before the first window is
// shown and after the last one closes (the order, and why, is set out at the
// top of application.cpp). The window work goes through ShellWindows, so the
// order can be followed, and tested, without a display.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/resource_module.h"
#include "platform/settings_record.h"
#include "shell/command_line.h"

namespace brivna::shell {

// The window side of start-up and shut-down (the wx frame and view).
class ShellWindows {
 public:
  virtual ~ShellWindows() = default;
  // Creates the main frame, the document and the view; false on failure.
  virtual bool create_main_window() = 0;
  virtual bool has_frame() const = 0;
  virtual bool has_view() const = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void accept_dropped_files() = 0;
  virtual void load_toolbar_bitmaps() = 0;
  virtual void release_toolbar_bitmaps() = 0;
  virtual void enter_kiosk_mode() = 0;
  // show_command: the saved [Main Window] "state" (1 normal, 2 minimised,
  // 3 maximised ...).
  virtual void show(int show_command) = 0;
  // The text of the URL box (control 103 of the URL bar).
  virtual std::string url_field_text() const = 0;
  // Hands an address to the view, as a typed URL.
  virtual void navigate(const std::string& url) = 0;
};

// Check strings: their presence proves the language module suits the program.
constexpr int STRING_TITLE = 2;
constexpr int CHECK_STRINGS[] = {23000, 23002, 90};
constexpr int STRING_MODULE_NAME = 19500;

class Application {
 public:
  Application();
  ~Application();

  // The executable's path and the arguments after it. Returns false when
  // the program must end before the event loop.
  bool init_instance(const std::string& executable, const std::vector<std::string>& args,
                     ShellWindows& windows);
  // Releases everything in the fixed order; safe after a failed start.
  void exit_instance();

  const std::string& settings_path() const { return settings_path_; }
  const std::string& title() const { return title_; }
  const CommandLine& command_line() const { return command_line_; }
  const std::string& language_directory() const { return language_directory_; }
  // The URLs handed to navigate at start-up, in order.
  const std::vector<std::string>& first_urls() const { return first_urls_; }
  bool customisation_loaded() const { return customisation_.loaded(); }

  // Where the language module is looked for, in order: the suite file's
  // language directory when it names one; otherwise english/ beside the
  // executable, then the installed data directory.
  std::vector<std::string> language_module_candidates(const std::string& executable) const;

 private:
  bool load_language_module(const std::string& executable);
  void fill_from_suite_file();
  void load_customisation();
  void open_first_urls();

  ShellWindows* windows_ = nullptr;
  std::string settings_path_ = "kelbri.ini";
  std::string title_;
  std::string language_directory_;
  CommandLine command_line_;
  std::vector<std::string> check_strings_;
  platform::ResourceModule customisation_;
  std::unique_ptr<platform::SettingsRecord> settings_;
  std::vector<std::string> first_urls_;
  bool started_ = false;
};

// The suite file shared with sibling tools.
constexpr const char* SUITE_FILE = "kelwin.ini";

// The installed data directory (<prefix>/share/brivna), set by the build.
std::string installed_data_directory();

}  // namespace brivna::shell
