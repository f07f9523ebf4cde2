// The chain a load builds for a document with a MIME header block (a local
// ".mime" file) over arbitrary input, shown, dumped as text or saved, with
// the conversion table as at start-up: a body typed www/mime or
// application/http unwraps into another parser. The first byte picks the
// kind of load, how the rest is fed and whether the request was HEAD.
// Whatever is saved must be the input's own tail; the failures the chain
// raises for the transfer are its own, and a parser reports its own; the
// parser keeps no more than its caps.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/app_context.h"
#include "protocols/http/access_auth.h"
#include "retrieval/mime/mime_parser.h"

#include "load_chains.h"

using namespace brivna;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // Room for a few thousand wrappings, and for a header past its limit.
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
  const unsigned mode = data[0];
  const fuzz::LoadKind kind = fuzz::load_kind(mode);
  const std::size_t block = (mode / 3) % 8;
  // A HEAD request reads the header only, and shows it.
  if ((mode / 24) % 2) retrieval::transfer_state().request.method = retrieval::RequestMethod::head;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  retrieval::Anchor anchor;
  anchor.address = anchor.physical_address = "http://user:pw@fuzz.example:8080/dir/page.mime";
  std::string out;
  {
    retrieval::StreamPtr chain = fuzz::build_load_chain(retrieval::www_mime(), kind, anchor, out);
    fuzz::check(chain != nullptr);
    auto* parser = dynamic_cast<retrieval::MimeParser*>(chain.get());
    fuzz::check(parser != nullptr);
    const retrieval::LoadStatus raised = fuzz::feed(*chain, input, block);
    std::size_t kept = 0;
    for (const auto& field : parser->fields()) {
      fuzz::check(field.name.size() + field.value.size() <= retrieval::MAX_FIELD_SIZE);
      kept += field.name.size() + field.value.size();
    }
    fuzz::check(kept <= retrieval::MAX_HEADER_SIZE);
    fuzz::check(retrieval::transfer_state().header_text.size() <= retrieval::MAX_HEADER_SIZE);
    const retrieval::LoadStatus status = chain->abort();
    fuzz::check_nesting(raised, status);
    // Only the chain's own failures end the transfer.
    fuzz::check(raised == retrieval::LoadStatus::ok || fuzz::is_chain_failure(raised));
    // A failure a write returned is reported by abort() too; the parser's
    // own failure is what it reports, and what its writes returned.
    fuzz::check(retrieval::value_of(status) <= 0);
    if (raised != retrieval::LoadStatus::ok) fuzz::check(retrieval::is_failure(status));
    if (parser->failure() != retrieval::LoadStatus::ok) fuzz::check(status == parser->failure());
    if (kind == fuzz::LoadKind::Save) {
      fuzz::check(out.size() <= input.size());
      fuzz::check(input.compare(input.size() - out.size(), out.size(), out) == 0);
    }
  }
  // Whatever the challenges were, composing an answer never breaks a header.
  auto authorization =
      protocols::compose_authorization(protocols::place_of(anchor.physical_address));
  for (char c : authorization.line) fuzz::check(static_cast<unsigned char>(c) >= 32);
  fuzz::clear_after_input();
  return 0;
}
