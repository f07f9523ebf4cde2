// Command numbers are the classic ones that the language module's menus,
// accelerators and dialogs use (57601 Open, 32788 Back ...), but
// wx accepts window and menu ids only below 0x7fff. Numbers from 30000 up
// are moved into free room below that limit, above the hotlist menu range
// (10000 to 29999), and moved back when a command arrives.
#pragma once

namespace brivna::shell {

// The wx id for a command or control number (unchanged below 30000).
int to_wx_id(int number);
// The command or control number for a wx id.
int from_wx_id(int wx_id);

// Help: the help book's contents (the application answers it).
constexpr int ID_HELP = 57669;

}  // namespace brivna::shell
