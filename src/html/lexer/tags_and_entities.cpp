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
constexpr std::string_view TABLE_ATTRIBUTES[] = {"ALIGN", "BGCOLOR", "BORDER", "CELLPADDING", "CELLSPACING", "WIDTH"};
constexpr std::string_view TD_ATTRIBUTES[] = {"ALIGN", "BGCOLOR", "COLSPAN", "NOWRAP", "ROWSPAN", "VALIGN", "WIDTH"};
constexpr std::string_view TEXTAREA_ATTRIBUTES[] = {"COLS", "NAME", "ROWS"};
constexpr std::string_view TH_ATTRIBUTES[] = {"ALIGN", "BGCOLOR", "COLSPAN", "NOWRAP", "ROWSPAN", "VALIGN", "WIDTH"};
constexpr std::string_view TR_ATTRIBUTES[] = {"ALIGN", "BGCOLOR", "VALIGN"};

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
    {"TABLE", TABLE_ATTRIBUTES, 6, ContentKind::Mixed},
    {"TD", TD_ATTRIBUTES, 7, ContentKind::Mixed},
    {"TEXTAREA", TEXTAREA_ATTRIBUTES, 3, ContentKind::Mixed},
    {"TH", TH_ATTRIBUTES, 7, ContentKind::Mixed},
    {"TITLE", nullptr, 0, ContentKind::RCData},
    {"TR", TR_ATTRIBUTES, 3, ContentKind::Mixed},
    {"TT", nullptr, 0, ContentKind::Inline},
    {"U", nullptr, 0, ContentKind::Inline},
    {"UL", nullptr, 0, ContentKind::Mixed},
    {"VAR", nullptr, 0, ContentKind::Mixed},
    {"XMP", nullptr, 0, ContentKind::Literal},
    {"ARTICLE", nullptr, 0, ContentKind::Inline},
    {"ASIDE", nullptr, 0, ContentKind::Inline},
    {"DETAILS", nullptr, 0, ContentKind::Inline},
    {"DIV", nullptr, 0, ContentKind::Inline},
    {"FIGCAPTION", nullptr, 0, ContentKind::Inline},
    {"FIGURE", nullptr, 0, ContentKind::Inline},
    {"FOOTER", nullptr, 0, ContentKind::Inline},
    {"HEADER", nullptr, 0, ContentKind::Inline},
    {"MAIN", nullptr, 0, ContentKind::Inline},
    {"NAV", nullptr, 0, ContentKind::Inline},
    {"SCRIPT", nullptr, 0, ContentKind::CData},
    {"SECTION", nullptr, 0, ContentKind::Inline},
    {"STYLE", nullptr, 0, ContentKind::CData},
    {"SUMMARY", nullptr, 0, ContentKind::Inline},
}};

