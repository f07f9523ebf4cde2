// Start-up and shut-down of the application object.
//
// Start-up runs in this order, and stops (returning false) where a step fails:
//   1. the language module and its check strings: a module that is not ours
//      ends the run before anything is written or shown;
//   2. the settings path (environment, then -i), so every read below uses it;
//   3. the settings record, the core modules, the document list, the proxies;
//   4. the suite-file fall-backs, after the record has been read, so they
//      update the record as well as the file; the customisation module;
//   5. the main window and its title; dropped files, toolbar, disk cache;
//   6. kiosk mode and showing the window, before anything is loaded into it;
//   7. the first addresses, then the control server, so that requests from
//      other programs only arrive once the window is up.
//
// Shut-down releases in a fixed order too: the disk cache is saved while
// everything it describes still exists; the two bar flags are written before
// the settings record goes; the proxies, the control server, the style sheet
// and the document list go before the retrieval tables (anchors, Atoms) that
// their objects point into; the temporary files are deleted when nothing is
// left to use them; the language module goes last. Every step copes with a
// start that stopped early.
#include "shell/application.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/app_context.h"
#include "platform/profile_file.h"
#include "platform/settings_store.h"
#include "retrieval/hooks.h"
#include "retrieval/local/local_names.h"
#include "retrieval/streams/conversion.h"
#include "shell/core_modules.h"
#include "shell/subsystem_lifecycle.h"

#ifndef BRIVNA_DATA_DIR
#define BRIVNA_DATA_DIR "/usr/local/share/brivna"
#endif

namespace brivna::shell {

namespace fs = std::filesystem;
using platform::app;

std::string installed_data_directory() { return BRIVNA_DATA_DIR; }

namespace {

std::string suite_path() { return platform::resolve_profile_path(SUITE_FILE); }

std::string suite_string(std::string_view section, std::string_view key) {
  return platform::profile_get_string(suite_path(), section, key, "");
}

std::string directory_of(const std::string& path) {
  return fs::path(path).parent_path().string();
}

std::string default_cache_directory() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  std::string base = cache && cache[0] == '/' ? cache : std::string(home ? home : "") + "/.cache";
  return base + "/brivna/cache";
}

}  // namespace

Application::Application() = default;
Application::~Application() = default;

std::vector<std::string> Application::language_module_candidates(
    const std::string& executable) const {
  std::string name = platform::derive_language_module_name(executable);
  std::string directory = suite_string("Language", "Directory").substr(0, 255);
  if (!directory.empty()) {
    if (directory.back() != '/') directory += '/';
    return {directory + name};
  }
  return {directory_of(executable) + "/english/" + name,
          installed_data_directory() + "/english/" + name};
}

bool Application::load_language_module(const std::string& executable) {
  for (const std::string& candidate : language_module_candidates(executable)) {
    if (app().resources.load(candidate)) {
      language_directory_ = directory_of(candidate);
      return true;
    }
  }
  return false;
}

void Application::fill_from_suite_file() {
  namespace setting = platform::setting;
  struct Fallback {
    platform::SettingKey key;
    const char* suite_section;
    const char* suite_key;
    std::string platform::SettingsRecord::*field;
  };
  static const Fallback FALLBACKS[] = {
      {setting::EMAIL, "CONSOLE", "EmailAddress", &platform::SettingsRecord::email},
      {setting::SMTP_SERVER, "SMTP", "RelayHost", &platform::SettingsRecord::smtp_server},
      {setting::NNTP_SERVER, "NEWS", "host", &platform::SettingsRecord::nntp_server},
      {setting::SUPPORT_EMAIL, "CONSOLE", "VELKEmail", nullptr},
  };
  const bool read_only = platform::settings_file_read_only();
  for (const Fallback& f : FALLBACKS) {
    if (!platform::get_string(f.key, "").empty()) continue;
    std::string value = suite_string(f.suite_section, f.suite_key).substr(0, 511);
    if (value.empty()) continue;
    // A read-only settings file is the user's to change: the fall-back is
    // used for this run only.
    if (!read_only) platform::write_string(f.key, value);
    // The record was loaded before this step; keep it in step with the file
    // so that a preference page does not write the empty value back.
    if (f.field && settings_) (*settings_).*f.field = value;
  }
  app().email = settings_ ? settings_->email : platform::get_string(setting::EMAIL, "");
}

