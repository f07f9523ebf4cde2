// The wx implementations of the platform interfaces core code talks to.
#pragma once

#include <wx/frame.h>

#include "platform/event_pump.h"
#include "platform/status_sink.h"
#include "platform/user_prompt.h"

namespace brivna::shell {

class ViewFrame;

class WxPrompt : public platform::UserPrompt {
 public:
  int message_box(std::string_view text, std::string_view caption, unsigned style) override;
  std::optional<std::string> ask_save_path(std::string_view proposed_path,
                                           std::string_view title) override;
  std::optional<platform::Credentials> ask_credentials(std::string_view title,
                                                       std::string_view text,
                                                       std::string_view user_name) override;
  // Closes the message boxes open now (the program must end), each answered
  // as its Cancel, or No, would answer it.
  static void close_open_boxes();
};

// Status text and animation of the main frame; quiet while there is none.
class WxStatus : public platform::StatusSink {
 public:
  void attach(ViewFrame* frame) { frame_ = frame; }
  bool has_main_frame() const override { return frame_ != nullptr; }
  void set_status_text(int pane, std::string_view text) override;
  void start_animation() override {}
  void advance_animation() override {}
  void stop_animation() override {}

 private:
  ViewFrame* frame_ = nullptr;
};

// Runs the wx event loop while waiting; the socket is watched by the loop
// itself, so waiting costs no CPU.
class WxEventPump : public platform::EventPump {
 public:
  void pump_once() override;
  int wait_fd(int fd, int wanted, int timeout_ms) override;
};

// The wx text of a byte string from core code (documents are Windows-1252;
// our own texts are ASCII or UTF-8).
wxString to_wx(std::string_view text);
std::string from_wx(const wxString& text);

}  // namespace brivna::shell
