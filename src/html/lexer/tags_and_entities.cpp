#include "html/lexer/tags_and_entities.h"

#include <algorithm>

namespace brivna::html {

namespace {

constexpr std::string_view A_ATTRIBUTES[] = {"CRYPTOPTS", "DN", "HREF", "NAME", "NONCE", "TITLE", "TYPE", "URN"};
constexpr std::string_view ALIGN_ATTRIBUTES[] = {"ROLE"};
constexpr std::string_view BASE_ATTRIBUTES[] = {"HREF"};
constexpr std::string_view BASEFONT_ATTRIBUTES[] = {"SIZE"};
constexpr std::string_view BODY_ATTRIBUTES[] = {"ALINK", "BACKGROUND", "BGCOLOR", "CRYPTOPTS", "DN", "LINK", "NONCE", "TEXT", "VLINK"};
constexpr std::string_view CAPTION_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view CERTS_ATTRIBUTES[] = {"FMT"};
constexpr std::string_view CRYPTOPTS_ATTRIBUTES[] = {"NAME"};
constexpr std::string_view DL_ATTRIBUTES[] = {"COMPACT"};
constexpr std::string_view FONT_ATTRIBUTES[] = {"SIZE"};
constexpr std::string_view FORM_ATTRIBUTES[] = {"ACTION", "CRYPTOPTS", "DN", "ENCTYPE", "METHOD", "NONCE"};
constexpr std::string_view H1_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view H2_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view H3_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view H4_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view H5_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view H6_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view H7_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view HR_ATTRIBUTES[] = {"ALIGN", "SIZE", "WIDTH"};
constexpr std::string_view ICON_ATTRIBUTES[] = {"ALIGN", "VALUE"};
constexpr std::string_view IMG_ATTRIBUTES[] = {"ALIGN", "ALT", "BORDER", "CRYPTOPTS", "DN", "FADE", "HEIGHT", "ISMAP", "NONCE", "SRC", "WIDTH"};
constexpr std::string_view INPUT_ATTRIBUTES[] = {"ALIGN", "CHECKED", "MAXLENGTH", "NAME", "SIZE", "SRC", "TYPE", "VALUE"};
constexpr std::string_view LINK_ATTRIBUTES[] = {"HREF", "REL", "REV"};
constexpr std::string_view META_ATTRIBUTES[] = {"CONTENT", "HTTP-EQUIV", "NAME"};
constexpr std::string_view NEXTID_ATTRIBUTES[] = {"N"};
constexpr std::string_view OL_ATTRIBUTES[] = {"ALPHA", "ROMAN", "STYLE", "UPPER"};
constexpr std::string_view OPTION_ATTRIBUTES[] = {"SELECTED", "VALUE"};
constexpr std::string_view P_ATTRIBUTES[] = {"ALIGN"};
constexpr std::string_view SELECT_ATTRIBUTES[] = {"MULTIPLE", "NAME", "SIZE"};
constexpr std::string_view TABLE_ATTRIBUTES[] = {"BORDER"};
constexpr std::string_view TD_ATTRIBUTES[] = {"ALIGN", "COLSPAN", "NOWRAP", "ROWSPAN", "VALIGN"};
constexpr std::string_view TEXTAREA_ATTRIBUTES[] = {"COLS", "NAME", "ROWS"};
constexpr std::string_view TH_ATTRIBUTES[] = {"ALIGN", "COLSPAN", "NOWRAP", "ROWSPAN", "VALIGN"};
constexpr std::string_view TR_ATTRIBUTES[] = {"ALIGN", "VALIGN"};

constexpr std::array<SgmlTag, HTML_ELEMENT_COUNT> TAGS = {{
    {"A", A_ATTRIBUTES, 8, ContentKind::Mixed},
    {"ADDRESS", nullptr, 0, ContentKind::Mixed},
    {"ALIGN", ALIGN_ATTRIBUTES, 1, ContentKind::Mixed},
    {"B", nullptr, 0, ContentKind::Inline},
    {"BASE", BASE_ATTRIBUTES, 1, ContentKind::Empty},
    {"BASEFONT", BASEFONT_ATTRIBUTES, 1, ContentKind::Empty},
    {"BLOCKQUOTE", nullptr, 0, ContentKind::Mixed},
    {"BODY", BODY_ATTRIBUTES, 9, ContentKind::Inline},
    {"BR", nullptr, 0, ContentKind::Empty},
    {"CAPTION", CAPTION_ATTRIBUTES, 1, ContentKind::Mixed},
    {"CENTER", nullptr, 0, ContentKind::Mixed},
    {"CERTS", CERTS_ATTRIBUTES, 1, ContentKind::RCData},
    {"CITE", nullptr, 0, ContentKind::Mixed},
    {"CODE", nullptr, 0, ContentKind::Mixed},
    {"CRYPTOPTS", CRYPTOPTS_ATTRIBUTES, 1, ContentKind::RCData},
    {"DD", nullptr, 0, ContentKind::Empty},
    {"DFN", nullptr, 0, ContentKind::Mixed},
    {"DIR", nullptr, 0, ContentKind::Mixed},
    {"DL", DL_ATTRIBUTES, 1, ContentKind::Mixed},
    {"DT", nullptr, 0, ContentKind::Empty},
    {"EM", nullptr, 0, ContentKind::Inline},
    {"FONT", FONT_ATTRIBUTES, 1, ContentKind::Inline},
    {"FORM", FORM_ATTRIBUTES, 6, ContentKind::Mixed},
    {"H1", H1_ATTRIBUTES, 1, ContentKind::Mixed},
    {"H2", H2_ATTRIBUTES, 1, ContentKind::Mixed},
    {"H3", H3_ATTRIBUTES, 1, ContentKind::Mixed},
    {"H4", H4_ATTRIBUTES, 1, ContentKind::Mixed},
    {"H5", H5_ATTRIBUTES, 1, ContentKind::Mixed},
    {"H6", H6_ATTRIBUTES, 1, ContentKind::Mixed},
    {"H7", H7_ATTRIBUTES, 1, ContentKind::Mixed},
    {"HEAD", nullptr, 0, ContentKind::Mixed},
    {"HR", HR_ATTRIBUTES, 3, ContentKind::Empty},
    {"I", nullptr, 0, ContentKind::Inline},
    {"ICON", ICON_ATTRIBUTES, 2, ContentKind::Empty},
    {"IMG", IMG_ATTRIBUTES, 11, ContentKind::Empty},
    {"INPUT", INPUT_ATTRIBUTES, 8, ContentKind::Empty},
    {"ISINDEX", nullptr, 0, ContentKind::Empty},
    {"KBD", nullptr, 0, ContentKind::Mixed},
    {"LI", nullptr, 0, ContentKind::Empty},
    {"LINK", LINK_ATTRIBUTES, 3, ContentKind::Empty},
    {"LISTING", nullptr, 0, ContentKind::Literal},
    {"MENU", nullptr, 0, ContentKind::Mixed},
    {"META", META_ATTRIBUTES, 3, ContentKind::Empty},
    {"NEXTID", NEXTID_ATTRIBUTES, 1, ContentKind::Empty},
    {"OL", OL_ATTRIBUTES, 4, ContentKind::Mixed},
    {"OPTION", OPTION_ATTRIBUTES, 2, ContentKind::Empty},
    {"P", P_ATTRIBUTES, 1, ContentKind::Mixed},
    {"PLAINTEXT", nullptr, 0, ContentKind::Literal},
    {"PRE", nullptr, 0, ContentKind::Mixed},
    {"SAMP", nullptr, 0, ContentKind::Mixed},
    {"SELECT", SELECT_ATTRIBUTES, 3, ContentKind::Mixed},
    {"STRIKE", nullptr, 0, ContentKind::Mixed},
    {"STRONG", nullptr, 0, ContentKind::Inline},
    {"TABLE", TABLE_ATTRIBUTES, 1, ContentKind::Mixed},
    {"TD", TD_ATTRIBUTES, 5, ContentKind::Mixed},
    {"TEXTAREA", TEXTAREA_ATTRIBUTES, 3, ContentKind::Mixed},
    {"TH", TH_ATTRIBUTES, 5, ContentKind::Mixed},
    {"TITLE", nullptr, 0, ContentKind::RCData},
    {"TR", TR_ATTRIBUTES, 2, ContentKind::Mixed},
    {"TT", nullptr, 0, ContentKind::Inline},
    {"U", nullptr, 0, ContentKind::Inline},
    {"UL", nullptr, 0, ContentKind::Mixed},
    {"VAR", nullptr, 0, ContentKind::Mixed},
    {"XMP", nullptr, 0, ContentKind::Literal},
}};

constexpr std::array<std::string_view, ENTITY_COUNT> ENTITY_NAMES = {{
    "AElig", "Aacute", "Acirc", "Agrave", "Aring", "Atilde", "Auml", "Ccedil", "ETH", "Eacute",
    "Ecirc", "Egrave", "Euml", "Iacute", "Icirc", "Igrave", "Iuml", "Ntilde", "Oacute", "Ocirc",
    "Ograve", "Oslash", "Otilde", "Ouml", "THORN", "Uacute", "Ucirc", "Ugrave", "Uuml", "Yacute",
    "aacute", "acirc", "acute", "aelig", "agrave", "amp", "apos", "aring", "ast", "atilde",
    "auml", "brvbar", "ccedil", "cedil", "cent", "colon", "comma", "commat", "copy", "curren",
    "deg", "die", "divide", "dollar", "eacute", "ecirc", "egrave", "emsp", "ensp", "equals",
    "eth", "euml", "excl", "frac12", "frac13", "frac14", "frac15", "frac16", "frac18", "frac23",
    "frac25", "frac34", "frac35", "frac38", "frac45", "frac56", "frac58", "frac78", "grave", "gt",
    "half", "hellip", "hibar", "horbar", "hyphen", "iacute", "icirc", "iexcl", "igrave", "iquest",
    "iuml", "laquo", "larr", "lcub", "ldquo", "lowbar", "lpar", "lsqb", "lsquo", "lt", "macr",
    "mdash", "micro", "middot", "nbsp", "ndash", "not", "ntilde", "num", "oacute", "ocirc",
    "ograve", "ordf", "ordm", "oslash", "otilde", "ouml", "para", "percnt", "period", "plus",
    "plusmn", "pound", "quest", "quot", "raquo", "rarr", "rcub", "rdquo", "reg", "ring", "rpar",
    "rsqb", "rsquo", "sect", "semi", "shy", "sup1", "sup2", "sup3", "szlig", "thorn", "tilde",
    "times", "trade", "uacute", "uarr", "ucirc", "ugrave", "uml", "uuml", "verbar", "yacute",
    "yen", "yuml",
}};

constexpr std::array<std::string_view, ENTITY_COUNT> ENTITY_TEXTS = {{
    "\xC6",  // AElig
    "\xC1",  // Aacute
    "\xC2",  // Acirc
    "\xC0",  // Agrave
    "\xC5",  // Aring
    "\xC3",  // Atilde
    "\xC4",  // Auml
    "\xC7",  // Ccedil
    "\xD0",  // ETH
    "\xC9",  // Eacute
    "\xCA",  // Ecirc
    "\xC8",  // Egrave
    "\xCB",  // Euml
    "\xCD",  // Iacute
    "\xCE",  // Icirc
    "\xCC",  // Igrave
    "\xCF",  // Iuml
    "\xD1",  // Ntilde
    "\xD3",  // Oacute
    "\xD4",  // Ocirc
    "\xD2",  // Ograve
    "\xD8",  // Oslash
    "\xD5",  // Otilde
    "\xD6",  // Ouml
    "\xDE",  // THORN
    "\xDA",  // Uacute
    "\xDB",  // Ucirc
    "\xD9",  // Ugrave
    "\xDC",  // Uuml
    "\xDD",  // Yacute
    "\xE1",  // aacute
    "\xE2",  // acirc
    "\xB4",  // acute
    "\xE6",  // aelig
    "\xE0",  // agrave
    "&",  // amp
    "'",  // apos
    "\xE5",  // aring
    "*",  // ast
    "\xE3",  // atilde
    "\xE4",  // auml
    "\xA6",  // brvbar
    "\xE7",  // ccedil
    "\xB8",  // cedil
    "\xA2",  // cent
    ":",  // colon
    ",",  // comma
    "@",  // commat
    "\xA9",  // copy
    "\xA4",  // curren
    "\xB0",  // deg
    "\xA8",  // die
    "\xF7",  // divide
    "$",  // dollar
    "\xE9",  // eacute
    "\xEA",  // ecirc
    "\xE8",  // egrave
    "  ",  // emsp
    " ",  // ensp
    "=",  // equals
    "\xF0",  // eth
    "\xEB",  // euml
    "!",  // excl
    "\xBD",  // frac12
    "1/3",  // frac13
    "\xBC",  // frac14
    "1/5",  // frac15
    "1/6",  // frac16
    "1/8",  // frac18
    "2/3",  // frac23
    "2/5",  // frac25
    "\xBE",  // frac34
    "3/5",  // frac35
    "3/8",  // frac38
    "4/5",  // frac45
    "5/6",  // frac56
    "5/8",  // frac58
    "7/8",  // frac78
    "`",  // grave
    ">",  // gt
    "\xBD",  // half
    ". . .",  // hellip
    "\xAF",  // hibar
    "-",  // horbar
    "-",  // hyphen
    "\xED",  // iacute
    "\xEE",  // icirc
    "\xA1",  // iexcl
    "\xEC",  // igrave
    "\xBF",  // iquest
    "\xEF",  // iuml
    "\xAB",  // laquo
    "<--",  // larr
    "{",  // lcub
    "\"",  // ldquo
    "_",  // lowbar
    "(",  // lpar
    "[",  // lsqb
    "`",  // lsquo
    "<",  // lt
    "\xAF",  // macr
    "--",  // mdash
    "\xB5",  // micro
    "\xB7",  // middot
    " ",  // nbsp
    "-",  // ndash
    "\xAC",  // not
    "\xF1",  // ntilde
    "#",  // num
    "\xF3",  // oacute
    "\xF4",  // ocirc
    "\xF2",  // ograve
    "\xAA",  // ordf
    "\xBA",  // ordm
    "\xF8",  // oslash
    "\xF5",  // otilde
    "\xF6",  // ouml
    "\xB6",  // para
    "%",  // percnt
    ".",  // period
    "+",  // plus
    "\xB1",  // plusmn
    "\xA3",  // pound
    "?",  // quest
    "\"",  // quot
    "\xBB",  // raquo
    "-->",  // rarr
    "}",  // rcub
    "\"",  // rdquo
    "\xAE",  // reg
    "\xB0",  // ring
    ")",  // rpar
    "]",  // rsqb
    "'",  // rsquo
    "\xA7",  // sect
    ";",  // semi
    "",  // shy
    "\xB9",  // sup1
    "\xB2",  // sup2
    "\xB3",  // sup3
    "\xDF",  // szlig
    "\xFE",  // thorn
    "~",  // tilde
    "*",  // times
    "(TM)",  // trade
    "\xFA",  // uacute
    "^",  // uarr
    "\xFB",  // ucirc
    "\xF9",  // ugrave
    "\xA8",  // uml
    "\xFC",  // uuml
    "|",  // verbar
    "\xFD",  // yacute
    "\xA5",  // yen
    "\xFF",  // yuml
}};

// Upper-cases ASCII letters only (the tables are ASCII), without the C
// library's locale lookup on every character.
int ascii_upper(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? u - 'a' + 'A' : u;
}

int compare_ignoring_case(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int x = ascii_upper(a[i]);
    int y = ascii_upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

template <typename Names, typename Compare>
int binary_search(const Names& names, std::size_t count, std::string_view key, Compare compare) {
  std::size_t low = 0, high = count;
  while (low < high) {
    std::size_t mid = (low + high) / 2;
    int c = compare(names(mid), key);
    if (c == 0) return static_cast<int>(mid);
    if (c < 0) low = mid + 1; else high = mid;
  }
  return -1;
}

}  // namespace

const std::array<SgmlTag, HTML_ELEMENT_COUNT>& tag_table() { return TAGS; }
const std::array<std::string_view, ENTITY_COUNT>& entity_names() { return ENTITY_NAMES; }
const std::array<std::string_view, ENTITY_COUNT>& entity_texts() { return ENTITY_TEXTS; }

int find_tag(std::string_view name) {
  return binary_search([](std::size_t i) { return TAGS[i].name; }, TAGS.size(), name,
                       compare_ignoring_case);
}

int find_attribute(const SgmlTag& tag, std::string_view name) {
  return binary_search([&](std::size_t i) { return tag.attributes[i]; },
                       static_cast<std::size_t>(tag.attribute_count), name, compare_ignoring_case);
}

int find_entity(std::string_view name) {
  return binary_search([](std::size_t i) { return ENTITY_NAMES[i]; }, ENTITY_NAMES.size(), name,
                       [](std::string_view a, std::string_view b) { return a.compare(b); });
}

}  // namespace brivna::html
