// One element of a document's chain: a run of text sharing one set of
// attributes, or one inline object (an image, a form control, a rule).
// Paragraphs are not a tree: each element says whether a line or paragraph
// break comes before it, and the layout flows the chain into lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "html/model/text_style.h"

namespace brivna::html {

struct ImageRecord;
struct ControlRecord;

// Element kinds; rules are text elements that carry a RuleInfo.
constexpr int ElementText = 1;
constexpr int ElementImage = 2;
constexpr int ElementControl = 4;

// Font flags.
constexpr std::uint16_t FONT_BOLD = 1;
constexpr std::uint16_t FONT_ITALIC = 2;
constexpr std::uint16_t FONT_UNDERLINE = 4;

// How a line is aligned between the margins; the first piece's element
// decides. The numbers are the codes pages and settings have always used.
enum class Alignment : std::uint8_t { Left = 0, Right = 1, Center = 2, Default = 3 };

// The numbering of a list. An ordered list ends as Ordered whatever its
// numbering, and Ordered then closes any of the numbered kinds.
enum class ListKind : std::uint8_t {
  None = 0,
  Ordered = 1,
  UpperRoman = 2,
  LowerRoman = 3,
  UpperAlpha = 4,
  LowerAlpha = 5,
  Decimal = 6,
  Definition = 7,
  Bullet = 8,
};

// What starts a list item: an item (LI, DD) or a term (DT).
enum class ItemKind : std::uint8_t { Item = 0, Term = 1 };

// Names for dumps, test expectations and debugging ("center",
// "upper-roman", "term"); "?" for a number outside the kind.
constexpr std::string_view alignment_name(Alignment alignment) {
  switch (alignment) {
    case Alignment::Left: return "left";
    case Alignment::Right: return "right";
    case Alignment::Center: return "center";
    case Alignment::Default: return "default";
  }
  return "?";
}

constexpr std::string_view list_kind_name(ListKind kind) {
  switch (kind) {
    case ListKind::None: return "none";
    case ListKind::Ordered: return "ordered";
    case ListKind::UpperRoman: return "upper-roman";
    case ListKind::LowerRoman: return "lower-roman";
    case ListKind::UpperAlpha: return "upper-alpha";
    case ListKind::LowerAlpha: return "lower-alpha";
    case ListKind::Decimal: return "decimal";
    case ListKind::Definition: return "definition";
    case ListKind::Bullet: return "bullet";
  }
  return "?";
}

constexpr std::string_view item_kind_name(ItemKind kind) {
  switch (kind) {
    case ItemKind::Item: return "item";
    case ItemKind::Term: return "term";
  }
  return "?";
}

// The kinds an OL makes: numbered in some way.
constexpr bool is_ordered(ListKind kind) {
  return kind >= ListKind::Ordered && kind <= ListKind::Decimal;
}

// A link target: the address as written and the base it was written
// against, resolved the first time anything asks for it. Most links of a
// long page are never shown, pointed at or followed, and a dump shows none.
// The elements of one link share a single copy.
class Link {
 public:
  // A link within the page ("#part") stays as written.
  Link(std::string written, std::shared_ptr<const std::string> base)
      : text_(std::move(written)), base_(std::move(base)) {}
  // A link whose address is already known.
  explicit Link(std::string address) : text_(std::move(address)) {}
  // The absolute address (or the "#part" as written).
  const std::string& address() const;

 private:
  // As written until resolved, the address afterwards; the base goes then.
  mutable std::string text_;
  mutable std::shared_ptr<const std::string> base_;
};
using LinkTarget = std::shared_ptr<const Link>;
// An attribute few elements carry: none, or the element's own string.
using RareText = std::unique_ptr<std::string>;
inline RareText rare_text(std::optional<std::string> text) {
  return text ? std::make_unique<std::string>(std::move(*text)) : nullptr;
}

struct RuleInfo {
  int width = 96;  // pixels, or percent of the available width
  int size = 1;    // thickness, at least 1
  bool width_is_percent = true;
};

struct ElementBounds {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// The secure-HTTP attributes of a link (CRYPTOPTS, DN, NONCE): only on the
// element that starts the link, and on few links at all.
struct LinkSecurity {
  std::optional<std::string> cryptopts, dn, nonce;
};

// A page has tens of thousands of elements: the fields are ordered so that
// the small ones share words, and what few elements carry is kept apart.
struct CDocElement {
  // The object of an image or control element; none for text.
  ImageRecord* image = nullptr;
  ControlRecord* control = nullptr;
  ElementBounds bounds;  // written by the layout
  const TextStyle* style = nullptr;
  LinkTarget href;  // none outside links
  std::string text;
  CDocElement* next = nullptr;
  RareText name;  // anchor NAME
  std::unique_ptr<const LinkSecurity> security;
  std::unique_ptr<RuleInfo> rule;
  int list_depth = 0;
  int item_number = 0;  // from 1 on the element that starts a list item
  std::uint16_t font_flags = 0;
  std::uint8_t kind = ElementText;
  Alignment alignment = Alignment::Default;
  ListKind list_kind = ListKind::None;
  ItemKind item_kind = ItemKind::Item;
  bool line_break_before = false;
  bool paragraph_break_before = false;
  // A table cell of the same row comes before this one (the text renderings
  // separate cells; the layout may leave a gap).
  bool cell_break_before = false;

  bool has_object() const { return image != nullptr || control != nullptr; }
  // Text, an object or a rule: output can no longer go into this element.
  bool has_content() const { return !text.empty() || has_object() || rule != nullptr; }
};

}  // namespace brivna::html
