#include "shell/winbrivna_view.h"

#include <dlfcn.h>

#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/utils.h>

#include <algorithm>
#include <functional>

#include "html/builder/html_builder.h"
#include "platform/app_context.h"
#include "platform/settings_record.h"
#include "platform/settings_store.h"
#include "platform/user_prompt.h"
#include "shell/command_ids.h"
#include "shell/history_window.h"
#include "shell/image_fetch.h"
#include "shell/source_window.h"
#include "layout/selection.h"
#include "shell/wx_canvas.h"
#include "shell/wx_services.h"

namespace brivna::shell {

namespace {

// One step of the scroll bars' arrows and of the wheel's notch.
constexpr int SCROLL_STEP = 16;

// [Main] "Grey Background": three or four characters ("yes") give light
// grey behind pages that set no colour, anything else (and no key) white.
bool grey_background() {
  const std::size_t length = platform::get_string("Main", "Grey Background", "no").size();
  return length == 3 || length == 4;
}

}  // namespace

namespace {

// The toolkit's overlay scroll bars show only while the pointer moves over
// them, and the reader cannot see how long the page is or where in it he
// is: the view's stay visible. Looked up at run time: the program is built
// against wx alone, not against the toolkit's headers.
void show_scroll_bars_always(wxWindow& window) {
  using SetOverlay = void (*)(void*, int);
  using GetType = unsigned long (*)();
  using IsA = int (*)(void*, unsigned long);
  static const auto set_overlay = reinterpret_cast<SetOverlay>(
      ::dlsym(RTLD_DEFAULT, "gtk_scrolled_window_set_overlay_scrolling"));
  static const auto scrolled_type =
      reinterpret_cast<GetType>(::dlsym(RTLD_DEFAULT, "gtk_scrolled_window_get_type"));
  static const auto is_a = reinterpret_cast<IsA>(::dlsym(RTLD_DEFAULT, "g_type_check_instance_is_a"));
  void* widget = window.GetHandle();
  if (set_overlay && scrolled_type && is_a && widget && is_a(widget, scrolled_type()))
    set_overlay(widget, 0);
}

}  // namespace

CWinbrivnaView::CWinbrivnaView(wxWindow* parent, ViewFrame* frame)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE),
      frame_(frame),
      navigator_(std::make_unique<browsing::Navigator>(static_cast<browsing::BrowsingHost&>(*this))),
      forms_(*this,
             [this](html::FormRecord& form, std::vector<html::FormPair> leading) {
               // Sent once the control's handler has returned: a load pumps events.
               CallAfter([this, &form, leading = std::move(leading)] { submit_form(form, leading); });
             }) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetScrollRate(SCROLL_STEP, SCROLL_STEP);
  show_scroll_bars_always(*this);
  environment_.measurer = &measurer_;
  environment_.styles = &styles_;
  update_layout_scale();
  // A page with pictures still to fetch asks for an image pass, which runs
  // after the page is shown: layout never waits for a picture.
  environment_.post_load_images = [this](html::CWinbrivnaDoc&, const std::vector<html::ImageRecord*>&) {
    post_load_images();
  };
  environment_.post_load_background = [this](html::CWinbrivnaDoc&, html::ImageRecord&) {
    post_load_images();
  };
  set_default_image_loader();
  environment_.control_size_of = [this](html::ControlRecord& control) {
    return forms_.size_for(control);
  };
  Bind(wxEVT_PAINT, &CWinbrivnaView::on_paint, this);
  Bind(wxEVT_SIZE, &CWinbrivnaView::on_size, this);
  Bind(wxEVT_MOTION, &CWinbrivnaView::on_motion, this);
  Bind(wxEVT_LEFT_DOWN, &CWinbrivnaView::on_left_down, this);
  Bind(wxEVT_LEFT_UP, &CWinbrivnaView::on_left_up, this);
  Bind(wxEVT_CONTEXT_MENU, &CWinbrivnaView::on_context_menu, this);
  Bind(wxEVT_CHAR_HOOK, &CWinbrivnaView::on_key_down, this);
  // Bound after the page's keys: the zoom keys are seen first.
  Bind(wxEVT_CHAR_HOOK, &CWinbrivnaView::on_zoom_key, this);
  Bind(wxEVT_MOUSEWHEEL, &CWinbrivnaView::on_zoom_wheel, this);
  // The popup's commands and their rules; the others go on to the frame.
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    if (!handle_command(from_wx_id(event.GetId()))) event.Skip();
  });
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
    if (!update_command(from_wx_id(event.GetId()), event)) event.Skip();
  });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { progressive_repaint(); }, TIMER_IMAGE_PASS);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { progressive_repaint(); }, TIMER_PROGRESSIVE_REDRAW);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { show_arrival(); }, TIMER_ARRIVAL);
  bind_selection_events();
}

