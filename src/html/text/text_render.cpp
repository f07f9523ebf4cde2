#include "html/text/text_render.h"

#include <algorithm>
#include <array>
#include <vector>

#include "html/model/form_records.h"
#include "html/model/image_record.h"
#include "html/model/list_markers.h"
#include "html/model/winbrivna_doc.h"
#include "platform/messages.h"
#include "platform/utf8.h"

namespace brivna::html {

namespace {

constexpr int INDENT_STEP = 4;
constexpr int TAB_STOP = 8;
constexpr int PIXELS_PER_CHARACTER = 8;
constexpr std::string_view CELL_SEPARATOR = " | ";

bool control_character(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool wraps(const CDocElement& e) { return !e.style || e.style->wrap; }
bool collapses(const CDocElement& e) { return !e.style || e.style->collapse; }

int heading_level(const CDocElement& e) {
  if (!e.style) return 0;
  if (e.style->name == "Heading1") return 1;
  if (e.style->name == "Heading2") return 2;
  return 0;
}

std::string bullet(int depth) {
  static constexpr std::array<const char*, 4> BULLETS = {"*", "o", "+", "-"};
  return BULLETS[static_cast<std::size_t>(std::max(depth - 1, 0)) % BULLETS.size()];
}

std::string marker_for(const CDocElement& e) {
  if (e.list_kind == ListKind::Definition) return {};
  if (e.list_kind == ListKind::None || e.list_kind == ListKind::Bullet) return bullet(e.list_depth);
  return list_marker_text(e.list_kind, e.item_number);
}

// Columns count characters as a terminal shows them (wide ones two).
int columns(std::string_view text) { return platform::display_width(text); }

std::string padded(std::string text, int size, char fill) {
  int width = columns(text);
  if (width < size) text.append(static_cast<std::size_t>(size - width), fill);
  return text;
}

std::string bracketed(std::string_view inner) {
  std::string out;
  out.reserve(inner.size() + 2);
  out.append(1, '[').append(inner).append(1, ']');
  return out;
}

std::string selected_label(const ControlRecord& control) {
  const std::string* first = nullptr;
  for (std::size_t i = 0; i < control.option_labels.size(); ++i) {
    const OptionLabel& label = control.option_labels[i];
    if (label.next_option_selected && i + 1 < control.option_labels.size())
      return control.option_labels[i + 1].text;
    if (!first && !label.next_option_selected && !label.text.empty()) first = &label.text;
  }
  return first ? *first : std::string();
}

std::string button_label(const std::string& value, int string_number, const char* fallback) {
  if (!value.empty()) return value;
  std::string text = platform::load_string(string_number);
  return text.empty() ? fallback : text;
}

// A text area's lines, read as one run of words.
std::string joined_lines(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return text;
}

// How a form control reads in text.
std::string control_text(const ControlRecord& control) {
  constexpr int FIELD = 20;
  switch (control.type) {
    case CONTROL_PASSWORD:
      return bracketed(padded(std::string(platform::character_count(control.value), '*'),
                              std::min(control.size, FIELD), '_'));
    case CONTROL_CHECKBOX: return control.checked ? "[x]" : "[ ]";
    case CONTROL_RADIO: return control.checked ? "(*)" : "( )";
    case CONTROL_SUBMIT: return bracketed(button_label(control.value, 15, "Submit"));
    case CONTROL_RESET: return bracketed(button_label(control.value, 16, "Reset"));
    case CONTROL_SELECT:
    case CONTROL_DROP_DOWN:
    case CONTROL_LIST_BOX: return bracketed(selected_label(control));
    case CONTROL_HIDDEN: return {};
    case CONTROL_TEXTAREA: return bracketed(joined_lines(control.value));
    default: return bracketed(padded(control.value, std::min(control.size, FIELD), '_'));
  }
}

// Tables nested deeper than this are read as running text in their cell.
constexpr int MAX_GRID_DEPTH = 3;
// A column narrower than this leaves the table as rows of " | " cells.
constexpr int MIN_COLUMN = 3;

// How the text of a range of elements is laid out: the tables that start in
// it as grids (or none, when table layout is off).
struct RangeTables {
  const CWinbrivnaDoc* document = nullptr;
  std::vector<int> tables;  // indices into the document's tables, in order
  bool as_text = false;     // too deep for grids: read as text
};

class TextRenderer {
 public:
  // width: already within its limits. base_depth: the list depth the text
  // starts at (a table cell's). measuring: lines are not aligned and rules
  // take one column, to learn how wide the text wants to be.
  TextRenderer(int width, const TextSink& sink, int base_depth = 0, bool measuring = false)
      : width_(std::max(width, 1)), sink_(sink), base_depth_(base_depth), measuring_(measuring) {}

  // The elements from range.begin up to range.end; the tables of the range
  // that start there as grids.
  void run(const ElementRange& range, const RangeTables& ranges) {
    const CDocElement* e = range.from;
    std::size_t index = range.from_index;
    while (e && index < range.begin.element) {
      e = e->next;
      ++index;
    }
    ElementPosition at = range.begin;
    std::size_t next = 0;
    std::vector<ElementPosition> parts;
    std::size_t next_part = 0;
    while (e && at < range.end) {
      // The next table of the range that starts here or later.
      const TableModel* table = nullptr;
      while (next < ranges.tables.size()) {
        const TableModel& candidate =
            ranges.document->tables()[static_cast<std::size_t>(ranges.tables[next])];
        if (candidate.elements.empty() || candidate.elements.begin < at ||
            !(candidate.elements.end <= range.end)) {
          ++next;
          continue;
        }
        table = &candidate;
        break;
      }
      ElementPosition stop = table ? table->elements.begin : range.end;
      // Where a cell of a table read as text starts, its words part from
      // those before (the chain runs nested cells together).
      while (next_part < parts.size() && parts[next_part] < at) ++next_part;
      const bool part_stop = next_part < parts.size() && parts[next_part] < stop;
      if (part_stop) stop = parts[next_part];
      // The text up to the table (or the range's end).
      while (e && at < stop) {
        const bool last = index == stop.element;
        const std::size_t to = last ? std::min(stop.offset, e->text.size()) : e->text.size();
        if (at.offset == 0 && (!last || stop.offset > 0)) {
          element(*e, std::string_view(e->text).substr(0, to));
        } else if (at.offset < to) {
          text(*e, std::string_view(e->text).substr(at.offset, to - at.offset));
        }
        if (last) {
          at = stop;
          break;
        }
        e = e->next;
        ++index;
        at = {index, 0};
      }
      if (part_stop) {
        place_word();
        space_pending_ = true;
        ++next_part;
        continue;
      }
      if (!table || !e) continue;
      ++next;
      if (!ranges.as_text && grid(*table, *e, *ranges.document)) {
        at = table->elements.end;
        while (e && index < at.element) {
          e = e->next;
          ++index;
        }
      } else {
        parts_of(*table, *ranges.document, parts);
        std::sort(parts.begin() + static_cast<std::ptrdiff_t>(next_part), parts.end());
      }
    }
  }

  void element(const CDocElement& e) { element(e, e.text); }

  // Where the cells of a table (and of the tables in them) start.
  static void parts_of(const TableModel& table, const CWinbrivnaDoc& document,
                       std::vector<ElementPosition>& parts) {
    for (const TableCell& cell : table.cells) {
      parts.push_back(cell.content.begin);
      for (int nested : cell.nested_tables)
        parts_of(document.tables()[static_cast<std::size_t>(nested)], document, parts);
    }
  }

  // An element from its start, with the part of its text that is in range.
  void element(const CDocElement& e, std::string_view part) {
    breaks(e);
    if (e.rule) {
      rule(e);
      return;
    }
    if (e.cell_break_before) {
      place_word();
      cell_pending_ = true;
    }
    if (e.image) {
      if (e.image->alt) object(e.image->alt->text, e);
    } else if (e.control) {
      object(control_text(*e.control), e);
    } else {
      text(e, part);
    }
  }

  // Text from inside an element: its breaks were the part before's.
  void text(const CDocElement& e, std::string_view part) {
    if (collapses(e))
      words(part, e);
    else
      preformatted(part, e);
  }

  void finish() {
    end_block();
    flush();
  }

 private:
  void breaks(const CDocElement& e) {
    if (e.list_depth != last_depth_) in_term_ = false;
    last_depth_ = e.list_depth;
    if (e.paragraph_break_before) {
      end_block();
      want_blank_ = true;
    } else if (e.line_break_before) {
      if (line_open_ || !word_.empty())
        end_line();
      else
        emit({});  // a break on an empty line: a blank line
    }
    if (e.item_number > 0) {
      end_line();
      in_term_ = e.item_kind == ItemKind::Term;
      marker_ = marker_for(e);
    }
  }

  int indent_for(const CDocElement& e) const {
    int indent = e.style && e.style->name == "BlockQuote" ? INDENT_STEP : 0;
    const int depth = e.list_depth - base_depth_;
    if (depth > 0) indent += INDENT_STEP * (in_term_ ? depth - 1 : depth);
    // Deep nesting stops indenting at half the width: the text keeps room,
    // and the output stays in proportion to the page.
    return std::min(indent, width_ / 2);
  }

  void start_line(const CDocElement& e) {
    int indent = indent_for(e);
    if (!marker_.empty()) {
      std::string prefix = marker_ + " ";
      int room = indent - static_cast<int>(prefix.size());
      line_ = std::string(static_cast<std::size_t>(std::max(room, 0)), ' ') + prefix;
      marker_.clear();
    } else {
      line_.assign(static_cast<std::size_t>(indent), ' ');
    }
    line_indent_ = line_.size();
    line_columns_ = columns(line_);
    line_alignment_ = e.alignment;
    line_wraps_ = wraps(e);
    line_open_ = true;
    if (int level = heading_level(e)) heading_ = level;
    space_pending_ = cell_pending_ = false;
  }

  bool line_has_text() const { return line_.size() > line_indent_; }

  void append_to_line(std::string_view text, int width) {
    line_ += text;
    line_columns_ += width;
  }

  std::string_view separator() const {
    if (!line_has_text()) return {};
    if (cell_pending_) return CELL_SEPARATOR;
    return space_pending_ ? " " : "";
  }

  void place_word() {
    if (word_.empty()) return;
    const CDocElement& e = *word_element_;
    if (!line_open_) start_line(e);
    std::string_view sep = separator();
    const int word_columns = columns(word_);
    if (line_has_text() && wraps(e) &&
        line_columns_ + static_cast<int>(sep.size()) + word_columns > width_) {
      finish_line();
      start_line(e);
      sep = {};
    }
    append_to_line(sep, static_cast<int>(sep.size()));
    append_to_line(word_, word_columns);
    word_.clear();
    space_pending_ = cell_pending_ = false;
  }

  void words(std::string_view text, const CDocElement& e) {
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] == ' ') {
        place_word();
        space_pending_ = true;
        ++i;
      } else if (control_character(text[i])) {
        ++i;
      } else {
        // The rest of the word in this element, added whole.
        std::size_t end = i + 1;
        while (end < text.size() && text[end] != ' ' && !control_character(text[end])) ++end;
        if (word_.empty()) word_element_ = &e;
        word_.append(text.data() + i, end - i);
        i = end;
      }
    }
  }

