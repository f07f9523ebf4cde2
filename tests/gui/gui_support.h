// Helpers of the GUI tests: running the event loop of the one wx
// application of the test binary while a condition waits or time passes.
#pragma once

#include <unistd.h>

#include <wx/app.h>

#include "platform/app_context.h"
#include "platform/user_prompt.h"

namespace brivna::test {

// Runs the event loop until done() or 5 s have passed.
template <typename Done>
bool pump_until(Done done) {
  for (int i = 0; i < 500 && !done(); ++i) {
    wxTheApp->Yield(true);
    usleep(10000);
  }
  return done();
}

// Lets the X server and the toolkit settle (mapping, placing) for a while.
inline void pump_for(int milliseconds) {
  for (int i = 0; i < milliseconds / 10; ++i) {
    wxTheApp->Yield(true);
    usleep(10000);
  }
}

// Answers the program's questions from a script while it lives (message
// boxes are recorded, not shown), and puts the real prompt back on every way
// out, a failed assertion too.
class ScopedPrompt : public platform::ScriptedPrompt {
 public:
  ScopedPrompt() : saved_(platform::app().prompt) { platform::app().prompt = this; }
  ~ScopedPrompt() override { platform::app().prompt = saved_; }
  ScopedPrompt(const ScopedPrompt&) = delete;
  ScopedPrompt& operator=(const ScopedPrompt&) = delete;

 private:
  platform::UserPrompt* saved_;
};

}  // namespace brivna::test