CWinbrivnaView::~CWinbrivnaView() {
  // The navigator gives the core's hooks to the newest one left; the last
  // one takes the finished pictures with it.
  navigator_.reset();
  if (!browsing::Navigator::any_alive()) forget_finished_bitmaps();
}

wxPoint CWinbrivnaView::scroll_position() const { return CalcUnscrolledPosition(wxPoint(0, 0)); }

void CWinbrivnaView::scroll_to_y(int y) {
  int unit_x = 0, unit_y = 0;
  GetScrollPixelsPerUnit(&unit_x, &unit_y);
  if (unit_y <= 0) return;
  const int x = unit_x > 0 ? scroll_position().x / unit_x : 0;
  Scroll(x, std::max(0, y) / unit_y);
}

HistoryWindow& CWinbrivnaView::history_window() {
  if (!history_window_) {
    history_window_ = new HistoryWindow(
        this, navigator_->history(),
        [this](const browsing::HistoryNode& node) { navigator_->go_to(&node); },
        [](int) {
          // The application's Help command.
          wxCommandEvent help(wxEVT_MENU, to_wx_id(ID_HELP));
          if (wxTheApp) wxTheApp->ProcessEvent(help);
        });
    return_focus_when_hidden(*history_window_);
  }
  return *history_window_;
}

SourceWindow& CWinbrivnaView::source_window() {
  if (!source_window_) {
    source_window_ = new SourceWindow(this);
    return_focus_when_hidden(*source_window_);
    if (!source_text_.empty()) source_window_->show_source(source_text_);
    if (!source_address_.empty()) source_window_->set_address(source_address_);
    std::string().swap(source_text_);
  }
  return *source_window_;
}

void CWinbrivnaView::show_source(std::string_view text, const std::string& address) {
  if (source_window_) {
    source_window_->show_source(text);
    source_window_->set_address(address);
    return;
  }
  source_text_.assign(text);
  source_address_ = address;
}

void CWinbrivnaView::clear_source() {
  if (source_window_)
    source_window_->clear();
  else
    std::string().swap(source_text_);
}

bool CWinbrivnaView::has_source() const {
  return source_window_ ? source_window_->has_source() : !source_text_.empty();
}

void CWinbrivnaView::stop() { navigator_->stop(); }

void CWinbrivnaView::loads_stopped() {
  progressive_timer_.Stop();
  decoding_ = nullptr;
}

// Pictures are fetched and decoded by the pass; one that brings its own
// size lays the page out again, each block repaints it.
void CWinbrivnaView::set_default_image_loader() {
  set_image_loader(std::make_unique<FetchingImageLoader>(
      [this](html::ImageRecord& image) {
        if (image.width <= 0 && image.height <= 0) picture_resized(0);
      },
      [this](html::ImageRecord& image) { picture_changed(&image); }));
}

void CWinbrivnaView::start_redraw_timer(int milliseconds) { image_pass_timer_.Start(milliseconds); }

void CWinbrivnaView::stop_redraw_timer() { image_pass_timer_.Stop(); }

void CWinbrivnaView::redraw_pictures() { progressive_repaint(); }

void CWinbrivnaView::post(std::function<void()> task) { CallAfter(std::move(task)); }

void CWinbrivnaView::image_pass_ended() {
  progressive_timer_.Stop();
  decoding_ = nullptr;
  // The last sizes that came are laid out now.
  if (first_changed_y_) progressive_repaint();
}

void CWinbrivnaView::picture_resized(int from_y) {
  first_changed_y_ = first_changed_y_ ? std::min(*first_changed_y_, from_y) : from_y;
}

void CWinbrivnaView::picture_changed(const html::ImageRecord* image) {
  decoding_ = image;
  const platform::SettingsRecord* settings = platform::app().settings;
  const double seconds = settings ? settings->redraw_time : 1.5;
  if (image && seconds > 0 && !progressive_timer_.IsRunning())
    progressive_timer_.Start(std::max(1, static_cast<int>(seconds * 1000)));
  if (!image) progressive_timer_.Stop();
}

