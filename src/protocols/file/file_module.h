// The "file" scheme module: reads local files into a chain and lists
// directories; "ftp" addresses (and file addresses on other hosts) go on to
// the FTP client.
#pragma once

#include <string>

#include "retrieval/load_status.h"
#include "retrieval/names/atom.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/listing.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {
struct Anchor;
}

namespace brivna::protocols {

// Lists the directory at `path` (absolute, ending without '/', "/" for the
// root) into sink. The root has no parent link; entries whose names start
// with '.' are left out; names are sorted. Returns the sink's finish status,
// the failure of an element call (the listing stops there, unfinished), or,
// writing nothing, the failure status of a directory that cannot be read.
retrieval::LoadStatus list_directory(const std::string& path, retrieval::ElementSink& sink);

// The "file" module (also serving "ftp", which it hands to the FTP client).
retrieval::ProtocolModule file_module();
retrieval::LoadStatus file_load(const std::string& address, retrieval::Anchor& anchor,
                                retrieval::Atom wanted, retrieval::StreamPtr sink, int load_flags,
                                const std::string& type_name);
// Opens the document's local file for writing; the file is replaced when
// the stream is released.
retrieval::StreamPtr file_save_stream(retrieval::Anchor& anchor);

// Registers the file module for "file" and "ftp".
void install_file_module();

}  // namespace brivna::protocols
