/*
 * Sends status text to the application's status sink and drops it when there is no main frame.
 */
#include "retrieval/status_bar.h"

#include "platform/app_context.h"
#include "platform/messages.h"

namespace brivna::retrieval {

void show_status(std::string_view text) {
  platform::StatusSink& status = *platform::app().status;
  if (status.has_main_frame()) status.set_status_text(platform::PANE_MESSAGE, text);
}

void show_status_id(int id) { show_status(platform::load_string(id)); }

}  // namespace brivna::retrieval
