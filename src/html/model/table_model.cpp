/*
 * Reads table attribute words and builds each document's table grids beside the element chain.
 * TableModelBuilder keeps a stack of open tables, each holding its current row and the cell or
 * caption whose content is arriving. Every begin call first closes that content at its boundary,
 * so a part's range runs to where the next part starts. begin_cell marks each grid slot a cell's
 * spans cover, within a per-table and a per-document slot budget, and end_table trims the spans
 * and records the range the table covers.
 */
#include "html/model/table_model.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

namespace brivna::html {

int TableModel::cell_at(int row, int column) const {
  // Negative or past-the-end coordinates, and slots past a short row's end, give -1.
  if (row < 0 || column < 0 || static_cast<std::size_t>(row) >= slots.size()) return -1;
  const auto& line = slots[static_cast<std::size_t>(row)];
  return static_cast<std::size_t>(column) < line.size() ? line[static_cast<std::size_t>(column)] : -1;
}

namespace {

bool same(std::string_view word, std::string_view expected) {
  // Only word is lowered, so expected must be lower case: "CENTER" matches "center".
  if (word.size() != expected.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(word[i])) != expected[i]) return false;
  return true;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                           text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The leading digits of text as a number, at most limit; -1 when none.
long leading_number(std::string_view text, long limit) {
  // value stays -1 until a digit is read and is capped at limit after each digit, so it cannot
  // overflow: "12px" gives 12, "px" gives -1, and "9999999" with limit 100000 gives 100000.
  long value = -1;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = std::min((value < 0 ? 0 : value) * 10 + (c - '0'), limit);
  }
  return value;
}

ElementRange start_range(const OutputPlace& place) {
  ElementRange range;
  range.begin = range.end = place.position;
  range.from = place.element;
  range.from_index = place.element_index;
  return range;
}

}  // namespace

Alignment table_alignment_word(std::optional<std::string_view> word) {
  if (!word) return Alignment::Default;
  // Case and surrounding white space are ignored; "middle" counts as center, and any other word
  // gives Default.
  std::string_view w = trimmed(*word);
  if (same(w, "left")) return Alignment::Left;
  if (same(w, "right")) return Alignment::Right;
  if (same(w, "center") || same(w, "middle")) return Alignment::Center;
  return Alignment::Default;
}

VerticalAlignment vertical_alignment_word(std::optional<std::string_view> word) {
  if (!word) return VerticalAlignment::Default;
  std::string_view w = trimmed(*word);
  if (same(w, "top")) return VerticalAlignment::Top;
  if (same(w, "middle") || same(w, "center")) return VerticalAlignment::Middle;
  if (same(w, "bottom")) return VerticalAlignment::Bottom;
  if (same(w, "baseline")) return VerticalAlignment::Baseline;
  return VerticalAlignment::Default;
}

TableLength table_length(std::optional<std::string_view> text) {
  if (!text) return {};
  std::string_view t = trimmed(*text);
  // A leading minus or other non-digit gives -1 and so no length. A "%" anywhere makes a
  // percentage held to 100: "150%" gives 100 percent, and "200px" gives 200 pixels.
  long value = leading_number(t, 100000);
  if (value <= 0) return {};
  TableLength length;
  length.percent = t.find('%') != std::string_view::npos;
  length.value = static_cast<int>(length.percent ? std::min(value, 100L) : value);
  return length;
}

std::optional<platform::Colour> table_colour(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string t(trimmed(*text));
  const char* p = t.c_str();
  // One '#' is skipped, and the next six characters must be hex digits; anything after them is
  // ignored, so "#ff8000x" still reads as 255, 128, 0.
  if (*p == '#') ++p;
  if (std::strlen(p) < 6) return std::nullopt;
  for (int i = 0; i < 6; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(p[i]))) return std::nullopt;
  unsigned red, green, blue;
  if (std::sscanf(p, "%2x%2x%2x", &red, &green, &blue) != 3) return std::nullopt;
  return platform::make_colour(static_cast<int>(red), static_cast<int>(green), static_cast<int>(blue));
}

