// The operations through which the builder fills a document's chain.
//
// The model. Output goes into the current element, the last of the chain.
// An operation that changes how the text that follows looks (a break, a
// style, a font flag, a link, a list, an object) first makes sure that the
// current element is fresh: one that holds nothing yet is used as it is; one
// that holds text, an object or a rule is followed by a new element, which
// copies the alignment, font flags and list position of the one before and
// takes the current style and link. Breaks, lists and a style that breaks
// also empty and reuse an element holding nothing but white space in a
// collapsing style, so that the white space between blocks leaves no
// element behind.
//
// White space. In a collapsing style tabs and line feeds are dropped, a
// carriage return is a space, and a space after a space or after a break is
// dropped. In preformatted text carriage returns are dropped and every line
// feed starts a new element with a line break before it.
#include <algorithm>
#include <array>

#include "html/model/winbrivna_doc.h"

namespace brivna::html {

namespace {

bool blank(const std::string& text) {
  return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool collapses(const TextStyle* style) { return style == nullptr || style->collapse; }

// The characters that need more than appending: white space.
struct WhiteSpace {
  std::array<bool, 256> is{};
  constexpr WhiteSpace() { is[' '] = is['\t'] = is['\r'] = is['\n'] = true; }
};
constexpr WhiteSpace WHITE_SPACE;

bool white_space(char c) { return WHITE_SPACE.is[static_cast<unsigned char>(c)]; }

void set_break(CDocElement& element, int kind) {
  if (kind == BREAK_PARAGRAPH) element.paragraph_break_before = true;
  if (kind == BREAK_LINE) element.line_break_before = true;
}

}  // namespace

CDocElement& CWinbrivnaDoc::append_element() {
  ++revision_;
  // Default-initialised: the members' own initialisers suffice.
  if (element_count_ % ELEMENT_BLOCK == 0)
    element_blocks_.emplace_back(new CDocElement[ELEMENT_BLOCK]);
  CDocElement* element = &element_blocks_.back()[element_count_++ % ELEMENT_BLOCK];
  if (current_) {
    element->alignment = current_->alignment;
    element->font_flags = current_->font_flags;
    element->list_depth = current_->list_depth;
    element->list_kind = current_->list_kind;
  }
  element->style = current_style_;
  element->href = current_link_;
  if (current_)
    current_->next = element;
  else
    first_ = element;
  previous_ = current_;
  current_ = element;
  return *element;
}

CDocElement& CWinbrivnaDoc::fresh_element(bool reuse_blank) {
  ++revision_;
  if (!current_ || current_->has_content()) {
    if (current_ && reuse_blank && !current_->has_object() && !current_->rule &&
        collapses(current_->style) && blank(current_->text)) {
      current_->text.clear();
      return *current_;
    }
    return append_element();
  }
  return *current_;
}

CDocElement& CWinbrivnaDoc::break_element() {
  line_fed_ = nullptr;
  // White space after a break is dropped.
  last_character_ = ' ';
  return fresh_element(true);
}

std::unique_ptr<CDocElement> CWinbrivnaDoc::detached_element() const {
  auto element = std::make_unique<CDocElement>();
  if (current_) {
    element->font_flags = current_->font_flags;
    element->list_depth = current_->list_depth;
    element->list_kind = current_->list_kind;
  }
  element->style = current_style_;
  return element;
}

void CWinbrivnaDoc::begin(const TextStyle* normal) {
  current_link_.reset();
  current_style_ = normal;
}

void CWinbrivnaDoc::begin_anchor(LinkTarget href, std::optional<std::string> name,
                                 std::optional<std::string> cryptopts,
                                 std::optional<std::string> dn, std::optional<std::string> nonce) {
  CDocElement& element = fresh_element(false);
  element.href = std::move(href);
  element.name = rare_text(std::move(name));
  // An element still empty is used again: what an earlier anchor put on
  // it goes.
  element.security = cryptopts || dn || nonce
                         ? std::make_unique<const LinkSecurity>(LinkSecurity{
                               std::move(cryptopts), std::move(dn), std::move(nonce)})
                         : nullptr;
  current_link_ = element.href;
}

void CWinbrivnaDoc::mark_target(std::string id) {
  if (id.empty()) return;
  targets_.emplace_back(std::move(id), &fresh_element(false));
}

const CDocElement* CWinbrivnaDoc::fragment_target(std::string_view fragment) const {
  const CDocElement* by_id = nullptr;
  for (const auto& [name, element] : targets_)
    if (name == fragment) {
      by_id = element;
      break;
    }
  for (const CDocElement* e = first_; e; e = e->next) {
    if (e == by_id) return e;
    if (e->name && *e->name == fragment) return e;
  }
  return by_id;
}

void CWinbrivnaDoc::end_anchor() {
  current_link_.reset();
  fresh_element(false).href.reset();
}

void CWinbrivnaDoc::paragraph_break(Alignment alignment) {
  CDocElement& element = break_element();
  element.paragraph_break_before = true;
  element.alignment = alignment;
}

void CWinbrivnaDoc::line_break(std::optional<Alignment> alignment) {
  CDocElement& element = break_element();
  element.line_break_before = true;
  if (alignment) element.alignment = *alignment;
}

void CWinbrivnaDoc::new_line() {
  // Only a line feed right after another one leaves an empty line, in an
  // element of its own. After any other break (a list item, the end of a
  // list or of CENTER, the start of PRE) the line has ended already.
  bool again = current_ && current_ == line_fed_ && !current_->has_content();
  if (again) append_element();
  line_break(std::nullopt);
  line_fed_ = current_;
}

void CWinbrivnaDoc::block_break() {
  CDocElement& element = break_element();
  if (!element.cell_break_before) element.line_break_before = true;
}

OutputPlace CWinbrivnaDoc::output_place() const {
  OutputPlace place;
  if (!current_) return place;
  place.element = current_;
  place.element_index = element_count_ - 1;
  place.position.element = place.element_index;
  if (current_->has_object() || current_->rule)
    ++place.position.element;
  else if (!(collapses(current_->style) && blank(current_->text)))
    place.position.offset = current_->text.size();
  return place;
}

void CWinbrivnaDoc::cell_break() {
  CDocElement& element = break_element();
  element.cell_break_before = true;
  element.line_break_before = false;
}

void CWinbrivnaDoc::set_style(const TextStyle* style, Alignment alignment) {
  if (!style) return;
  bool breaks = style->break_before != BREAK_NONE ||
                (current_style_ && current_style_->break_after != BREAK_NONE);
  if (breaks) paragraph_break(alignment);
  CDocElement* before = current_;
  // Without a break, white space already received belongs to the running
  // text ("<tt>a</tt> or"): it is kept.
  CDocElement& element = fresh_element(breaks);
  // The element just finished: the one before, when the current one was
  // still empty and is used again.
  const CDocElement* finished = &element == before ? previous_ : before;
  if (finished && finished->style) set_break(element, finished->style->break_after);
  element.style = style;
  element.href = current_link_;
  set_break(element, style->break_before);
  if (style->break_before != BREAK_NONE) element.alignment = alignment;
  current_style_ = style;
  // Only a break starts the text afresh; the end of a phrase does not eat
  // the space that follows it.
  if (element.paragraph_break_before || element.line_break_before) last_character_ = ' ';
}

void CWinbrivnaDoc::rule(const RuleInfo& info, Alignment alignment) {
  CDocElement& element = fresh_element(false);
  Alignment alignment_before = element.alignment;
  element.rule = std::make_unique<RuleInfo>(info);
  element.alignment = alignment;
  // The rule's own alignment is not the text's that follows.
  append_element().alignment = alignment_before;
  last_character_ = ' ';
}

void CWinbrivnaDoc::set_font_flag(std::uint16_t flag, bool on) {
  CDocElement& element = fresh_element(false);
  if (on)
    element.font_flags |= flag;
  else
    element.font_flags &= static_cast<std::uint16_t>(~flag);
}

void CWinbrivnaDoc::begin_list(ListKind kind, int first_number) {
  CDocElement& element = break_element();
  element.line_break_before = true;
  element.list_kind = kind;
  std::size_t depth = static_cast<std::size_t>(element.list_depth);
  if (list_counters_.size() < depth) list_counters_.resize(depth);
  list_counters_.insert(list_counters_.begin() + static_cast<std::ptrdiff_t>(depth),
                        ListCounter{first_number});
  ++element.list_depth;
}

void CWinbrivnaDoc::end_list(ListKind enclosing_kind) {
  CDocElement& element = break_element();
  element.line_break_before = true;
  element.list_kind = enclosing_kind;
  element.list_depth = std::max(element.list_depth - 1, 0);
  if (element.list_depth == 0) element.paragraph_break_before = true;
  std::size_t depth = static_cast<std::size_t>(element.list_depth);
  if (depth < list_counters_.size())
    list_counters_.erase(list_counters_.begin() + static_cast<std::ptrdiff_t>(depth));
}

void CWinbrivnaDoc::list_item(ItemKind item_kind) {
  CDocElement& element = break_element();
  element.line_break_before = true;
  std::size_t depth = static_cast<std::size_t>(std::max(element.list_depth, 1));
  if (list_counters_.size() < depth) list_counters_.resize(depth);
  ListCounter& counter = list_counters_[depth - 1];
  element.item_number = counter.next;
  element.item_kind = item_kind;
  // Counting stops at the largest number rather than wrapping round.
  if (counter.next < INT32_MAX) ++counter.next;
}

void CWinbrivnaDoc::append_character(char c) {
  ++revision_;
  if (collapses(current_style_)) {
    if (c == '\t' || c == '\n') return;
    if (c == '\r') c = ' ';
    if (c == ' ' && last_character_ == ' ') return;
  } else {
    if (c == '\r') return;
    if (c == '\n') {
      new_line();
      return;
    }
  }
  if (!current_ || current_->has_object() || current_->rule) append_element();
  current_->text.push_back(c);
  last_character_ = c;
}

void CWinbrivnaDoc::append_text(std::string_view text) {
  for (char c : text) append_character(c);
}

void CWinbrivnaDoc::append_run(std::string_view text, bool line_feed_as_space) {
  ++revision_;
  if (collapses(current_style_)) {
    // The run with its white space collapsed as append_character would,
    // gathered first and added to the element in one piece: the element's
    // text then grows once a run, not once a word.
    std::string& out = run_scratch_;
    out.clear();
    char last = last_character_;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = at;
      while (end < text.size() && !white_space(text[end])) ++end;
      if (end > at) {
        out.append(text.data() + at, end - at);
        last = text[end - 1];
        at = end;
        continue;
      }
      char c = text[at++];
      if (c == '\n' && line_feed_as_space) c = ' ';
      if (c == '\t' || c == '\n') continue;
      if (c == '\r') c = ' ';
      if (c == ' ' && last == ' ') continue;
      out.push_back(c);
      last = c;
    }
    if (out.empty()) return;
    if (!current_ || current_->has_object() || current_->rule) append_element();
    current_->text += out;
    last_character_ = last;
    return;
  }
  std::size_t at = 0;
  while (at < text.size()) {
    // Characters other than white space go in as a span.
    std::size_t end = at;
    while (end < text.size() && !white_space(text[end])) ++end;
    if (end > at) {
      if (!current_ || current_->has_object() || current_->rule) append_element();
      current_->text.append(text.data() + at, end - at);
      last_character_ = text[end - 1];
      at = end;
      continue;
    }
    char c = text[at++];
    append_character(c == '\n' && line_feed_as_space ? ' ' : c);
  }
}

void CWinbrivnaDoc::set_colour(DocColor DocColors::*which, platform::Colour value) {
  colors_.*which = {value, true};
}

void CWinbrivnaDoc::set_background_image(ImageRequest request) {
  auto image = std::make_unique<ImageRecord>();
  image->source = std::move(request.source);
  image->cryptopts = std::move(request.cryptopts);
  image->dn = std::move(request.dn);
  image->nonce = std::move(request.nonce);
  background_image_ = image.get();
  images_.push_back(std::move(image));
}

// Only a BGCOLOR makes a brush: without one the page has the view's colour.
void CWinbrivnaDoc::make_background_brush() {
  if (colors_.background.set) background_brush_ = colors_.background.value;
}

void CWinbrivnaDoc::set_title(std::string title) { title_ = std::move(title); }

FormRecord& CWinbrivnaDoc::begin_form(std::string action, bool post, int encoding,
                                      std::optional<std::string> cryptopts,
                                      std::optional<std::string> dn,
                                      std::optional<std::string> nonce) {
  auto form = std::make_unique<FormRecord>();
  form->action = std::move(action);
  form->post = post;
  form->encoding = encoding;
  form->cryptopts = std::move(cryptopts);
  form->dn = std::move(dn);
  form->nonce = std::move(nonce);
  forms_.push_front(std::move(form));
  return *forms_.front();
}

ControlRecord* CWinbrivnaDoc::add_control(const ControlRequest& request) {
  FormRecord* form = current_form();
  if (!form) return nullptr;
  ControlRecord& control = form->add_control(request.type);
  control.name = request.name;
  control.value = request.value;
  control.checked = request.checked;
  control.size = request.size;
  control.max_length = request.max_length;
  control.alignment = request.alignment;
  CDocElement& element = fresh_element(false);
  element.kind = ElementControl;
  element.control = &control;
  element.style = current_style_;
  element.href = current_link_;
  return &control;
}

ImageRecord* CWinbrivnaDoc::add_image(ImageRequest request) {
  auto image = std::make_unique<ImageRecord>();
  image->source = std::move(request.source);
  image->alignment = request.alignment;
  image->ismap = request.ismap;
  image->width = request.width;
  image->height = request.height;
  image->cryptopts = std::move(request.cryptopts);
  image->dn = std::move(request.dn);
  image->nonce = std::move(request.nonce);
  image->border = request.border;
  image->reveal_direction = request.reveal_direction;
  image->form = request.form;
  image->input_name = std::move(request.input_name);
  CDocElement& element = fresh_element(false);
  element.kind = ElementImage;
  element.image = image.get();
  element.style = current_style_;
  element.href = current_link_;
  if (request.alt && !request.alt->empty()) {
    image->alt = detached_element();
    image->alt->text = "{" + *request.alt + "}";
    image->alt->font_flags = element.font_flags;
    image->alt->list_depth = element.list_depth;
    image->alt->list_kind = element.list_kind;
    if (!request.alt_without_link) image->alt->href = current_link_;
    if (image->alt->href && request.ismap)
      image->alt->href = std::make_shared<const Link>(image->alt->href->address() + "?0,0");
  }
  images_.push_back(std::move(image));
  return images_.back().get();
}

}  // namespace brivna::html
