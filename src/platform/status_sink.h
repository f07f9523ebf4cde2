// Status-bar text and the activity animation, as core code sees them. The
// main frame implements it; tests record what was shown.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brivna::platform {

// The main frame's status-bar panes, by their command ids: the message (the
// link under the pointer, progress), "TO DISK" in load-to-disk mode, "BUSY"
// during a load, and the pictures of a signed and of an enciphered document.
enum StatusPane : int {
  PANE_MESSAGE = 0,
  PANE_DISK_MODE = 59142,
  PANE_BUSY = 59143,
  PANE_SIGNED = 59144,
  PANE_ENCIPHERED = 59145,
};
// The panes from left to right.
constexpr StatusPane STATUS_PANES[] = {PANE_MESSAGE, PANE_DISK_MODE, PANE_BUSY, PANE_SIGNED,
                                       PANE_ENCIPHERED};

class StatusSink {
 public:
  virtual ~StatusSink() = default;
  // False when there is no main frame (headless runs, early start-up).
  virtual bool has_main_frame() const = 0;
  // Sets a pane's text and repaints it at once.
  virtual void set_status_text(int pane, std::string_view text) = 0;
  virtual void start_animation() = 0;
  virtual void advance_animation() = 0;
  virtual void stop_animation() = 0;
};

// No frame: shows nothing.
class NullStatus : public StatusSink {
 public:
  bool has_main_frame() const override { return false; }
  void set_status_text(int, std::string_view) override {}
  void start_animation() override {}
  void advance_animation() override {}
  void stop_animation() override {}
};

// Records everything, for tests; behaves as if a frame existed.
class RecordingStatus : public StatusSink {
 public:
  struct Text {
    int pane;
    std::string text;
  };
  bool frame = true;
  std::vector<Text> texts;
  int starts = 0, advances = 0, stops = 0;

  bool has_main_frame() const override { return frame; }
  void set_status_text(int pane, std::string_view text) override {
    texts.push_back({pane, std::string(text)});
  }
  void start_animation() override { ++starts; }
  void advance_animation() override { ++advances; }
  void stop_animation() override { ++stops; }
};

}  // namespace brivna::platform