// With no new layout needed only the picture being decoded is drawn again;
// otherwise the page is laid out for the present width and repainted from
// the first line that moved, when that is on screen.
void CWinbrivnaView::progressive_repaint() {
  if (!shown()) return;
  if (!first_changed_y_) {
    if (!decoding_) return;
    const wxSize client = GetClientSize();
    const wxPoint origin = scroll_position();
    for (const layout::HitEntry& entry : hits_.images) {
      if (!entry.node || entry.node->image != decoding_) continue;
      RefreshRect(wxRect(entry.box.left - origin.x, entry.box.top - origin.y,
                         entry.box.right - entry.box.left + 1, entry.box.bottom - entry.box.top + 1)
                      .Intersect(wxRect(client)));
    }
    Update();
    return;
  }
  const int from_y = *first_changed_y_;
  first_changed_y_.reset();
  lay_out(true);
  const wxSize client = GetClientSize();
  const int top = scroll_position().y;
  if (from_y >= top + client.GetHeight()) return;
  if (from_y > top)
    RefreshRect(wxRect(0, from_y - top, client.GetWidth(), client.GetHeight() - (from_y - top)));
  else
    Refresh();
  Update();
}

browsing::ScrollPosition CWinbrivnaView::scrolled_to() const {
  const wxPoint at = scroll_position();
  return {at.x, at.y};
}

// The new document comes back at the place it was scrolled to.
void CWinbrivnaView::document_attached(html::CWinbrivnaDoc* document, browsing::ScrollPosition at) {
  // A page shown while it arrived stays where the reader scrolled it.
  if (document && document == std::exchange(arrived_, nullptr)) at = scrolled_to();
  layout_stale_ = false;
  forms_.hide_all();
  hits_ = {};
  layout_ = {};
  kept_place_.reset();
  finder_.reset();
  forget_selection();
  if (document) {
    if (!styles_.loaded()) styles_.load();
    lay_out(true);
    Scroll(at.x / SCROLL_STEP, at.y / SCROLL_STEP);
    forms_.place(layout_);
  } else {
    SetVirtualSize(0, 0);
  }
  Refresh();
}

void CWinbrivnaView::repaint_page() { Refresh(); }

void CWinbrivnaView::history_changed() {
  if (history_window_) history_window_->refresh_rows();
}

// The wait cursor and the frame's busy indications.
void CWinbrivnaView::set_busy(bool busy) {
  if (busy) {
    wxBeginBusyCursor();
    if (frame_) frame_->set_busy(true);
    arrival_timer_.Start(ARRIVAL_REDRAW_MS);
  } else {
    arrival_timer_.Stop();
    if (frame_) frame_->set_busy(false);
    wxEndBusyCursor();
  }
}

void CWinbrivnaView::show_arrival() {
  if (!navigator_->showing_arrival()) return;
  html::CWinbrivnaDoc* document = html::document_in_progress();
  if (!document) return;
  if (document != arriving_) {
    // A new page starts at its top, with nothing of the old one's.
    forms_.hide_all();
    hits_ = {};
    kept_place_.reset();
    finder_.reset();
    forget_selection();
    arriving_ = document;
    if (!styles_.loaded()) styles_.load();
    lay_out(true);
    Scroll(0, 0);
    Refresh();
    return;
  }
  if (document->revision() == arriving_revision_) return;
  lay_out(true);
  Refresh();
}

void CWinbrivnaView::refresh_stale_layout() {
  if (arriving_ ? arriving_->revision() != arriving_revision_ : layout_stale_) lay_out(true);
}

void CWinbrivnaView::page_load_ended() {
  arrival_timer_.Stop();
  if (!arriving_) return;
  // The page read may be dropped now: nothing may point into it. The page
  // shown next (it, or the one before) is laid out when it is shown, or at
  // the next paint.
  arrived_ = std::exchange(arriving_, nullptr);
  layout_ = {};
  hits_ = {};
  finder_.reset();
  forget_selection();
  layout_stale_ = true;
}

void CWinbrivnaView::activity_ended() {
  if (frame_) frame_->stop_activity();
}

void CWinbrivnaView::set_pane_text(int pane, std::string_view text) {
  if (pane == platform::PANE_DISK_MODE) {
    // Shared with the zoom level.
    disk_mode_text_.assign(text);
    show_mode_pane();
    return;
  }
  if (frame_) frame_->set_status_text(pane, text);
}

void CWinbrivnaView::set_title(const std::string& title) {
  if (auto* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this)))
    frame->SetTitle(to_wx(title));
}

void CWinbrivnaView::set_security_indicators(bool signed_document, bool enciphered,
                                             const std::string& signer) {
  if (frame_) frame_->set_security_indicators(signed_document, enciphered, signer);
}

