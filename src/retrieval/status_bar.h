// The status-bar helpers of the network code: one line of text in the main
// frame's first pane, repainted at once.
#pragma once

#include <string_view>

namespace brivna::retrieval {

// Shows text in the first pane ("" clears it). Nothing happens without a
// main frame.
void show_status(std::string_view text);
// Shows string `id` of the language module ("" when it is missing).
void show_status_id(int id);

}  // namespace brivna::retrieval
