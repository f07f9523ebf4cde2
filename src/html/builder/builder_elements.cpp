// What the builder does at each start and end tag.
#include <cstdio>

#include "html/builder/html_builder.h"
#include "platform/app_context.h"
#include "platform/user_prompt.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"

namespace brivna::html {

namespace {

using retrieval::PART_ALL;
using retrieval::PART_NO_FRAGMENT;

// Style names looked up by find_style for headings, quotations and the preformatted elements;
// PLAINTEXT and XMP share "Example", and any other element gives "".
const char* style_name(int element) {
  switch (element) {
    case HTML_ADDRESS: return "Address";
    case HTML_BLOCKQUOTE: return "BlockQuote";
    case HTML_H1: return "Heading1";
    case HTML_H2: return "Heading2";
    case HTML_H3: return "Heading3";
    case HTML_H4: return "Heading4";
    case HTML_H5: return "Heading5";
    case HTML_H6: return "Heading6";
    case HTML_H7: return "Heading7";
    case HTML_LISTING: return "Listing";
    case HTML_PLAINTEXT:
    case HTML_XMP: return "Example";
    case HTML_PRE: return "Preformatted";
    default: return "";
  }
}

// The blocks of today's pages: each starts and ends a line. The break of
// an element still empty is used again, so nested blocks make one break.
bool block(int element) {
  switch (element) {
    case HTML_ARTICLE: case HTML_ASIDE: case HTML_DETAILS: case HTML_DIV: case HTML_FIGCAPTION:
    case HTML_FIGURE: case HTML_FOOTER: case HTML_HEADER: case HTML_MAIN: case HTML_NAV:
    case HTML_SECTION: case HTML_SUMMARY: return true;
    default: return false;
  }
}

// The four elements whose text keeps its line feeds; mode_for and start_action treat them alike.
bool preformatted(int element) {
  return element == HTML_LISTING || element == HTML_PLAINTEXT || element == HTML_PRE ||
         element == HTML_XMP;
}

// Elements of running text without a style of their own: inside
// preformatted text they leave its line feeds alone.
bool phrase(int element) {
  switch (element) {
    case HTML_A: case HTML_CITE: case HTML_CODE: case HTML_DFN: case HTML_KBD:
    case HTML_SAMP: case HTML_STRIKE: case HTML_TT: case HTML_VAR: return true;
    default: return false;
  }
}

// Reads "#rrggbb" or "rrggbb" as three fields of up to two hex digits each, so "#ff8000" gives
// 255, 128, 0; fewer than three fields gives nothing and the caller keeps its colour.
std::optional<platform::Colour> parse_colour(const char* text) {
  if (!text) return std::nullopt;
  if (*text == '#') ++text;
  unsigned red, green, blue;
  if (std::sscanf(text, "%2x%2x%2x", &red, &green, &blue) != 3) return std::nullopt;
  return platform::make_colour(static_cast<int>(red), static_cast<int>(green),
                               static_cast<int>(blue));
}

// Anything but TOP or MIDDLE, an absent ALIGN included, aligns the image at the bottom.
ImageAlignment image_alignment(std::optional<std::string_view> word) {
  if (word && same_word(*word, "top")) return ImageAlignment::Top;
  if (word && same_word(*word, "middle")) return ImageAlignment::Middle;
  return ImageAlignment::Bottom;
}

// An absent or unknown TYPE makes a text field; the words match ignoring case.
int input_type(std::optional<std::string_view> word) {
  static constexpr struct {
    const char* word;
    int type;
  } TYPES[] = {{"password", CONTROL_PASSWORD}, {"checkbox", CONTROL_CHECKBOX},
               {"radio", CONTROL_RADIO},       {"submit", CONTROL_SUBMIT},
               {"reset", CONTROL_RESET},       {"image", CONTROL_IMAGE},
               {"hidden", CONTROL_HIDDEN}};
  if (word)
    for (const auto& t : TYPES)
      if (same_word(*word, t.word)) return t.type;
  return CONTROL_TEXT;
}

// A listed encoding gives its place in the table plus one, so "text/plain" gives 3; ENCODING_NONE
// results when nothing matches or ENCTYPE is absent.
int form_encoding(std::optional<std::string_view> word) {
  static constexpr const char* ENCODINGS[] = {"application/x-www-form-urlencoded",
                                              "multipart/x-www-form-data", "text/plain", "new/1",
                                              "new/2"};
  if (word) {
    for (int i = 0; i < 5; ++i)
      if (same_word(*word, ENCODINGS[i])) return i + 1;
    if (same_word(*word, "multipart/form-data")) return ENCODING_FORM_DATA;
  }
  return ENCODING_NONE;
}

// Precedence runs from the ROMAN and ALPHA flags, through STYLE, to UPPER: STYLE="a" with UPPER
// gives UpperAlpha, while UPPER alone leaves Decimal unchanged.
ListKind ordered_list_kind(const TagAttributes& a) {
  ListKind kind = a.has(HTML_OL_ROMAN)   ? ListKind::LowerRoman
                  : a.has(HTML_OL_ALPHA) ? ListKind::LowerAlpha
                                         : ListKind::Decimal;
  if (auto style = a.value(HTML_OL_STYLE)) {
    static constexpr struct {
      const char* word;
      ListKind kind;
    } EXACT[] = {{"1", ListKind::Decimal},    {"I", ListKind::UpperRoman},
                 {"i", ListKind::LowerRoman}, {"A", ListKind::UpperAlpha},
                 {"a", ListKind::LowerAlpha}};
    // The one-letter styles are compared exactly, so "I" and "i" differ; "roman" and "alpha" are
    // then matched ignoring case and win over them.
    for (const auto& e : EXACT)
      if (*style == e.word) kind = e.kind;
    if (same_word(*style, "roman")) kind = ListKind::LowerRoman;
    if (same_word(*style, "alpha")) kind = ListKind::LowerAlpha;
  }
  if (a.has(HTML_OL_UPPER)) {
    if (kind == ListKind::LowerRoman) kind = ListKind::UpperRoman;
    if (kind == ListKind::LowerAlpha) kind = ListKind::UpperAlpha;
  }
  return kind;
}

// OL START is honoured when the tag table lists it.
int ordered_list_start_attribute() {
  // Looked up once and cached in the static; number() checks the index with has(), so an index
  // that is negative or beyond the tag's attributes yields the default of 1.
  static const int index = find_attribute(tag_table()[HTML_OL], "START");
  return index;
}

// Cuts leading and trailing characters found in blanks: "  x y\n" with " \t\n" gives "x y", and
// text made only of blanks gives an empty view.
std::string_view trim(std::string_view text, std::string_view blanks) {
  std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

// Preformatted elements are checked first; a phrase element inherits Preformatted from the
// innermost style, so a TT inside PRE keeps its line feeds, and everything else is Document.
CharacterMode HtmlBuilder::mode_for(int element) const {
  if (preformatted(element)) return CharacterMode::Preformatted;
  switch (element) {
    case HTML_TITLE: return CharacterMode::Title;
    case HTML_CERTS:
    case HTML_CRYPTOPTS: return CharacterMode::Collect;
    case HTML_TEXTAREA: return CharacterMode::Textarea;
    case HTML_SELECT: return CharacterMode::Select;
    case HTML_SCRIPT:
    case HTML_STYLE: return CharacterMode::Hidden;
    default: break;
  }
  if (phrase(element) && styles_.innermost().mode == CharacterMode::Preformatted)
    return CharacterMode::Preformatted;
  return CharacterMode::Document;
}

retrieval::LoadStatus HtmlBuilder::start_element(int element, const bool* present,
                                                 const char* const* values) {
  // Element numbers outside the tag table are ignored here and in end_element alike, so the style
  // stack sees neither their start nor their end.
  if (element < 0 || element >= HTML_ELEMENT_COUNT) return retrieval::LoadStatus::ok;
  const SgmlTag& tag = tag_table()[static_cast<std::size_t>(element)];
  TagAttributes attributes(present, values, tag.attribute_count);
  // The action runs before the push, so innermost() during it is still the enclosing element's
  // entry.
  Alignment alignment = start_action(element, attributes);
  // The same test as in end_element decides the pop, keeping pushes and pops paired; P, empty and
  // inline elements never get an entry.
  if (tag.kind != ContentKind::Empty && tag.kind != ContentKind::Inline && element != HTML_P)
    styles_.push({normal_, element, alignment, mode_for(element)});
  return retrieval::LoadStatus::ok;
}

retrieval::LoadStatus HtmlBuilder::element_id(std::string_view id) {
  // Text conversions have no places to go to.
  if (!text_options_) document().mark_target(std::string(id));
  return retrieval::LoadStatus::ok;
}

// Returns the alignment stored with the element's style entry: the inherited one, unless ALIGN on
// a heading, on P or on ALIGN, or a CENTER, changes it.
Alignment HtmlBuilder::start_action(int element, const TagAttributes& a) {
  Alignment alignment = inherited_alignment();
  // Block elements only break the line and skip the switch, so none of their attributes is read.
  if (block(element)) {
    document().block_break();
    return alignment;
  }
  switch (element) {
    case HTML_A: start_anchor(a); break;
    case HTML_H1: case HTML_H2: case HTML_H3: case HTML_H4: case HTML_H5: case HTML_H6:
    case HTML_H7:
      alignment = alignment_word(a.value(HTML_H1_ALIGN), alignment);  // ALIGN is 0 in H1-H7
      [[fallthrough]];
    case HTML_ADDRESS:
    case HTML_BLOCKQUOTE: document().set_style(find_style(style_name(element)), alignment); break;
    case HTML_ALIGN:
      alignment = alignment_word(a.value(HTML_ALIGN_ROLE), alignment);
      document().line_break(alignment);
      break;
    case HTML_B: case HTML_DFN: case HTML_STRONG: document().set_font_flag(FONT_BOLD, true); break;
    case HTML_EM: case HTML_I: case HTML_VAR: document().set_font_flag(FONT_ITALIC, true); break;
    case HTML_U: document().set_font_flag(FONT_UNDERLINE, true); break;
    case HTML_BASE:
      if (auto href = a.value(HTML_BASE_HREF); href && anchor_) anchor_->base_address = std::string(*href);
      break;
    case HTML_BODY: start_body(a); break;
    case HTML_BR: document().new_line(); break;
    case HTML_CAPTION:
      // A caption of the outermost table, or one outside any table, gets a centred paragraph; only
      // inside a table does the model record it.
      if (table_depth_ <= 1) document().paragraph_break(Alignment::Center);
      if (table_depth_ > 0) table_model().begin_caption(document().output_place());
      break;
    case HTML_CENTER:
      alignment = Alignment::Center;
      document().line_break(alignment);
      break;
    case HTML_CERTS:
    case HTML_CRYPTOPTS:
      // CERTS reads FMT and CRYPTOPTS reads NAME; the text gathered until the end tag goes to
      // end_secure_block.
      secure_name_ = a.value(element == HTML_CERTS ? HTML_CERTS_FMT : HTML_CRYPTOPTS_NAME).value_or("");
      collection_.clear();
      break;
    case HTML_DD: case HTML_LI: list_item(ItemKind::Item); break;
    case HTML_DT: list_item(ItemKind::Term); break;
    case HTML_DIR: case HTML_MENU: case HTML_UL: begin_list(ListKind::Bullet, 1); break;
    case HTML_DL: begin_list(ListKind::Definition, 1); break;
    case HTML_OL: begin_list(ordered_list_kind(a), a.number(ordered_list_start_attribute(), 1)); break;
    case HTML_FORM: start_form(a); break;
    case HTML_HR: start_rule(a); break;
    case HTML_ICON:
      if (auto value = a.value(HTML_ICON_VALUE)) {
        // ICON is written into the text as "<value,align>", so VALUE=x ALIGN=top gives "<x,top>";
        // without a VALUE nothing is written.
        std::string text(1, '<');
        text.append(*value).append(1, ',').append(a.value(HTML_ICON_ALIGN).value_or("")).append(1, '>');
        document().append_text(text);
      }
      break;
    case HTML_IMG:
      if (a.value(HTML_IMG_SRC)) start_image(a);
      break;
    case HTML_INPUT: start_input(a); break;
    case HTML_ISINDEX:
      if (anchor_) anchor_->searchable = true;
      document().set_searchable();
      break;
    case HTML_LISTING: case HTML_PLAINTEXT: case HTML_PRE: case HTML_XMP:
      document().set_style(find_style(style_name(element)), alignment);
      // comment_end_ is written at the start of preformatted content, and comment_start_ at its
      // end, each only when set.
      if (comment_end_) document().append_text(*comment_end_);
      break;
    case HTML_OPTION: start_option(a); break;
    case HTML_P:
      alignment = alignment_word(a.value(HTML_P_ALIGN), alignment);
      document().paragraph_break(alignment);
      break;
    case HTML_SELECT: start_select(a); break;
    case HTML_TABLE: case HTML_TR: case HTML_TD: case HTML_TH: start_table_part(element, a); break;
    case HTML_TEXTAREA:
      textarea_columns_ = a.number(HTML_TEXTAREA_COLS, 20);
      textarea_rows_ = a.number(HTML_TEXTAREA_ROWS, 1);
      textarea_name_ = a.value(HTML_TEXTAREA_NAME).value_or("");
      // Clearing pending_text here lets end_textarea take only this element's content.
      if (FormRecord* form = document_ ? document_->current_form() : nullptr) form->pending_text.clear();
      break;
    case HTML_TITLE: collection_.clear(); break;
    default: break;  // no action of their own (CODE, HEAD, META, ...)
  }
  return alignment;
}

void HtmlBuilder::start_anchor(const TagAttributes& a) {
  LinkTarget href;
  if (auto value = a.value(HTML_A_HREF)) {
    // Resolved against the base in force here when something asks for it.
    static const std::string no_base;
    const std::string& base = anchor_ ? anchor_->resolve_base() : no_base;
    // A new shared base is made only when it differs from the previous link's, so consecutive
    // links under one base share one string.
    if (!link_base_ || *link_base_ != base) link_base_ = std::make_shared<const std::string>(base);
    href = std::make_shared<const Link>(std::string(retrieval::strip_blanks(*value)), link_base_);
  }
  // The first link of a document is recorded with its anchor.
  if (href && anchor_ && !link_recorded_ && !anchor_->link_target) {
    retrieval::AnchorBase& target =
        retrieval::find_anchor(retrieval::url_part(href->address(), *link_base_, PART_ALL));
    anchor_->link_target = &target;
    // The target's document then lists this anchor among its sources.
    target.document().sources.push_back(anchor_);
  }
  if (href) link_recorded_ = true;
  document().begin_anchor(std::move(href), a.copy(HTML_A_NAME), a.copy(HTML_A_CRYPTOPTS),
                          a.copy(HTML_A_DN), a.copy(HTML_A_NONCE));
}

void HtmlBuilder::start_body(const TagAttributes& a) {
  static constexpr int USED[] = {HTML_BODY_BACKGROUND, HTML_BODY_ALINK, HTML_BODY_BGCOLOR,
                                 HTML_BODY_LINK,       HTML_BODY_TEXT,  HTML_BODY_VLINK};
  bool any = false;
  // Without any of these attributes the document's colours and background brush are left
  // untouched.
  for (int index : USED) any = any || a.has(index);
  if (!any) return;
  CWinbrivnaDoc& doc = document();
  static constexpr struct {
    int attribute;
    DocColor DocColors::*colour;
  } COLOURS[] = {{HTML_BODY_BGCOLOR, &DocColors::background},
                 {HTML_BODY_TEXT, &DocColors::text},
                 {HTML_BODY_LINK, &DocColors::link},
                 {HTML_BODY_VLINK, &DocColors::visited_link}};
  for (const auto& c : COLOURS)
    if (auto colour = parse_colour(a.c_str(c.attribute))) doc.set_colour(c.colour, *colour);
  if (auto background = a.value(HTML_BODY_BACKGROUND)) {
    ImageRequest request;
    request.source = resolve_image_source(*background);
    request.cryptopts = a.copy(HTML_BODY_CRYPTOPTS);
    request.dn = a.copy(HTML_BODY_DN);
    request.nonce = a.copy(HTML_BODY_NONCE);
    doc.set_background_image(std::move(request));
  }
  // Called only after every colour and the background image have been set.
  doc.make_background_brush();
}

void HtmlBuilder::start_rule(const TagAttributes& a) {
  RuleInfo rule;
  // A SIZE below 1, text without digits included, becomes 1.
  if (a.has(HTML_HR_SIZE)) rule.size = std::max(a.number(HTML_HR_SIZE, 1), 1);
  if (a.has(HTML_HR_WIDTH)) {
    std::string_view width = a.value(HTML_HR_WIDTH).value_or("");
    // WIDTH="50%" gives width 50 as a percentage, "200" gives 200 without one, and "0" or no
    // digits gives 1.
    rule.width = std::max(parse_number(width), 1);
    rule.width_is_percent = !width.empty() && width.back() == '%';
  }
  document().rule(rule, alignment_word(a.value(HTML_HR_ALIGN), Alignment::Default));
}

std::string HtmlBuilder::resolve_image_source(std::string_view source) const {
  std::string_view trimmed = retrieval::strip_blanks(source);
  // Addresses starting "brivna-internal" are kept as written after trimming; any other is resolved
  // against base_address() with its fragment removed.
  if (trimmed.substr(0, 15) == "brivna-internal") return std::string(trimmed);
  return retrieval::url_part(trimmed, base_address(), PART_NO_FRAGMENT);
}

void HtmlBuilder::start_image(const TagAttributes& a) {
  ImageRequest request;
  // The caller calls this only when SRC has a value, so the dereference holds.
  request.source = resolve_image_source(*a.value(HTML_IMG_SRC));
  request.alignment = image_alignment(a.value(HTML_IMG_ALIGN));
  request.ismap = a.has(HTML_IMG_ISMAP);
  request.alt = a.copy(HTML_IMG_ALT);
  request.width = a.number(HTML_IMG_WIDTH, 0);
  request.height = a.number(HTML_IMG_HEIGHT, 0);
  request.cryptopts = a.copy(HTML_IMG_CRYPTOPTS);
  request.dn = a.copy(HTML_IMG_DN);
  request.nonce = a.copy(HTML_IMG_NONCE);
  // Width and height default to 0 when absent, the border to 4.
  request.border = a.number(HTML_IMG_BORDER, 4);
  auto fade = a.value(HTML_IMG_FADE);
  // Only FADE=FROMBOTTOM, in any case, sets direction 1; any other value or none gives 0.
  request.reveal_direction = fade && same_word(*fade, "FROMBOTTOM") ? 1 : 0;
  document().add_image(std::move(request));
}

void HtmlBuilder::start_input(const TagAttributes& a) {
  FormRecord* form = document_ ? document_->current_form() : nullptr;
  // Inputs outside a form are dropped; a form found here also means document_ is non-null below.
  if (!form) return;
  ControlRequest control;
  control.type = input_type(a.value(HTML_INPUT_TYPE));
  control.name = a.value(HTML_INPUT_NAME).value_or("");
  // A control named isindex, in any case, becomes an ISINDEX control with no name.
  if (same_word(control.name, "isindex")) {
    control.type = CONTROL_ISINDEX;
    control.name.clear();
  }
  control.value = a.value(HTML_INPUT_VALUE).value_or("");
  // For an image input SRC replaces VALUE and later becomes the image's source.
  if (control.type == CONTROL_IMAGE && a.value(HTML_INPUT_SRC)) control.value = *a.value(HTML_INPUT_SRC);
  control.checked = a.has(HTML_INPUT_CHECKED);
  control.size = a.number(HTML_INPUT_SIZE, 20);
  // max_length is -1 when MAXLENGTH is absent; size defaults to 20.
  control.max_length = a.number(HTML_INPUT_MAXLENGTH, -1);
  control.alignment = image_alignment(a.value(HTML_INPUT_ALIGN));
  if (control.type != CONTROL_IMAGE) {
    // Every type but image is a form control and ends here.
    document_->add_control(control);
    return;
  }
  // An image input is a linked image, not a control.
  document_->begin_anchor(std::make_shared<const Link>("image input"), std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt);
  ImageRequest image;
  image.source = resolve_image_source(control.value);
  image.alignment = control.alignment;
  image.ismap = true;
  image.alt = "image input";
  image.alt_without_link = true;
  image.form = form;
  image.input_name = control.name;
  document_->add_image(std::move(image));
  // The anchor is closed right after the image, so it covers only this image.
  document_->end_anchor();
}

void HtmlBuilder::start_form(const TagAttributes& a) {
  CWinbrivnaDoc& doc = document();
  // Without ACTION the form submits to the document's own address; with one, the value is trimmed
  // of spaces, tabs and line feeds and resolved against the base.
  std::string action = doc.address();
  if (auto value = a.value(HTML_FORM_ACTION))
    action = retrieval::url_part(trim(*value, " \t\n"), base_address(), PART_NO_FRAGMENT);
  auto method = a.value(HTML_FORM_METHOD);
  // Only METHOD=POST, in any case, gives true; GET, other words or none give false.
  doc.begin_form(std::move(action), method && same_word(*method, "post"),
                 form_encoding(a.value(HTML_FORM_ENCTYPE)), a.copy(HTML_FORM_CRYPTOPTS),
                 a.copy(HTML_FORM_DN), a.copy(HTML_FORM_NONCE));
}

void HtmlBuilder::start_select(const TagAttributes& a) {
  // Set even when no form is open, and reset at the end tag either way; an OPTION still needs a
  // form with an open select.
  inside_select_ = true;
  FormRecord* form = document_ ? document_->current_form() : nullptr;
  if (!form) return;
  form->pending_text.clear();
  ControlRequest control;
  control.type = CONTROL_SELECT;
  control.name = a.value(HTML_SELECT_NAME).value_or("");
  control.size = a.number(HTML_SELECT_SIZE, 0);
  // MULTIPLE is carried in the checked field; SIZE defaults to 0.
  control.checked = a.has(HTML_SELECT_MULTIPLE);
  document_->add_control(control);
}

void HtmlBuilder::start_option(const TagAttributes& a) {
  FormRecord* form = document_ ? document_->current_form() : nullptr;
  // An OPTION outside a SELECT of a form has nothing to add to.
  if (!inside_select_ || !form || !form->open_select()) return;
  form->add_option(a.value(HTML_OPTION_VALUE).value_or(""), a.has(HTML_OPTION_SELECTED));
}

void HtmlBuilder::begin_list(ListKind kind, int first_number) {
  // Only the outermost list opens with a left-aligned paragraph break; nested lists do not.
  if (list_types_.empty()) document().paragraph_break(Alignment::Left);
  list_types_.push_back(kind);
  document().begin_list(kind, first_number);
}

void HtmlBuilder::end_list(ListKind kind) {
  auto ends = [kind](ListKind open) {
    // An end of Ordered closes any ordered kind, such as LowerRoman or UpperAlpha; other kinds
    // must match exactly.
    return open == kind || (kind == ListKind::Ordered && is_ordered(open));
  };
  // Pops up to and including the nearest list the tag ends: with [Bullet, LowerRoman] open, an OL
  // end leaves [Bullet] and the document continues a Bullet list; when nothing matches, the stack
  // empties and the kind is None.
  while (!list_types_.empty()) {
    ListKind open = list_types_.back();
    list_types_.pop_back();
    if (ends(open)) break;
  }
  document().end_list(list_types_.empty() ? ListKind::None : list_types_.back());
}

void HtmlBuilder::list_item(ItemKind item_kind) {
  // An LI, DD or DT with no open list first opens a bullet list.
  if (document().list_depth() == 0) begin_list(ListKind::Bullet, 1);
  document().list_item(item_kind);
}

void HtmlBuilder::close_cell() {
  // Only a header cell turned bold on, so only it turns bold off.
  if (header_cell_open_) document().set_font_flag(FONT_BOLD, false);
  header_cell_open_ = data_cell_open_ = false;
}

void HtmlBuilder::open_row(const TableRow& row) {
  close_cell();
  row_open_ = true;
  cells_in_row_ = 0;
  document().paragraph_break(Alignment::Default);
  table_model().begin_row(document().output_place(), row);
}

TableModelBuilder& HtmlBuilder::table_model() {
  CWinbrivnaDoc& doc = document();
  // Made on first use and then kept, bound to the document's tables.
  if (!table_model_) table_model_ = std::make_unique<TableModelBuilder>(doc.tables());
  return *table_model_;
}

namespace {

TableRow row_attributes(const TagAttributes& a) {
  TableRow row;
  row.alignment = table_alignment_word(a.value(HTML_TR_ALIGN));
  row.vertical = vertical_alignment_word(a.value(HTML_TR_VALIGN));
  row.background = table_colour(a.value(HTML_TR_BGCOLOR));
  return row;
}

// TD and TH number their attributes alike.
TableCell cell_attributes(int element, const TagAttributes& a) {
  // The TD indices are used for both elements; the assertion checks four of them at compile time.
  static_assert(HTML_TD_COLSPAN == HTML_TH_COLSPAN && HTML_TD_WIDTH == HTML_TH_WIDTH &&
                HTML_TD_BGCOLOR == HTML_TH_BGCOLOR && HTML_TD_NOWRAP == HTML_TH_NOWRAP);
  TableCell cell;
  cell.header = element == HTML_TH;
  cell.column_span = span_number(a.value(HTML_TD_COLSPAN));
  cell.row_span = span_number(a.value(HTML_TD_ROWSPAN));
  cell.width = table_length(a.value(HTML_TD_WIDTH));
  cell.alignment = table_alignment_word(a.value(HTML_TD_ALIGN));
  cell.vertical = vertical_alignment_word(a.value(HTML_TD_VALIGN));
  cell.nowrap = a.has(HTML_TD_NOWRAP);
  cell.background = table_colour(a.value(HTML_TD_BGCOLOR));
  return cell;
}

}  // namespace

// The model's side of a table part, once the chain has its break (if any).
void HtmlBuilder::start_table_model_part(int element, const TagAttributes& a) {
  CWinbrivnaDoc& doc = document();
  const OutputPlace at = doc.output_place();
  if (element == HTML_TABLE) {
    TableModel& table = table_model().begin_table(at);
    table.width = table_length(a.value(HTML_TABLE_WIDTH));
    if (a.has(HTML_TABLE_BORDER)) {
      // BORDER alone asks for a border; BORDER=0 for none.
      auto value = a.value(HTML_TABLE_BORDER);
      // With digits the value is clamped to 0..100, so BORDER=0 gives none; present with no value
      // or an empty one gives 1.
      table.border = value && !value->empty() ? std::clamp(a.number(HTML_TABLE_BORDER, 1), 0, 100) : 1;
    }
    // Padding and spacing are set only when given, clamped to 0..1000, so otherwise the model's
    // own values stand.
    if (a.has(HTML_TABLE_CELLPADDING)) table.cellpadding = std::clamp(a.number(HTML_TABLE_CELLPADDING, 0), 0, 1000);
    if (a.has(HTML_TABLE_CELLSPACING)) table.cellspacing = std::clamp(a.number(HTML_TABLE_CELLSPACING, 0), 0, 1000);
    table.alignment = table_alignment_word(a.value(HTML_TABLE_ALIGN));
    table.background = table_colour(a.value(HTML_TABLE_BGCOLOR));
  } else if (element == HTML_TR) {
    table_model().begin_row(at, row_attributes(a));
  } else {
    table_model().begin_cell(at, cell_attributes(element, a));
  }
}

void HtmlBuilder::start_table_part(int element, const TagAttributes& a) {
  if (element == HTML_TABLE) {
    // Every TABLE start counts in the depth, but only entering the outermost one breaks the
    // paragraph.
    if (++table_depth_ == 1) document().paragraph_break(inherited_alignment());
    start_table_model_part(element, a);
    return;
  }
  // Nested tables only count their depth: their cells flow as text.
  if (table_depth_ > 1) {
    // In a nested table a TR first ends the model's current row, then start_table_model_part
    // begins a new one.
    if (element == HTML_TR) table_model().end_row();
    start_table_model_part(element, a);
    return;
  }
  if (element == HTML_TR) {
    open_row(row_attributes(a));
    return;
  }
  // A cell with no open row opens one with default attributes; every cell after the first in a row
  // gets a cell break, the first none.
  if (!row_open_) open_row();
  close_cell();
  if (cells_in_row_++ > 0) document().cell_break();
  if (element == HTML_TD) {
    data_cell_open_ = true;
  } else {
    header_cell_open_ = true;
    document().set_font_flag(FONT_BOLD, true);
  }
  start_table_model_part(element, a);
}

void HtmlBuilder::end_table_part(int element) {
  if (element == HTML_TABLE) {
    // An end of TABLE with no table open is ignored, so the depth never goes below zero.
    if (table_depth_ == 0) return;
    // Closing a nested table only ends it in the model; the outer table's cell and row state is
    // kept.
    if (--table_depth_ > 0) {
      table_model().end_table(document().output_place());
      return;
    }
    close_cell();
    row_open_ = false;
    // Ending the outermost table clears the cell and row flags and breaks with the alignment of
    // the innermost style entry.
    document().paragraph_break(styles_.innermost().alignment);
    table_model().end_table(document().output_place());
    return;
  }
  if (table_depth_ > 1) {
    if (element == HTML_TR) table_model().end_row();
    return;
  }
  if (element == HTML_TR) {
    close_cell();
    row_open_ = false;
    // The model's row is ended only when a table is open; outside one, a TR end only resets the
    // flags.
    if (table_depth_ > 0) table_model().end_row();
  } else if (element == HTML_TD) {
    data_cell_open_ = header_cell_open_ = false;
  } else {
    // The end of TH also turns bold off; the end of TD only clears the flags.
    data_cell_open_ = header_cell_open_ = false;
    document().set_font_flag(FONT_BOLD, false);
  }
}

retrieval::LoadStatus HtmlBuilder::end_element(int element) {
  if (element < 0 || element >= HTML_ELEMENT_COUNT) return retrieval::LoadStatus::ok;
  // The action runs before the pop, so innermost() is still this element's entry and
  // below_innermost() the enclosing one.
  end_action(element);
  ContentKind kind = tag_table()[static_cast<std::size_t>(element)].kind;
  if (kind != ContentKind::Empty && kind != ContentKind::Inline && element != HTML_P) styles_.pop();
  return retrieval::LoadStatus::ok;
}

void HtmlBuilder::end_action(int element) {
  // The enclosing element's alignment, restored by the breaks and style resets below.
  Alignment enclosing = styles_.below_innermost().alignment;
  if (block(element)) {
    document().block_break();
    return;
  }
  switch (element) {
    case HTML_A: document().end_anchor(); break;
    case HTML_ALIGN: case HTML_CENTER: document().line_break(enclosing); break;
    case HTML_B: case HTML_DFN: case HTML_STRONG: document().set_font_flag(FONT_BOLD, false); break;
    case HTML_EM: case HTML_I: case HTML_VAR: document().set_font_flag(FONT_ITALIC, false); break;
    case HTML_U: document().set_font_flag(FONT_UNDERLINE, false); break;
    case HTML_CAPTION:
      if (table_depth_ <= 1) document().paragraph_break(Alignment::Default);
      if (table_depth_ > 0) table_model().end_caption(document().output_place());
      break;
    case HTML_CERTS: end_secure_block(SecureBlock::Certificates); break;
    case HTML_CRYPTOPTS: end_secure_block(SecureBlock::CryptOptions); break;
    case HTML_DIR: case HTML_MENU: case HTML_UL: end_list(ListKind::Bullet); break;
    case HTML_DL: end_list(ListKind::Definition); break;
    case HTML_OL: end_list(ListKind::Ordered); break;
    case HTML_FONT: break;
    case HTML_FORM: document().paragraph_break(enclosing); break;
    case HTML_LISTING: case HTML_PLAINTEXT: case HTML_PRE: case HTML_XMP:
      // With the closing text written, the normal style returns with the enclosing alignment.
      if (comment_start_) document().append_text(*comment_start_);
      document().set_style(normal_, enclosing);
      break;
    case HTML_P: document().paragraph_break(styles_.innermost().alignment); break;
    case HTML_SELECT:
      // Only when a SELECT start was seen and a form is open; inside_select_ is reset in either
      // case.
      if (FormRecord* form = document_ ? document_->current_form() : nullptr; form && inside_select_)
        form->add_option("", false);
      inside_select_ = false;
      break;
    case HTML_TABLE: case HTML_TR: case HTML_TD: case HTML_TH: end_table_part(element); break;
    case HTML_TEXTAREA: end_textarea(); break;
    case HTML_TITLE:
      // The gathered title goes to the anchor, when there is one, and to the document.
      if (anchor_) anchor_->title = collection_;
      document().set_title(collection_);
      break;
    default:
      // Inside preformatted text, the end of a phrase keeps the text as it is.
      if (phrase(element) && styles_.innermost().mode == CharacterMode::Preformatted) break;
      document().set_style(normal_, enclosing);
      break;
  }
}

void HtmlBuilder::end_textarea() {
  FormRecord* form = document_ ? document_->current_form() : nullptr;
  if (!form) return;
  ControlRequest control;
  control.type = CONTROL_TEXTAREA;
  // A nameless TEXTAREA is named "untitled".
  control.name = textarea_name_.empty() ? "untitled" : textarea_name_;
  control.value = std::move(form->pending_text);
  control.size = textarea_columns_;
  // max_length carries the row count from ROWS (default 1), and size the columns from COLS
  // (default 20).
  control.max_length = textarea_rows_;
  document_->add_control(control);
  // The moved-from text is cleared so that the next textarea starts from an empty, defined string.
  form->pending_text.clear();
}

void HtmlBuilder::end_secure_block(SecureBlock kind) {
  // The collection is taken and cleared before the handler runs, so the next CERTS or CRYPTOPTS
  // starts empty even when no handler is set.
  std::string text = std::move(collection_);
  collection_.clear();
  // With no handler the gathered text is simply dropped; a handler that returns false brings up an
  // error message box.
  if (!secure_block_handler) return;
  if (!secure_block_handler(kind, secure_name_, text, anchor_)) {
    platform::AppContext& context = platform::app();
    context.prompt->message_box(CERT_ERROR_TEXT, context.app_name,
                                platform::MB_OK | platform::MB_ICONERROR);
  }
}

}  // namespace brivna::html