  // An image's ALT text or a control: a word of its own.
  void object(std::string_view text, const CDocElement& e) {
    if (text.empty()) return;
    place_word();
    space_pending_ = true;
    words(text, e);
    place_word();
    space_pending_ = true;
  }

  void preformatted(std::string_view text, const CDocElement& e) {
    if (text.empty()) return;
    place_word();
    if (!line_open_) start_line(e);
    std::string_view sep = separator();
    append_to_line(sep, static_cast<int>(sep.size()));
    space_pending_ = cell_pending_ = false;
    // Tabs stop every eight columns; a run of characters between them
    // is added whole.
    std::size_t i = 0;
    while (i < text.size()) {
      if (text[i] == '\t') {
        int column = line_columns_ - static_cast<int>(line_indent_);
        int spaces = TAB_STOP - column % TAB_STOP;
        append_to_line(std::string(static_cast<std::size_t>(spaces), ' '), spaces);
        ++i;
      } else if (control_character(text[i])) {
        ++i;
      } else {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\t' && !control_character(text[end])) ++end;
        std::string_view run = text.substr(i, end - i);
        append_to_line(run, columns(run));
        i = end;
      }
    }
  }

  void rule(const CDocElement& e) {
    end_line();
    const RuleInfo& info = *e.rule;
    int length = info.width_is_percent ? width_ * std::clamp(info.width, 1, 100) / 100
                                       : info.width / PIXELS_PER_CHARACTER;
    if (measuring_ && info.width_is_percent) length = 1;
    length = std::clamp(length, 1, width_);
    int free = width_ - length;
    int pad = e.alignment == Alignment::Left    ? 0
              : e.alignment == Alignment::Right ? free
                                                : free / 2;
    emit(std::string(static_cast<std::size_t>(pad), ' ') + std::string(static_cast<std::size_t>(length), '-'));
  }

