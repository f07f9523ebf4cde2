#include "retrieval/transfer_state.h"

namespace brivna::retrieval {

TransferState& transfer_state() {
  static TransferState state;
  return state;
}

void reset_transfer_state() { transfer_state() = TransferState{}; }

void begin_transfer(std::string_view address) {
  TransferState& state = transfer_state();
  std::string_view name = address;
  if (!name.empty() && name.back() != '/') {
    auto slash = name.find_last_of('/');
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
  }
  state.document_name = std::string(name.substr(0, 240));
  state.inline_image = false;
  state.expected_length = -1;
  state.stop = false;
  state.last_progress_ms = -1;
}

}  // namespace brivna::retrieval
