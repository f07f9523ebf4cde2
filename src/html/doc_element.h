// One element of a document's chain: a run of text sharing one set of
// attributes, or one inline object (an image, a form control, a rule).
// Paragraphs are not a tree: each element says whether a line or paragraph
// break comes before it, and the layout flows the chain into lines.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "html/text_style.h"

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

// Alignment codes.
constexpr int ALIGN_LEFT = 0;
constexpr int ALIGN_RIGHT = 1;
constexpr int ALIGN_CENTER = 2;
constexpr int ALIGN_DEFAULT = 3;

// List kinds. An ordered list ends as LIST_ORDERED whatever its numbering.
constexpr int LIST_NONE = 0;
constexpr int LIST_ORDERED = 1;
constexpr int LIST_UPPER_ROMAN = 2;
constexpr int LIST_LOWER_ROMAN = 3;
constexpr int LIST_UPPER_ALPHA = 4;
constexpr int LIST_LOWER_ALPHA = 5;
constexpr int LIST_DECIMAL = 6;
constexpr int LIST_DEFINITION = 7;
constexpr int LIST_BULLET = 8;

// Item kinds.
constexpr int ITEM_ITEM = 0;  // LI, DD
constexpr int ITEM_TERM = 1;  // DT

// A link target. The elements of one link share a single copy.
using LinkTarget = std::shared_ptr<const std::string>;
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

struct CDocElement {
  int kind = ElementText;
  // The object of an image or control element; none for text.
  ImageRecord* image = nullptr;
  ControlRecord* control = nullptr;
  ElementBounds bounds;  // written by the layout
  RareText name;  // anchor NAME
  std::uint16_t font_flags = 0;
  RareText cryptopts, dn, nonce;
  int alignment = ALIGN_DEFAULT;
  int list_kind = LIST_NONE;
  int list_depth = 0;
  int item_number = 0;  // from 1 on the element that starts a list item
  int item_kind = ITEM_ITEM;
  const TextStyle* style = nullptr;
  std::unique_ptr<RuleInfo> rule;
  LinkTarget href;  // none outside links
  std::string text;
  CDocElement* next = nullptr;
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
