// Going to addresses, without a window: the one place every way of showing
// an address ends in (navigate). It keeps the documents read (the document
// cache), the history with its visit list, the visited links and the
// inline-image loop with its image store, and reports what the window must
// show through a BrowsingHost.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "browsing/browsing_host.h"
#include "browsing/document_cache.h"
#include "browsing/history.h"
#include "browsing/image_loop.h"
#include "browsing/navigation.h"
#include "browsing/visited_links.h"
#include "html/model/winbrivna_doc.h"

namespace brivna::browsing {

// What the status bar says once a page and its pictures have arrived, with
// how many pictures failed when any did: "Done (2 pictures failed)".
inline constexpr const char* DONE_TEXT = "Done";
std::string done_text(std::size_t failed_pictures);

// [Main] "Visited Anchor Expiration", in days.
int visited_expiration_days();

class Navigator : private ImageLoopHost {
 public:
  // The visited links are read from visited_links_path, and written back
  // there when the navigator goes.
  explicit Navigator(BrowsingHost& host,
                     std::string visited_links_path = default_visited_links_path());
  ~Navigator() override;
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;

  // Goes to url: an absolute address, or "#name" for a place in the shown
  // document. A new document is loaded and shown; "#name" (or the shown
  // document's address with "#name") scrolls to the anchor NAME or the ID
  // "name" (to the top when there is none; "#" alone keeps the position)
  // and is a visit of its own that Back returns from. from_link makes the
  // shown document the referring page.
  // With reload, the document is loaded again even when one is held. False
  // when nothing new is shown.
  bool navigate(const std::string& url, bool from_link = false, bool reload = false);
  // The same with every choice: saving to disk, POST and HEAD, the secure
  // link attributes. While an image pass runs, the navigation stops it and
  // waits until it has ended (only the latest one waiting survives); it then
  // counts as done (true). Addresses of local ".web" shortcut files go to
  // the address the file names. Refused, with the busy message, while
  // another navigation runs.
  bool navigate(const std::string& url, const Navigation& how);
  // Saves the document at url (or, for "#name", the shown one) into a
  // file: target_file when given, else the one the save dialog names. The
  // file is replaced only when the whole document arrived. False when
  // cancelled or when the transfer failed ("Unable to transfer file").
  bool save_to_disk(const std::string& url, const std::string& target_file = {},
                    bool from_link = false);
  // Goes to a visit of the history again, with its own method.
  bool go_to(const HistoryNode* node);
  // The visit list's Back, Forward and Reload (each false when refused or
  // when nothing new was shown).
  bool back();
  bool forward();
  bool reload();
  // The home page of the settings, when there is one.
  bool go_home();
  // Stop: the loads under way end quietly; the next navigation clears it.
  void stop();
  bool can_go_back() const { return history_.can_go_back(); }
  bool can_go_forward() const { return history_.can_go_forward(); }
  // A page to show is being read: what arrived of it so far may be shown
  // (html::document_in_progress()).
  bool showing_arrival() const { return showing_arrival_; }
  // The last address asked for, shown or not.
  const std::string& requested_url() const { return requested_url_; }

  // Opens what the user typed: blanks around it go, it becomes the last
  // typed address, and it is completed ("example" goes to
  // http://www.example.com/) and loaded (saved in load-to-disk mode).
  bool open_typed_address(const std::string& text);
  const std::string& last_typed_address() const { return last_typed_; }
  // Opens a local file by its path.
  bool open_local_file(const std::string& path);
  // Asks a web server for the header of address only (a HEAD request);
  // other addresses get a message. A link's header is asked as a followed
  // link, a picture's not.
  bool ask_header(const std::string& address, bool as_image);
  // Load-to-disk mode on or off, with "TO DISK" in its pane.
  void toggle_load_to_disk();

  // The shown document, held by the cache (nullptr: none).
  html::CWinbrivnaDoc* document() const { return document_; }
  const DocumentCache& document_cache() const { return cache_; }
  History& history() { return history_; }
  const History& history() const { return history_; }
  const VisitedLinks& visited_links() const { return visited_; }
  // Whether the link address (absolute, or relative to the shown document)
  // was visited within the expiration.
  bool visited(std::string_view address) const;

  // --- The inline-image pass. Without a loader no picture is fetched:
  // pages show their placeholders.
  void set_image_loader(std::unique_ptr<InlineImageLoader> loader);
  // Starts a pass over the shown document's waiting images, after the
  // event handled now (the layout asks for one when a page has any).
  void post_load_images();
  // The page menu's Load Image: image is fetched by the next pass, even with
  // inline images off; the pass starts now.
  void load_image(html::ImageRecord& image);
  bool image_pass_running() const { return image_loop_.running(); }
  // No image pass runs and every picture of the page shown came or failed
  // (true without a page).
  bool pictures_settled() const;
  const std::optional<DeferredNavigation>& deferred_navigation() const {
    return image_loop_.deferred();
  }

  // Whether a navigator is alive: the newest one has the core's hooks (where
  // finished documents go, the source of the last page read, a server's
  // error page claimed as a page).
  static bool any_alive() { return !live().empty(); }

 private:
  // The image pass's host.
  bool stop_requested() const override;
  void start_redraw_timer(int milliseconds) override;
  void stop_redraw_timer() override;
  void repaint() override;
  void images_arrived() override;
  void post_deferred_navigation(DeferredNavigation navigation) override;
  void finish_images(html::CWinbrivnaDoc& document,
                     const std::vector<html::ImageRecord*>& images) override;
  void pass_ended() override;
  void run_image_pass(html::CWinbrivnaDoc* document);

  static std::vector<Navigator*>& live();
  void take_core_hooks();
  // Whether a navigation may start now (not while another runs).
  bool may_start();
  bool show_address(const std::string& url, const Navigation& how);
  // A move within the shown document, to the place fragment names or, for
  // none, to the place its visit was left at (the top when it was never
  // left): a visit that Back and Forward walk like any other.
  bool jump_within(const std::optional<std::string>& fragment, bool from_link);
  // Keeps where the current visit is scrolled to, for coming back to it.
  void note_place_left();
  // The status bar says the page on view is done, and how many of its
  // pictures failed.
  void say_done();
  bool save_address(const std::string& url, const Navigation& how);
  void attach(html::CWinbrivnaDoc* document);
  void update_title();
  // The referring address of a load: the shown document's, for a link
  // followed from it.
  std::string referrer(bool from_link) const;

  BrowsingHost& host_;
  std::string visited_links_path_;
  std::string requested_url_;
  bool showing_arrival_ = false;
  // Where each visit was scrolled to when a move within its document left
  // it: Back and Forward within a page come back there.
  std::unordered_map<const HistoryNode*, ScrollPosition> places_left_;
  std::string last_typed_;
  html::CWinbrivnaDoc* document_ = nullptr;
  DocumentCache cache_;
  History history_;
  // Which links were visited, and when: kept across runs.
  VisitedLinks visited_;
  InlineImageLoop image_loop_{*this, cache_};
  std::unique_ptr<InlineImageLoader> image_loader_;
};

}  // namespace brivna::browsing
