// The document view: a scrolled window that shows the current document,
// laid out for its width and painted from the stored lines. Every way of
// going to an address ends in navigate(), which hands it on to the
// browsing layer's Navigator that the view owns; the view is that
// navigator's host (and passes on what belongs to the main frame).
//
// Painting goes through a double buffer: nothing flickers while scrolling.
// Layout runs when the document or the width changes, never inside paint
// except the first time a document is shown at a size; paint only reads
// the stored lines.
#pragma once

#include <wx/fdrepdlg.h>
#include <wx/scrolwin.h>
#include <wx/timer.h>

#include <memory>
#include <optional>
#include <string>

#include "browsing/browsing_host.h"
#include "browsing/navigator.h"
#include "html/model/winbrivna_doc.h"
#include "layout/find.h"
#include "layout/focus_order.h"
#include "layout/line_layout.h"
#include "layout/painter.h"
#include "layout/style_sheet.h"
#include "shell/form_windows.h"
#include "shell/view_frame.h"
#include "shell/wx_measurer.h"

namespace brivna::shell {

class HistoryWindow;
class SourceWindow;

// The load state and the choices of a navigation, by the names the window
// code uses.
using browsing::MSG_BUSY;
using browsing::Navigation;
using browsing::navigation_flags;
using browsing::NavigationFlags;
using browsing::RESEND_FORM_QUESTION;

// Edit, Select All.
constexpr int ID_EDIT_SELECT_ALL = 57642;

// Repaint timers: the one of an image pass ("Redraw Time"), and the one of a
// picture being decoded.
constexpr int TIMER_IMAGE_PASS = 1001;
constexpr int TIMER_PROGRESSIVE_REDRAW = 1002;
// How often a page still arriving is laid out and shown again: never per
// chunk read, which would lay a long page out thousands of times.
constexpr int TIMER_ARRIVAL = 1003;
constexpr int ARRIVAL_REDRAW_MS = 150;

class CWinbrivnaView : public wxScrolledWindow, private browsing::BrowsingHost {
 public:
  // frame: the main frame holding the view, or nullptr.
  explicit CWinbrivnaView(wxWindow* parent, ViewFrame* frame = nullptr);
  ~CWinbrivnaView() override;

  // Goes to url: an absolute address, or "#name" for a place in the shown
  // document. A new document is loaded, laid out and shown; "#name" scrolls
  // to the anchor with that NAME (to the top when there is none; "#" alone
  // keeps the position). from_link makes the shown document the referring
  // page. False when nothing new is shown.
  // With reload, the document is loaded again even when one is held.
  bool navigate(const std::string& url, bool from_link = false, bool reload = false) {
    return navigator_->navigate(url, from_link, reload);
  }
  // The same with every choice: saving to disk, POST and HEAD, the secure
  // link attributes. While an image pass runs, the navigation stops it and
  // waits until it has ended (only the latest one waiting survives); it then
  // counts as done (true). Addresses of local ".web" shortcut files go to
  // the address the file names.
  bool navigate(const std::string& url, const Navigation& how) {
    return navigator_->navigate(url, how);
  }
  // Saves the document at url (or, for "#name", the shown one) into a
  // file: target_file when given, else the one the save dialog names. The
  // file is replaced only when the whole document arrived. False when
  // cancelled or when the transfer failed ("Unable to transfer file").
  bool save_to_disk(const std::string& url, const std::string& target_file = {},
                    bool from_link = false) {
    return navigator_->save_to_disk(url, target_file, from_link);
  }
  // The visit list's Back, Forward and Reload (each false when refused or
  // when nothing new was shown).
  bool back() { return navigator_->back(); }
  bool forward() { return navigator_->forward(); }
  bool reload() { return navigator_->reload(); }
  // The history window and the document-source window, each made on first
  // need (none is needed to show a page).
  HistoryWindow& history_window();
  SourceWindow& source_window();
  // Whether the source window has a document's source to show.
  bool has_source() const;
  // Stop: the loads under way end quietly; the next navigation clears it.
  void stop();
  bool can_go_back() const { return navigator_->can_go_back(); }
  bool can_go_forward() const { return navigator_->can_go_forward(); }
  // The last address asked for, shown or not.
  const std::string& requested_url() const { return navigator_->requested_url(); }

