// Local files: the file names behind file addresses, and the "file"
// protocol module, which reads files into a chain and lists directories.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "retrieval/atom.h"
#include "retrieval/protocol.h"
#include "retrieval/stream.h"

namespace brivna::retrieval {

struct Anchor;

// The local file-system name for an address. A file address with no host or
// "localhost" names its path with percent escapes decoded; a drive-letter
// form ("/c|/x", "/c:/x") or an escaped NUL names no file (""). Other
// schemes give "/tmp/WWW/<scheme>/<host><path>" with the last segment cut to
// 13 characters (a name to derive temporary names from); a file address on
// another host gives "/Net/<host><path>".
std::string local_name(std::string_view address);

// The file address of an absolute local path, percent-encoding what a URL
// cannot hold as it is (blanks, '%', '#', '?', control and non-ASCII bytes).
std::string file_url_for_local_name(std::string_view path);

// The elements of a directory listing, as the HTML builder receives them.
enum class ListingElement { Title, H1, Ul, Li, A };

// Receives a directory listing element by element. The HTML document
// builder implements it; until it (or another) is installed, the listing is
// written as HTML text into a text/html chain. Each element call answers as
// a stream's write does (stream.h): ok, or the failure of the chain it
// writes into, after which the listing stops.
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  [[nodiscard]] virtual LoadStatus start_element(ListingElement element,
                                                 std::string_view href = {}) = 0;
  [[nodiscard]] virtual LoadStatus end_element(ListingElement element) = 0;
  [[nodiscard]] virtual LoadStatus text(std::string_view characters) = 0;
  // Ends the document; returns its status.
  virtual LoadStatus finish() = 0;
};
using ElementSinkFactory =
    std::function<std::unique_ptr<ElementSink>(Anchor& anchor, Atom wanted, StreamPtr sink)>;

// Writes the elements as HTML text into a stream, escaping names in text and
// percent-encoding them in links.
std::unique_ptr<ElementSink> html_text_listing(StreamPtr target);

// Lists the directory at `path` (absolute, ending without '/', "/" for the
// root) into sink. The root has no parent link; entries whose names start
// with '.' are left out; names are sorted. Returns the sink's finish status,
// the failure of an element call (the listing stops there, unfinished), or,
// writing nothing, the failure status of a directory that cannot be read.
LoadStatus list_directory(const std::string& path, ElementSink& sink);

// The "file" module (also serving "ftp", which it hands to the FTP client).
ProtocolModule file_module();
LoadStatus file_load(const std::string& address, Anchor& anchor, Atom wanted, StreamPtr sink,
                     int load_flags, const std::string& type_name);
// Opens the document's local file for writing; the file is replaced when
// the stream is released.
StreamPtr file_save_stream(Anchor& anchor);

// Registers the file module for "file" and "ftp".
void install_file_module();


// Text made safe inside HTML text and quoted attribute values (&, <, >, ").
std::string html_escaped(std::string_view text);

}  // namespace brivna::retrieval
