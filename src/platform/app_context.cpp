/*
 * Keeps one AppContext that app() creates on first call; its prompt, status and pump default to
 * file-local objects, and reset_app_context replaces it with a fresh one.
 */
#include "platform/app_context.h"

namespace brivna::platform {

namespace {
ConsolePrompt console_prompt;
NullStatus null_status;
HeadlessPump headless_pump;
std::unique_ptr<AppContext> context;
}  // namespace

AppContext::AppContext() : prompt(&console_prompt), status(&null_status), pump(&headless_pump) {}

AppContext& app() {
  if (!context) context = std::make_unique<AppContext>();
  return *context;
}

// The old context is destroyed here, so any reference taken from app() before the reset is left
// dangling.
void reset_app_context() { context = std::make_unique<AppContext>(); }

}  // namespace brivna::platform