  // The inline-image pass. Without a loader no picture is fetched: pages
  // show their placeholders.
  void set_image_loader(std::unique_ptr<browsing::InlineImageLoader> loader) {
    navigator_->set_image_loader(std::move(loader));
  }
  // The loader that fetches and decodes pictures (the view starts with it).
  void set_default_image_loader();
  // Starts a pass over the shown document's waiting images, after the
  // events queued now (the layout asks for one when a page has any).
  void post_load_images() { navigator_->post_load_images(); }
  bool image_pass_running() const { return navigator_->image_pass_running(); }
  // No image pass runs and every picture of the page shown came or failed
  // (true without a page).
  bool pictures_settled() const { return navigator_->pictures_settled(); }
  const std::optional<browsing::DeferredNavigation>& deferred_navigation() const {
    return navigator_->deferred_navigation();
  }
  // What the images code says when a picture changed: its size changed
  // (the lines from document y from_y on are laid out again at the next
  // repaint), or only its pixels (image is repainted; nullptr: no longer
  // one being decoded).
  void picture_resized(int from_y);
  void picture_changed(const html::ImageRecord* image);
  // The repaint of the timers and of each image when "Redraw Time" is 0.
  void progressive_repaint();

  // --- Mouse, keys and the view's commands.
  // The link at a document point: its address as followed (an image map's
  // with "?x,y" of the point inside the picture, clamped to its size), and
  // its element. Nothing when no link is there.
  struct LinkAt {
    std::string address;
    const html::CDocElement* element = nullptr;
  };
  std::optional<LinkAt> link_at(int x, int y) const;
  // What the status bar says over a document point: the link's absolute
  // address, or "".
  std::string status_text_at(int x, int y) const;
  // A click on the document point with the modifier keys held: a link is
  // followed (Shift saves it, Ctrl asks for its header, Ctrl+Shift copies
  // its address). False when there is no link there or nothing was done.
  bool click_at(int x, int y, bool shift, bool ctrl);
  // The popup menu's choice of menu for a document point: 0 on a link, 1
  // on an image, 2 on a linked image, 3 elsewhere. Remembers the point and
  // what is under it for the popup's commands.
  int prepare_popup(int x, int y);
  // The view's commands (Open URL, Open Local File, the option toggles,
  // the popup's commands ...): false when the command is not one of them.
  bool handle_command(int command);
  // Their enable and check rules: false when the command is not one of them.
  bool update_command(int command, wxUpdateUIEvent& event) const;
  // B, F, H, R and C (the letter alone; the caller checks the modifiers):
  // false for other keys.
  bool act_on_key(int key_code);
  // A key pressed while the page has the focus, with its wx modifiers
  // (wxMOD_*): the page's letters and Alt+Left/Right; false when the key is
  // someone else's.
  bool act_on_page_key(int key_code, int modifiers);
  bool link_cursor() const { return link_cursor_; }
  // The text last entered in the Open URL dialog.
  const std::string& last_typed_address() const { return navigator_->last_typed_address(); }
  // Opens what the user typed: blanks around it go, it becomes the last
  // typed address, and it is completed and loaded (saved in load-to-disk
  // mode).
  bool open_typed_address(const std::string& text) { return navigator_->open_typed_address(text); }
  // Opens a local file by its path.
  bool open_local_file(const std::string& path) { return navigator_->open_local_file(path); }

  // Sends a form of the shown page: leading pairs first (the pressed
  // button's, an image input's point), then its controls' values. Addresses
  // that are not web addresses, a password put into an address and a form
  // leaving an encrypted page for a plain one ask first. False when it was
  // not sent or nothing was shown.
  bool submit_form(html::FormRecord& form, std::vector<html::FormPair> leading = {});

  const html::CWinbrivnaDoc* document() const { return shown(); }
  const browsing::DocumentCache& document_cache() const { return navigator_->document_cache(); }
  const browsing::History& history() const { return navigator_->history(); }
  // The browsing layer behind the view.
  browsing::Navigator& navigator() { return *navigator_; }
  const layout::LineLayout& line_layout() const { return layout_; }
  const layout::HitTables& hit_tables() const { return hits_; }
  // The document point at the window's top-left corner.
  wxPoint scroll_position() const;
  // Scrolls so that document y is at the top (within the scroll range).
  void scroll_to_y(int y);
  // Searches the shown document forward for text from where the last
  // search stopped (a new text starts at the top), makes the match the
  // selection and, unless it is in view, scrolls its line to the top; at the
  // end says "Reached end of document." and starts over next time.
  layout::FindOutcome find_next(const std::string& text, bool match_case);
  // The modeless Find dialog, made on first use.
  void show_find_dialog();

  // Paints the part of the window in rect (window coordinates) into dc:
  // what the paint handler does into its buffer, and what tests look at.
  void paint_into(wxDC& dc, const wxRect& rect);

  // The page takes the keyboard itself, form controls on it or not (as a
  // panel it would hand it to its first control): its letter keys, Tab over
  // its links and Copy of its selection are the page's.
  bool AcceptsFocus() const override { return true; }
  void SetFocus() override { SetFocusIgnoringChildren(); }
  void SetCanFocus(bool) override { wxScrolledWindow::SetCanFocus(true); }

