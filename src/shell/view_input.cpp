// The view's mouse, keys and commands: the link under the pointer and its
// address in the status bar, clicks with their modifier keys, the popup
// menu, the letter keys, Open URL, Open Local File and the option toggles.
#include <wx/clipbrd.h>
#include <wx/filedlg.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <cctype>
#include <ctime>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/resource_module.h"
#include "platform/settings_keys.h"
#include "platform/settings_record.h"
#include "platform/settings_store.h"
#include "retrieval/names/url_names.h"
#include "shell/command_ids.h"
#include "shell/winbrivna_view.h"
#include "shell/wx_resources.h"
#include "shell/wx_services.h"

namespace brivna::shell {

namespace {

// Each command number is matched in handle_command and update_command; a command matching none of
// them reaches the default case and returns false, which leaves it to the caller to handle.
constexpr int ID_OPTIONS_LINK_CURSOR = 32797;
constexpr int ID_OPTIONS_LOAD_TO_DISK = 32803;
constexpr int ID_OPTIONS_INLINE_IMAGES = 32804;
constexpr int ID_FILE_OPEN_LOCAL = 32808;
constexpr int ID_HELP_MAIL_FEEDBACK = 32809;
constexpr int ID_NOTHING = 32820;
constexpr int ID_LINK_OPEN = 32846;
constexpr int ID_LINK_SAVE = 32847;
constexpr int ID_LINK_HEAD = 32849;
constexpr int ID_IMAGE_LOAD = 32850;
constexpr int ID_IMAGE_SAVE = 32851;
constexpr int ID_IMAGE_HEAD = 32852;
constexpr int ID_LINK_COPY_URL = 32853;
constexpr int ID_IMAGE_COPY_URL = 32854;
constexpr int ID_LINK_SHORTCUT = 32868;
constexpr int ID_DOCUMENT_SHORTCUT = 32870;
constexpr int ID_LINK_SHORTCUT_2 = 32872;
constexpr int ID_IMAGE_SHORTCUT = 32874;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_FILE_PRINT = 57607;
constexpr int ID_FILE_PRINT_DIRECT = 57608;

// Handed to load_popup_menu together with the kind that prepare_popup works out, so that one menu
// resource serves every kind of popup.
constexpr int POPUP_MENU = 236;
// The number of the language-module string that becomes the Open URL dialog's caption.
constexpr int STR_OPEN_URL_CAPTION = 79;
constexpr const char* NOT_IMPLEMENTED = "This feature is not yet implemented.";
constexpr const char* LOCAL_FILE_FILTER =
    "HTML Files (*.htm;*.html)|*.htm;*.html|Text Files (*.txt)|*.txt|All Files (*)|*";
// Used when [About] "VELKEmail" is empty.
constexpr const char* FEEDBACK_ADDRESS = "brivna-feedback@localhost";

// Headers can be asked of web servers only.
bool answers_head(std::string_view address) {
  std::string start(address.substr(0, 6));
  std::transform(start.begin(), start.end(), start.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return start.starts_with("http:") || start.starts_with("https:");
}

}  // namespace

// Hit tests work in document coordinates, so the scroll offset is added. For example, with the
// page scrolled 300 pixels down, window y 20 becomes document y 320.
wxPoint CWinbrivnaView::document_point(wxPoint window_point) const {
  return CalcUnscrolledPosition(window_point);
}

std::optional<CWinbrivnaView::LinkAt> CWinbrivnaView::link_at(int x, int y) const {
  // Only a piece whose element carries an href is a link; text or pictures outside any anchor give
  // nullopt.
  const layout::CLineList* node = layout::hit_test(hits_.anchors, x, y);
  if (!node || !node->element || !node->element->href) return std::nullopt;
  LinkAt link{node->element->href->address(), node->element};
  const html::ImageRecord* image = node->kind == layout::PieceKind::Image ? node->image : nullptr;
  // For a server-side image map, "?x,y" is appended to the link's address. The point is measured
  // from inside the border, kept within the picture, then divided by the zoom.
  if (image && image->ismap) {
    // The point inside the picture's border, within the picture, in the
    // picture's own pixels (the page may be zoomed).
    const double scale = environment_.scale;
    const int border = layout::scaled(std::max(0, image->border), scale);
    const int frame = layout::scaled(layout::IMAGE_FRAME, scale);
    const int width = std::max(0, node->width - frame);
    const int height = std::max(0, node->height - frame);
    // Worked example: scale 2, border 2 (4 after scaling), node.x 100 and a click at x 150 give
    // 150-100-4 = 46, which is within the width, and 46/2 = 23. A click on the border itself
    // clamps to 0.
    const int px = static_cast<int>(std::clamp(x - node->x - border, 0, width) / scale);
    const int py = static_cast<int>(std::clamp(y - node->y - border, 0, height) / scale);
    link.address += "?" + std::to_string(px) + "," + std::to_string(py);
  }
  return link;
}

// With a page shown, url_part with PART_ALL resolves the link against the page's own address.
// Without a page, the link's address is returned as it stands, and without a link the result is
// empty.
std::string CWinbrivnaView::status_text_at(int x, int y) const {
  std::optional<LinkAt> link = link_at(x, y);
  if (!link) return {};
  if (!shown()) return link->address;
  return retrieval::url_part(link->address, shown()->address(), retrieval::PART_ALL);
}

// The form is compared by identity with the shown page's forms, so a form kept from a page that
// has since been replaced is refused.
bool CWinbrivnaView::submit_form(html::FormRecord& form, std::vector<html::FormPair> leading) {
  if (!shown()) return false;
  // Only a form of the page on view is sent.
  const auto& forms = shown()->forms();
  if (std::none_of(forms.begin(), forms.end(), [&](const auto& f) { return f.get() == &form; }))
    return false;
  // The local time is passed to prepare_submission along with the page's address and charset.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const html::Submission submission =
      html::prepare_submission(form, std::move(leading), &FormWindows::state_of, shown()->address(),
                               shown()->charset(), local);
  // question stays null for Send, so no prompt appears. Only for AskOtherScheme is the text built
  // at run time, and `asked` keeps that text alive for as long as question points into it.
  const char* question = nullptr;
  std::string asked;
  switch (submission.check) {
    case html::SubmitCheck::Send: break;
    case html::SubmitCheck::AskOtherScheme:
      asked = "This form is sent to " + form.action + ", which is not a web address. Send it?";
      question = asked.c_str();
      break;
    case html::SubmitCheck::WarnPasswordInQuery:
      question = "This form would put a password into the page address, where others can see it. "
                 "Send it anyway?";
      break;
    case html::SubmitCheck::WarnLeavingSecure:
      question = "This form is sent without encryption, although this page came encrypted. "
                 "Send it anyway?";
      break;
  }
  // Any answer other than Yes, including closing the box, drops the submission and returns false.
  if (question && platform::app().prompt->message_box(
                      question, "Brivna", platform::MB_YESNO | platform::MB_ICONWARNING) != platform::IDYES)
    return false;
  // The form's result is loaded as a reload coming from a link. It carries the request built for
  // the form and the form's security fields, and goes to disk when the load-to-disk option is on.
  Navigation how;
  how.from_link = true;
  how.reload = true;
  how.to_disk = navigation_flags().to_disk;
  how.request = submission.request;
  how.dn = form.dn;
  how.nonce = form.nonce;
  how.cryptopts = form.cryptopts;
  return navigate(submission.address, how);
}

// Checks run in this order: an image input sends its form; Ctrl+Shift copies the full address;
// Ctrl asks only for the headers; otherwise the link is followed, and Shift saves the target to
// disk.
bool CWinbrivnaView::click_at(int x, int y, bool shift, bool ctrl) {
  std::optional<LinkAt> link = link_at(x, y);
  if (!link) return false;
  // An image input sends its form with the point clicked.
  if (const layout::CLineList* node = layout::hit_test(hits_.anchors, x, y);
      node && node->image && node->image->form) {
    // The point comes from the "?x,y" suffix that link_at added. For a suffix "?23,7" the pairs
    // are name.x=23 and name.y=7; when there is no comma, y becomes "0".
    const std::string point = link->address.substr(link->address.rfind('?') + 1);
    const std::string name = node->image->input_name;
    const std::size_t comma = point.find(',');
    std::vector<html::FormPair> leading = {
        {html::CONTROL_IMAGE, name + ".x", point.substr(0, comma)},
        {html::CONTROL_IMAGE, name + ".y", comma == std::string::npos ? "0" : point.substr(comma + 1)}};
    return submit_form(*node->image->form, std::move(leading));
  }
  if (ctrl && shift) {
    copy_to_clipboard(status_text_at(x, y));
    return true;
  }
  // The false passed to ask_header marks this as a link's headers; the image commands pass true.
  if (ctrl) return navigator_->ask_header(link->address, false);
  Navigation how;
  how.from_link = true;
  how.to_disk = navigation_flags().to_disk || shift;
  const html::CDocElement& e = *link->element;
  // The anchor's security fields travel with the navigation only when the element has them.
  if (e.security) {
    how.dn = e.security->dn;
    how.nonce = e.security->nonce;
    how.cryptopts = e.security->cryptopts;
  }
  return navigate(link->address, how);
}

// Returns the popup kind: 0 for a link only, 1 for an image only, 2 for a link on an image, 3 for
// neither. popup_ is emptied first so that nothing from an earlier popup lingers.
int CWinbrivnaView::prepare_popup(int x, int y) {
  popup_ = {};
  popup_.x = x;
  popup_.y = y;
  popup_.link = link_at(x, y);
  if (const layout::CLineList* node = layout::hit_test(hits_.images, x, y)) popup_.image = node->image;
  if (popup_.link) return popup_.image ? 2 : 0;
  return popup_.image ? 1 : 3;
}

void CWinbrivnaView::copy_to_clipboard(const std::string& text) {
  // When the text is empty or the clipboard cannot be opened, nothing is copied and no message is
  // shown.
  if (text.empty() || !wxTheClipboard->Open()) return;
  wxTheClipboard->SetData(new wxTextDataObject(to_wx(text)));
  wxTheClipboard->Close();
}

bool CWinbrivnaView::act_on_key(int key_code) {
  // The key is uppercased, so 'b' and 'B' act the same.
  switch (std::toupper(key_code)) {
    case 'B': back(); return true;
    case 'F': forward(); return true;
    case 'H': navigator_->go_home(); return true;
    case 'R': reload(); return true;
    case 'C': stop(); return true;
    default: return false;
  }
}

bool CWinbrivnaView::handle_command(int command) {
  // Selection commands get the first chance; only the rest reach this switch.
  if (handle_selection_command(command)) return true;
  platform::UserPrompt& prompt = *platform::app().prompt;
  switch (command) {
    case ID_NOTHING: return true;
    case ID_OPTIONS_LINK_CURSOR: link_cursor_ = !link_cursor_; return true;
    case ID_OPTIONS_LOAD_TO_DISK: navigator_->toggle_load_to_disk(); return true;
    // The toggle is stored under "Main" in the settings store. The page is laid out again only
    // when pictures are turned on and a page is shown. Without a settings record the command is
    // taken but changes nothing.
    case ID_OPTIONS_INLINE_IMAGES: {
      platform::SettingsRecord* settings = platform::app().settings;
      if (!settings) return true;
      settings->display_inline_images = !settings->display_inline_images;
      platform::write_bool("Main", "Display Inline Images", settings->display_inline_images);
      if (settings->display_inline_images && shown()) {
        lay_out(true);
        Refresh();
        Update();
      }
      return true;
    }
    case ID_FILE_OPEN: {
      // While a load runs, the dialog is refused with the busy message instead of starting a
      // second load.
      if (navigation_flags().busy) {
        platform::show_message_by_number(MSG_BUSY, platform::MB_OK | platform::MB_ICONWARNING);
        return true;
      }
      wxTextEntryDialog dialog(wxGetTopLevelParent(this), wxEmptyString,
                               to_wx(platform::load_string(STR_OPEN_URL_CAPTION)),
                               to_wx(last_typed_address()));
      if (dialog.ShowModal() == wxID_OK) open_typed_address(from_wx(dialog.GetValue()));
      return true;
    }
    case ID_FILE_OPEN_LOCAL: {
      wxFileDialog dialog(wxGetTopLevelParent(this), "Open Local File", wxEmptyString,
                          wxEmptyString, LOCAL_FILE_FILTER, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
      if (dialog.ShowModal() == wxID_OK) open_local_file(from_wx(dialog.GetPath()));
      return true;
    }
    case ID_HELP_MAIL_FEEDBACK: {
      std::string address = platform::get_string(platform::setting::SUPPORT_EMAIL, "");
      navigate("mailto:" + (address.empty() ? std::string(FEEDBACK_ADDRESS) : address));
      return true;
    }
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
      prompt.message_box(NOT_IMPLEMENTED, "Brivna", platform::MB_OK | platform::MB_ICONERROR);
      return true;
    // When the menu was opened away from a link, open and save act on the shown page's address
    // instead. Every popup command then empties popup_, so a later command cannot act on a stale
    // link or picture.
    case ID_LINK_OPEN:
    case ID_LINK_SAVE: {
      Navigation how;
      how.to_disk = command == ID_LINK_SAVE;
      if (popup_.link) {
        how.from_link = true;
        navigate(popup_.link->address, how);
      } else if (shown()) {
        navigate(shown()->address(), how);
      }
      popup_ = {};
      return true;
    }
    case ID_LINK_HEAD:
      if (popup_.link) navigator_->ask_header(popup_.link->address, false);
      popup_ = {};
      return true;
    case ID_LINK_COPY_URL:
      if (popup_.link)
        copy_to_clipboard(status_text_at(popup_.x, popup_.y));
      else if (shown())
        copy_to_clipboard(shown()->address());
      popup_ = {};
      return true;
    case ID_IMAGE_SAVE:
      if (popup_.image) save_to_disk(popup_.image->source, {}, true);
      popup_ = {};
      return true;
    case ID_IMAGE_HEAD:
      if (popup_.image) navigator_->ask_header(popup_.image->source, true);
      popup_ = {};
      return true;
    case ID_IMAGE_COPY_URL:
      if (popup_.image) copy_to_clipboard(popup_.image->source);
      popup_ = {};
      return true;
    case ID_IMAGE_LOAD:
      // A picture that was put off or failed is fetched again by the next pass.
      if (popup_.image) navigator_->load_image(*const_cast<html::ImageRecord*>(popup_.image));
      popup_ = {};
      return true;
    default: return false;
  }
}

// Fills in the check mark and enabled state for the commands this view knows; it returns false for
// every other command.
bool CWinbrivnaView::update_command(int command, wxUpdateUIEvent& event) const {
  if (update_selection_command(command, event)) return true;
  const platform::SettingsRecord* settings = platform::app().settings;
  switch (command) {
    case ID_OPTIONS_LINK_CURSOR: event.Check(link_cursor_); return true;
    case ID_OPTIONS_LOAD_TO_DISK: event.Check(navigation_flags().to_disk); return true;
    case ID_OPTIONS_INLINE_IMAGES:
      // With no settings record the option shows as checked.
      event.Check(settings ? settings->display_inline_images : true);
      return true;
    case ID_LINK_HEAD:
      // Asking for headers is offered only for http and https addresses.
      event.Enable(popup_.link && answers_head(popup_.link->address));
      return true;
    case ID_IMAGE_HEAD:
      event.Enable(popup_.image && answers_head(popup_.image->source));
      return true;
    // Desktop shortcuts, printing and Save are not built yet: shown, grayed.
    case ID_LINK_SHORTCUT:
    case ID_LINK_SHORTCUT_2:
    case ID_DOCUMENT_SHORTCUT:
    case ID_IMAGE_SHORTCUT:
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
      event.Enable(false);
      return true;
    case ID_FILE_SAVE:
    case ID_FILE_SAVE_AS:
    case ID_FILE_OPEN_LOCAL:
    case ID_FILE_OPEN:
    case ID_HELP_MAIL_FEEDBACK:
      event.Enable(true);
      return true;
    default: return false;
  }
}

void CWinbrivnaView::on_motion(wxMouseEvent& event) {
  // Skip comes first so that other handlers still see the move. While busy, neither the cursor nor
  // the status pane follows the pointer.
  event.Skip();
  drag_selection(event);
  if (navigation_flags().busy) return;
  const wxPoint at = document_point(event.GetPosition());
  const std::string text = status_text_at(at.x, at.y);
  if (link_cursor_) SetCursor(text.empty() ? wxNullCursor : wxCursor(wxCURSOR_HAND));
  // The pane is written only when its text changes, which avoids setting the same text on every
  // mouse move.
  if (frame_ && frame_->status_text(platform::PANE_MESSAGE) != text)
    frame_->set_status_text(platform::PANE_MESSAGE, text);
}

void CWinbrivnaView::on_left_down(wxMouseEvent& event) {
  SetFocus();
  press_selection(event);
  event.Skip();
}

void CWinbrivnaView::on_left_up(wxMouseEvent& event) {
  event.Skip();
  // A drag that selected text is no click on the link it ended on.
  if (release_selection(event)) return;
  const wxPoint at = document_point(event.GetPosition());
  // The click acts once the handler has returned: a load pumps events.
  const bool shift = event.ShiftDown(), ctrl = event.ControlDown();
  // The link is checked now, so a click on empty space schedules nothing. The point is already in
  // document coordinates, so later scrolling cannot move it.
  if (!link_at(at.x, at.y)) return;
  CallAfter([this, at, shift, ctrl] { click_at(at.x, at.y, shift, ctrl); });
}

void CWinbrivnaView::on_context_menu(wxContextMenuEvent& event) {
  // A context menu opened from the keyboard reports wxDefaultPosition; in that case the middle of
  // the client area is used.
  wxPoint window_point = event.GetPosition() == wxDefaultPosition
                             ? wxPoint(GetClientSize().x / 2, GetClientSize().y / 2)
                             : ScreenToClient(event.GetPosition());
  const wxPoint at = document_point(window_point);
  const int kind = prepare_popup(at.x, at.y);
  std::unique_ptr<wxMenu> menu(load_popup_menu(POPUP_MENU, kind));
  if (!menu) return;
  PopupMenu(menu.get(), window_point);
}

// Caught before the menus' accelerators (which GTK gives Ctrl keys first),
// and only for the page itself: a letter typed into a form field is the
// field's. The letters act alone: with Ctrl, Alt or Meta they belong to the
// menus (Ctrl+F finds, Alt+F opens the File menu). Alt+Left and Alt+Right go
// back and forward here, before the page would scroll sideways with them.
void CWinbrivnaView::on_key_down(wxKeyEvent& event) {
  // Only keys aimed at the view itself are acted on; keys sent to its child controls are skipped
  // on to them.
  if (event.GetEventObject() == this && act_on_page_key(event.GetKeyCode(), event.GetModifiers()))
    return;
  event.Skip();
}

bool CWinbrivnaView::act_on_page_key(int key, int modifiers) {
  if (act_on_focus_key(key, modifiers)) return true;
  if (modifiers == wxMOD_ALT && (key == WXK_LEFT || key == WXK_NUMPAD_LEFT)) {
    back();
    return true;
  }
  if (modifiers == wxMOD_ALT && (key == WXK_RIGHT || key == WXK_NUMPAD_RIGHT)) {
    forward();
    return true;
  }
  // A letter acts only with no modifier at all. The key < 128 test keeps special key codes away
  // from isalpha, which takes only values in the unsigned char range.
  return modifiers == wxMOD_NONE && key < 128 && std::isalpha(key) && act_on_key(key);
}

}  // namespace brivna::shell
