// What the network fuzz targets share: the conversion table as start-up
// installs it, the chains a load builds from it (shown in a window, dumped
// as text, saved into a file), and inputs large enough to wrap documents
// deeper than the nesting limit.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "html/html_converters.h"
#include "html/model/document_list.h"
#include "protocols/file/file_module.h"
#include "protocols/http/access_auth.h"
#include "protocols/http/http_client.h"
#include "protocols/protocols.h"
#include "retrieval/load_status.h"
#include "retrieval/local/file_types.h"
#include "retrieval/local/save_and_run.h"
#include "retrieval/mime/mime_parser.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/atom.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/transfer_state.h"

#include "fuzz_support.h"

namespace brivna::fuzz {

// Unless the command line sets one, inputs may grow to `length` bytes: the
// default of 4 KiB holds too few wrappings to reach the nesting limit and
// too few bytes to reach the header limit.
inline void default_max_len(int* argc, char*** argv, std::size_t length) {
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return;
  static std::string flag;
  static std::vector<char*> args;
  flag = "-max_len=" + std::to_string(length);
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, flag.data());
  args.push_back(nullptr);
  *argv = args.data();
  *argc = static_cast<int>(args.size()) - 1;
}

// How many streams that unwrap a document (MIME parsers, HTTP streamers)
// the current input made. Each builds at most one chain for what it
// unwraps, so this is how deeply the input's chain nested.
inline int& unwrapping_streams() {
  static int count = 0;
  return count;
}
// The most an input may make: the outermost stream, MAX_NESTING below it,
// and the one that found itself too deep and failed.
constexpr int MAX_UNWRAPPING_STREAMS = retrieval::MAX_NESTING + 2;

// The converters and modules of the core subsystems, as at start-up (the
// style sheet loader aside: nothing here lays out), the unwrapping ones
// counted. Without a temporary directory, the rows that save a document
// into a file or run it decline.
inline void install_start_up_tables() {
  static bool installed = [] {
    retrieval::install_file_converters();
    protocols::install_file_module();
    html::install_html_converters();
    protocols::install_protocol_modules();
    retrieval::provide_converter(
        retrieval::BuiltinRow::MimeParser,
        [](const retrieval::Conversion& row, retrieval::Anchor* anchor, retrieval::StreamPtr sink) {
          ++unwrapping_streams();
          return retrieval::mime_parser_converter(row, anchor, std::move(sink));
        });
    retrieval::provide_converter(
        retrieval::BuiltinRow::HttpResponse,
        [](const retrieval::Conversion& row, retrieval::Anchor* anchor, retrieval::StreamPtr sink) {
          ++unwrapping_streams();
          return protocols::http_streamer_converter(row, anchor, std::move(sink));
        });
    return true;
  }();
  (void)installed;
  unwrapping_streams() = 0;
}

// An input's chain nested no deeper than the limit, and one that reached
// past it failed the transfer: a write returned nested_too_deep (raised:
// the first failure a write returned), or, when no data reached the stream
// that was too deep, the chain's end reports a failure (status: what
// abort() returned).
inline void check_nesting(retrieval::LoadStatus raised, retrieval::LoadStatus status) {
  check(unwrapping_streams() <= MAX_UNWRAPPING_STREAMS);
  if (unwrapping_streams() == MAX_UNWRAPPING_STREAMS)
    check(raised == retrieval::LoadStatus::nested_too_deep || retrieval::is_failure(status));
}

// The ways a load uses a chain.
enum class LoadKind {
  Show,  // "www/present" without a sink: documents for the window
  Dump,  // "text/plain" into a sink, through the text dump's HTML row
  Save,  // "www/present" into a sink: the document as it is, into a file
};

inline LoadKind load_kind(unsigned selector) {
  switch (selector % 3) {
    case 0: return LoadKind::Show;
    case 1: return LoadKind::Dump;
    default: return LoadKind::Save;
  }
}

// Builds the chain a load of this kind builds from `from`, with a fresh
// table; what reaches the sink goes to `out`.
inline retrieval::StreamPtr build_load_chain(retrieval::Atom from, LoadKind kind,
                                             retrieval::Anchor& anchor, std::string& out) {
  retrieval::free_conversion_table();
  retrieval::conversion_table();
  if (kind == LoadKind::Dump) {
    html::TextOptions options;
    options.width = 72;
    retrieval::register_conversion("text/html", "*", html::text_into_sink_converter(options), 1.0,
                                   0.0, 0.0);
  }
  retrieval::Atom wanted =
      kind == LoadKind::Dump ? retrieval::atom_for("text/plain") : retrieval::www_present();
  retrieval::StreamPtr sink = kind == LoadKind::Show ? nullptr : std::make_unique<StringSink>(out);
  return retrieval::build_stream_stack(from, wanted, std::move(sink), &anchor, false);
}

// Feeds input whole (block 0), byte by byte (1) or in blocks, stopping at
// the first write that fails, as the copy loop does; that failure, or ok.
inline retrieval::LoadStatus feed(retrieval::Stream& chain, const std::string& input,
                                  std::size_t block) {
  retrieval::LoadStatus status = retrieval::LoadStatus::ok;
  if (block == 0) {
    status = chain.write(input.data(), input.size());
  } else if (block == 1) {
    for (std::size_t at = 0; at < input.size() && !retrieval::is_failure(status); ++at)
      status = chain.put_character(input[at]);
  } else {
    for (std::size_t at = 0; at < input.size() && !retrieval::is_failure(status); at += block)
      status = chain.write(input.data() + at, std::min(block, input.size() - at));
  }
  // A write answers ok or a failure, never an outcome.
  check(status == retrieval::LoadStatus::ok || retrieval::is_failure(status));
  return status;
}

// The failures a chain's writes return to end the transfer (and its abort()
// reports).
inline bool is_chain_failure(retrieval::LoadStatus status) {
  return status == retrieval::LoadStatus::nested_too_deep ||
         status == retrieval::LoadStatus::header_too_long ||
         status == retrieval::LoadStatus::incomplete ||
         // A body in chunks or compressed that cannot be undone.
         status == retrieval::LoadStatus::bad_chunking ||
         status == retrieval::LoadStatus::bad_compression ||
         status == retrieval::LoadStatus::unsupported_coding;
}

// Forgets everything one input left behind.
inline void clear_after_input() {
  html::clear_kept_documents();
  protocols::free_protection_table();
  retrieval::reset_transfer_state();
  retrieval::reset_load_context();
  retrieval::free_anchor_table();
  retrieval::free_suffix_table();
  retrieval::free_conversion_table();
  retrieval::free_atoms();
}

}  // namespace brivna::fuzz