int span_number(std::optional<std::string_view> text) {
  if (!text) return 1;
  // "3" gives 3, "0" or "x" gives 1, and "5000" gives 1000.
  long value = leading_number(trimmed(*text), MAX_SPAN);
  return static_cast<int>(std::clamp(value, 1L, static_cast<long>(MAX_SPAN)));
}

TableModel& TableModelBuilder::begin_table(const OutputPlace& boundary) {
  TableModel model;
  if (!open_.empty()) {
    Open& parent = open_.back();
    // A table opened in a row or table but outside a cell or caption first gets a cell of its own.
    // A table opened in a caption gets none and keeps parent_cell -1.
    if (parent.cell < 0 && !parent.caption) begin_cell(boundary, TableCell{});
    // begin_cell may have found no room: the table then belongs to no cell.
    model.parent_table = open_.back().table;
    model.parent_cell = open_.back().cell;
    // The open tables plus the new one: with two already open, depth is 3.
    model.depth = static_cast<int>(open_.size()) + 1;
  }
  // push_back may move the tables, which is why the returned reference lasts only until the next
  // begin_table; the parent is reached by index.
  tables_.push_back(std::move(model));
  const int index = static_cast<int>(tables_.size()) - 1;
  TableModel& added = tables_.back();
  // Only a table that has a parent cell is listed in that cell's nested_tables.
  if (added.parent_cell >= 0)
    tables_[static_cast<std::size_t>(added.parent_table)]
        .cells[static_cast<std::size_t>(added.parent_cell)]
        .nested_tables.push_back(index);
  open_.push_back({index});
  return tables_.back();
}

// Ends the range of the arriving cell or caption at the boundary and leaves nothing arriving.
void TableModelBuilder::close_content(Open& open, const OutputPlace& boundary) {
  TableModel& t = table(open);
  if (open.cell >= 0) t.cells[static_cast<std::size_t>(open.cell)].content.end = boundary.position;
  if (open.caption && t.caption) t.caption->end = boundary.position;
  open.cell = -1;
  open.caption = false;
}

void TableModelBuilder::begin_row(const OutputPlace& boundary, const TableRow& row) {
  if (open_.empty()) return;
  Open& open = open_.back();
  close_content(open, boundary);
  TableModel& t = table(open);
  t.rows.push_back(row);
  // begin_cell fills the row's cell list, so any list passed in is dropped.
  t.rows.back().cells.clear();
  open.row = static_cast<int>(t.rows.size()) - 1;
  // The grid row may already exist, made by a row span from above.
  if (t.slots.size() < t.rows.size()) t.slots.resize(t.rows.size());
}

