/*
 * Holds one process-wide TransferState, created on first use, with helpers that start and update
 * its per-load and per-document parts. Settings are read on first need and cached in the state
 * until reset_transfer_state replaces it with defaults.
 */
#include "retrieval/transfer_state.h"

#include "platform/settings_keys.h"
#include "platform/settings_store.h"

namespace brivna::retrieval {

TransferState& transfer_state() {
  static TransferState state;
  return state;
}

void reset_transfer_state() { transfer_state() = TransferState{}; }

int async_mode_setting() {
  TransferState& state = transfer_state();
  // A cached value of 0 or above is reused. After a reset it is -1 again, so the setting is read
  // anew.
  if (state.async_mode < 0) state.async_mode = platform::get_int(platform::setting::ASYNC, 1);
  return state.async_mode;
}

void begin_document_count() {
  TransferState& state = transfer_state();
  if (state.document_limit < 0) {
    long long megabytes = platform::get_int(platform::setting::DOCUMENT_SIZE_LIMIT,
                                            static_cast<int>(DEFAULT_DOCUMENT_LIMIT_MB));
    // Megabytes become bytes, so 64 gives 67108864. Zero or a negative setting means no limit.
    state.document_limit = megabytes > 0 ? megabytes * 1024 * 1024 : 0;
  }
  state.document_bytes = 0;
  state.document_too_large = false;
  state.content_charset.clear();
  state.content_type.clear();
}

bool note_document_bytes(std::size_t length) {
  TransferState& state = transfer_state();
  state.document_bytes += static_cast<long long>(length);
  // The flag stays set until begin_document_count, so every later block is refused too.
  if (state.document_limit > 0 && state.document_bytes > state.document_limit)
    state.document_too_large = true;
  return !state.document_too_large;
}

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

const std::string& received_content_type() { return transfer_state().content_type; }

const std::string& received_charset() { return transfer_state().content_charset; }

bool full_requests() { return transfer_state().full_request; }

void set_full_requests(bool full) { transfer_state().full_request = full; }

void set_idle_timeout(int milliseconds) { transfer_state().idle_timeout_ms = milliseconds; }

}  // namespace brivna::retrieval