  // --- Selected text and the keyboard among links (view_selection.cpp).
  // A drag over text selects it (one that starts on a link is the link's),
  // a double click a word, a triple click a line; a click without a drag
  // clears it. What is selected goes to the X primary selection.
  const layout::TextRange& selection() const { return selection_; }
  std::string selected_text() const;
  bool has_selection() const { return selection_.anchor != selection_.focus; }
  void select(const layout::TextRange& range);
  void select_all();
  void clear_selection();
  // Puts the selected text on the clipboard; false when none is selected.
  bool copy_selection();
  // The mouse's part in selecting, at document points: a press with the
  // number of clicks in a row it makes, the pointer dragged with the button
  // down, the release (true when it ended a drag that selected, which no
  // link under the pointer may take as a click).
  void press_at(int x, int y, int clicks, bool extend = false);
  void drag_to(int x, int y);
  bool release_at(int x, int y);
  // Tab and Shift+Tab: the next link or form control in page order gets the
  // focus (a control's window the keyboard), scrolled into view; false
  // when the page has none. The focus starts before the first of a page.
  bool move_focus(bool forward);
  // The element of the link or control the focus is on, or nullptr.
  const html::CDocElement* focused_element() const { return focused_; }
  // Enter on the focused link: followed, saved with Shift (as a click with
  // the modifier keys); false when no link has the focus.
  bool follow_focused_link(bool shift, bool ctrl);
  // --- Zoom (view_zoom.cpp): the page's text, pictures and spacing at a
  // percentage of their size, in the steps of ZOOM_STEPS, laid out again
  // with the text that was at the top of the window kept there. Ctrl+plus
  // (Ctrl+=, keypad +), Ctrl+minus, Ctrl+0 and Ctrl with the wheel; the level
  // shows in the status bar beside "TO DISK" while it is not 100%. Each
  // window has its own, not saved. The display's scale multiplies with it.
  static constexpr int ZOOM_STEPS[] = {50, 67, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300};
  int zoom_percent() const { return zoom_percent_; }
  // Sets the zoom (within the steps' range); false when it did not change.
  bool set_zoom(int percent);
  bool zoom_in();
  bool zoom_out();
  bool zoom_reset() { return set_zoom(100); }
  // A zoom key (with its wx modifiers) acted on; false for other keys.
  bool act_on_zoom_key(int key_code, int modifiers);
  // The display's pixels per page pixel: the desktop's font resolution
  // (Xft.dpi) beside 96 dots to the inch; 1 under GDK_SCALE alone, whose
  // enlarging the toolkit does itself.
  double display_scale() const;
  // The layout's scale: zoom times the display's.
  double layout_scale() const { return environment_.scale; }

 private:
  // The browsing layer's host.
  browsing::ScrollPosition scrolled_to() const override;
  void document_attached(html::CWinbrivnaDoc* document, browsing::ScrollPosition at) override;
  void scroll_to_fragment(const std::string& fragment) override;
  void scroll_to(browsing::ScrollPosition at) override;
  void page_load_ended() override;
  void repaint_page() override;
  void show_source(std::string_view text, const std::string& address) override;
  void clear_source() override;
  void history_changed() override;
  void set_busy(bool busy) override;
  void activity_ended() override;
  void set_pane_text(int pane, std::string_view text) override;
  void set_title(const std::string& title) override;
  void set_security_indicators(bool signed_document, bool enciphered,
                               const std::string& signer) override;
  void set_searchable(bool searchable) override;
  void url_added(const std::string& title, const std::string& url) override;
  void address_shown(const std::string& url) override;
  void post(std::function<void()> task) override;
  void start_redraw_timer(int milliseconds) override;
  void stop_redraw_timer() override;
  void redraw_pictures() override;
  void image_pass_ended() override;
  void loads_stopped() override;

