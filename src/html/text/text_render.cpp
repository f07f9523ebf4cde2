#include "html/text/text_render.h"

#include <algorithm>
#include <array>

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

class TextRenderer {
 public:
  TextRenderer(const TextOptions& options, const TextSink& sink)
      : width_(std::clamp(options.width, MIN_TEXT_WIDTH, MAX_TEXT_WIDTH)), sink_(sink) {}

  void element(const CDocElement& e) {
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
    } else if (collapses(e)) {
      words(e.text, e);
    } else {
      preformatted(e.text, e);
    }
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
    if (e.list_depth > 0) indent += INDENT_STEP * (in_term_ ? e.list_depth - 1 : e.list_depth);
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
    if (line_wraps_ && shifted) {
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

  int width_;
  const TextSink& sink_;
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

}  // namespace

void render_text(const CWinbrivnaDoc& document, const TextOptions& options, const TextSink& sink) {
  TextRenderer renderer(options, sink);
  for (const CDocElement* e = document.first_element(); e; e = e->next) renderer.element(*e);
  renderer.finish();
}

std::string render_text(const CWinbrivnaDoc& document, const TextOptions& options) {
  std::string text;
  render_text(document, options, [&text](std::string_view piece) { text += piece; });
  return text;
}

}  // namespace brivna::html
