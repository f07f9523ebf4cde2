/*
 * Builds menu bars, popup menus and dialogs from the language module's resources, going through
 * wx's global XML resource registry. Each public loader first calls ensure_loaded, which fetches
 * the resource bytes, parses them as XML, rewrites numeric object names through to_wx_id and
 * registers the document under a "menu-" or "dialog-" name. A static set of (kind, id) pairs makes
 * that work happen once per resource. Dialogs then get their controls 1, 2 and 9 renumbered as the
 * standard OK, Cancel and Help ids.
 */
#include "shell/wx_resources.h"

#include <wx/mstream.h>
#include <wx/xml/xml.h>
#include <wx/xrc/xmlres.h>

#include <set>
#include <string>

#include "platform/app_context.h"
#include "shell/command_ids.h"

namespace brivna::shell {

namespace {

using platform::ResourceKind;

// Object names are command and control numbers; wx needs them below 0x7fff.
void map_numeric_names(wxXmlNode* node) {
  // Walks the whole tree: every sibling at this level, each followed by its children.
  for (; node; node = node->GetNext()) {
    long number;
    wxString name = node->GetAttribute("name");
    // Only names that parse as non-negative integers are rewritten; a name such as "ok" or "-3"
    // stays as it is.
    if (name.ToLong(&number) && number >= 0) {
      node->DeleteAttribute("name");
      node->AddAttribute("name", wxString::Format("%d", to_wx_id(static_cast<int>(number))));
    }
    map_numeric_names(node->GetChildren());
  }
}

// wx keeps a document per name; each resource is loaded once.
bool ensure_loaded(ResourceKind kind, int id) {
  // The kind is part of the key, so menu 5 and dialog 5 are loaded and remembered separately.
  static std::set<std::pair<int, int>> loaded;
  auto key = std::make_pair(static_cast<int>(kind), id);
  if (loaded.count(key)) return true;
  auto data = platform::app().resources.find(kind, static_cast<std::uint32_t>(id));
  if (!data) return false;
  static bool handlers = false;
  if (!handlers) {
    wxXmlResource::Get()->InitAllHandlers();
    handlers = true;
  }
  wxMemoryInputStream in(data->data(), data->size());
  auto* doc = new wxXmlDocument;
  // Only a document that parsed goes on to the registry; one that fails is freed here.
  if (!doc->Load(in)) {
    delete doc;
    return false;
  }
  map_numeric_names(doc->GetRoot());
  std::string name = (kind == ResourceKind::Menu ? "menu-" : "dialog-") + std::to_string(id);
  // A failed registration leaves the key out of the set, so the next call tries again.
  if (!wxXmlResource::Get()->LoadDocument(doc, name)) return false;
  loaded.insert(key);
  return true;
}

void map_standard_ids(wxWindow* window) {
  for (wxWindow* child : window->GetChildren()) {
    switch (child->GetId()) {
      case 1: child->SetId(wxID_OK); break;
      case 2: child->SetId(wxID_CANCEL); break;
      case 9: child->SetId(wxID_HELP); break;
      default: break;
    }
    map_standard_ids(child);
  }
}

}  // namespace

wxMenuBar* load_menu_bar(int id) {
  if (!ensure_loaded(ResourceKind::Menu, id)) return nullptr;
  return wxXmlResource::Get()->LoadMenuBar(nullptr, std::to_string(id));
}

wxMenu* load_popup_menu(int id, int index) {
  wxMenuBar* bar = load_menu_bar(id);
  if (!bar) return nullptr;
  // A negative or out-of-range index gives nullptr; Remove detaches the menu from the bar, so
  // deleting the bar below does not destroy it.
  wxMenu* menu = index >= 0 && static_cast<std::size_t>(index) < bar->GetMenuCount()
                     ? bar->Remove(static_cast<std::size_t>(index))
                     : nullptr;
  delete bar;
  return menu;
}

bool load_dialog(wxDialog& dialog, wxWindow* parent, int id) {
  if (!ensure_loaded(ResourceKind::Dialog, id)) return false;
  if (!wxXmlResource::Get()->LoadDialog(&dialog, parent, std::to_string(id))) return false;
  // Runs after LoadDialog, once the child controls exist.
  map_standard_ids(&dialog);
  return true;
}

}  // namespace brivna::shell