// Entity names, sorted by byte value (upper-case names first): the classic
// set and the rest of the HTML 4 names, with their texts in UTF-8. The
// classic set keeps its plain-text renderings ("--" for mdash, " " for
// nbsp); the names added since give their characters.
constexpr std::array<std::string_view, ENTITY_COUNT> ENTITY_NAMES = {{
    "AElig", "Aacute", "Acirc", "Agrave", "Alpha", "Aring", "Atilde", "Auml", "Beta", "Ccedil",
    "Chi", "Dagger", "Delta", "ETH", "Eacute", "Ecirc", "Egrave", "Epsilon", "Eta", "Euml",
    "Gamma", "Iacute", "Icirc", "Igrave", "Iota", "Iuml", "Kappa", "Lambda", "Mu", "Ntilde", "Nu",
    "OElig", "Oacute", "Ocirc", "Ograve", "Omega", "Omicron", "Oslash", "Otilde", "Ouml", "Phi",
    "Pi", "Prime", "Psi", "Rho", "Scaron", "Sigma", "THORN", "Tau", "Theta", "Uacute", "Ucirc",
    "Ugrave", "Upsilon", "Uuml", "Xi", "Yacute", "Yuml", "Zeta", "aacute", "acirc", "acute",
    "aelig", "agrave", "alefsym", "alpha", "amp", "and", "ang", "apos", "aring", "ast", "asymp",
    "atilde", "auml", "bdquo", "beta", "brvbar", "bull", "cap", "ccedil", "cedil", "cent", "chi",
    "circ", "clubs", "colon", "comma", "commat", "cong", "copy", "crarr", "cup", "curren", "dArr",
    "dagger", "darr", "deg", "delta", "diams", "die", "divide", "dollar", "eacute", "ecirc",
    "egrave", "empty", "emsp", "ensp", "epsilon", "equals", "equiv", "eta", "eth", "euml", "euro",
    "excl", "exist", "fnof", "forall", "frac12", "frac13", "frac14", "frac15", "frac16", "frac18",
    "frac23", "frac25", "frac34", "frac35", "frac38", "frac45", "frac56", "frac58", "frac78",
    "frasl", "gamma", "ge", "grave", "gt", "hArr", "half", "harr", "hearts", "hellip", "hibar",
    "horbar", "hyphen", "iacute", "icirc", "iexcl", "igrave", "image", "infin", "int", "iota",
    "iquest", "isin", "iuml", "kappa", "lArr", "lambda", "lang", "laquo", "larr", "lceil", "lcub",
    "ldquo", "le", "lfloor", "lowast", "lowbar", "loz", "lpar", "lrm", "lsaquo", "lsqb", "lsquo",
    "lt", "macr", "mdash", "micro", "middot", "minus", "mu", "nabla", "nbsp", "ndash", "ne", "ni",
    "not", "notin", "nsub", "ntilde", "nu", "num", "oacute", "ocirc", "oelig", "ograve", "oline",
    "omega", "omicron", "oplus", "or", "ordf", "ordm", "oslash", "otilde", "otimes", "ouml",
    "para", "part", "percnt", "period", "permil", "perp", "phi", "pi", "piv", "plus", "plusmn",
    "pound", "prime", "prod", "prop", "psi", "quest", "quot", "rArr", "radic", "rang", "raquo",
    "rarr", "rceil", "rcub", "rdquo", "real", "reg", "rfloor", "rho", "ring", "rlm", "rpar",
    "rsaquo", "rsqb", "rsquo", "sbquo", "scaron", "sdot", "sect", "semi", "shy", "sigma",
    "sigmaf", "sim", "spades", "sub", "sube", "sum", "sup", "sup1", "sup2", "sup3", "supe",
    "szlig", "tau", "there4", "theta", "thetasym", "thinsp", "thorn", "tilde", "times", "trade",
    "uArr", "uacute", "uarr", "ucirc", "ugrave", "uml", "upsih", "upsilon", "uuml", "verbar",
    "weierp", "xi", "yacute", "yen", "yuml", "zeta", "zwj", "zwnj",
}};

