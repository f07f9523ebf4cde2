// The HTML elements and character entities the lexer knows. Element
// numbers are indices in the tag table and attribute numbers positions in a
// tag's attribute list; both are the interface between lexer and builder.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace brivna::html {

enum class ContentKind { Empty = 0, Literal = 1, CData = 2, RCData = 3, Mixed = 4, Inline = 6 };

constexpr std::size_t MAX_ATTRIBUTES = 20;

struct SgmlTag {
  std::string_view name;  // upper case
  const std::string_view* attributes;  // upper case, sorted
  int attribute_count;
  ContentKind kind;
};

// Element numbers.
enum Element : int {
  HTML_A = 0,
  HTML_ADDRESS = 1,
  HTML_ALIGN = 2,
  HTML_B = 3,
  HTML_BASE = 4,
  HTML_BASEFONT = 5,
  HTML_BLOCKQUOTE = 6,
  HTML_BODY = 7,
  HTML_BR = 8,
  HTML_CAPTION = 9,
  HTML_CENTER = 10,
  HTML_CERTS = 11,
  HTML_CITE = 12,
  HTML_CODE = 13,
  HTML_CRYPTOPTS = 14,
  HTML_DD = 15,
  HTML_DFN = 16,
  HTML_DIR = 17,
  HTML_DL = 18,
  HTML_DT = 19,
  HTML_EM = 20,
  HTML_FONT = 21,
  HTML_FORM = 22,
  HTML_H1 = 23,
  HTML_H2 = 24,
  HTML_H3 = 25,
  HTML_H4 = 26,
  HTML_H5 = 27,
  HTML_H6 = 28,
  HTML_H7 = 29,
  HTML_HEAD = 30,
  HTML_HR = 31,
  HTML_I = 32,
  HTML_ICON = 33,
  HTML_IMG = 34,
  HTML_INPUT = 35,
  HTML_ISINDEX = 36,
  HTML_KBD = 37,
  HTML_LI = 38,
  HTML_LINK = 39,
  HTML_LISTING = 40,
  HTML_MENU = 41,
  HTML_META = 42,
  HTML_NEXTID = 43,
  HTML_OL = 44,
  HTML_OPTION = 45,
  HTML_P = 46,
  HTML_PLAINTEXT = 47,
  HTML_PRE = 48,
  HTML_SAMP = 49,
  HTML_SELECT = 50,
  HTML_STRIKE = 51,
  HTML_STRONG = 52,
  HTML_TABLE = 53,
  HTML_TD = 54,
  HTML_TEXTAREA = 55,
  HTML_TH = 56,
  HTML_TITLE = 57,
  HTML_TR = 58,
  HTML_TT = 59,
  HTML_U = 60,
  HTML_UL = 61,
  HTML_VAR = 62,
  HTML_XMP = 63,
  // Elements of today's pages, numbered after the classic ones. SCRIPT and
  // STYLE hold program text, never shown; the others are blocks whose start
  // and end break the line. Like the font elements, the blocks stay off the
  // lexer's element stack: they nest in anything and close nothing.
  HTML_ARTICLE = 64,
  HTML_ASIDE = 65,
  HTML_DETAILS = 66,
  HTML_DIV = 67,
  HTML_FIGCAPTION = 68,
  HTML_FIGURE = 69,
  HTML_FOOTER = 70,
  HTML_HEADER = 71,
  HTML_MAIN = 72,
  HTML_NAV = 73,
  HTML_SCRIPT = 74,
  HTML_SECTION = 75,
  HTML_STYLE = 76,
  HTML_SUMMARY = 77,
  HTML_ELEMENT_COUNT = 78,
};
// The classic elements, sorted by name, come first in the tag table; the
// later ones follow, sorted among themselves.
constexpr int CLASSIC_ELEMENT_COUNT = 64;

