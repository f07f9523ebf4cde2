// A parsed document: its element chain, title, base and colours, the forms
// and images it refers to, and the editing operations the HTML builder
// drives while the page arrives.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/model/doc_element.h"
#include "html/model/form_records.h"
#include "html/model/image_record.h"
#include "html/model/table_model.h"
#include "platform/settings_store.h"

namespace brivna::retrieval {
struct Anchor;
}

namespace brivna::html {

struct DocHandle;

struct ListCounter {
  int next = 1;  // the number of the next item
};

struct DocColor {
  platform::Colour value = 0;
  bool set = false;
};
struct DocColors {
  DocColor background, text, link, visited_link;
};

// What an IMG (or an image input, or a BODY background) asks for.
struct ImageRequest {
  std::string source;  // already resolved
  ImageAlignment alignment = ImageAlignment::Bottom;
  bool ismap = false;
  std::optional<std::string> alt;
  int width = 0, height = 0;
  std::optional<std::string> cryptopts, dn, nonce;
  int border = 4;
  int reveal_direction = 0;
  bool alt_without_link = false;  // image inputs
  FormRecord* form = nullptr;     // image inputs: their form and NAME
  std::string input_name;
};

// What an INPUT, SELECT or TEXTAREA makes.
struct ControlRequest {
  int type = 0;
  std::string name, value;
  bool checked = false;
  int size = 20;
  int max_length = -1;
  ImageAlignment alignment = ImageAlignment::Bottom;
};

constexpr int FIRST_CONTROL_IDENTIFIER = 20000;

class CWinbrivnaDoc {
 public:
  CWinbrivnaDoc(retrieval::Anchor* anchor, std::string address);
  ~CWinbrivnaDoc();
  CWinbrivnaDoc(const CWinbrivnaDoc&) = delete;
  CWinbrivnaDoc& operator=(const CWinbrivnaDoc&) = delete;

  // --- What the layout and the view read.
  retrieval::Anchor* anchor() const { return anchor_; }
  const std::string& address() const { return address_; }
  const std::string& title() const { return title_; }
  const CDocElement* first_element() const { return first_; }
  CDocElement* first_element() { return first_; }
  std::size_t element_count() const { return element_count_; }
  bool searchable() const { return searchable_; }
  // The character set the document's bytes were read in ("utf-8",
  // "windows-1252" ...): its forms submit in it. Its text is UTF-8 whatever
  // this says.
  const std::string& charset() const { return charset_; }
  void set_charset(std::string name) { charset_ = std::move(name); }
  // Newest first.
  const std::deque<std::unique_ptr<FormRecord>>& forms() const { return forms_; }
  const std::vector<std::unique_ptr<ImageRecord>>& images() const { return images_; }
  const DocColors& colors() const { return colors_; }
  ImageRecord* background_image() const { return background_image_; }
  // Set once BODY gave colours: the background colour, or the default grey.
  std::optional<platform::Colour> background_brush() const { return background_brush_; }
  // The colour of a link: the page's LINK or VLINK when it set one and no
  // background picture is still arriving, else the user's.
  platform::Colour link_colour(bool visited) const;
  // The next window identifier for a form control.
  int next_control_identifier() { return control_identifier_++; }
  const TextStyle* current_style() const { return current_style_; }
  const LinkTarget& current_link() const { return current_link_; }
  DocHandle* handle() const { return handle_.get(); }
  void keep_handle(std::unique_ptr<DocHandle> handle);
  // The text the document was built from, as the source window shows it
  // (CR LF line ends); "" when none was kept. A document shown again from
  // memory shows its own source, not that of the last one read.
  const std::string& source_text() const { return source_text_; }
  void keep_source_text(std::string text) { source_text_ = std::move(text); }

  // Counts the builder's edits: a layout of a document still arriving is
  // stale once this differs from what it was when the layout ran (the
  // text the layout points into may have moved).
  std::uint64_t revision() const { return revision_; }

