#include "shell/winbrivna_view.h"

#include <wx/dcbuffer.h>
#include <wx/utils.h>

#include <algorithm>
#include <ctime>
#include <functional>

#include "html/model/document_list.h"
#include "html/model/document_source.h"
#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/settings_record.h"
#include "platform/settings_store.h"
#include "platform/temp_files.h"
#include "platform/user_prompt.h"
#include "protocols/hooks.h"
#include "retrieval/access_manager.h"
#include "retrieval/cache/disk_cache.h"
#include "retrieval/names/anchor.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/local/file_sinks.h"
#include "retrieval/local/shortcut_files.h"
#include "retrieval/names/url_names.h"
#include "shell/brivna_app.h"
#include "shell/command_ids.h"
#include "shell/history_window.h"
#include "shell/image_fetch.h"
#include "shell/main_frame.h"
#include "shell/source_window.h"
#include "shell/wx_canvas.h"
#include "shell/wx_services.h"

namespace brivna::shell {

namespace {

// One step of the scroll bars' arrows and of the wheel's notch.
constexpr int SCROLL_STEP = 16;

// The fragment of an address: the text after its last "#", when that "#"
// comes after the last "/" (a "#" inside a path is no fragment).
std::optional<std::string> fragment_of(const std::string& url) {
  std::size_t hash = url.rfind('#');
  if (hash == std::string::npos) return std::nullopt;
  std::size_t slash = url.rfind('/');
  if (slash != std::string::npos && slash > hash) return std::nullopt;
  return url.substr(hash + 1);
}

CMainFrame* main_frame_of(wxWindow* window) {
  return dynamic_cast<CMainFrame*>(wxGetTopLevelParent(window));
}

// The frame's busy indications for the length of one navigation, restored
// on every way out.
class BusyFrame {
 public:
  explicit BusyFrame(wxWindow* view) : frame_(main_frame_of(view)) {
    navigation_flags().busy = true;
    if (frame_) frame_->set_busy(true);
  }
  ~BusyFrame() {
    navigation_flags().busy = false;
    if (frame_) frame_->set_busy(false);
  }
  BusyFrame(const BusyFrame&) = delete;
  BusyFrame& operator=(const BusyFrame&) = delete;

 private:
  CMainFrame* frame_;
  wxBusyCursor cursor_;
};

void say_unable_to_transfer() {
  platform::app().prompt->message_box("Unable to transfer file", "Brivna",
                                      platform::MB_OK | platform::MB_ICONWARNING);
}

// The file name the save dialog proposes: the last segment of the
// address's path, cut at its last "?" and "#"; news articles and paths of
// one character or less get a temporary file's name.
std::string proposed_file_name(const std::string& address) {
  std::string path = retrieval::url_part(address, "", retrieval::PART_PATH | retrieval::PART_PUNCTUATION);
  path = path.substr(0, path.rfind('?'));
  path = path.substr(0, path.rfind('#'));
  const bool news = retrieval::url_part(address, "", retrieval::PART_SCHEME) == "news";
  if (news || path.size() <= 1) return platform::short_file_name(address);
  return path.substr(path.rfind('/') + 1);
}

// How far into its element's text a piece starts; 0 for a piece that is no
// slice of that text (a marker, a picture).
std::size_t offset_in_element(const layout::CLineList& node) {
  const std::string& text = node.element->text;
  const char* at = node.text.data();
  const std::less<const char*> before;
  if (node.text.empty() || before(at, text.data()) || before(text.data() + text.size(), at))
    return 0;
  return static_cast<std::size_t>(at - text.data());
}

// [Main] "Visited Anchor Expiration", in days.
int expiration_days() {
  const platform::SettingsRecord* settings = platform::app().settings;
  return settings ? settings->visited_anchor_expiration : 14;
}

// [Main] "Grey Background": three or four characters ("yes") give light
// grey behind pages that set no colour, anything else white.
bool grey_background() {
  const std::size_t length = platform::get_string("Main", "Grey Background", "yes").size();
  return length == 3 || length == 4;
}

}  // namespace

NavigationFlags& navigation_flags() {
  static NavigationFlags flags;
  return flags;
}

CWinbrivnaView::CWinbrivnaView(wxWindow* parent)
    : wxScrolledWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                       wxHSCROLL | wxVSCROLL | wxFULL_REPAINT_ON_RESIZE),
      visited_(html::VisitedLinks::load(html::default_visited_links_path(), std::time(nullptr),
                                        expiration_days())),
      forms_(*this,
             [this](html::FormRecord& form, std::vector<html::FormPair> leading) {
               // Sent once the control's handler has returned: a load pumps events.
               CallAfter([this, &form, leading = std::move(leading)] { submit_form(form, leading); });
             }) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetScrollRate(SCROLL_STEP, SCROLL_STEP);
  environment_.measurer = &measurer_;
  environment_.styles = &styles_;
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
  // The popup's commands and their rules; the others go on to the frame.
  Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
    if (!handle_command(from_wx_id(event.GetId()))) event.Skip();
  });
  Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
    if (!update_command(from_wx_id(event.GetId()), event)) event.Skip();
  });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { progressive_repaint(); }, TIMER_IMAGE_PASS);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { progressive_repaint(); }, TIMER_PROGRESSIVE_REDRAW);
  // The core's hooks are the newest view's while it lives; a window closed
  // gives them back to the newest one left.
  views().push_back(this);
  take_core_hooks();
}