void CWinbrivnaView::set_searchable(bool searchable) {
  if (frame_) frame_->show_search_bar(searchable);
}

void CWinbrivnaView::url_added(const std::string& title, const std::string& url) {
  if (frame_) frame_->add_url(title, url);
}

void CWinbrivnaView::address_shown(const std::string& url) {
  if (frame_) frame_->show_address(url);
}

void CWinbrivnaView::scroll_to(browsing::ScrollPosition at) {
  Scroll(at.x / SCROLL_STEP, at.y / SCROLL_STEP);
  Refresh();
}

bool CWinbrivnaView::lay_out(bool always) {
  if (!shown()) {
    SetVirtualSize(0, 0);
    return false;
  }
  const platform::SettingsRecord* settings = platform::app().settings;
  environment_.inline_images = settings ? settings->display_inline_images : true;
  environment_.image_loading = navigator_->image_pass_running();
  // Lines that point into a page no longer shown, or into one that grew
  // since, are laid out again whatever the size.
  if (layout_stale_ || (arriving_ && arriving_->revision() != arriving_revision_)) always = true;
  layout_stale_ = false;
  // A page still arriving makes no control windows and asks for no
  // pictures yet: it may yet be dropped, and its records with it.
  layout::LayoutEnvironment arrival_environment;
  if (arriving_) {
    arrival_environment = environment_;
    arrival_environment.control_size_of = nullptr;
    arrival_environment.post_load_images = nullptr;
    arrival_environment.post_load_background = nullptr;
  }
  const layout::LayoutEnvironment& environment = arriving_ ? arrival_environment : environment_;
  // A scroll bar that comes or goes with the new size changes the room the
  // page was laid out for: laid out again for the room left, the page is
  // never wider than the window unless its content is.
  for (int pass = 0; pass < 2; ++pass) {
    const wxSize client = GetClientSize();
    const layout::Size size{client.GetWidth(), client.GetHeight()};
    if (always || pass > 0)
      layout_.layout(*shown(), size, environment);
    else if (!layout_.layout_if_needed(*shown(), size, environment))
      return false;
    finder_.layout_changed();
    const layout::Size total = layout_.document_size();
    SetVirtualSize(total.width, total.height);
    if (GetClientSize() == client) break;
  }
  if (arriving_)
    arriving_revision_ = arriving_->revision();
  else
    forms_.place(layout_);
  return true;
}

std::optional<CWinbrivnaView::ReadingPlace> CWinbrivnaView::reading_place() const {
  const int top = scroll_position().y;
  if (!shown() || top <= 0) return std::nullopt;
  // The first line whole in the window: one cut by its top edge was left
  // behind (and scrolling goes by steps, so a line put back at the top may
  // stand a little below it).
  const std::vector<layout::Line>& lines = layout_.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].top < top) continue;
    for (std::size_t n = 0; n < lines[i].count; ++n) {
      const layout::CLineList& node = layout_.line_nodes(i)[n];
      if (node.element) return ReadingPlace{node.element, layout::element_offset(node)};
    }
    return std::nullopt;
  }
  return std::nullopt;
}

void CWinbrivnaView::return_to(const ReadingPlace& place) {
  // The line that now holds the place: the last piece of its element that
  // starts at or before it.
  const std::vector<layout::Line>& lines = layout_.lines();
  std::optional<int> found;
  for (std::size_t i = 0; i < lines.size(); ++i)
    for (std::size_t n = 0; n < lines[i].count; ++n) {
      const layout::CLineList& node = layout_.line_nodes(i)[n];
      if (node.element != place.element) continue;
      if (layout::element_offset(node) > place.offset) {
        if (found) scroll_to_y(*found);
        return;
      }
      found = lines[i].top;
    }
  if (found) scroll_to_y(*found);
}

// "#" alone keeps the position; a name no anchor or ID has goes to the top
// left.
void CWinbrivnaView::scroll_to_fragment(const std::string& fragment) {
  if (fragment.empty() || !shown()) return;
  if (auto top = layout::top_of_element(layout_, shown()->fragment_target(fragment))) {
    scroll_to_y(*top);
    return;
  }
  Scroll(0, 0);
}

