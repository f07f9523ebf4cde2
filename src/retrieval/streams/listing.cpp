/*
 * Turns a directory listing, delivered element by element, into HTML text written to a stream.
 * html_escaped protects names and link targets. HtmlTextListing maps each element to its tags: the
 * title opens the head, the heading opens the body, and finish() closes the document.
 */
#include "retrieval/streams/listing.h"

namespace brivna::retrieval {

// Example: Tom & "Jerry" becomes Tom &amp; &quot;Jerry&quot;. Single quotes pass through
// unchanged.
std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {

class HtmlTextListing : public ElementSink {
 public:
  explicit HtmlTextListing(StreamPtr target) : target_(std::move(target)) {}
  LoadStatus start_element(ListingElement element, std::string_view href) override {
    LoadStatus status = LoadStatus::ok;
    // The head and body are opened only here, so a listing must start with Title and then H1. If
    // an opening fails, the element's own tag is not written.
    if (element == ListingElement::Title) status = target_->put_string("<HTML>\n<HEAD>\n");
    if (element == ListingElement::H1) status = target_->put_string("<BODY>\n");
    if (is_failure(status)) return status;
    if (element == ListingElement::A)
      return target_->put_string("<A HREF=\"" + html_escaped(href) + "\">");
    return target_->put_string("<" + std::string(name(element)) + ">");
  }
  LoadStatus end_element(ListingElement element) override {
    // An item ends with a newline only; no </LI> is written.
    if (element == ListingElement::Li) return target_->put_character('\n');
    LoadStatus status = target_->put_string("</" + std::string(name(element)) + ">");
    if (!is_failure(status) && element == ListingElement::Title)
      status = target_->put_string("\n</HEAD>");
    // Links stay on the line of the text around them, while every other closing tag ends its line.
    if (!is_failure(status) && element != ListingElement::A) status = target_->put_character('\n');
    return status;
  }
  LoadStatus text(std::string_view characters) override {
    return target_->put_string(html_escaped(characters));
  }
  // A sink that could not take the end of the listing says so in its
  // abort().
  LoadStatus finish() override {
    (void)target_->put_string("</BODY>\n</HTML>\n");
    return target_->abort();
  }

 private:
  static const char* name(ListingElement element) {
    switch (element) {
      case ListingElement::Title: return "TITLE";
      case ListingElement::H1: return "H1";
      case ListingElement::Ul: return "UL";
      case ListingElement::Li: return "LI";
      case ListingElement::A: return "A";
    }
    return "";
  }
  StreamPtr target_;
};

}  // namespace

std::unique_ptr<ElementSink> html_text_listing(StreamPtr target) {
  return std::make_unique<HtmlTextListing>(std::move(target));
}

}  // namespace brivna::retrieval