constexpr std::array<std::string_view, ENTITY_COUNT> ENTITY_TEXTS = {{
    "\xC3\x86",  // AElig
    "\xC3\x81",  // Aacute
    "\xC3\x82",  // Acirc
    "\xC3\x80",  // Agrave
    "\xCE\x91",  // Alpha (HTML 4)
    "\xC3\x85",  // Aring
    "\xC3\x83",  // Atilde
    "\xC3\x84",  // Auml
    "\xCE\x92",  // Beta (HTML 4)
    "\xC3\x87",  // Ccedil
    "\xCE\xA7",  // Chi (HTML 4)
    "\xE2\x80\xA1",  // Dagger (HTML 4)
    "\xCE\x94",  // Delta (HTML 4)
    "\xC3\x90",  // ETH
    "\xC3\x89",  // Eacute
    "\xC3\x8A",  // Ecirc
    "\xC3\x88",  // Egrave
    "\xCE\x95",  // Epsilon (HTML 4)
    "\xCE\x97",  // Eta (HTML 4)
    "\xC3\x8B",  // Euml
    "\xCE\x93",  // Gamma (HTML 4)
    "\xC3\x8D",  // Iacute
    "\xC3\x8E",  // Icirc
    "\xC3\x8C",  // Igrave
    "\xCE\x99",  // Iota (HTML 4)
    "\xC3\x8F",  // Iuml
    "\xCE\x9A",  // Kappa (HTML 4)
    "\xCE\x9B",  // Lambda (HTML 4)
    "\xCE\x9C",  // Mu (HTML 4)
    "\xC3\x91",  // Ntilde
    "\xCE\x9D",  // Nu (HTML 4)
    "\xC5\x92",  // OElig (HTML 4)
    "\xC3\x93",  // Oacute
    "\xC3\x94",  // Ocirc
    "\xC3\x92",  // Ograve
    "\xCE\xA9",  // Omega (HTML 4)
    "\xCE\x9F",  // Omicron (HTML 4)
    "\xC3\x98",  // Oslash
    "\xC3\x95",  // Otilde
    "\xC3\x96",  // Ouml
    "\xCE\xA6",  // Phi (HTML 4)
    "\xCE\xA0",  // Pi (HTML 4)
    "\xE2\x80\xB3",  // Prime (HTML 4)
    "\xCE\xA8",  // Psi (HTML 4)
    "\xCE\xA1",  // Rho (HTML 4)
    "\xC5\xA0",  // Scaron (HTML 4)
    "\xCE\xA3",  // Sigma (HTML 4)
    "\xC3\x9E",  // THORN
    "\xCE\xA4",  // Tau (HTML 4)
    "\xCE\x98",  // Theta (HTML 4)
    "\xC3\x9A",  // Uacute
    "\xC3\x9B",  // Ucirc
    "\xC3\x99",  // Ugrave
    "\xCE\xA5",  // Upsilon (HTML 4)
    "\xC3\x9C",  // Uuml
    "\xCE\x9E",  // Xi (HTML 4)
    "\xC3\x9D",  // Yacute
    "\xC5\xB8",  // Yuml (HTML 4)
    "\xCE\x96",  // Zeta (HTML 4)
    "\xC3\xA1",  // aacute
    "\xC3\xA2",  // acirc
    "\xC2\xB4",  // acute
    "\xC3\xA6",  // aelig
    "\xC3\xA0",  // agrave
    "\xE2\x84\xB5",  // alefsym (HTML 4)
    "\xCE\xB1",  // alpha (HTML 4)
    "&",  // amp
    "\xE2\x88\xA7",  // and (HTML 4)
    "\xE2\x88\xA0",  // ang (HTML 4)
    "'",  // apos
    "\xC3\xA5",  // aring
    "*",  // ast
    "\xE2\x89\x88",  // asymp (HTML 4)
    "\xC3\xA3",  // atilde
    "\xC3\xA4",  // auml
    "\xE2\x80\x9E",  // bdquo (HTML 4)
    "\xCE\xB2",  // beta (HTML 4)
    "\xC2\xA6",  // brvbar
    "\xE2\x80\xA2",  // bull (HTML 4)
    "\xE2\x88\xA9",  // cap (HTML 4)
    "\xC3\xA7",  // ccedil
    "\xC2\xB8",  // cedil
    "\xC2\xA2",  // cent
    "\xCF\x87",  // chi (HTML 4)
    "\xCB\x86",  // circ (HTML 4)
    "\xE2\x99\xA3",  // clubs (HTML 4)
    ":",  // colon
    ",",  // comma
    "@",  // commat
    "\xE2\x89\x85",  // cong (HTML 4)
    "\xC2\xA9",  // copy
    "\xE2\x86\xB5",  // crarr (HTML 4)
    "\xE2\x88\xAA",  // cup (HTML 4)
    "\xC2\xA4",  // curren
    "\xE2\x87\x93",  // dArr (HTML 4)
    "\xE2\x80\xA0",  // dagger (HTML 4)
    "\xE2\x86\x93",  // darr (HTML 4)
    "\xC2\xB0",  // deg
    "\xCE\xB4",  // delta (HTML 4)
    "\xE2\x99\xA6",  // diams (HTML 4)
    "\xC2\xA8",  // die
    "\xC3\xB7",  // divide
    "$",  // dollar
    "\xC3\xA9",  // eacute
    "\xC3\xAA",  // ecirc
    "\xC3\xA8",  // egrave
    "\xE2\x88\x85",  // empty (HTML 4)
    "  ",  // emsp
    " ",  // ensp
    "\xCE\xB5",  // epsilon (HTML 4)
    "=",  // equals
    "\xE2\x89\xA1",  // equiv (HTML 4)
    "\xCE\xB7",  // eta (HTML 4)
    "\xC3\xB0",  // eth
    "\xC3\xAB",  // euml
    "\xE2\x82\xAC",  // euro (HTML 4)
    "!",  // excl
    "\xE2\x88\x83",  // exist (HTML 4)
    "\xC6\x92",  // fnof (HTML 4)
    "\xE2\x88\x80",  // forall (HTML 4)
    "\xC2\xBD",  // frac12
    "1/3",  // frac13
    "\xC2\xBC",  // frac14
    "1/5",  // frac15
    "1/6",  // frac16
    "1/8",  // frac18
    "2/3",  // frac23
    "2/5",  // frac25
    "\xC2\xBE",  // frac34
    "3/5",  // frac35
    "3/8",  // frac38
    "4/5",  // frac45
    "5/6",  // frac56
    "5/8",  // frac58
    "7/8",  // frac78
    "\xE2\x81\x84",  // frasl (HTML 4)
    "\xCE\xB3",  // gamma (HTML 4)
    "\xE2\x89\xA5",  // ge (HTML 4)
    "`",  // grave
    ">",  // gt
    "\xE2\x87\x94",  // hArr (HTML 4)
    "\xC2\xBD",  // half
    "\xE2\x86\x94",  // harr (HTML 4)
    "\xE2\x99\xA5",  // hearts (HTML 4)
    ". . .",  // hellip
    "\xC2\xAF",  // hibar
    "-",  // horbar
    "-",  // hyphen
    "\xC3\xAD",  // iacute
    "\xC3\xAE",  // icirc
    "\xC2\xA1",  // iexcl
    "\xC3\xAC",  // igrave
    "\xE2\x84\x91",  // image (HTML 4)
    "\xE2\x88\x9E",  // infin (HTML 4)
    "\xE2\x88\xAB",  // int (HTML 4)
    "\xCE\xB9",  // iota (HTML 4)
    "\xC2\xBF",  // iquest
    "\xE2\x88\x88",  // isin (HTML 4)
    "\xC3\xAF",  // iuml
    "\xCE\xBA",  // kappa (HTML 4)
    "\xE2\x87\x90",  // lArr (HTML 4)
    "\xCE\xBB",  // lambda (HTML 4)
    "\xE2\x8C\xA9",  // lang (HTML 4)
    "\xC2\xAB",  // laquo
    "<--",  // larr
    "\xE2\x8C\x88",  // lceil (HTML 4)
    "{",  // lcub
    "\x22",  // ldquo
    "\xE2\x89\xA4",  // le (HTML 4)
    "\xE2\x8C\x8A",  // lfloor (HTML 4)
    "\xE2\x88\x97",  // lowast (HTML 4)
    "_",  // lowbar
    "\xE2\x97\x8A",  // loz (HTML 4)
    "(",  // lpar
    "\xE2\x80\x8E",  // lrm (HTML 4)
    "\xE2\x80\xB9",  // lsaquo (HTML 4)
    "[",  // lsqb
    "`",  // lsquo
    "<",  // lt
    "\xC2\xAF",  // macr
    "--",  // mdash
    "\xC2\xB5",  // micro
    "\xC2\xB7",  // middot
    "\xE2\x88\x92",  // minus (HTML 4)
    "\xCE\xBC",  // mu (HTML 4)
    "\xE2\x88\x87",  // nabla (HTML 4)
    " ",  // nbsp
    "-",  // ndash
    "\xE2\x89\xA0",  // ne (HTML 4)
    "\xE2\x88\x8B",  // ni (HTML 4)
    "\xC2\xAC",  // not
    "\xE2\x88\x89",  // notin (HTML 4)
    "\xE2\x8A\x84",  // nsub (HTML 4)
    "\xC3\xB1",  // ntilde
    "\xCE\xBD",  // nu (HTML 4)
    "#",  // num
    "\xC3\xB3",  // oacute
    "\xC3\xB4",  // ocirc
    "\xC5\x93",  // oelig (HTML 4)
    "\xC3\xB2",  // ograve
    "\xE2\x80\xBE",  // oline (HTML 4)
    "\xCF\x89",  // omega (HTML 4)
    "\xCE\xBF",  // omicron (HTML 4)
    "\xE2\x8A\x95",  // oplus (HTML 4)
    "\xE2\x88\xA8",  // or (HTML 4)
    "\xC2\xAA",  // ordf
    "\xC2\xBA",  // ordm
    "\xC3\xB8",  // oslash
    "\xC3\xB5",  // otilde
    "\xE2\x8A\x97",  // otimes (HTML 4)
    "\xC3\xB6",  // ouml
    "\xC2\xB6",  // para
    "\xE2\x88\x82",  // part (HTML 4)
    "%",  // percnt
    ".",  // period
    "\xE2\x80\xB0",  // permil (HTML 4)
    "\xE2\x8A\xA5",  // perp (HTML 4)
    "\xCF\x86",  // phi (HTML 4)
    "\xCF\x80",  // pi (HTML 4)
    "\xCF\x96",  // piv (HTML 4)
    "+",  // plus
    "\xC2\xB1",  // plusmn
    "\xC2\xA3",  // pound
    "\xE2\x80\xB2",  // prime (HTML 4)
    "\xE2\x88\x8F",  // prod (HTML 4)
    "\xE2\x88\x9D",  // prop (HTML 4)
    "\xCF\x88",  // psi (HTML 4)
    "?",  // quest
    "\x22",  // quot
    "\xE2\x87\x92",  // rArr (HTML 4)
    "\xE2\x88\x9A",  // radic (HTML 4)
    "\xE2\x8C\xAA",  // rang (HTML 4)
    "\xC2\xBB",  // raquo
    "-->",  // rarr
    "\xE2\x8C\x89",  // rceil (HTML 4)
    "}",  // rcub
    "\x22",  // rdquo
    "\xE2\x84\x9C",  // real (HTML 4)
    "\xC2\xAE",  // reg
    "\xE2\x8C\x8B",  // rfloor (HTML 4)
    "\xCF\x81",  // rho (HTML 4)
    "\xC2\xB0",  // ring
    "\xE2\x80\x8F",  // rlm (HTML 4)
    ")",  // rpar
    "\xE2\x80\xBA",  // rsaquo (HTML 4)
    "]",  // rsqb
    "'",  // rsquo
    "\xE2\x80\x9A",  // sbquo (HTML 4)
    "\xC5\xA1",  // scaron (HTML 4)
    "\xE2\x8B\x85",  // sdot (HTML 4)
    "\xC2\xA7",  // sect
    ";",  // semi
    "",  // shy
    "\xCF\x83",  // sigma (HTML 4)
    "\xCF\x82",  // sigmaf (HTML 4)
    "\xE2\x88\xBC",  // sim (HTML 4)
    "\xE2\x99\xA0",  // spades (HTML 4)
    "\xE2\x8A\x82",  // sub (HTML 4)
    "\xE2\x8A\x86",  // sube (HTML 4)
    "\xE2\x88\x91",  // sum (HTML 4)
    "\xE2\x8A\x83",  // sup (HTML 4)
    "\xC2\xB9",  // sup1
    "\xC2\xB2",  // sup2
    "\xC2\xB3",  // sup3
    "\xE2\x8A\x87",  // supe (HTML 4)
    "\xC3\x9F",  // szlig
    "\xCF\x84",  // tau (HTML 4)
    "\xE2\x88\xB4",  // there4 (HTML 4)
    "\xCE\xB8",  // theta (HTML 4)
    "\xCF\x91",  // thetasym (HTML 4)
    "\xE2\x80\x89",  // thinsp (HTML 4)
    "\xC3\xBE",  // thorn
    "~",  // tilde
    "*",  // times
    "(TM)",  // trade
    "\xE2\x87\x91",  // uArr (HTML 4)
    "\xC3\xBA",  // uacute
    "^",  // uarr
    "\xC3\xBB",  // ucirc
    "\xC3\xB9",  // ugrave
    "\xC2\xA8",  // uml
    "\xCF\x92",  // upsih (HTML 4)
    "\xCF\x85",  // upsilon (HTML 4)
    "\xC3\xBC",  // uuml
    "|",  // verbar
    "\xE2\x84\x98",  // weierp (HTML 4)
    "\xCE\xBE",  // xi (HTML 4)
    "\xC3\xBD",  // yacute
    "\xC2\xA5",  // yen
    "\xC3\xBF",  // yuml
    "\xCE\xB6",  // zeta (HTML 4)
    "\xE2\x80\x8D",  // zwj (HTML 4)
    "\xE2\x80\x8C",  // zwnj (HTML 4)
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
  int found = binary_search([](std::size_t i) { return TAGS[i].name; }, CLASSIC_ELEMENT_COUNT,
                            name, compare_ignoring_case);
  if (found >= 0) return found;
  found = binary_search([](std::size_t i) { return TAGS[CLASSIC_ELEMENT_COUNT + i].name; },
                        TAGS.size() - CLASSIC_ELEMENT_COUNT, name, compare_ignoring_case);
  return found >= 0 ? CLASSIC_ELEMENT_COUNT + found : -1;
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
