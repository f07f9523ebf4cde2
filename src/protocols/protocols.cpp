/*
 * Installs the network protocol support: the MIME streams, access authorization, the converter for
 * the HTTP response row of the conversion table, and the modules serving the "http" and "https"
 * schemes.
 */
#include "protocols/protocols.h"

#include "protocols/http/access_auth.h"
#include "protocols/http/http_client.h"
#include "retrieval/mime/mime_parser.h"
#include "retrieval/protocol.h"
#include "retrieval/streams/conversion.h"

namespace brivna::protocols {

void install_protocol_modules() {
  retrieval::install_mime_streams();
  install_access_auth();
  retrieval::provide_converter(retrieval::BuiltinRow::HttpResponse, http_streamer_converter);
  retrieval::provide_protocol("http", http_module());
  retrieval::provide_protocol("https", https_module());
}

}  // namespace brivna::protocols
