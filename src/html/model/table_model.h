// Tables as a grid, kept beside the element chain. The chain holds a table's
// text flattened (a row per line, cells separated by cell breaks); the model
// says which elements of the chain each cell holds, where the cell sits in
// the grid and what its attributes ask for, so that a layout can lay each
// cell out on its own. Elements are named by their position in the chain
// (the first element is 0).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "html/model/doc_element.h"
#include "platform/settings_store.h"

namespace brivna::html {

// Spans beyond these are brought back to them; a table's grid never holds
// more than MAX_TABLE_SLOTS slots (a span that would pass it shrinks to 1).
constexpr int MAX_SPAN = 1000;
constexpr int MAX_TABLE_COLUMNS = 1000;
constexpr std::size_t MAX_TABLE_SLOTS = 1u << 20;
// And the tables of one document together no more than this many.
constexpr std::size_t MAX_DOCUMENT_SLOTS = 1u << 22;

enum class VerticalAlignment : std::uint8_t { Default, Top, Middle, Bottom, Baseline };

// A WIDTH: pixels or a percentage; absent when value is 0.
struct TableLength {
  int value = 0;
  bool percent = false;
  bool set() const { return value > 0; }
};

// A place in the chain: a byte of an element's text. Table parts nested in
// a table's cell share elements with the text around them (the chain reads
// on as running text there), so a part may start inside an element. An
// element's breaks and its object belong to offset 0.
struct ElementPosition {
  std::size_t element = 0;
  std::size_t offset = 0;
  friend bool operator==(const ElementPosition&, const ElementPosition&) = default;
  friend auto operator<=>(const ElementPosition&, const ElementPosition&) = default;
};

// Where the next output of a document goes, with an element of the chain
// at or before it to walk from (nullptr: from the first element).
struct OutputPlace {
  ElementPosition position;
  const CDocElement* element = nullptr;
  std::size_t element_index = 0;
};

// The elements from begin up to, not including, end.
struct ElementRange {
  ElementPosition begin, end;
  const CDocElement* from = nullptr;  // an element at or before begin
  std::size_t from_index = 0;         // its position
  bool empty() const { return !(begin < end); }
};

struct TableCell {
  int row = 0, column = 0;           // the grid slot of its top left corner
  int row_span = 1, column_span = 1;  // clamped; rows past the table's end cut off
  bool header = false;               // TH
  ElementRange content;
  TableLength width;
  Alignment alignment = Alignment::Default;
  VerticalAlignment vertical = VerticalAlignment::Default;
  bool nowrap = false;
  std::optional<platform::Colour> background;
  std::vector<int> nested_tables;  // indices into the document's tables
};

struct TableRow {
  Alignment alignment = Alignment::Default;
  VerticalAlignment vertical = VerticalAlignment::Default;
  std::optional<platform::Colour> background;
  std::vector<int> cells;  // indices into the table's cells, in source order
};

struct TableModel {
  int parent_table = -1;  // -1 for a table in the running text
  int parent_cell = -1;   // the cell of parent_table that holds it
  int depth = 1;          // 1 for a table in the running text
  std::vector<TableRow> rows;
  std::vector<TableCell> cells;
  int column_count = 0;
  // The grid by rows: the cell in each slot, -1 for none. A row may be
  // shorter than column_count: the slots past its end are empty.
  std::vector<std::vector<int>> slots;
  std::optional<ElementRange> caption;
  // The elements of the caption and the cells (from the first to the last).
  ElementRange elements;
  // Attributes.
  TableLength width;
  int border = 0;  // 0 for none
  int cellpadding = -1, cellspacing = -1;  // -1 when not given
  Alignment alignment = Alignment::Default;
  std::optional<platform::Colour> background;

  // The cell in a slot, or -1.
  int cell_at(int row, int column) const;
};

// Attribute words as tables read them.
Alignment table_alignment_word(std::optional<std::string_view> word);
VerticalAlignment vertical_alignment_word(std::optional<std::string_view> word);
// "50%" or "200"; none for missing, zero, negative or unreadable values.
TableLength table_length(std::optional<std::string_view> text);
// "#RRGGBB" or "RRGGBB".
std::optional<platform::Colour> table_colour(std::optional<std::string_view> text);
// A COLSPAN or ROWSPAN: 1 when missing or unreadable, clamped to 1..MAX_SPAN.
int span_number(std::optional<std::string_view> text);

// Builds the tables as the builder meets their parts; each part starts
// where the document's output goes next, after any break the builder made.
class TableModelBuilder {
 public:
  explicit TableModelBuilder(std::vector<TableModel>& tables) : tables_(tables) {}

  bool in_table() const { return !open_.empty(); }
  int depth() const { return static_cast<int>(open_.size()); }
  // A new table; attributes other than the placement are set by the caller
  // on the returned table (valid until the next begin_table). A table
  // inside a table but outside its cells starts a cell of its own there.
  TableModel& begin_table(const OutputPlace& boundary);
  // Ends the innermost table; boundary is where what follows starts.
  void end_table(const OutputPlace& boundary);
  void begin_row(const OutputPlace& boundary, const TableRow& row);
  // After a row's end tag the next cell starts a row of its own.
  void end_row() {
    if (!open_.empty()) open_.back().row = -1;
  }
  // The cell's spans are clamped and placed in the grid here.
  void begin_cell(const OutputPlace& boundary, TableCell cell);
  void begin_caption(const OutputPlace& boundary);
  void end_caption(const OutputPlace& boundary);
  // Ends every open table (the end of the document).
  void end_all(const OutputPlace& boundary);

 private:
  struct Open {
    int table;
    int cell = -1;       // the cell whose content is still arriving
    int row = -1;        // the grid row of the current row
    bool caption = false;  // a caption's content is arriving
    std::size_t slots_used = 0;
  };
  void close_content(Open& open, const OutputPlace& boundary);
  TableModel& table(const Open& open) { return tables_[static_cast<std::size_t>(open.table)]; }

  std::vector<TableModel>& tables_;
  std::vector<Open> open_;
  std::size_t document_slots_ = 0;
};

}  // namespace brivna::html