std::vector<CWinbrivnaView*>& CWinbrivnaView::views() {
  static std::vector<CWinbrivnaView*> live;
  return live;
}

void CWinbrivnaView::take_core_hooks() {
  // Finished documents go to the cache; the newest is the one a load built.
  html::set_document_sink([this](std::unique_ptr<html::CWinbrivnaDoc> document) {
    cache_.add_built(std::move(document));
  });
  html::document_source().on_clear = [this] { clear_source(); };
  // A server's error page that became a document is shown like any page:
  // the load counts as done, and no message covers it.
  protocols::protocol_hooks().claim_error_page = [this](retrieval::Anchor& anchor) {
    return cache_.built() && cache_.built()->anchor() == &anchor;
  };
}

CWinbrivnaView::~CWinbrivnaView() {
  std::erase(views(), this);
  if (!views().empty()) {
    views().back()->take_core_hooks();
  } else {
    html::set_document_sink(nullptr);
    html::document_source().on_clear = nullptr;
    protocols::protocol_hooks().claim_error_page = nullptr;
    forget_finished_bitmaps();
  }
  visited_.save(html::default_visited_links_path());
}

wxPoint CWinbrivnaView::scroll_position() const { return CalcUnscrolledPosition(wxPoint(0, 0)); }

void CWinbrivnaView::scroll_to_y(int y) {
  int unit_x = 0, unit_y = 0;
  GetScrollPixelsPerUnit(&unit_x, &unit_y);
  if (unit_y <= 0) return;
  const int x = unit_x > 0 ? scroll_position().x / unit_x : 0;
  Scroll(x, std::max(0, y) / unit_y);
}