void Application::load_customisation() {
  std::string name = platform::get_string("Customize", "DLLName", "");
  // A data module like the language module, looked up only beside it and in
  // the installed data directory, never in the current directory.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return;
  for (const std::string& dir : {language_directory_, installed_data_directory()}) {
    if (!dir.empty() && customisation_.load(dir + "/" + name)) return;
  }
}

void Application::open_first_urls() {
  if (command_line_.load_url_field && windows_->has_frame()) {
    std::string url = windows_->url_field_text();
    if (windows_->has_view()) {
      first_urls_.push_back(url);
      windows_->navigate(url);
    }
    return;
  }
  if (!command_line_.rest.empty()) {
    if (!windows_->has_frame() || !windows_->has_view()) return;
    std::error_code ec;
    std::string cwd = fs::current_path(ec).string();
    for (const std::string& word : command_line_.rest) {
      std::string url = url_for_word(word, cwd);
      if (url.empty()) continue;
      first_urls_.push_back(url);
      windows_->navigate(url);
    }
    return;
  }
  if (settings_->autoload_home_page && !settings_->home_page.empty()) {
    first_urls_.push_back(settings_->home_page);
    windows_->navigate(settings_->home_page);
  }
}

bool Application::init_instance(const std::string& executable,
                                const std::vector<std::string>& args, ShellWindows& windows) {
  windows_ = &windows;
  started_ = true;
  // The language module, and the strings that prove it is ours.
  if (!load_language_module(executable)) return false;
  for (int id : CHECK_STRINGS) {
    auto text = app().resources.string(id);
    if (!text) return false;
    check_strings_.push_back(*text);
  }
  command_line_ = parse_command_line(args);
  settings_path_ = settings_path_of(command_line_);
  platform::set_settings_path(settings_path_);
  // The settings record, the document list, the proxy table.
  // The home page we ship lies beside the language module's folder.
  auto start_page = (fs::path(language_directory_).parent_path() / "pages/start.html").lexically_normal();
  platform::settings_defaults().home_page = retrieval::file_url_for_local_name(start_page.string());
  platform::settings_defaults().disk_cache_directory = default_cache_directory();
  settings_ = std::make_unique<platform::SettingsRecord>();
  settings_->load();
  app().settings = settings_.get();
  install_core_modules();
  create_document_cache();
  read_proxy_table();
  // Suite-file fall-backs, the customisation module.
  fill_from_suite_file();
  load_customisation();
  // The main window and its title (a customisation module may supply it).
  if (!windows.create_main_window()) return false;
  title_ = app().resources.string(STRING_TITLE).value_or("Brivna");
  std::string custom_title = platform::get_string("Customize", "Title", "");
  if (custom_title.find(':') != std::string::npos && customisation_.loaded())
    title_ = customisation_.string(STRING_TITLE).value_or(title_);
  app().app_name = title_;
  windows.set_title(title_);
  windows.accept_dropped_files();
  windows.load_toolbar_bitmaps();
  open_disk_cache();
  // Kiosk mode, then show the window as it was left.
  if (command_line_.kiosk && windows.has_frame()) {
    app().kiosk = true;
    windows.enter_kiosk_mode();
  }
  windows.show(platform::get_int(platform::setting::WINDOW_STATE, 1));
  // The first document, then the control server.
  open_first_urls();
  create_control_server();
  return true;
}

void Application::exit_instance() {
  if (!started_) return;
  started_ = false;
  save_and_close_disk_cache();
  // A read-only settings file keeps what it says; nobody is there to be told
  // at this point.
  if (settings_ && !platform::settings_file_read_only()) settings_->save_flags();
  app().settings = nullptr;
  settings_.reset();
  free_proxy_table();
  destroy_control_server();
  release_style_sheet();
  destroy_document_cache();
  free_retrieval_tables();
  if (windows_) windows_->release_toolbar_bitmaps();
  app().temp.remove_all();
  release_hotlist_menus();
  check_strings_.clear();
  app().resources = platform::ResourceModule();
  customisation_ = platform::ResourceModule();
  // The hooks start-up installed would call into tables that are gone. What
  // follows is the toolkit's own exit.
  platform::app().on_viewer_table_saved = nullptr;
  retrieval::retrieval_hooks().on_conversion_table_rebuilt = nullptr;
}

}  // namespace brivna::shell