  void end_line() {
    place_word();
    finish_line();
  }

  void finish_line() {
    if (!line_open_) return;
    line_open_ = false;
    space_pending_ = cell_pending_ = false;
    while (line_.size() > line_indent_ && line_.back() == ' ') {
      line_.pop_back();
      --line_columns_;
    }
    if (!line_has_text()) return;
    const std::size_t text_length = static_cast<std::size_t>(line_columns_) - line_indent_;
    bool shifted = line_alignment_ == Alignment::Center || line_alignment_ == Alignment::Right;
    if (line_wraps_ && shifted && !measuring_) {
      int free = width_ - line_columns_;
      int pad = line_alignment_ == Alignment::Center ? free / 2 : free;
      if (pad > 0) {
        line_.insert(line_indent_, static_cast<std::size_t>(pad), ' ');
        line_columns_ += pad;
      }
    }
    if (heading_ && text_length >= underline_length_) {
      underline_length_ = text_length;
      underline_from_ = static_cast<std::size_t>(line_columns_) - text_length;
    }
    emit(line_);
  }

  void end_block() {
    end_line();
    if (heading_ && underline_length_ > 0)
      emit(std::string(underline_from_, ' ') + std::string(underline_length_, heading_ == 1 ? '=' : '-'));
    heading_ = 0;
    underline_length_ = 0;
  }

