// Helpers of the builder tests: build a document from HTML through the lexer
// and describe its element chain one element to a line, e.g.
//   P Heading1 "Title"
//   L list=bullet/1 #1 b "item" ->http://x/
// (P, L, C: paragraph, line and cell break before; the style when it is not
// Normal; font flags b, i, u; a=left, a=right or a=center for an alignment
// other than the default; the list kind and depth (list=upper-roman/2), #N
// for an item's number, dt for a term; the link, NAME, and the text, an
// image, a control or a rule).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "html/builder/html_builder.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "html/model/winbrivna_doc.h"
#include "html/text/text_render.h"

namespace brivna::test {

inline std::string describe(const html::CDocElement& e) {
  std::string out;
  auto add = [&out](std::string_view part) {
    if (!out.empty()) out += ' ';
    out += part;
  };
  if (e.paragraph_break_before) add("P");
  if (e.line_break_before) add("L");
  if (e.cell_break_before) add("C");
  if (e.style && e.style->name != "Normal") add(e.style->name);
  if (e.font_flags & html::FONT_BOLD) add("b");
  if (e.font_flags & html::FONT_ITALIC) add("i");
  if (e.font_flags & html::FONT_UNDERLINE) add("u");
  if (e.alignment != html::Alignment::Default)
    add("a=" + std::string(html::alignment_name(e.alignment)));
  if (e.list_depth > 0 || e.list_kind != html::ListKind::None)
    add("list=" + std::string(html::list_kind_name(e.list_kind)) + "/" +
        std::to_string(e.list_depth));
  if (e.item_number > 0) add("#" + std::to_string(e.item_number));
  if (e.item_number > 0 && e.item_kind == html::ItemKind::Term) add("dt");
  if (e.href) add("->" + e.href->address());
  if (e.name) add("name=" + *e.name);
  if (e.rule)
    add("HR(" + std::to_string(e.rule->width) + (e.rule->width_is_percent ? "%" : "px") + "," +
        std::to_string(e.rule->size) + ")");
  if (e.image) add("IMG(" + e.image->source + ")");
  if (e.control) add("CTRL(" + std::to_string(e.control->type) + "," + e.control->name + ")");
  if (!e.text.empty()) add("\"" + e.text + "\"");
  return out;
}

// Every element, one line each, empty trailing elements left out.
inline std::string describe(const html::CWinbrivnaDoc& document) {
  std::string out;
  std::string pending;  // empty elements, written only when more follows
  for (const html::CDocElement* e = document.first_element(); e; e = e->next) {
    std::string line = describe(*e) + "\n";
    if (!e->has_content()) {
      pending += line;
      continue;
    }
    out += pending + line;
    pending.clear();
  }
  return out;
}

// The lexer over a display builder, fed in one write and ended as a
// transfer ends; the finished document.
inline std::unique_ptr<html::CWinbrivnaDoc> build(std::string_view text,
                                                  retrieval::Anchor* anchor = nullptr) {
  html::clear_kept_documents();
  {
    auto lexer = html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(anchor));
    lexer->write(text.data(), text.size());
    lexer->abort();
  }
  return html::take_last_document();
}

inline std::string chain_of(std::string_view text, retrieval::Anchor* anchor = nullptr) {
  auto document = build(text, anchor);
  return document ? describe(*document) : "(no document)";
}

// The text rendering of a page at a width, with tables as grids or (with
// table_layout off) as rows of cells.
inline std::string rendered_text(std::string_view html, int width = 78, bool table_layout = true) {
  auto document = build(html);
  html::TextOptions options;
  options.width = width;
  options.table_layout = table_layout;
  return document ? html::render_text(*document, options) : "(no document)";
}

}  // namespace brivna::test
