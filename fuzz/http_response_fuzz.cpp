// The HTTP response parser (status line, then the header block) over
// arbitrary input, into a sink. The first byte picks the block size. A
// response without a status line must reach the sink whole; any other must
// deliver a tail of itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/app_context.h"
#include "protocols/http_client.h"
#include "retrieval/anchor.h"
#include "retrieval/conversion.h"
#include "retrieval/file_types.h"
#include "retrieval/load_status.h"
#include "retrieval/transfer_state.h"

#include "fuzz_support.h"

using namespace brivna;

namespace {

using fuzz::check;
using Sink = fuzz::StringSink;

bool is_load_status(int status) {
  return status == retrieval::LOAD_DONE || status == retrieval::LOAD_REDIRECT ||
         status == retrieval::LOAD_RETRY_AUTH || status == retrieval::LOAD_RETRY_PAYMENT ||
         status == retrieval::LOAD_NOT_MODIFIED || status == protocols::LOAD_HTTP_NOT_FOUND ||
         status == protocols::LOAD_HTTP_ERROR || status == protocols::LOAD_NO_RESPONSE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ScriptedPrompt prompt;
  platform::app().prompt = &prompt;
  prompt.questions.clear();
  if (size == 0) return 0;
  const std::size_t block = data[0] % 16;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  retrieval::Anchor anchor;
  anchor.address = anchor.physical_address = "http://fuzz.example/dir/page.html";
  std::string saved;
  {
    protocols::HttpStreamer streamer(&anchor, std::make_unique<Sink>(saved),
                                     retrieval::www_present());
    if (block == 0) {
      streamer.write(input.data(), input.size());
    } else {
      for (std::size_t at = 0; at < input.size(); at += block)
        streamer.write(input.data() + at, std::min(block, input.size() - at));
    }
    int status = streamer.abort();
    check(is_load_status(status));
    if (streamer.simple_response()) check(saved == input);
    check(saved.size() <= input.size());
    check(input.compare(input.size() - saved.size(), saved.size(), saved) == 0);
  }
  retrieval::reset_transfer_state();
  retrieval::free_suffix_table();
  retrieval::free_conversion_table();
  retrieval::free_atoms();
  return 0;
}
