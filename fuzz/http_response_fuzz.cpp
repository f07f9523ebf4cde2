// The chain a load builds for an HTTP response (status line, header block,
// body) over arbitrary input, shown, dumped as text or saved, with the
// conversion table as at start-up, so that bodies typed www/mime or
// application/http unwrap into further parsers. The first byte picks the
// kind of load and the block size. The status is always a load status; a
// response without a status line is saved whole, any other saves a tail of
// itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/app_context.h"
#include "protocols/http/http_client.h"

#include "load_chains.h"

using namespace brivna;

namespace {

bool is_load_status(retrieval::LoadStatus status) {
  return status == retrieval::LoadStatus::done || status == retrieval::LoadStatus::redirect ||
         status == retrieval::LoadStatus::retry_auth ||
         status == retrieval::LoadStatus::retry_payment ||
         status == retrieval::LoadStatus::not_modified ||
         status == retrieval::LoadStatus::http_not_found ||
         status == retrieval::LoadStatus::http_error ||
         status == retrieval::LoadStatus::no_response ||
         status == retrieval::LoadStatus::auth_unusable || fuzz::is_chain_failure(status);
}

// Whether the input holds a Content-Encoding or Transfer-Encoding field
// name anywhere (any case).
bool names_a_coding(const std::string& input) {
  std::string lower(input);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower.find("-encoding") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Room for a few thousand nested responses, and for a status line or
  // header past its limit.
  fuzz::default_max_len(argc, argv, 2 * retrieval::MAX_HEADER_SIZE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ScriptedPrompt prompt;
  platform::app().prompt = &prompt;
  prompt.questions.clear();
  prompt.credentials.clear();
  fuzz::install_start_up_tables();
  if (size == 0) return 0;
  const fuzz::LoadKind kind = fuzz::load_kind(data[0]);
  const std::size_t block = (data[0] / 3) % 16;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  retrieval::Anchor anchor;
  anchor.address = anchor.physical_address = "http://fuzz.example/dir/page.html";
  std::string out;
  {
    retrieval::StreamPtr chain =
        fuzz::build_load_chain(retrieval::atom_for("application/http"), kind, anchor, out);
    fuzz::check(chain != nullptr);
    auto* streamer = dynamic_cast<protocols::HttpStreamer*>(chain.get());
    fuzz::check(streamer != nullptr);
    const retrieval::LoadStatus raised = fuzz::feed(*chain, input, block);
    const retrieval::LoadStatus status = chain->abort();
    fuzz::check_nesting(raised, status);
    fuzz::check(is_load_status(status));
    // Only the chain's own failures end the transfer.
    fuzz::check(raised == retrieval::LoadStatus::ok || fuzz::is_chain_failure(raised));
    // A failure a write returned is never reported as an outcome.
    if (raised != retrieval::LoadStatus::ok) fuzz::check(retrieval::is_failure(status));
    // A body in chunks or compressed is saved decoded: only a response
    // that names no coding saves a tail of itself.
    if (kind == fuzz::LoadKind::Save) {
      if (streamer->simple_response()) fuzz::check(out == input);
      if (!names_a_coding(input)) {
        fuzz::check(out.size() <= input.size());
        fuzz::check(input.compare(input.size() - out.size(), out.size(), out) == 0);
      }
    }
  }
  fuzz::clear_after_input();
  return 0;
}