  // --- The editing operations of the builder.
  void begin(const TextStyle* normal);
  void begin_anchor(LinkTarget href, std::optional<std::string> name,
                    std::optional<std::string> cryptopts, std::optional<std::string> dn,
                    std::optional<std::string> nonce);
  void end_anchor();
  // An element's ID: the place where the next output goes becomes a
  // target of "#id". The first of equal IDs counts.
  void mark_target(std::string id);
  // The element a fragment names: the first, in document order, that an
  // anchor NAME or an ID names so. The element may hold nothing itself (an
  // empty heading): the place is then that of the first element after it
  // that shows anything. nullptr when none does.
  const CDocElement* fragment_target(std::string_view fragment) const;
  void set_style(const TextStyle* style, Alignment alignment);
  void paragraph_break(Alignment alignment);
  // Without an alignment the element keeps its own.
  void line_break(std::optional<Alignment> alignment);
  // BR and the line feeds of preformatted text: each ends the line, and one
  // that follows another directly leaves an empty line.
  void new_line();
  // The start or end of a block (DIV and its kin): the line ends, unless a
  // table cell starts here, which keeps its row.
  void block_break();
  // Starts the next table cell of a row; a line break just before it (the
  // end of a block, BR) would break the row, and goes.
  void cell_break();
  void rule(const RuleInfo& info, Alignment alignment);
  void set_font_flag(std::uint16_t flag, bool on);
  // The element side of lists; the builder keeps the kinds of the open lists.
  void begin_list(ListKind kind, int first_number);
  void end_list(ListKind enclosing_kind);
  void list_item(ItemKind item_kind);
  int list_depth() const { return current_ ? current_->list_depth : 0; }
  void append_character(char c);
  void append_text(std::string_view text);
  // A run of received text; line feeds become spaces when asked (outside
  // preformatted elements).
  void append_run(std::string_view text, bool line_feed_as_space);
  void set_colour(DocColor DocColors::*which, platform::Colour value);
  void set_background_image(ImageRequest request);
  void make_background_brush();
  void set_title(std::string title);
  void set_searchable() { searchable_ = true; }
  FormRecord& begin_form(std::string action, bool post, int encoding,
                         std::optional<std::string> cryptopts, std::optional<std::string> dn,
                         std::optional<std::string> nonce);
  // The form that controls go to, or nullptr before any FORM.
  FormRecord* current_form() { return forms_.empty() ? nullptr : forms_.front().get(); }
  ControlRecord* add_control(const ControlRequest& request);
  ImageRecord* add_image(ImageRequest request);

  // --- Tables, in the order their start tags came (a table before the
  // tables nested in it). The builder fills them beside the chain.
  const std::vector<TableModel>& tables() const { return tables_; }
  std::vector<TableModel>& tables() { return tables_; }
  // Where the next output goes: the start of the current element while it
  // holds nothing but white space (a break would empty it), else past its
  // text, or past an object or rule it holds.
  OutputPlace output_place() const;

 private:
  // An element for output: the current one while it is still empty, else a
  // new one. reuse_blank: a current element holding nothing but white space
  // in a collapsing style is emptied and used again (breaks, styles, lists).
  CDocElement& fresh_element(bool reuse_blank);
  // The element that a line, paragraph, cell or list break goes on.
  CDocElement& break_element();
  CDocElement& append_element();
  // The ALT element of an image: not in the chain.
  std::unique_ptr<CDocElement> detached_element() const;

  retrieval::Anchor* anchor_;
  std::string address_;
  std::string title_;
  char last_character_ = ' ';
  std::uint64_t revision_ = 0;
  std::string run_scratch_;  // append_run's gathering place, kept for its room
  // Elements are made in blocks: a page has thousands of them.
  static constexpr std::size_t ELEMENT_BLOCK = 64;
  std::vector<std::unique_ptr<CDocElement[]>> element_blocks_;
  std::size_t element_count_ = 0;
  CDocElement* first_ = nullptr;
  CDocElement* current_ = nullptr;
  CDocElement* previous_ = nullptr;  // the element before current_
  // The element the last BR or preformatted line feed started, while no
  // other break has come since.
  CDocElement* line_fed_ = nullptr;
  LinkTarget current_link_;
  const TextStyle* current_style_ = nullptr;
  bool searchable_ = false;
  std::string charset_ = "windows-1252";
  std::deque<std::unique_ptr<FormRecord>> forms_;
  int control_identifier_ = FIRST_CONTROL_IDENTIFIER;
  std::vector<ListCounter> list_counters_;
  DocColors colors_;
  std::vector<std::unique_ptr<ImageRecord>> images_;
  ImageRecord* background_image_ = nullptr;
  std::optional<platform::Colour> background_brush_;
  std::unique_ptr<DocHandle> handle_;
  std::string source_text_;
  // The places IDs name, in the order they came.
  std::vector<std::pair<std::string, const CDocElement*>> targets_;
  std::vector<TableModel> tables_;
};

}  // namespace brivna::html
