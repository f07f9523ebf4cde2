/*
 * Turns a directory listing's element events into calls on a structured stream. Each listing
 * element is mapped to an HTML element number, and a link's href is passed as the HREF attribute.
 * Text passes through unchanged, and finish() ends the target with abort(). make_listing() chooses
 * the target: for "www/present" and "text/plain" it feeds an HTML stream through this adapter. For
 * any other output it builds a chain from "text/html" and writes HTML text into it.
 */
#include "html/builder/listing_builder.h"

#include <array>
#include <string>

#include "html/html_converters.h"
#include "retrieval/load_status.h"
#include "retrieval/streams/conversion.h"

namespace brivna::html {

namespace {

using retrieval::ListingElement;

// A value outside the five listed cases is treated as a paragraph.
int element_number(ListingElement element) {
  switch (element) {
    case ListingElement::Title: return HTML_TITLE;
    case ListingElement::H1: return HTML_H1;
    case ListingElement::Ul: return HTML_UL;
    case ListingElement::Li: return HTML_LI;
    case ListingElement::A: return HTML_A;
  }
  return HTML_P;
}

class ListingBuilder : public retrieval::ElementSink {
 public:
  explicit ListingBuilder(std::unique_ptr<StructuredStream> target) : target_(std::move(target)) {}

  retrieval::LoadStatus start_element(ListingElement element, std::string_view href) override {
    // Value-initialised, so every attribute starts out absent with a null value. The local link
    // string keeps the HREF text alive for the whole start_element call.
    std::array<bool, MAX_ATTRIBUTES> present{};
    std::array<const char*, MAX_ATTRIBUTES> values{};
    std::string link(href);
    if (element == ListingElement::A) {
      present[HTML_A_HREF] = true;
      values[HTML_A_HREF] = link.c_str();
    }
    return target_->start_element(element_number(element), present.data(), values.data());
  }

  retrieval::LoadStatus end_element(ListingElement element) override {
    int number = element_number(element);
    // As from the lexer: an element without content has no end.
    if (tag_table()[static_cast<std::size_t>(number)].kind == ContentKind::Empty)
      return retrieval::LoadStatus::ok;
    return target_->end_element(number);
  }

  retrieval::LoadStatus text(std::string_view characters) override {
    return target_->put_string(characters);
  }

  // The status returned is whatever the target's abort() reports. After this call the adapter no
  // longer holds a stream.
  retrieval::LoadStatus finish() override {
    retrieval::LoadStatus status = target_->abort();
    target_.reset();
    return status;
  }

 private:
  std::unique_ptr<StructuredStream> target_;
};

}  // namespace

std::unique_ptr<retrieval::ElementSink> listing_into(std::unique_ptr<StructuredStream> target) {
  // A null target gives a null sink.
  if (!target) return nullptr;
  return std::make_unique<ListingBuilder>(std::move(target));
}

std::unique_ptr<retrieval::ElementSink> make_listing(retrieval::Anchor& anchor,
                                                     retrieval::Atom wanted,
                                                     retrieval::StreamPtr sink) {
  using namespace retrieval;
  if (wanted == www_present() || wanted == atom_for("text/plain"))
    return listing_into(create_html_stream(&anchor, wanted, std::move(sink)));
  // Names are escaped for HTML text; the HTML writer passes text as it is.
  StreamPtr chain = build_stream_stack(atom_for("text/html"), wanted, std::move(sink), &anchor, false);
  // When no chain can be built, the caller gets a null sink.
  if (!chain) return nullptr;
  return html_text_listing(std::move(chain));
}

}  // namespace brivna::html