  void emit(const std::string& line) {
    if (!started_ && line.empty()) return;
    if (want_blank_ && started_ && !last_blank_) out_ += '\n';
    want_blank_ = false;
    started_ = true;
    out_ += line;
    out_ += '\n';
    last_blank_ = line.empty();
    if (out_.size() >= FLUSH_SIZE) flush();
  }

  // The text goes out in pieces of about this size as it is made, not as
  // one string of the whole page.
  static constexpr std::size_t FLUSH_SIZE = 16 * 1024;
  void flush() {
    if (out_.empty()) return;
    sink_(out_);
    out_.clear();
  }

  // A table as a grid, in place of its elements; false when it does not fit
  // (its elements are then read as the rows of text they make).
  bool grid(const TableModel& table, const CDocElement& first, const CWinbrivnaDoc& document);

  int width_;
  const TextSink& sink_;
  int base_depth_ = 0;
  bool measuring_ = false;
  std::string out_;
  bool started_ = false;  // a line has been written
  bool last_blank_ = false;
  bool want_blank_ = false;
  std::string line_;
  // The columns line_ takes on a terminal.
  int line_columns_ = 0;
  bool line_open_ = false;
  std::size_t line_indent_ = 0;
  Alignment line_alignment_ = Alignment::Default;
  bool line_wraps_ = true;
  std::string word_;
  const CDocElement* word_element_ = nullptr;
  bool space_pending_ = false;
  bool cell_pending_ = false;
  std::string marker_;
  bool in_term_ = false;
  int last_depth_ = 0;
  int heading_ = 0;
  std::size_t underline_from_ = 0, underline_length_ = 0;
};

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, at, end - at);
    at = end + 1;
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The text of a cell (or caption) laid out at width, as lines.
std::vector<std::string> range_lines(const CWinbrivnaDoc& document, const ElementRange& range,
                                     const std::vector<int>& nested, int depth, int width,
                                     bool measuring) {
  if (range.empty()) return {};
  std::string text;
  const TextSink sink = [&text](std::string_view piece) { text += piece; };
  ElementRange walk = range;
  if (!walk.from) {
    walk.from = document.first_element();
    walk.from_index = 0;
  }
  TextRenderer renderer(width, sink, walk.from ? walk.from->list_depth : 0, measuring);
  RangeTables tables{&document, nested, depth >= MAX_GRID_DEPTH};
  renderer.run(walk, tables);
  renderer.finish();
  return split_lines(text);
}

