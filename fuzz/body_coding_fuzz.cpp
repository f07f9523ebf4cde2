// The decoders of body codings (chunked, gzip, deflate and chunked over
// gzip) over arbitrary input. The first byte picks the codings and a block
// size. The input is decoded twice, whole and in blocks: the results must
// not depend on how the bytes arrived. The status is one the decoders may
// give, a chunked body never grows, and an inflated one stops within a block
// of the document limit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "retrieval/mime/content_coding.h"
#include "retrieval/transfer_state.h"

using namespace brivna;
using retrieval::Coding;
using retrieval::LoadStatus;

namespace {

constexpr long long LIMIT = 1 << 20;

// Keeps what it gets and counts it against the document limit, as the HTML
// parser does: past it, its writes return too_large.
class CountingSink : public retrieval::Stream {
 public:
  explicit CountingSink(std::string& out) : out_(out) {}
  LoadStatus abort() override { return LoadStatus::done; }
  LoadStatus write(const char* data, std::size_t length) override {
    out_.append(data, length);
    return retrieval::note_document_bytes(length) ? LoadStatus::ok : LoadStatus::too_large;
  }
  const char* class_name() const override { return "CountingSink"; }

 private:
  std::string& out_;
};

struct Result {
  std::string out;
  LoadStatus status;
  // The failure a write returned, ok when none did.
  LoadStatus raised = LoadStatus::ok;
};

Result decode(const std::vector<Coding>& codings, const std::string& input, std::size_t block) {
  retrieval::reset_transfer_state();
  retrieval::transfer_state().document_limit = LIMIT;
  retrieval::begin_document_count();
  Result r;
  retrieval::StreamPtr chain =
      retrieval::decoding_chain(codings, std::make_unique<CountingSink>(r.out));
  // The copy loop stops reading once a write has failed.
  for (std::size_t at = 0; at < input.size() && r.raised == LoadStatus::ok; at += block)
    r.raised = chain->write(input.data() + at, std::min(block, input.size() - at));
  r.status = chain->abort();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const std::vector<Coding> CHOICES[] = {
      {Coding::chunked}, {Coding::gzip}, {Coding::deflate}, {Coding::gzip, Coding::chunked}};
  const std::vector<Coding>& codings = CHOICES[data[0] % 4];
  const std::size_t block = 1 + (data[0] >> 2) % 17;
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  Result whole = decode(codings, input, input.empty() ? 1 : input.size());
  Result pieces = decode(codings, input, block);
  for (const Result* r : {&whole, &pieces}) {
    fuzz::check(r->status == LoadStatus::done || r->status == LoadStatus::incomplete ||
                r->status == LoadStatus::bad_chunking ||
                r->status == LoadStatus::bad_compression);
    // The size limit is the copy loop's to report (abort() gives what the
    // chain behind says); a decoder's own failure is reported by both.
    fuzz::check(r->raised == LoadStatus::ok || r->raised == LoadStatus::too_large ||
                r->raised == r->status);
    if (codings.size() == 1 && codings[0] == Coding::chunked)
      fuzz::check(r->out.size() <= input.size());
    else
      fuzz::check(static_cast<long long>(r->out.size()) <= LIMIT + 64 * 1024);
  }
  // Only where neither run hit the limit are the two comparable byte for byte.
  if (static_cast<long long>(whole.out.size()) <= LIMIT &&
      static_cast<long long>(pieces.out.size()) <= LIMIT) {
    fuzz::check(whole.status == pieces.status);
    fuzz::check(whole.out == pieces.out);
  }
  return 0;
}
