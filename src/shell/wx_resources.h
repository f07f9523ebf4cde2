// Menus and dialogs of the language module, turned into wx objects.
#pragma once

#include <wx/dialog.h>
#include <wx/menu.h>

namespace brivna::shell {

// Loads menu bar resource `id`; nullptr when the module has none.
wxMenuBar* load_menu_bar(int id);
// The index-th menu of menu resource `id`, owned by the caller; nullptr
// when the module has none.
wxMenu* load_popup_menu(int id, int index);
// Loads dialog resource `id` as a child of parent; false when missing.
// Controls 1, 2 and 9 become the dialog's OK, Cancel and Help buttons.
bool load_dialog(wxDialog& dialog, wxWindow* parent, int id);

}  // namespace brivna::shell