int widest(const std::vector<std::string>& lines) {
  int most = 0;
  for (const std::string& line : lines) most = std::max(most, columns(line));
  return most;
}

// Lines wider than width (a word longer than its column) are broken at it.
void cut_lines(std::vector<std::string>& lines, int width) {
  std::vector<std::string> out;
  out.reserve(lines.size());
  for (std::string& line : lines) {
    if (columns(line) <= width) {
      out.push_back(std::move(line));
      continue;
    }
    std::string piece;
    int used = 0;
    std::size_t i = 0;
    while (i < line.size()) {
      const std::size_t start = i;
      const int w = platform::char_width(platform::next_utf8(line, i));
      if (used > 0 && used + w > width) {
        out.push_back(std::move(piece));
        piece.clear();
        used = 0;
      }
      piece.append(line, start, i - start);
      used += w;
    }
    if (!piece.empty()) out.push_back(std::move(piece));
  }
  lines = std::move(out);
}

std::string fitted(std::string_view text, int width) {
  std::string out(text);
  int w = columns(text);
  if (w < width) out.append(static_cast<std::size_t>(width - w), ' ');
  return out;
}

// Shares out extra columns one at a time over the columns that may take one.
template <typename Take>
void share_out(std::vector<int>& widths, long long extra, Take may_take) {
  bool any = true;
  while (extra > 0 && any) {
    any = false;
    for (std::size_t c = 0; c < widths.size() && extra > 0; ++c)
      if (may_take(c)) {
        ++widths[c];
        --extra;
        any = true;
      }
  }
}

