// The application-wide services and flags, in one place so tests can reset
// them. Owned by the application object (or a test fixture); core code
// reaches them through app().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/event_pump.h"
#include "platform/resource_module.h"
#include "platform/status_sink.h"
#include "platform/temp_files.h"
#include "platform/user_prompt.h"

namespace brivna::platform {

struct SettingsRecord;

struct AppContext {
  // Services; never null. Defaults suit a headless run.
  UserPrompt* prompt;
  StatusSink* status;
  EventPump* pump;
  ResourceModule resources;
  TempDirectory temp;

  // The settings record of the run (created at start-up, null before).
  SettingsRecord* settings = nullptr;
  // The user's e-mail address, from [Main] "E-Mail" (setting::EMAIL).
  std::string email;
  bool kiosk = false;
  // Help topic of the dialog that is open, 0 for none.
  int help_context = 0;
  // The application's name (string 2), used as the caption of messages.
  std::string app_name = "Brivna";

  // Hooks that higher layers install.
  // The active view is told that the load has ended (a question was declined).
  std::function<void()> view_load_ended;
  // The viewer table was saved: the conversion and suffix tables follow it.
  std::function<void()> on_viewer_table_saved;
  // Offered every command before it is started; returns true when it took it.
  std::function<bool(std::string_view command)> offer_to_image_viewer;

  AppContext();
};

AppContext& app();
// Puts back a fresh context (tests).
void reset_app_context();

}  // namespace brivna::platform
