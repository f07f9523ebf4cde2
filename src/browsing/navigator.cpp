#include "browsing/navigator.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <utility>

#include "browsing/url_list.h"
#include "html/model/document_list.h"
#include "html/model/document_source.h"
#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/settings_record.h"
#include "platform/settings_store.h"
#include "platform/status_sink.h"
#include "platform/temp_files.h"
#include "platform/user_prompt.h"
#include "protocols/hooks.h"
#include "retrieval/access_manager.h"
#include "retrieval/cache/disk_cache.h"
#include "retrieval/local/file_sinks.h"
#include "retrieval/local/local_names.h"
#include "retrieval/local/shortcut_files.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"
#include "retrieval/network/async_socket.h"

namespace brivna::browsing {

namespace {

// Headers can be asked of web servers only.
constexpr int MSG_HEADER_ONLY_WEB = 61231;

// The fragment of an address: the text after its last "#", when that "#"
// comes after the last "/" (a "#" inside a path is no fragment).
std::optional<std::string> fragment_of(const std::string& url) {
  std::size_t hash = url.rfind('#');
  if (hash == std::string::npos) return std::nullopt;
  std::size_t slash = url.rfind('/');
  if (slash != std::string::npos && slash > hash) return std::nullopt;
  return url.substr(hash + 1);
}

// The busy flag and the window's busy indications for the length of one
// navigation, cleared on every way out.
class Busy {
 public:
  explicit Busy(BrowsingHost& host) : host_(host) {
    navigation_flags().busy = true;
    host_.set_busy(true);
  }
  ~Busy() {
    navigation_flags().busy = false;
    host_.set_busy(false);
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  BrowsingHost& host_;
};

void say_unable_to_transfer() {
  platform::app().prompt->message_box(UNABLE_TO_TRANSFER, "Brivna",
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

bool answers_head(std::string_view address) {
  std::string start(address.substr(0, 6));
  std::transform(start.begin(), start.end(), start.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return start.starts_with("http:") || start.starts_with("https:");
}

std::string trim_typed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

double redraw_seconds() {
  const platform::SettingsRecord* settings = platform::app().settings;
  return settings ? settings->redraw_time : 1.5;
}

}  // namespace

NavigationFlags& navigation_flags() {
  static NavigationFlags flags;
  return flags;
}

int visited_expiration_days() {
  const platform::SettingsRecord* settings = platform::app().settings;
  return settings ? settings->visited_anchor_expiration : 14;
}

Navigator::Navigator(BrowsingHost& host, std::string visited_links_path)
    : host_(host),
      visited_links_path_(std::move(visited_links_path)),
      visited_(VisitedLinks::load(visited_links_path_, std::time(nullptr), visited_expiration_days())) {
  // The core's hooks are the newest navigator's while it lives; one that
  // goes gives them back to the newest one left.
  live().push_back(this);
  take_core_hooks();
}

Navigator::~Navigator() {
  std::erase(live(), this);
  if (!live().empty()) {
    live().back()->take_core_hooks();
  } else {
    html::set_document_sink(nullptr);
    html::document_source().on_clear = nullptr;
    protocols::protocol_hooks().claim_error_page = nullptr;
  }
  visited_.save(visited_links_path_);
}

std::vector<Navigator*>& Navigator::live() {
  static std::vector<Navigator*> navigators;
  return navigators;
}

void Navigator::take_core_hooks() {
  // Finished documents go to the cache; the newest is the one a load built.
  html::set_document_sink([this](std::unique_ptr<html::CWinbrivnaDoc> document) {
    cache_.add_built(std::move(document));
  });
  html::document_source().on_clear = [this] { host_.clear_source(); };
  // A server's error page that became a document is shown like any page:
  // the load counts as done, and no message covers it.
  protocols::protocol_hooks().claim_error_page = [this](retrieval::Anchor& anchor) {
    return cache_.built() && cache_.built()->anchor() == &anchor;
  };
}

bool Navigator::may_start() {
  NavigationFlags& flags = navigation_flags();
  flags.stop = false;
  if (!flags.busy) return true;
  platform::show_message_by_number(MSG_BUSY, platform::MB_OK | platform::MB_ICONWARNING);
  return false;
}

bool Navigator::navigate(const std::string& url, bool from_link, bool reload) {
  Navigation how;
  how.from_link = from_link;
  how.reload = reload;
  return navigate(url, how);
}

bool Navigator::save_to_disk(const std::string& url, const std::string& target_file,
                             bool from_link) {
  Navigation how;
  how.to_disk = true;
  how.target_file = target_file;
  how.from_link = from_link;
  return navigate(url, how);
}

bool Navigator::navigate(const std::string& given_url, const Navigation& how) {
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
  Busy busy(host_);
  return how.to_disk ? save_address(url, how) : show_address(url, how);
}

std::string Navigator::referrer(bool from_link) const {
  return from_link && document_ ? document_->address() : std::string();
}

bool Navigator::show_address(const std::string& url, const Navigation& how) {
  if (!url.empty() && url.front() == '#') return jump_within(url.substr(1), how.from_link);
  const std::optional<std::string> fragment = fragment_of(url);
  // The shown document's own address: a move within it. Without a
  // fragment only Back and Forward move within it; asked for anew, the
  // document is shown again as it is held.
  if (document_ && !how.reload && how.request.method == retrieval::RequestMethod::get &&
      document_address(url) == document_->address() &&
      (fragment || history_.visits().navigating()))
    return jump_within(fragment, how.from_link);
  const bool head = how.request.method == retrieval::RequestMethod::head;
  html::CWinbrivnaDoc* shown = nullptr;
  if (how.reload) {
    // The shown document goes first when it is the one loaded again, and
    // its pictures are fetched again with it.
    if (html::CWinbrivnaDoc* old = cache_.find(url)) image_loop_.store().forget_pictures_of(*old);
    if (document_ && document_->address() == document_address(url)) attach(nullptr);
    cache_.remove(url);
  } else if (!head) {
    shown = cache_.find(url);
  }
  const bool loaded = !shown;
  if (!shown) {
    retrieval::Request request = how.request;
    request.referring_address = referrer(how.from_link);
    // Reload asks the server whether the page changed, past a disk copy.
    request.revalidate = how.reload;
    cache_.note_load_started(document_);
    cache_.forget_built();
    showing_arrival_ = !head;
    bool ok = retrieval::load_absolute(url, request, 0, {}, how.dn, how.nonce, how.cryptopts);
    showing_arrival_ = false;
    host_.page_load_ended();
    // Stopped, a page keeps what had arrived of it.
    if (!ok && !head && navigation_flags().stop && cache_.built()) ok = true;
    // A HEAD request shows the answer's header (the MIME parser does) and
    // never replaces the shown document.
    if (!ok || head) {
      if (!head) cache_.remove(url);
      // The load emptied the source window: it shows the page still on view.
      if (document_) host_.show_source(document_->source_text(), document_->address());
      host_.repaint_page();
      return false;
    }
    shown = cache_.take_built();
    if (!shown) return false;
  }
  host_.url_added(shown->title(), shown->address());
  const std::string visit = fragment ? shown->address() + "#" + *fragment : shown->address();
  HistoryNode& node = history_.record_visit(visit, shown->title(), how.from_link, how.request.method);
  if (how.request.method == retrieval::RequestMethod::post) {
    node.post_data = how.request.post_data;
    node.post_content_type = how.request.post_content_type;
  }
  host_.history_changed();
  // Each document keeps its own source: one shown again from memory shows
  // what it was built from, not the page read last.
  if (loaded) shown->keep_source_text(html::document_source().take());
  host_.show_source(shown->source_text(), shown->address());
  visited_.record(shown->address(), std::time(nullptr));
  attach(shown);
  if (fragment) host_.scroll_to_fragment(*fragment);
  host_.address_shown(visit);
  // A page with pictures to fetch is done when its image pass ends.
  if (pictures_settled()) say_done();
  return true;
}

void Navigator::say_done() {
  if (!document_) return;
  std::size_t failed = 0;
  for (const auto& image : document_->images())
    if (image->failed) ++failed;
  host_.set_pane_text(platform::PANE_MESSAGE, done_text(failed));
}

std::string done_text(std::size_t failed_pictures) {
  if (failed_pictures == 0) return DONE_TEXT;
  return std::string(DONE_TEXT) + " (" + std::to_string(failed_pictures) +
         (failed_pictures == 1 ? " picture failed)" : " pictures failed)");
}

bool Navigator::jump_within(const std::optional<std::string>& fragment, bool from_link) {
  if (!document_) return false;
  // "#" alone names no place: the page stays where it is.
  if (fragment && fragment->empty()) return true;
  // Back and Forward noted the place before they moved.
  const bool by_history = history_.visits().navigating();
  if (!by_history) note_place_left();
  const std::string visit = fragment ? document_->address() + "#" + *fragment : document_->address();
  HistoryNode& node =
      history_.record_visit(visit, document_->title(), from_link, retrieval::RequestMethod::get);
  host_.history_changed();
  // Back and Forward come to where the visit was left; a new jump goes to
  // the place named.
  const auto place = places_left_.find(&node);
  if (by_history && place != places_left_.end())
    host_.scroll_to(place->second);
  else if (fragment)
    host_.scroll_to_fragment(*fragment);
  else
    host_.scroll_to(ScrollPosition{});
  host_.address_shown(visit);
  return true;
}

bool Navigator::save_address(const std::string& url, const Navigation& how) {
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
  request.referring_address = referrer(how.from_link);
  cache_.note_load_started(document_);
  if (!retrieval::load_into_stream(address, std::move(writer), request)) {
    say_unable_to_transfer();
    return false;
  }
  return true;
}

// The window says "document title - Brivna" (the address for a page
// without a title). With [Customize] "Title" set, it says "AppName -
// document title" instead.
void Navigator::update_title() {
  if (!platform::get_string("Customize", "Title", "").empty()) {
    std::string title = platform::get_string("Customize", "AppName", "");
    if (document_) title += " - " + document_->title();
    host_.set_title(title);
    return;
  }
  // The program's name as start-up found it (a customisation module may
  // rename it).
  const std::string& program = platform::app().app_name;
  std::string title;
  if (document_) title = document_->title().empty() ? document_->address() : document_->title();
  if (title.empty())
    host_.set_title(program);
  else
    host_.set_title(program.empty() ? title : title + " - " + program);
}

// A visit goes again with its own method. A form's answer still held is
// shown as it is; one that must be fetched again sends the form again only
// when the user says so.
bool Navigator::go_to(const HistoryNode* node) {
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

void Navigator::note_place_left() {
  if (const HistoryNode* left = history_.visits().current()) places_left_[left] = host_.scrolled_to();
}

// The visit list moves before the load starts; a load refused or failed
// puts it back, so that the list still names the page on view.
bool Navigator::back() {
  if (!can_go_back()) return false;
  const auto before = history_.visits().position();
  note_place_left();
  if (go_to(history_.back())) return true;
  history_.cancel_move(before);
  return false;
}

bool Navigator::forward() {
  if (!can_go_forward()) return false;
  const auto before = history_.visits().position();
  note_place_left();
  if (go_to(history_.forward())) return true;
  history_.cancel_move(before);
  return false;
}

bool Navigator::reload() {
  if (!document_) return false;
  const std::string address = document_->address();
  const auto before = history_.visits().position();
  history_.begin_reload();
  if (navigate(address, false, true)) return true;
  history_.cancel_move(before);
  return false;
}

bool Navigator::go_home() {
  const platform::SettingsRecord* settings = platform::app().settings;
  if (!settings || settings->home_page.empty()) return false;
  Navigation how;
  how.to_disk = navigation_flags().to_disk;
  return navigate(settings->home_page, how);
}

void Navigator::stop() {
  navigation_flags().stop = true;
  retrieval::stop_loading();
  host_.loads_stopped();
}

bool Navigator::open_typed_address(const std::string& text) {
  last_typed_ = trim_typed(text);
  if (last_typed_.empty()) return false;
  Navigation how;
  how.to_disk = navigation_flags().to_disk;
  // Completed as in the URL box: "example" goes to http://www.example.com/.
  return navigate(complete_url(last_typed_), how);
}

bool Navigator::open_local_file(const std::string& path) {
  Navigation how;
  how.to_disk = navigation_flags().to_disk;
  return navigate(retrieval::file_url_for_local_name(path), how);
}

bool Navigator::ask_header(const std::string& address, bool as_image) {
  if (!answers_head(address)) {
    platform::show_message_by_number(MSG_HEADER_ONLY_WEB, platform::MB_OK | platform::MB_ICONWARNING);
    return false;
  }
  Navigation how;
  how.from_link = !as_image;
  how.request = retrieval::Request::head();
  return navigate(address, how);
}

void Navigator::toggle_load_to_disk() {
  NavigationFlags& flags = navigation_flags();
  flags.to_disk = !flags.to_disk;
  host_.set_pane_text(platform::PANE_DISK_MODE, flags.to_disk ? "TO DISK" : "");
}

bool Navigator::visited(std::string_view href) const {
  // Links in the page are absolute; "#name" ones name a place in this document.
  const std::string address = document_
                                  ? retrieval::url_part(href, document_->address(), retrieval::PART_ALL)
                                  : std::string(href);
  return visited_.visited(address, visited_expiration_days());
}

// The old document stays in the cache with the place it was scrolled to;
// the new one comes back at its own.
void Navigator::attach(html::CWinbrivnaDoc* document) {
  if (document_) cache_.remember_scroll(document_, host_.scrolled_to());
  document_ = document;
  update_title();
  // Signed documents come over secure HTTP; enciphered ones over a verified
  // TLS connection.
  const retrieval::Anchor* anchor = document_ ? document_->anchor() : nullptr;
  const bool signed_document = anchor && anchor->secure && !anchor->signer.empty();
  const bool enciphered = anchor && !anchor->tls_protocol.empty();
  host_.set_security_indicators(signed_document, enciphered, signed_document ? anchor->signer : "");
  host_.set_searchable(document_ && document_->searchable());
  // The pictures of the page shown are the most recently used.
  if (document_ && !image_loop_.running()) image_loop_.store().begin_pass(*document_);
  host_.document_attached(document_, document_ ? cache_.scroll_of(document_) : ScrollPosition{});
  if (document_) {
    const platform::SettingsRecord* settings = platform::app().settings;
    cache_.trim(memory_budget(settings ? settings->memory_cache_percent : 25), document_);
  }
}

// --- The inline-image pass.

void Navigator::set_image_loader(std::unique_ptr<InlineImageLoader> loader) {
  image_loader_ = std::move(loader);
}

void Navigator::post_load_images() {
  if (!image_loader_ || !document_ || image_loop_.running()) return;
  // With inline images off a pass is only for a picture asked for by name.
  if (!inline_images_wanted() && !image_loop_.has_requests()) return;
  html::CWinbrivnaDoc* document = document_;
  // The document is looked for again when the task runs: it may have left
  // the cache meanwhile.
  host_.post([this, document] { run_image_pass(document); });
}

void Navigator::load_image(html::ImageRecord& image) {
  // Asked for by name: fetched with inline images off too.
  image_loop_.load_on_request(image);
  navigation_flags().stop = false;
  post_load_images();
}

void Navigator::run_image_pass(html::CWinbrivnaDoc* document) {
  // Not inside a load (this may come while a navigation pumps events): the
  // next page's layout asks again.
  if (!image_loader_ || navigation_flags().busy) return;
  image_loop_.run(document, *image_loader_, redraw_seconds());
}

bool Navigator::pictures_settled() const {
  if (image_loop_.running()) return false;
  // With inline images off the pictures wait until asked for: none is coming.
  if (!document_ || !inline_images_wanted()) return true;
  for (const auto& image : document_->images())
    if (image->waiting()) return false;
  return true;
}

bool Navigator::stop_requested() const { return navigation_flags().stop; }

void Navigator::start_redraw_timer(int milliseconds) { host_.start_redraw_timer(milliseconds); }

void Navigator::stop_redraw_timer() { host_.stop_redraw_timer(); }

void Navigator::repaint() { host_.redraw_pictures(); }

void Navigator::images_arrived() { host_.activity_ended(); }

void Navigator::post_deferred_navigation(DeferredNavigation navigation) {
  // Performed as a followed link, once the pass has returned.
  host_.post([this, navigation = std::move(navigation)] {
    Navigation how;
    how.from_link = true;
    how.to_disk = navigation.to_disk;
    how.request = navigation.request;
    navigate(navigation.url, how);
  });
}

void Navigator::finish_images(html::CWinbrivnaDoc& document, const std::vector<html::ImageRecord*>&) {
  // The image store finishes and draws the pictures; until it exists the
  // page is repainted with what the records hold.
  if (&document == document_) host_.repaint_page();
}

void Navigator::pass_ended() {
  host_.image_pass_ended();
  say_done();
  // The disk cache's description is written, so that a run that ends badly
  // later still leaves one.
  retrieval::save_disk_cache_description();
}

}  // namespace brivna::browsing