layout::FindOutcome CWinbrivnaView::find_next(const std::string& text, bool match_case) {
  if (text != find_text_) finder_.reset();
  find_text_ = text;
  const layout::FindResult result = finder_.find(layout_, text, match_case);
  platform::UserPrompt& prompt = *platform::app().prompt;
  switch (result.outcome) {
    case layout::FindOutcome::Found: show_found(result); break;
    case layout::FindOutcome::ReachedEnd:
      prompt.message_box(std::string(layout::FIND_REACHED_END), std::string(layout::FIND_CAPTION),
                         platform::MB_OK);
      break;
    case layout::FindOutcome::NoData:
      prompt.message_box(std::string(layout::FIND_NO_DATA), std::string(layout::FIND_CAPTION),
                         platform::MB_OK);
      break;
  }
  return result.outcome;
}

// A window of the view's that is hidden while it has the keyboard must
// give it back: otherwise the focus stays with a window nobody sees (without
// a window manager nobody else moves it), and the page takes no keys for the
// rest of the session.
void CWinbrivnaView::return_focus_when_hidden(wxWindow& window) {
  window.Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (!event.IsShown()) CallAfter(&CWinbrivnaView::take_back_focus);
  });
}

void CWinbrivnaView::take_back_focus() {
  wxWindow* top = wxGetTopLevelParent(this);
  if (!top || !top->IsShown()) return;
  // The focus somewhere the user can see it (the URL box, a form field of
  // the page) stays where it is.
  if (wxWindow* focus = wxWindow::FindFocus()) {
    wxWindow* focus_top = wxGetTopLevelParent(focus);
    if (focus_top && focus_top->IsShown() && !focus_top->IsBeingDeleted()) return;
  }
  top->Raise();
  SetFocus();
}

void CWinbrivnaView::show_find_dialog() {
  if (find_dialog_) {
    find_dialog_->SetFocus();
    return;
  }
  find_data_.SetFlags(wxFR_DOWN);
  find_dialog_ = new wxFindReplaceDialog(this, &find_data_, "Find", wxFR_NOUPDOWN | wxFR_NOWHOLEWORD);
  auto search = [this](wxFindDialogEvent& event) {
    find_next(from_wx(event.GetFindString()), (event.GetFlags() & wxFR_MATCHCASE) != 0);
  };
  find_dialog_->Bind(wxEVT_FIND, search);
  find_dialog_->Bind(wxEVT_FIND_NEXT, search);
  find_dialog_->Bind(wxEVT_FIND_CLOSE, [this](wxFindDialogEvent&) {
    find_dialog_->Destroy();
    find_dialog_ = nullptr;
    finder_.reset();
    CallAfter(&CWinbrivnaView::take_back_focus);
  });
  find_dialog_->Show();
}

layout::PaintSettings CWinbrivnaView::paint_settings() const {
  layout::PaintSettings settings;
  if (const platform::SettingsRecord* record = platform::app().settings) {
    settings.anchor_colour = record->anchor_color;
    settings.visited_anchor_colour = record->visited_anchor_color;
    settings.anchor_underline = record->anchor_underline;
  }
  settings.visited = [this](std::string_view href) { return navigator_->visited(href); };
  selection_paint_settings(settings);
  return settings;
}

// The page is laid out again for the new width: the text that was at the
// top of the window stays there.
void CWinbrivnaView::on_size(wxSizeEvent& event) {
  // While the window keeps changing size (a drag sends many sizes) the
  // place is the one found before the first of them, not the piece of it
  // that the last layout happened to put at the top.
  const bool unmoved = kept_place_ && scroll_position().y == kept_place_->at_y;
  const std::optional<ReadingPlace> place =
      unmoved ? std::optional<ReadingPlace>(kept_place_->place) : reading_place();
  if (lay_out(false) && place) {
    return_to(*place);
    kept_place_ = KeptPlace{*place, scroll_position().y};
  }
  Refresh();
  event.Skip();
}

void CWinbrivnaView::on_paint(wxPaintEvent&) {
  refresh_stale_layout();
  wxAutoBufferedPaintDC dc(this);
  paint_into(dc, GetUpdateRegion().GetBox());
}

void CWinbrivnaView::paint_into(wxDC& dc, const wxRect& rect) {
  const layout::Box clip{rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetBottom() + 1};
  WxCanvas canvas(dc, clip, environment_.scale);
  const wxPoint origin = scroll_position();
  layout::paint_background(canvas, shown(), clip, {origin.x, origin.y},
                           grey_background() ? layout::LIGHT_GREY : layout::WHITE);
  if (!shown()) return;
  const wxSize size = GetClientSize();
  const layout::Box window{0, 0, size.x, size.y};
  layout::paint_lines(canvas, *shown(), layout_, environment_, paint_settings(),
                      layout::Size{origin.x, origin.y}, hits_, &window);
}

}  // namespace brivna::shell
