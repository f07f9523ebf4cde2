// The MIME header parser over arbitrary input. The first byte picks how the
// rest is fed (whole, byte by byte, or in blocks) and whether it follows a
// status line. Whatever reaches the body must be the input's own tail, and
// the parser keeps no more than its caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/app_context.h"
#include "protocols/access_auth.h"
#include "retrieval/anchor.h"
#include "retrieval/conversion.h"
#include "retrieval/file_types.h"
#include "retrieval/load_status.h"
#include "retrieval/mime_parser.h"
#include "retrieval/transfer_state.h"

#include "fuzz_support.h"

using namespace brivna;

namespace {

using fuzz::check;
using Sink = fuzz::StringSink;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ScriptedPrompt prompt;
  platform::app().prompt = &prompt;
  prompt.questions.clear();
  prompt.credentials.clear();
  static bool installed = (protocols::install_access_auth(), true);
  (void)installed;
  if (size == 0) return 0;
  const unsigned mode = data[0];
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  retrieval::Anchor anchor;
  anchor.address = anchor.physical_address = "http://user:pw@fuzz.example:8080/dir/page.html";
  std::string body;
  {
    retrieval::MimeParser parser(&anchor, std::make_unique<Sink>(body), retrieval::www_present(),
                                 false, mode & 1);
    const std::size_t block = (mode >> 1) % 8;  // 0: all at once
    if (block == 0) {
      parser.write(input.data(), input.size());
    } else if (block == 1) {
      for (char c : input) parser.put_character(c);
    } else {
      for (std::size_t at = 0; at < input.size(); at += block)
        parser.put_string(input.substr(at, block));
    }
    check(body.size() <= input.size());
    check(input.compare(input.size() - body.size(), body.size(), body) == 0);
    std::size_t kept = 0;
    for (const auto& field : parser.fields()) {
      check(field.name.size() + field.value.size() <= retrieval::MAX_FIELD_SIZE);
      kept += field.name.size() + field.value.size();
    }
    check(kept <= retrieval::MAX_HEADER_SIZE);
    check(retrieval::transfer_state().header_text.size() <= retrieval::MAX_HEADER_SIZE);
    parser.abort();
  }
  // Whatever the challenges were, composing an answer never breaks a header.
  auto authorization = protocols::compose_authorization(protocols::place_of(anchor.physical_address));
  for (char c : authorization.line) check(static_cast<unsigned char>(c) >= 32);
  protocols::free_protection_table();
  retrieval::reset_transfer_state();
  retrieval::free_suffix_table();
  retrieval::free_conversion_table();
  retrieval::free_atoms();
  return 0;
}
