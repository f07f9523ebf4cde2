#include "retrieval/streams/listing.h"

namespace brivna::retrieval {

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
  void start_element(ListingElement element, std::string_view href) override {
    if (element == ListingElement::Title) target_->put_string("<HTML>\n<HEAD>\n");
    if (element == ListingElement::H1) target_->put_string("<BODY>\n");
    if (element == ListingElement::A) {
      target_->put_string("<A HREF=\"" + html_escaped(href) + "\">");
      return;
    }
    target_->put_string("<" + std::string(name(element)) + ">");
  }
  void end_element(ListingElement element) override {
    if (element == ListingElement::Li) {
      target_->put_character('\n');
      return;
    }
    target_->put_string("</" + std::string(name(element)) + ">");
    if (element == ListingElement::Title) target_->put_string("\n</HEAD>");
    if (element != ListingElement::A) target_->put_character('\n');
  }
  void text(std::string_view characters) override { target_->put_string(html_escaped(characters)); }
  LoadStatus finish() override {
    target_->put_string("</BODY>\n</HTML>\n");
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
