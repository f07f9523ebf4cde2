// The wx application object: OnInit and OnExit run the start-up and
// shut-down steps of Application; the application's own commands (About,
// Help, Print Setup, Exit) are handled here.
#pragma once

#include <chrono>

#include <wx/app.h>
#include <wx/html/helpctrl.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/application.h"
#include "shell/command_ids.h"
#include "shell/wx_services.h"

namespace brivna::shell {

class CMainFrame;

// Options of our own, taken off the command line before the classic ones.
struct ShellOptions {
  std::string screenshot_path;  // --screenshot FILE: save the window and quit
  int width = 0, height = 0;    // --size WxH
  // The longest a screenshot waits for the page and its pictures.
  int screenshot_wait_ms = 30000;
  // Why the options cannot be used ("" when they can); the program then
  // says so and ends before any window is made.
  std::string error;
};
// The largest window side --size accepts: a bigger window cannot be shown,
// and its picture would not fit in memory.
constexpr int MAX_WINDOW_SIDE = 8192;
// Splits argv into our options and the classic arguments.
ShellOptions take_shell_options(std::vector<std::string>& args);

// Failed toolkit assertions are written to standard error and the program
// goes on: a modal assertion box would wait forever in a run nobody watches
// (screenshots, tests, scripts). A developer who wants the box sets
// BRIVNA_ASSERT_DIALOG in the environment.
void log_toolkit_assertions();

// The toolkit is started without its OpenGL support (GDK_GL=disable, unless
// the user's environment says otherwise): we draw with cairo only, and the GL
// stack (a software renderer where there is no GPU) costs a tenth of a second
// and tens of megabytes at start-up. Programs we start get the environment
// as it was.
class CWinbrivnaApp : public wxApp, public ShellWindows {
 public:
  bool Initialize(int& argc, wxChar** argv) override;
  bool OnInit() override;
  int OnExit() override;
  // Installs the wx services and runs start-up for the given executable
  // (OnInit passes this program's own path).
  bool start(const std::string& executable, std::vector<std::string> args);

  Application& application() { return application_; }
  CMainFrame* frame() const { return frame_; }

  // ShellWindows
  bool create_main_window() override;
  bool has_frame() const override { return frame_ != nullptr; }
  bool has_view() const override;
  void set_title(const std::string& title) override;
  void accept_dropped_files() override;
  void load_toolbar_bitmaps() override {}
  void release_toolbar_bitmaps() override {}
  void enter_kiosk_mode() override;
  void show(int show_command) override;
  std::string url_field_text() const override;
  void navigate(const std::string& url) override;

  void show_about();
  void show_help();
  // The help book of the language module; nullptr when it has none.
  wxHtmlHelpController* help();
  // What SIGTERM, SIGINT and SIGHUP do: the load under way is stopped, a
  // modal dialog cancelled, and the window closed as Exit closes it, once
  // no load holds it open.
  void end_on_signal();

 private:
  void on_command(wxCommandEvent& event);
  // The enable rules of the view's commands.
  void on_update_ui(wxUpdateUIEvent& event);
  void on_frame_destroyed(wxWindowDestroyEvent& event);
  void take_screenshot();
  bool page_painted() const;
  long milliseconds_since_start() const;

  Application application_;
  CMainFrame* frame_ = nullptr;
  WxPrompt prompt_;
  platform::ConsolePrompt console_prompt_;
  WxStatus status_;
  WxEventPump pump_;
  ShellOptions options_;
  std::unique_ptr<wxHtmlHelpController> help_;
  wxTimer screenshot_timer_;
  // Tries end_on_signal again while a stopped load unwinds.
  wxTimer signal_timer_;
  std::chrono::steady_clock::time_point started_;
};

// Command ids the application object handles.
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_NAVIGATE_BACK = 32788;
constexpr int ID_NAVIGATE_FORWARD = 32789;
constexpr int ID_NAVIGATE_RELOAD = 32794;
constexpr int ID_EDIT_FIND = 57636;
constexpr int ID_NAVIGATE_STOP = 32833;
constexpr int ID_NAVIGATE_HOME = 32805;
constexpr int ID_VIEW_HISTORY = 32795;
constexpr int ID_VIEW_SOURCE = 32824;
constexpr int ID_FILE_PRINT_SETUP = 57606;
constexpr int ID_HELP_INDEX = 57666;
constexpr int ID_APP_EXIT = 57665;
constexpr int ID_HELP_LOCAL_GUIDE = 32867;
constexpr int HELP_PRINT_SETUP = 7;
constexpr int HELP_FIND = 12;


}  // namespace brivna::shell