void TableModelBuilder::begin_cell(const OutputPlace& boundary, TableCell cell) {
  if (open_.empty()) return;
  if (open_.back().row < 0) begin_row(boundary, TableRow{});
  Open& open = open_.back();
  TableModel& t = table(open);
  const auto r = static_cast<std::size_t>(open.row);
  std::vector<int>& line = t.slots[r];
  // The cell takes the first slot that no span from above holds: if a two-row cell of the row
  // before holds slot 0, the next cell starts in column 1.
  std::size_t column = 0;
  while (column < line.size() && line[column] >= 0) ++column;
  // No room left in the row: the content stays with the cell before.
  if (column >= static_cast<std::size_t>(MAX_TABLE_COLUMNS)) {
    // The last cell takes the content again only when nothing is arriving; this cell's attributes
    // go unused.
    if (open.cell < 0 && !open.caption && !t.cells.empty()) open.cell = static_cast<int>(t.cells.size()) - 1;
    return;
  }
  close_content(open, boundary);
  cell.row_span = std::clamp(cell.row_span, 1, MAX_SPAN);
  cell.column_span = std::clamp(cell.column_span, 1, MAX_SPAN);
  // The span is kept inside the row: at column 998 a span of 5 becomes 2.
  cell.column_span = std::min(cell.column_span, MAX_TABLE_COLUMNS - static_cast<int>(column));
  // The slots the cell may add, with each spanned row lengthened up to its end column: a row span
  // of 3 at column 2 with a column span of 2 costs 12.
  auto cost = [&] {
    return static_cast<std::size_t>(cell.row_span) * (column + static_cast<std::size_t>(cell.column_span));
  };
  const auto too_many = [&] {
    return open.slots_used + cost() > MAX_TABLE_SLOTS || document_slots_ + cost() > MAX_DOCUMENT_SLOTS;
  };
  // The row span is given up first, then the column span; a 1-by-1 cell is placed even if it is
  // still over budget.
  if (too_many()) cell.row_span = 1;
  if (too_many()) cell.column_span = 1;
  const int index = static_cast<int>(t.cells.size());
  cell.row = open.row;
  cell.column = static_cast<int>(column);
  cell.content = start_range(boundary);
  const std::size_t end_column = column + static_cast<std::size_t>(cell.column_span);
  if (t.slots.size() < r + static_cast<std::size_t>(cell.row_span))
    t.slots.resize(r + static_cast<std::size_t>(cell.row_span));
  for (std::size_t row = r; row < r + static_cast<std::size_t>(cell.row_span); ++row) {
    std::vector<int>& slots = t.slots[row];
    // Rows are lengthened with -1 up to end_column, and only the added slots count toward both
    // budgets.
    if (slots.size() < end_column) {
      open.slots_used += end_column - slots.size();
      document_slots_ += end_column - slots.size();
      slots.resize(end_column, -1);
    }
    // Where a span from above already sits, that cell keeps the slot.
    for (std::size_t c = column; c < end_column; ++c)
      if (slots[c] < 0) slots[c] = index;
  }
  t.column_count = std::max(t.column_count, static_cast<int>(end_column));
  t.rows[r].cells.push_back(index);
  t.cells.push_back(std::move(cell));
  open.cell = index;
}

void TableModelBuilder::begin_caption(const OutputPlace& boundary) {
  if (open_.empty()) return;
  Open& open = open_.back();
  close_content(open, boundary);
  TableModel& t = table(open);
  // A second caption adds nothing of its own: its text joins the cells'.
  if (t.caption) return;
  t.caption = start_range(boundary);
  open.caption = true;
}

void TableModelBuilder::end_caption(const OutputPlace& boundary) {
  if (open_.empty() || !open_.back().caption) return;
  close_content(open_.back(), boundary);
}

void TableModelBuilder::end_table(const OutputPlace& boundary) {
  if (open_.empty()) return;
  // A copy, since pop_back destroys the stack's entry.
  Open open = open_.back();
  close_content(open, boundary);
  open_.pop_back();
  TableModel& t = tables_[static_cast<std::size_t>(open.table)];
  // Rows spanned past the last row are cut off.
  const int rows = static_cast<int>(t.rows.size());
  // Grid rows made only by spans past the last row go, and spans are cut to the rows that remain:
  // a cell in row 2 of 3 with a row span of 5 keeps 1.
  if (t.slots.size() > t.rows.size()) t.slots.resize(t.rows.size());
  for (TableCell& cell : t.cells) cell.row_span = std::min(cell.row_span, rows - cell.row);
  ElementRange range;
  bool any = false;
  // Keeps whichever part begins earliest, caption or first cell, together with its walk-from
  // element.
  auto take = [&](const ElementRange& part) {
    if (!any || part.begin < range.begin) range = part;
    any = true;
  };
  if (t.caption) take(*t.caption);
  if (!t.cells.empty()) take(t.cells.front().content);
  // With neither a caption nor cells, the range is empty.
  range.end = any ? boundary.position : range.begin;
  t.elements = range;
}

void TableModelBuilder::end_all(const OutputPlace& boundary) {
  while (!open_.empty()) end_table(boundary);
}

}  // namespace brivna::html