  // The shown document: the one arriving while a page is read, else the
  // navigator's.
  html::CWinbrivnaDoc* shown() const {
    return arriving_ ? arriving_ : navigator_ ? navigator_->document() : nullptr;
  }
  // Shows what has arrived of the page being read, when more came since
  // it was last laid out.
  void show_arrival();
  // Lays the page out again when what the layout points into may have
  // moved: a page arriving grew, or the one it showed went. Before
  // anything reads the lines' text (painting, selecting, Tab).
  void refresh_stale_layout();
  void on_paint(wxPaintEvent& event);
  void on_motion(wxMouseEvent& event);
  void on_left_down(wxMouseEvent& event);
  void on_left_up(wxMouseEvent& event);
  void on_context_menu(wxContextMenuEvent& event);
  void on_key_down(wxKeyEvent& event);
  void copy_to_clipboard(const std::string& text);
  wxPoint document_point(wxPoint window_point) const;
  void on_size(wxSizeEvent& event);
  // Lays the shown document out for the client size when that changed (or
  // always), and sets the scroll range from the result. False when nothing
  // was laid out.
  bool lay_out(bool always);
  // Where the reader is: the element of the first piece on the first line
  // whole in the window, and how far into its text that piece starts.
  // Nothing at the top of the page.
  struct ReadingPlace {
    const html::CDocElement* element = nullptr;
    std::size_t offset = 0;
  };
  std::optional<ReadingPlace> reading_place() const;
  // Scrolls the line that holds the place, laid out anew, to the top.
  void return_to(const ReadingPlace& place);
  // The place the last resize went back to, and the scroll position it
  // left (compared, never followed: cleared when another document shows).
  struct KeptPlace {
    ReadingPlace place;
    int at_y = 0;
  };
  std::optional<KeptPlace> kept_place_;
  layout::PaintSettings paint_settings() const;
  // Zoom: the layout's scale from the zoom and the display, the keys and
  // the wheel, and the status-bar pane that shows the level.
  void update_layout_scale();
  void on_zoom_key(wxKeyEvent& event);
  void on_zoom_wheel(wxMouseEvent& event);
  void show_mode_pane();
  int zoom_percent_ = 100;
  int wheel_rotation_ = 0;  // Ctrl+wheel turned less than a notch
  std::string disk_mode_text_;
  // Gives the keyboard back to the page when window is hidden and took it.
  void return_focus_when_hidden(wxWindow& window);
  void take_back_focus();

  // view_selection.cpp.
  void bind_selection_events();
  void forget_selection();
  void selection_paint_settings(layout::PaintSettings& settings) const;
  void show_found(const layout::FindResult& found);
  bool act_on_focus_key(int key, int modifiers);
  bool handle_selection_command(int command);
  bool update_selection_command(int command, wxUpdateUIEvent& event) const;
  void press_selection(wxMouseEvent& event);
  void drag_selection(wxMouseEvent& event);
  bool release_selection(wxMouseEvent& event);
  bool tab_from_control(const html::ControlRecord& control, bool forward);
  void focus_item(const layout::FocusItem& item);
  void set_primary_selection();

  ViewFrame* frame_;
  std::unique_ptr<browsing::Navigator> navigator_;
  WxTextMeasurer measurer_;
  layout::StyleSheet styles_;
  layout::LayoutEnvironment environment_;
  layout::LineLayout layout_;
  layout::HitTables hits_;
  HistoryWindow* history_window_ = nullptr;
  SourceWindow* source_window_ = nullptr;
  // What the source window is to show, kept here until it is made: the
  // source of the document shown ("" while a new load runs), and its
  // address.
  std::string source_text_;
  std::string source_address_;
  layout::Finder finder_;
  std::string find_text_;
  wxFindReplaceDialog* find_dialog_ = nullptr;
  wxFindReplaceData find_data_;
  FormWindows forms_;
  wxTimer image_pass_timer_{this, TIMER_IMAGE_PASS};
  wxTimer progressive_timer_{this, TIMER_PROGRESSIVE_REDRAW};
  wxTimer arrival_timer_{this, TIMER_ARRIVAL};
  // The page being read, shown as it arrives (owned by its builder, then by
  // the navigator's cache); the revision it was laid out at.
  html::CWinbrivnaDoc* arriving_ = nullptr;
  std::uint64_t arriving_revision_ = 0;
  // The page last shown while arriving, only compared: when it is then
  // shown for good, it stays where the reader scrolled it.
  const void* arrived_ = nullptr;
  // The lines belong to a page no longer shown.
  bool layout_stale_ = false;
  // Set when a picture's new size needs a new layout, from this y on.
  std::optional<int> first_changed_y_;
  const html::ImageRecord* decoding_ = nullptr;
  bool link_cursor_ = true;

  layout::TextRange selection_;
  // The press that may become a selecting drag.
  struct Press {
    bool down = false;     // the button is held
    bool on_text = false;  // it went down off links: a drag selects
    bool dragged = false;
    int clicks = 0;        // clicks in a row, up to 3
    wxPoint at;            // document point
    wxLongLong time = 0;
  } press_;
  // The link (its first element) or control the keyboard is on.
  const html::CDocElement* focused_ = nullptr;

  // The popup's point and what was under it.
  struct PopupContext {
    int x = 0, y = 0;
    std::optional<LinkAt> link;
    const html::ImageRecord* image = nullptr;
  } popup_;
};

}  // namespace brivna::shell
