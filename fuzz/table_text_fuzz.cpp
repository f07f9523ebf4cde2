// Random markup through the lexer and the builder, then the text rendering
// with tables laid out as grids at a few widths and flattened: no crash,
// no endless layout (libFuzzer's -timeout), well-formed UTF-8, and a table
// model whose cells lie within their grid.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "html/builder/html_builder.h"
#include "html/encoding/decoding_stream.h"
#include "html/lexer/sgml_lexer.h"
#include "html/model/document_list.h"
#include "html/text/text_render.h"
#include "platform/utf8.h"
#include "retrieval/names/anchor.h"

using namespace brivna;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int first_width = 10 + data[0] % 120;
  ++data;
  --size;
  html::clear_kept_documents();
  {
    // As pages are read: decoded to UTF-8 in front of the lexer.
    html::DecodingStream decoder(html::create_sgml_lexer(std::make_unique<html::HtmlBuilder>(nullptr)), {});
    decoder.write(reinterpret_cast<const char*>(data), size);
    decoder.abort();
  }
  auto document = html::take_last_document();
  if (!document) return 0;
  // The model's ranges lie within the chain, in order.
  for (const html::TableModel& table : document->tables()) {
    fuzz::check(table.slots.size() == table.rows.size());
    std::size_t slots = 0;
    for (const auto& row : table.slots) slots += row.size();
    fuzz::check(slots <= html::MAX_TABLE_SLOTS + static_cast<std::size_t>(html::MAX_TABLE_COLUMNS) * table.rows.size());
    for (const html::TableCell& cell : table.cells) {
      fuzz::check(cell.row_span >= 1 && cell.column_span >= 1);
      fuzz::check(cell.column + cell.column_span <= table.column_count);
      fuzz::check(!(cell.content.end < cell.content.begin));
    }
  }
  for (int width : {first_width, 10, 40, 78}) {
    html::TextOptions options;
    options.width = width;
    const std::string text = html::render_text(*document, options);
    fuzz::check(platform::valid_utf8_prefix(text) == text.size());
  }
  html::TextOptions flat;
  flat.table_layout = false;
  const std::string text = html::render_text(*document, flat);
  fuzz::check(platform::valid_utf8_prefix(text) == text.size());
  retrieval::free_anchor_table();
  return 0;
}
