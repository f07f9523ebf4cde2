#include "html/text/text_dump.h"

#include "html/builder/html_builder.h"
#include "html/builder/listing_builder.h"
#include "html/html_converters.h"
#include "retrieval/access_manager.h"
#include "retrieval/hooks.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/streams/listing.h"

namespace brivna::html {

namespace {

// For the length of one dump: a row that turns HTML into text inside a
// chain that ends in a sink (the table's own rows serve loads without one),
// and listings rendered with the dump's options.
class DumpConversions {
 public:
  explicit DumpConversions(const TextOptions& options) : saved_listing_(retrieval::retrieval_hooks().listing_builder) {
    retrieval::conversion_table();  // built first, so that the row below is kept
    retrieval::register_conversion("text/html", "*", text_into_sink_converter(options), 1.0, 0.0, 0.0);
    retrieval::retrieval_hooks().listing_builder = [options](retrieval::Anchor& anchor, retrieval::Atom wanted,
                                           retrieval::StreamPtr sink) {
      if (wanted != retrieval::atom_for("text/plain"))
        return make_listing(anchor, wanted, std::move(sink));
      return listing_into(std::make_unique<HtmlBuilder>(&anchor, std::move(sink), options));
    };
  }
  ~DumpConversions() {
    retrieval::retrieval_hooks().listing_builder = saved_listing_;
    retrieval::rebuild_conversion_table();
  }
  DumpConversions(const DumpConversions&) = delete;
  DumpConversions& operator=(const DumpConversions&) = delete;

 private:
  retrieval::ElementSinkFactory saved_listing_;
};

}  // namespace

bool dump_document(std::string_view address, const TextOptions& options, retrieval::StreamPtr out) {
  DumpConversions conversions(options);
  retrieval::Anchor& anchor = retrieval::find_document_anchor(address);
  // Anchors are shared without regard to case; the address given is loaded.
  return retrieval::load_document(retrieval::url_part(address, "", retrieval::PART_NO_FRAGMENT),
                                  anchor, retrieval::atom_for("text/plain"),
                                  std::move(out), 0, {});
}

}  // namespace brivna::html
