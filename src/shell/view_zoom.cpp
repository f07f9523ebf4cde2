// The view's zoom: the layout's scale from the zoom level and the display,
// the zoom keys and Ctrl with the wheel, and the level in the status bar.
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "platform/status_sink.h"
#include "shell/winbrivna_view.h"

namespace brivna::shell {

namespace {

// A display's scale is kept within these.
constexpr double SMALLEST_DISPLAY_SCALE = 0.5;
constexpr double LARGEST_DISPLAY_SCALE = 4.0;

// The resolution at which the toolkit turns points into its logical pixels:
// the desktop's font resolution (Xft.dpi, times GDK_DPI_SCALE), 96 when it
// sets none. Under GDK_SCALE the toolkit's logical pixels are enlarged by
// the toolkit itself and this stays that of the logical pixels. (wx's
// GetDPI() reports neither: the screen's, or GDK_SCALE's.) GDK is asked
// through the symbols the toolkit already loaded: its headers are not
// needed to build.
double font_dpi() {
  using GetDefault = void* (*)();
  using GetResolution = double (*)(void*);
  static const auto get_default =
      reinterpret_cast<GetDefault>(dlsym(RTLD_DEFAULT, "gdk_screen_get_default"));
  static const auto get_resolution =
      reinterpret_cast<GetResolution>(dlsym(RTLD_DEFAULT, "gdk_screen_get_resolution"));
  void* screen = get_default && get_resolution ? get_default() : nullptr;
  const double dpi = screen ? get_resolution(screen) : -1;
  return dpi > 0 ? dpi : 96.0;
}

}  // namespace

double CWinbrivnaView::display_scale() const {
  const double scale = std::round(font_dpi() / 96.0 * 100) / 100;
  return std::clamp(scale, SMALLEST_DISPLAY_SCALE, LARGEST_DISPLAY_SCALE);
}

void CWinbrivnaView::update_layout_scale() {
  // Fonts are asked for in points at the resolution the toolkit uses.
  WxTextMeasurer::set_font_resolution(font_dpi());
  environment_.scale = zoom_percent_ / 100.0 * display_scale();
}

bool CWinbrivnaView::set_zoom(int percent) {
  percent = std::clamp(percent, ZOOM_STEPS[0], ZOOM_STEPS[std::size(ZOOM_STEPS) - 1]);
  if (percent == zoom_percent_) return false;
  // The text at the top of the window stays there, as when the window is
  // resized.
  const std::optional<ReadingPlace> place = reading_place();
  zoom_percent_ = percent;
  update_layout_scale();
  kept_place_.reset();
  if (shown()) {
    lay_out(true);
    if (place) return_to(*place);
  }
  show_mode_pane();
  Refresh();
  return true;
}

bool CWinbrivnaView::zoom_in() {
  for (int step : ZOOM_STEPS)
    if (step > zoom_percent_) return set_zoom(step);
  return false;
}

bool CWinbrivnaView::zoom_out() {
  for (auto step = std::rbegin(ZOOM_STEPS); step != std::rend(ZOOM_STEPS); ++step)
    if (*step < zoom_percent_) return set_zoom(*step);
  return false;
}

bool CWinbrivnaView::act_on_zoom_key(int key, int modifiers) {
  // Shift may be needed to type "+" (and comes with it from the keypad on
  // some layouts); nothing else may be held.
  if ((modifiers & ~wxMOD_SHIFT) != wxMOD_CONTROL) return false;
  switch (key) {
    case '+':
    case '=':
    case WXK_ADD:
    case WXK_NUMPAD_ADD: zoom_in(); return true;
    case '-':
    case '_':
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT: zoom_out(); return true;
    case '0':
    case WXK_NUMPAD0:
    case WXK_NUMPAD_INSERT:
      if (modifiers & wxMOD_SHIFT) return false;
      zoom_reset();
      return true;
    default: return false;
  }
}

void CWinbrivnaView::on_zoom_key(wxKeyEvent& event) {
  if (act_on_zoom_key(event.GetKeyCode(), event.GetModifiers())) return;
  event.Skip();
}

void CWinbrivnaView::on_zoom_wheel(wxMouseEvent& event) {
  if (event.GetModifiers() != wxMOD_CONTROL || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
    event.Skip();
    return;
  }
  // A notch a step; the fine steps of a touchpad add up to notches.
  int& rotation = wheel_rotation_;
  rotation += event.GetWheelRotation();
  const int delta = std::max(1, event.GetWheelDelta());
  while (rotation >= delta) {
    rotation -= delta;
    zoom_in();
  }
  while (rotation <= -delta) {
    rotation += delta;
    zoom_out();
  }
}

// "TO DISK" in load-to-disk mode, and the zoom level while it is not 100%.
void CWinbrivnaView::show_mode_pane() {
  std::string text = disk_mode_text_;
  if (zoom_percent_ != 100) {
    text += text.empty() ? "Zoom " : " ";
    text += std::to_string(zoom_percent_) + "%";
  }
  if (frame_) frame_->set_status_text(platform::PANE_DISK_MODE, text);
}

}  // namespace brivna::shell
