#include "html/text/text_render.h"

#include <algorithm>
#include <array>

#include "html/model/form_records.h"
#include "html/model/image_record.h"
#include "html/model/list_markers.h"
#include "html/model/winbrivna_doc.h"
#include "platform/messages.h"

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

std::string padded(std::string text, int size, char fill) {
  if (static_cast<int>(text.size()) < size) text.append(static_cast<std::size_t>(size) - text.size(), fill);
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
      return bracketed(padded(std::string(control.value.size(), '*'), std::min(control.size, FIELD), '_'));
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
  explicit TextRenderer(const TextOptions& options)
      : width_(std::clamp(options.width, MIN_TEXT_WIDTH, MAX_TEXT_WIDTH)) {}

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

  std::string finish() {
    end_block();
    return std::move(out_);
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
    line_alignment_ = e.alignment;
    line_wraps_ = wraps(e);
    line_open_ = true;
    if (int level = heading_level(e)) heading_ = level;
    space_pending_ = cell_pending_ = false;
  }

  bool line_has_text() const { return line_.size() > line_indent_; }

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
    if (line_has_text() && wraps(e) &&
        line_.size() + sep.size() + word_.size() > static_cast<std::size_t>(width_)) {
      finish_line();
      start_line(e);
      sep = {};
    }
    line_ += sep;
    line_ += word_;
    word_.clear();
    space_pending_ = cell_pending_ = false;
  }

  void words(std::string_view text, const CDocElement& e) {
    for (char c : text) {
      if (c == ' ') {
        place_word();
        space_pending_ = true;
      } else if (!control_character(c)) {
        if (word_.empty()) word_element_ = &e;
        word_.push_back(c);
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
    line_ += separator();
    space_pending_ = cell_pending_ = false;
    for (char c : text) {
      if (c == '\t') {
        std::size_t column = line_.size() - line_indent_;
        line_.append(TAB_STOP - column % TAB_STOP, ' ');
      } else if (!control_character(c)) {
        line_.push_back(c);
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
    while (line_.size() > line_indent_ && line_.back() == ' ') line_.pop_back();
    if (!line_has_text()) return;
    std::size_t text_length = line_.size() - line_indent_;
    bool shifted = line_alignment_ == Alignment::Center || line_alignment_ == Alignment::Right;
    if (line_wraps_ && shifted) {
      int free = width_ - static_cast<int>(line_.size());
      int pad = line_alignment_ == Alignment::Center ? free / 2 : free;
      if (pad > 0) line_.insert(line_indent_, static_cast<std::size_t>(pad), ' ');
    }
    if (heading_ && text_length >= underline_length_) {
      underline_length_ = text_length;
      underline_from_ = line_.size() - text_length;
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
    if (out_.empty() && line.empty()) return;
    if (want_blank_ && !out_.empty() && !last_blank_) out_ += '\n';
    want_blank_ = false;
    out_ += line;
    out_ += '\n';
    last_blank_ = line.empty();
  }

  int width_;
  std::string out_;
  bool last_blank_ = false;
  bool want_blank_ = false;
  std::string line_;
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

// Unicode of 0x80-0x9F in Windows-1252; 0 where the code names nothing.
constexpr std::array<char32_t, 32> HIGH_CONTROLS = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

std::string render_text(const CWinbrivnaDoc& document, const TextOptions& options) {
  TextRenderer renderer(options);
  for (const CDocElement* e = document.first_element(); e; e = e->next) renderer.element(*e);
  std::string text = renderer.finish();
  return options.utf8 ? windows1252_to_utf8(text) : text;
}

std::string windows1252_to_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out.push_back(c);
    } else if (u < 0xA0) {
      char32_t code = HIGH_CONTROLS[u - 0x80];
      append_utf8(out, code ? code : U'?');
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

}  // namespace brivna::html
