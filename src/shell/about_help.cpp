// The About box and the help commands of the application object.
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/settings_store.h"
#include "protocols/http/http_request.h"
#include "shell/brivna_app.h"
#include "shell/main_frame.h"
#include "shell/wx_resources.h"

namespace brivna::shell {

using platform::app;
using platform::load_string;

namespace {

void set_label(wxDialog& dialog, int id, const std::string& text, const wxFont* font) {
  auto* control = dynamic_cast<wxStaticText*>(dialog.FindWindow(id));
  if (!control) return;
  if (font) control->SetFont(*font);
  control->SetLabel(to_wx(text));
}

// A bold font whose characters are `height` pixels high.
wxFont bold_font(const char* face, int height) {
  wxFont font(wxFontInfo(wxSize(0, height)).FaceName(face).Bold());
  return font.IsOk() ? font : wxFont(wxFontInfo(wxSize(0, height)).Bold());
}

}  // namespace

void CWinbrivnaApp::show_about() {
  wxDialog dialog;
  if (!load_dialog(dialog, frame_, 100)) return;
  std::string name = load_string(2);
  dialog.SetTitle(to_wx(load_string(61373) + " " + name));
  // Liberation fonts stand in for the classic faces with the same metrics.
  wxFont title_font = bold_font("Liberation Sans", 32);
  wxFont small_font = bold_font("Liberation Sans", 12);
  set_label(dialog, 258, name, &title_font);
  set_label(dialog, 260,
            load_string(61376) + " " + platform::get_string(platform::setting::SUPPORT_EMAIL, ""),
            &small_font);
  set_label(dialog, 259,
            load_string(61375) + " " + protocols::program_version_text() + " (" +
                std::to_string(sizeof(void*) * 8) + "-bit)",
            nullptr);
  if (auto* note = dynamic_cast<wxStaticText*>(dialog.FindWindow(265))) note->SetFont(small_font);
  dialog.Fit();
  dialog.CentreOnParent();
  dialog.ShowModal();
}

void CWinbrivnaApp::show_help() {
  wxHtmlHelpController* controller = help();
  if (!controller) return;
  int context = app().help_context;
  // A dialog with a topic of its own sets the help context while it is open.
  if (context != 0 && controller->DisplaySection(context)) return;
  controller->DisplayContents();
}

}  // namespace brivna::shell