// Attribute numbers, per element.
constexpr int HTML_A_CRYPTOPTS = 0;
constexpr int HTML_A_DN = 1;
constexpr int HTML_A_HREF = 2;
constexpr int HTML_A_NAME = 3;
constexpr int HTML_A_NONCE = 4;
constexpr int HTML_A_TITLE = 5;
constexpr int HTML_A_TYPE = 6;
constexpr int HTML_A_URN = 7;
constexpr int HTML_ALIGN_ROLE = 0;
constexpr int HTML_BASE_HREF = 0;
constexpr int HTML_BASEFONT_SIZE = 0;
constexpr int HTML_BODY_ALINK = 0;
constexpr int HTML_BODY_BACKGROUND = 1;
constexpr int HTML_BODY_BGCOLOR = 2;
constexpr int HTML_BODY_CRYPTOPTS = 3;
constexpr int HTML_BODY_DN = 4;
constexpr int HTML_BODY_LINK = 5;
constexpr int HTML_BODY_NONCE = 6;
constexpr int HTML_BODY_TEXT = 7;
constexpr int HTML_BODY_VLINK = 8;
constexpr int HTML_CAPTION_ALIGN = 0;
constexpr int HTML_CERTS_FMT = 0;
constexpr int HTML_CRYPTOPTS_NAME = 0;
constexpr int HTML_DL_COMPACT = 0;
constexpr int HTML_FONT_SIZE = 0;
constexpr int HTML_FORM_ACTION = 0;
constexpr int HTML_FORM_CRYPTOPTS = 1;
constexpr int HTML_FORM_DN = 2;
constexpr int HTML_FORM_ENCTYPE = 3;
constexpr int HTML_FORM_METHOD = 4;
constexpr int HTML_FORM_NONCE = 5;
constexpr int HTML_H1_ALIGN = 0;
constexpr int HTML_H2_ALIGN = 0;
constexpr int HTML_H3_ALIGN = 0;
constexpr int HTML_H4_ALIGN = 0;
constexpr int HTML_H5_ALIGN = 0;
constexpr int HTML_H6_ALIGN = 0;
constexpr int HTML_H7_ALIGN = 0;
constexpr int HTML_HR_ALIGN = 0;
constexpr int HTML_HR_SIZE = 1;
constexpr int HTML_HR_WIDTH = 2;
constexpr int HTML_ICON_ALIGN = 0;
constexpr int HTML_ICON_VALUE = 1;
constexpr int HTML_IMG_ALIGN = 0;
constexpr int HTML_IMG_ALT = 1;
constexpr int HTML_IMG_BORDER = 2;
constexpr int HTML_IMG_CRYPTOPTS = 3;
constexpr int HTML_IMG_DN = 4;
constexpr int HTML_IMG_FADE = 5;
constexpr int HTML_IMG_HEIGHT = 6;
constexpr int HTML_IMG_ISMAP = 7;
constexpr int HTML_IMG_NONCE = 8;
constexpr int HTML_IMG_SRC = 9;
constexpr int HTML_IMG_WIDTH = 10;
constexpr int HTML_INPUT_ALIGN = 0;
constexpr int HTML_INPUT_CHECKED = 1;
constexpr int HTML_INPUT_MAXLENGTH = 2;
constexpr int HTML_INPUT_NAME = 3;
constexpr int HTML_INPUT_SIZE = 4;
constexpr int HTML_INPUT_SRC = 5;
constexpr int HTML_INPUT_TYPE = 6;
constexpr int HTML_INPUT_VALUE = 7;
constexpr int HTML_LINK_HREF = 0;
constexpr int HTML_LINK_REL = 1;
constexpr int HTML_LINK_REV = 2;
constexpr int HTML_META_CONTENT = 0;
constexpr int HTML_META_HTTP_EQUIV = 1;
constexpr int HTML_META_NAME = 2;
constexpr int HTML_NEXTID_N = 0;
constexpr int HTML_OL_ALPHA = 0;
constexpr int HTML_OL_ROMAN = 1;
constexpr int HTML_OL_STYLE = 2;
constexpr int HTML_OL_UPPER = 3;
constexpr int HTML_OPTION_SELECTED = 0;
constexpr int HTML_OPTION_VALUE = 1;
constexpr int HTML_P_ALIGN = 0;
constexpr int HTML_SELECT_MULTIPLE = 0;
constexpr int HTML_SELECT_NAME = 1;
constexpr int HTML_SELECT_SIZE = 2;
constexpr int HTML_TABLE_ALIGN = 0;
constexpr int HTML_TABLE_BGCOLOR = 1;
constexpr int HTML_TABLE_BORDER = 2;
constexpr int HTML_TABLE_CELLPADDING = 3;
constexpr int HTML_TABLE_CELLSPACING = 4;
constexpr int HTML_TABLE_WIDTH = 5;
constexpr int HTML_TD_ALIGN = 0;
constexpr int HTML_TD_BGCOLOR = 1;
constexpr int HTML_TD_COLSPAN = 2;
constexpr int HTML_TD_NOWRAP = 3;
constexpr int HTML_TD_ROWSPAN = 4;
constexpr int HTML_TD_VALIGN = 5;
constexpr int HTML_TD_WIDTH = 6;
constexpr int HTML_TEXTAREA_COLS = 0;
constexpr int HTML_TEXTAREA_NAME = 1;
constexpr int HTML_TEXTAREA_ROWS = 2;
constexpr int HTML_TH_ALIGN = 0;
constexpr int HTML_TH_BGCOLOR = 1;
constexpr int HTML_TH_COLSPAN = 2;
constexpr int HTML_TH_NOWRAP = 3;
constexpr int HTML_TH_ROWSPAN = 4;
constexpr int HTML_TH_VALIGN = 5;
constexpr int HTML_TH_WIDTH = 6;
constexpr int HTML_TR_ALIGN = 0;
constexpr int HTML_TR_BGCOLOR = 1;
constexpr int HTML_TR_VALIGN = 2;

constexpr int ENTITY_COUNT = 293;

// The tag table: the classic elements sorted by name, then the later ones.
const std::array<SgmlTag, HTML_ELEMENT_COUNT>& tag_table();
// The entity names, sorted by byte value (upper-case names first), and
// their replacement texts (UTF-8), indexed alike.
const std::array<std::string_view, ENTITY_COUNT>& entity_names();
const std::array<std::string_view, ENTITY_COUNT>& entity_texts();

// Binary searches; -1 when unknown. Tag and attribute names are matched
// without regard to case, entity names exactly.
int find_tag(std::string_view name);
int find_attribute(const SgmlTag& tag, std::string_view name);
int find_entity(std::string_view name);

}  // namespace brivna::html