bool CWinbrivnaView::may_start() {
  NavigationFlags& flags = navigation_flags();
  flags.stop = false;
  if (!flags.busy) return true;
  platform::show_message_by_number(MSG_BUSY, platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

bool CWinbrivnaView::navigate(const std::string& url, bool from_link, bool reload) {
  Navigation how;
  how.from_link = from_link;
  how.reload = reload;
  return navigate(url, how);
}

bool CWinbrivnaView::save_to_disk(const std::string& url, const std::string& target_file,
                                  bool from_link) {
  Navigation how;
  how.to_disk = true;
  how.target_file = target_file;
  how.from_link = from_link;
  return navigate(url, how);
}

bool CWinbrivnaView::navigate(const std::string& given_url, const Navigation& how) {
  // Marked finished again on every way out.
  struct Unfinished {
    Unfinished() { navigation_flags().finished = false; }
    ~Unfinished() { navigation_flags().finished = true; }
  } unfinished;
  std::string url = given_url;
  if (auto target = retrieval::shortcut_target(url)) url = *target;
  requested_url_ = url;
  // A load must not run inside the image pass (which pumps events between
  // pictures): the pass stops, and this waits for its end.
  if (image_loop_.running()) {
    stop();
    image_loop_.defer(url, how.to_disk, how.request);
    return true;
  }
  if (!may_start()) return false;
  BusyFrame busy(this);
  return how.to_disk ? save_address(url, how) : show_address(url, how);
}

bool CWinbrivnaView::show_address(const std::string& url, const Navigation& how) {
  if (!url.empty() && url.front() == '#') {
    scroll_to_fragment(url.substr(1));
    return true;
  }
  const bool head = how.request.method == retrieval::RequestMethod::head;
  html::CWinbrivnaDoc* shown = nullptr;
  if (how.reload) {
    // The shown document goes first when it is the one loaded again, and
    // its pictures are fetched again with it.
    if (html::CWinbrivnaDoc* old = cache_.find(url)) image_loop_.store().forget_pictures_of(*old);
    if (document_ && document_->address() == html::document_address(url)) attach(nullptr);
    cache_.remove(url);
  } else if (!head) {
    shown = cache_.find(url);
  }
  const bool loaded = !shown;
  if (!shown) {
    retrieval::Request request = how.request;
    request.referring_address = how.from_link && document_ ? document_->address() : std::string();
    // Reload asks the server whether the page changed, past a disk copy.
    request.revalidate = how.reload;
    cache_.note_load_started(document_);
    cache_.forget_built();
    const bool ok = retrieval::load_absolute(url, request, 0, {}, how.dn, how.nonce, how.cryptopts);
    // A HEAD request shows the answer's header (the MIME parser does) and
    // never replaces the shown document.
    if (!ok || head) {
      if (!head) cache_.remove(url);
      // The load emptied the source window: it shows the page still on view.
      if (document_) set_source(document_->source_text(), document_->address());
      Refresh();
      return false;
    }
    shown = cache_.take_built();
    if (!shown) return false;
  }
  if (CMainFrame* frame = main_frame_of(this)) frame->add_url(shown->title(), shown->address());
  html::HistoryNode& node =
      history_.record_visit(shown->address(), shown->title(), how.from_link, how.request.method);
  if (how.request.method == retrieval::RequestMethod::post) {
    node.post_data = how.request.post_data;
    node.post_content_type = how.request.post_content_type;
  }
  if (history_window_) history_window_->refresh_rows();
  // Each document keeps its own source: one shown again from memory shows
  // what it was built from, not the page read last.
  if (loaded) shown->keep_source_text(html::document_source().take());
  set_source(shown->source_text(), shown->address());
  visited_.record(shown->address(), std::time(nullptr));
  attach(shown);
  if (auto fragment = fragment_of(url)) scroll_to_fragment(*fragment);
  return true;
}

bool CWinbrivnaView::save_address(const std::string& url, const Navigation& how) {
  std::string address = url;
  if (!address.empty() && address.front() == '#') {
    if (!document_) {
      say_unable_to_transfer();
      return false;
    }
    address = document_->address();
  }
  std::string file = how.target_file;
  if (file.empty()) {
    // The file name comes from our own proposal or from the dialog, never
    // from the server.
    std::optional<std::string> chosen =
        platform::app().prompt->ask_save_path(proposed_file_name(address), {});
    if (!chosen || chosen->empty()) return false;
    file = *chosen;
  }
  auto writer = retrieval::ReplacingFileWriter::create(file);
  if (!writer) return false;
  retrieval::Request request = how.request;
  request.referring_address = how.from_link && document_ ? document_->address() : std::string();
  cache_.note_load_started(document_);
  if (!retrieval::load_into_stream(address, std::move(writer), request)) {
    say_unable_to_transfer();
    return false;
  }
  return true;
}

// With [Customize] "Title" set, the frame says "AppName - document title".
void CWinbrivnaView::update_frame_title() {
  if (platform::get_string("Customize", "Title", "").empty()) return;
  wxTopLevelWindow* frame = dynamic_cast<wxTopLevelWindow*>(wxGetTopLevelParent(this));
  if (!frame) return;
  std::string title = platform::get_string("Customize", "AppName", "");
  if (document_) title += " - " + document_->title();
  frame->SetTitle(to_wx(title));
}

// A visit goes again with its own method. A form's answer still held is
// shown as it is; one that must be fetched again sends the form again only
// when the user says so.
bool CWinbrivnaView::go_to(const html::HistoryNode* node) {
  if (!node) return false;
  Navigation how;
  how.to_disk = navigation_flags().to_disk;
  how.request.method = node->method;
  if (node->method == retrieval::RequestMethod::post) {
    how.request.post_data = node->post_data;
    how.request.post_content_type = node->post_content_type;
    if (!how.to_disk && !cache_.find(node->url) &&
        platform::app().prompt->message_box(RESEND_FORM_QUESTION, "Brivna",
                                            platform::MB_YESNO | platform::MB_ICONQUESTION) !=
            platform::IDYES)
      return false;
  }
  return navigate(node->url, how);
}

HistoryWindow& CWinbrivnaView::history_window() {
  if (!history_window_) {
    history_window_ = new HistoryWindow(
        this, history_, [this](const html::HistoryNode& node) { go_to(&node); },
        [](int) {
          if (auto* app = dynamic_cast<CWinbrivnaApp*>(wxTheApp)) app->show_help();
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

void CWinbrivnaView::set_source(std::string_view text, const std::string& address) {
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

void CWinbrivnaView::stop() {
  navigation_flags().stop = true;
  retrieval::stop_loading();
  progressive_timer_.Stop();
  decoding_ = nullptr;
}

void CWinbrivnaView::set_image_loader(std::unique_ptr<html::InlineImageLoader> loader) {
  image_loader_ = std::move(loader);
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

void CWinbrivnaView::post_load_images() {
  if (!image_loader_ || !document_ || image_loop_.running()) return;
  // With inline images off a pass is only for a picture asked for by name.
  if (!html::inline_images_wanted() && !image_loop_.has_requests()) return;
  html::CWinbrivnaDoc* document = document_;
  // The document is looked for again when the event arrives: it may have
  // left the cache meanwhile.
  CallAfter([this, document] { run_image_pass(document); });
}

void CWinbrivnaView::run_image_pass(html::CWinbrivnaDoc* document) {
  // Not inside a load (this may come while a navigation pumps events): the
  // next page's layout asks again.
  if (!image_loader_ || navigation_flags().busy) return;
  const platform::SettingsRecord* settings = platform::app().settings;
  image_loop_.run(document, *image_loader_, settings ? settings->redraw_time : 1.5);
}

bool CWinbrivnaView::stop_requested() const { return navigation_flags().stop; }

void CWinbrivnaView::start_redraw_timer(int milliseconds) { image_pass_timer_.Start(milliseconds); }

void CWinbrivnaView::stop_redraw_timer() { image_pass_timer_.Stop(); }

void CWinbrivnaView::repaint() { progressive_repaint(); }

void CWinbrivnaView::images_arrived() {
  if (CMainFrame* frame = main_frame_of(this)) frame->activity_icon()->stop();
}

void CWinbrivnaView::post_deferred_navigation(html::DeferredNavigation navigation) {
  // Performed as a followed link, once the pass has returned.
  CallAfter([this, navigation = std::move(navigation)] {
    Navigation how;
    how.from_link = true;
    how.to_disk = navigation.to_disk;
    how.request = navigation.request;
    navigate(navigation.url, how);
  });
}

void CWinbrivnaView::finish_images(html::CWinbrivnaDoc& document,
                                   const std::vector<html::ImageRecord*>&) {
  // The image store finishes and draws the pictures; until it exists the
  // page is repainted with what the records hold.
  if (&document == document_) Refresh();
}

bool CWinbrivnaView::pictures_settled() const {
  if (image_loop_.running()) return false;
  // With inline images off the pictures wait until asked for: none is coming.
  if (!document_ || !html::inline_images_wanted()) return true;
  for (const auto& image : document_->images())
    if (image->waiting()) return false;
  return true;
}

void CWinbrivnaView::pass_ended() {
  progressive_timer_.Stop();
  decoding_ = nullptr;
  // The last sizes that came are laid out now; the disk cache's description
  // is written, so that a run that ends badly later still leaves one.
  if (first_changed_y_) progressive_repaint();
  retrieval::save_disk_cache_description();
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
  if (!document_) return;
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

// The visit list moves before the load starts; a load refused or failed
// puts it back, so that the list still names the page on view.
bool CWinbrivnaView::back() {
  if (!can_go_back()) return false;
  const auto before = history_.visits().position();
  if (go_to(history_.back())) return true;
  history_.cancel_move(before);
  return false;
}

bool CWinbrivnaView::forward() {
  if (!can_go_forward()) return false;
  const auto before = history_.visits().position();
  if (go_to(history_.forward())) return true;
  history_.cancel_move(before);
  return false;
}

bool CWinbrivnaView::reload() {
  if (!document_) return false;
  const std::string address = document_->address();
  const auto before = history_.visits().position();
  history_.begin_reload();
  if (navigate(address, false, true)) return true;
  history_.cancel_move(before);
  return false;
}

// The old document stays in the cache with the place it was scrolled to;
// the new one comes back at its own.
void CWinbrivnaView::attach(html::CWinbrivnaDoc* document) {
  if (document_) {
    const wxPoint at = scroll_position();
    cache_.remember_scroll(document_, {at.x, at.y});
  }
  forms_.hide_all();
  document_ = document;
  update_frame_title();
  // Signed documents come over secure HTTP; enciphered ones over a verified
  // TLS connection.
  if (CMainFrame* frame = main_frame_of(this)) {
    const retrieval::Anchor* anchor = document_ ? document_->anchor() : nullptr;
    const bool signed_document = anchor && anchor->secure && !anchor->signer.empty();
    const bool enciphered = anchor && !anchor->tls_protocol.empty();
    frame->set_security_indicators(signed_document, enciphered,
                                   signed_document ? anchor->signer : "");
    frame->show_search_bar(document_ && document_->searchable());
  }
  hits_ = {};
  layout_ = {};
  kept_place_.reset();
  finder_.reset();
  if (document_) {
    // The pictures of the page shown are the most recently used.
    if (!image_loop_.running()) image_loop_.store().begin_pass(*document_);
    if (!styles_.loaded()) styles_.load();
    lay_out(true);
    const html::ScrollPosition at = cache_.scroll_of(document_);
    Scroll(at.x / SCROLL_STEP, at.y / SCROLL_STEP);
    forms_.place(layout_);
    const platform::SettingsRecord* settings = platform::app().settings;
    cache_.trim(html::memory_budget(settings ? settings->memory_cache_percent : 25), document_);
  } else {
    SetVirtualSize(0, 0);
  }
  Refresh();
}

bool CWinbrivnaView::lay_out(bool always) {
  if (!document_) {
    SetVirtualSize(0, 0);
    return false;
  }
  const platform::SettingsRecord* settings = platform::app().settings;
  environment_.inline_images = settings ? settings->display_inline_images : true;
  environment_.image_loading = image_loop_.running();
  // A scroll bar that comes or goes with the new size changes the room the
  // page was laid out for: laid out again for the room left, the page is
  // never wider than the window unless its content is.
  for (int pass = 0; pass < 2; ++pass) {
    const wxSize client = GetClientSize();
    const layout::Size size{client.GetWidth(), client.GetHeight()};
    if (always || pass > 0)
      layout_.layout(*document_, size, environment_);
    else if (!layout_.layout_if_needed(*document_, size, environment_))
      return false;
    finder_.layout_changed();
    const layout::Size total = layout_.document_size();
    SetVirtualSize(total.width, total.height);
    if (GetClientSize() == client) break;
  }
  forms_.place(layout_);
  return true;
}

std::optional<CWinbrivnaView::ReadingPlace> CWinbrivnaView::reading_place() const {
  const int top = scroll_position().y;
  if (!document_ || top <= 0) return std::nullopt;
  // The first line whole in the window: one cut by its top edge was left
  // behind (and scrolling goes by steps, so a line put back at the top may
  // stand a little below it).
  const std::vector<layout::Line>& lines = layout_.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].top < top) continue;
    for (std::size_t n = 0; n < lines[i].count; ++n) {
      const layout::CLineList& node = layout_.line_nodes(i)[n];
      if (node.element) return ReadingPlace{node.element, offset_in_element(node)};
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
      if (offset_in_element(node) > place.offset) {
        if (found) scroll_to_y(*found);
        return;
      }
      found = lines[i].top;
    }
  if (found) scroll_to_y(*found);
}

// "#" alone keeps the position; a name no anchor has goes to the top left.
void CWinbrivnaView::scroll_to_fragment(const std::string& fragment) {
  if (fragment.empty() || !document_) return;
  for (std::size_t i = 0; i < layout_.lines().size(); ++i) {
    const layout::Line& line = layout_.lines()[i];
    const layout::CLineList* nodes = layout_.line_nodes(i);
    for (std::size_t n = 0; n < line.count; ++n) {
      const html::CDocElement* element = nodes[n].element;
      if (element && element->name && *element->name == fragment) {
        scroll_to_y(line.top);
        return;
      }
    }
  }
  Scroll(0, 0);
}

layout::FindOutcome CWinbrivnaView::find_next(const std::string& text, bool match_case) {
  if (text != find_text_) finder_.reset();
  find_text_ = text;
  const layout::FindResult result = finder_.find(layout_, text, match_case);
  platform::UserPrompt& prompt = *platform::app().prompt;
  switch (result.outcome) {
    case layout::FindOutcome::Found:
      scroll_to_y(layout::scroll_for_find(result.y, layout_.document_size().height,
                                          GetClientSize().GetHeight()));
      break;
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
  // Links in the page are absolute; "#name" ones name a place in this document.
  settings.visited = [this](std::string_view href) {
    const std::string address =
        document_ ? retrieval::url_part(href, document_->address(), retrieval::PART_ALL)
                  : std::string(href);
    return visited_.visited(address, expiration_days());
  };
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
  wxAutoBufferedPaintDC dc(this);
  paint_into(dc, GetUpdateRegion().GetBox());
}

void CWinbrivnaView::paint_into(wxDC& dc, const wxRect& rect) {
  const layout::Box clip{rect.GetLeft(), rect.GetTop(), rect.GetRight() + 1, rect.GetBottom() + 1};
  WxCanvas canvas(dc, clip);
  const wxPoint origin = scroll_position();
  if (!layout::paint_background(canvas, document_, clip, {origin.x, origin.y}))
    canvas.fill_rectangle(clip, grey_background() ? layout::LIGHT_GREY : layout::WHITE);
  if (!document_) return;
  const wxSize size = GetClientSize();
  const layout::Box window{0, 0, size.x, size.y};
  layout::paint_lines(canvas, *document_, layout_, environment_, paint_settings(),
                      layout::Size{origin.x, origin.y}, hits_, &window);
}

}  // namespace brivna::shell