bool TextRenderer::grid(const TableModel& table, const CDocElement& first, const CWinbrivnaDoc& document) {
  const int n = table.column_count;
  if (table.cells.empty() || n <= 0) return false;
  const bool border = table.border > 0;
  const int gap = border ? 3 : 2;
  const int overhead = border ? 3 * n + 1 : 2 * (n - 1);
  const int indent = indent_for(first);
  const int avail = width_ - indent;
  const int space = avail - overhead;
  if (space < n) return false;
  const auto columns_of = [n](const TableCell& cell) {
    return std::min(cell.column_span, n - cell.column);
  };

  // Each cell's narrowest (its longest word) and widest (no wrapping) text.
  std::vector<int> least(static_cast<std::size_t>(n), 0), most(static_cast<std::size_t>(n), 0);
  std::vector<std::pair<int, int>> wants(table.cells.size());
  for (std::size_t i = 0; i < table.cells.size(); ++i) {
    const TableCell& cell = table.cells[i];
    int high = widest(range_lines(document, cell.content, cell.nested_tables, table.depth, MAX_TEXT_WIDTH, true));
    int low = cell.nowrap ? high
                          : widest(range_lines(document, cell.content, cell.nested_tables, table.depth, 1, true));
    wants[i] = {low, std::max(low, high)};
  }
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < table.cells.size(); ++i) {
      const TableCell& cell = table.cells[i];
      const int span = columns_of(cell);
      if ((span == 1) != (pass == 0)) continue;
      const auto from = static_cast<std::size_t>(cell.column);
      for (auto* widths : {&least, &most}) {
        const int wanted = widths == &least ? wants[i].first : wants[i].second;
        long long have = static_cast<long long>(gap) * (span - 1);
        for (int k = 0; k < span; ++k) have += (*widths)[from + static_cast<std::size_t>(k)];
        if (wanted <= have) continue;
        const long long extra = wanted - have;
        for (int k = 0; k < span; ++k)
          (*widths)[from + static_cast<std::size_t>(k)] +=
              static_cast<int>(extra / span + (k < extra % span ? 1 : 0));
      }
    }
  long long sum_least = 0, sum_most = 0;
  for (int c = 0; c < n; ++c) {
    auto k = static_cast<std::size_t>(c);
    most[k] = std::max(most[k], least[k]);
    sum_least += least[k];
    sum_most += most[k];
  }

  // Too narrow to give each column a few characters: the rows of cells.
  if (sum_most > space && space < MIN_COLUMN * n) return false;

  // Column widths: as wide as the text wants when it fits; else the room
  // over the narrowest widths shared in proportion to what each wants more;
  // else the room shared by the narrowest widths, words cut.
  std::vector<int> widths(static_cast<std::size_t>(n));
  if (sum_most <= space) {
    widths = most;
  } else if (sum_least <= space) {
    const long long room = space - sum_least, more = sum_most - sum_least;
    long long used = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      widths[c] = least[c] + static_cast<int>((most[c] - least[c]) * room / more);
      used += widths[c];
    }
    share_out(widths, space - used, [&](std::size_t c) { return widths[c] < most[c]; });
  } else {
    long long weight = 0;
    for (int w : least) weight += std::max(w - MIN_COLUMN, 0);
    const long long room = space - static_cast<long long>(MIN_COLUMN) * n;
    long long used = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
      widths[c] = MIN_COLUMN + (weight > 0 ? static_cast<int>(std::max(least[c] - MIN_COLUMN, 0) * room / weight) : 0);
      used += widths[c];
    }
    share_out(widths, space - used, [](std::size_t) { return true; });
  }
  const auto cell_width = [&](const TableCell& cell) {
    int w = gap * (columns_of(cell) - 1);
    for (int k = 0; k < columns_of(cell); ++k) w += widths[static_cast<std::size_t>(cell.column + k)];
    return w;
  };

  // The cells at their widths, aligned in them.
  std::vector<std::vector<std::string>> text(table.cells.size());
  for (std::size_t i = 0; i < table.cells.size(); ++i) {
    const TableCell& cell = table.cells[i];
    const int w = std::max(cell_width(cell), 1);
    std::vector<std::string> lines = range_lines(document, cell.content, cell.nested_tables, table.depth, w, false);
    cut_lines(lines, w);
    Alignment alignment = cell.alignment;
    if (alignment == Alignment::Default) alignment = table.rows[static_cast<std::size_t>(cell.row)].alignment;
    if (alignment == Alignment::Default) alignment = cell.header ? Alignment::Center : Alignment::Left;
    if (alignment == Alignment::Center || alignment == Alignment::Right)
      for (std::string& line : lines) {
        const int free = w - columns(line);
        const int pad = alignment == Alignment::Center ? free / 2 : free;
        if (pad > 0) line.insert(0, static_cast<std::size_t>(pad), ' ');
      }
    text[i] = std::move(lines);
  }

  // Row heights: the tallest cell of each row; a cell over several rows
  // makes its last row taller when they are not tall enough for it.
  const std::size_t row_count = table.slots.size();
  std::vector<int> heights(row_count, 0);
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t i = 0; i < table.cells.size(); ++i) {
      const TableCell& cell = table.cells[i];
      if (cell.row_span < 1 || static_cast<std::size_t>(cell.row) >= row_count) continue;
      if ((cell.row_span == 1) != (pass == 0)) continue;
      const auto from = static_cast<std::size_t>(cell.row);
      const std::size_t to = std::min(from + static_cast<std::size_t>(cell.row_span), row_count);
      long long have = border ? static_cast<long long>(to - from - 1) : 0;
      for (std::size_t r = from; r < to; ++r) have += heights[r];
      const auto lines = static_cast<long long>(text[i].size());
      if (lines > have) heights[to - 1] += static_cast<int>(lines - have);
    }
  // The line of a cell shown on line `line` of grid row `row` (a border
  // line below the row when line is the row's height).
  const auto cell_line = [&](int index, std::size_t row, int line) -> std::string_view {
    const TableCell& cell = table.cells[static_cast<std::size_t>(index)];
    long long at = line;
    for (std::size_t r = static_cast<std::size_t>(cell.row); r < row; ++r) at += heights[r] + (border ? 1 : 0);
    const auto& lines = text[static_cast<std::size_t>(index)];
    return at < static_cast<long long>(lines.size()) ? std::string_view(lines[static_cast<std::size_t>(at)])
                                                    : std::string_view();
  };
  // The cell that starts at a slot, or -1.
  const auto starting = [&](std::size_t row, int column) {
    int index = table.cell_at(static_cast<int>(row), column);
    return index >= 0 && table.cells[static_cast<std::size_t>(index)].column == column ? index : -1;
  };

  int total = overhead;
  for (int w : widths) total += w;
  int shift = 0;
  if (table.alignment == Alignment::Center) shift = std::max(avail - total, 0) / 2;
  if (table.alignment == Alignment::Right) shift = std::max(avail - total, 0);
  const std::string prefix(static_cast<std::size_t>(indent + shift), ' ');

  end_block();
  want_blank_ = true;
  const auto put = [&](std::string line) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    emit(line.empty() ? line : prefix + line);
  };
  if (table.caption) {
    // The caption is centred over the table.
    for (std::string& line : range_lines(document, *table.caption, {}, table.depth, std::max(total, 1), false))
      put(std::move(line));
  }
  // A border line above row `row` (below the last row when row is the
  // count): "+" where cell edges meet it; cells that go on past it show
  // their text through it.
  const auto edge = [&](std::size_t r, int c) {
    if (r >= row_count) return false;
    const int left = table.cell_at(static_cast<int>(r), c - 1), right = table.cell_at(static_cast<int>(r), c);
    return left != right || left < 0;
  };
  const auto rule_line = [&](std::size_t row) {
    std::string line;
    bool last_text = false;
    for (int c = 0; c < n;) {
      int index = row > 0 && row < row_count ? starting(row - 1, c) : -1;
      const TableCell* cell = index >= 0 ? &table.cells[static_cast<std::size_t>(index)] : nullptr;
      const bool through = cell && cell->row + cell->row_span - 1 >= static_cast<int>(row);
      // The character where this column starts.
      char joint = '+';
      if (c == 0)
        joint = through ? '|' : '+';
      else if (through && last_text)
        joint = '|';
      else if (!through && !last_text)
        joint = (row > 0 && edge(row - 1, c)) || edge(row, c) ? '+' : '-';
      line += joint;
      if (through) {
        line += ' ';
        line += fitted(cell_line(index, row - 1, heights[row - 1]), cell_width(*cell));
        line += ' ';
        c += columns_of(*cell);
      } else {
        line.append(static_cast<std::size_t>(widths[static_cast<std::size_t>(c)] + 2), '-');
        ++c;
      }
      last_text = through;
    }
    line += last_text ? '|' : '+';
    put(std::move(line));
  };
  if (border) rule_line(0);
  for (std::size_t row = 0; row < row_count; ++row) {
    for (int l = 0; l < heights[row]; ++l) {
      std::string line = border ? "|" : "";
      for (int c = 0; c < n;) {
        int index = starting(row, c);
        if (index < 0) {
          // A cell from a row above that goes on through this one.
          int above = table.cell_at(static_cast<int>(row), c);
          if (above >= 0 && table.cells[static_cast<std::size_t>(above)].column == c) index = above;
        }
        std::string piece;
        int span = 1;
        if (index >= 0) {
          const TableCell& cell = table.cells[static_cast<std::size_t>(index)];
          span = columns_of(cell);
          piece = fitted(cell_line(index, row, l), cell_width(cell));
        } else {
          piece.assign(static_cast<std::size_t>(widths[static_cast<std::size_t>(c)]), ' ');
        }
        if (border) {
          line += ' ';
          line += piece;
          line += " |";
        } else {
          if (c > 0) line += "  ";
          line += piece;
        }
        c += span;
      }
      put(std::move(line));
    }
    if (border) rule_line(row + 1);
  }
  want_blank_ = true;
  return true;
}

}  // namespace

void render_text(const CWinbrivnaDoc& document, const TextOptions& options, const TextSink& sink) {
  TextRenderer renderer(std::clamp(options.width, MIN_TEXT_WIDTH, MAX_TEXT_WIDTH), sink);
  RangeTables tables{&document, {}};
  if (options.table_layout)
    for (std::size_t i = 0; i < document.tables().size(); ++i)
      if (document.tables()[i].parent_table < 0) tables.tables.push_back(static_cast<int>(i));
  ElementRange all;
  all.end = {static_cast<std::size_t>(-1), 0};
  all.from = document.first_element();
  renderer.run(all, tables);
  renderer.finish();
}

std::string render_text(const CWinbrivnaDoc& document, const TextOptions& options) {
  std::string text;
  render_text(document, options, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace brivna::html
