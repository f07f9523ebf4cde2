// How the browsing layer reports to the window that shows its pages: the
// view implements it (passing on what belongs to the main frame), tests
// record the calls. Questions to the user go through platform::UserPrompt
// and the numbered messages, as everywhere in core code.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "browsing/document_cache.h"
#include "html/model/winbrivna_doc.h"

namespace brivna::browsing {

class BrowsingHost {
 public:
  virtual ~BrowsingHost() = default;

  // --- The page.
  // Where the page on view is scrolled now: kept with the document it leaves.
  virtual ScrollPosition scrolled_to() const = 0;
  // document (nullptr: none) is the shown one now: laid out for the window,
  // scrolled to at, and painted.
  virtual void document_attached(html::CWinbrivnaDoc* document, ScrollPosition at) = 0;
  // Scrolls the shown document to the anchor named fragment (the top when
  // none has that name; "" keeps the position).
  virtual void scroll_to_fragment(const std::string& fragment) = 0;
  // Scrolls the shown document to a place it was at before.
  virtual void scroll_to(ScrollPosition at) = 0;
  // The load of a page to show has ended, whatever came of it, before the
  // page is shown or dropped: a window that showed it while it arrived
  // lets go of it now.
  virtual void page_load_ended() = 0;
  // The page is painted again as it stands.
  virtual void repaint_page() = 0;
  // The source of the document on view, with its address, for the source
  // window; clear_source while a new load reads another.
  virtual void show_source(std::string_view text, const std::string& address) = 0;
  virtual void clear_source() = 0;
  // A visit was recorded: the history window shows it.
  virtual void history_changed() = 0;

  // --- The main frame.
  // A navigation runs (the busy pane, the wait cursor, the URL box off,
  // the activity icon turning), or it ended.
  virtual void set_busy(bool busy) = 0;
  // The pictures of a page arrived: the activity icon stops.
  virtual void activity_ended() = 0;
  virtual void set_pane_text(int pane, std::string_view text) = 0;
  virtual void set_title(const std::string& title) = 0;
  // The shown document was signed (by signer), and it came enciphered.
  virtual void set_security_indicators(bool signed_document, bool enciphered,
                                       const std::string& signer) = 0;
  // The shown document is a searchable index (the search bar shows).
  virtual void set_searchable(bool searchable) = 0;
  // A document was shown: its address goes to the top of the URL list.
  virtual void url_added(const std::string& title, const std::string& url) = 0;
  // The address of the place on view, with its "#fragment" when it has
  // one: the URL box shows it.
  virtual void address_shown(const std::string& url) = 0;

  // --- The image pass.
  // Runs task once the event being handled now is done (never inside this
  // call): a load pumps events, and must not run inside another.
  virtual void post(std::function<void()> task) = 0;
  // The pass's repaint timer ("Redraw Time"), and its end.
  virtual void start_redraw_timer(int milliseconds) = 0;
  virtual void stop_redraw_timer() = 0;
  // The pictures that changed are drawn again (the page laid out again where
  // a size came).
  virtual void redraw_pictures() = 0;
  // The pass ended: what it changed last is drawn.
  virtual void image_pass_ended() = 0;
  // Stop was asked: the repaint of a picture being decoded ends.
  virtual void loads_stopped() = 0;
};

}  // namespace brivna::browsing
