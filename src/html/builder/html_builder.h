// The HTML document builder: the structured stream behind the lexer. It
// turns text, tags and entities into a CWinbrivnaDoc. A builder made for
// display hands its document to the document list when it ends; one made
// for a text conversion writes the document's text into its output stream.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "html/builder/builder_attributes.h"
#include "html/builder/style_stack.h"
#include "html/lexer/structured_stream.h"
#include "html/model/doc_handle.h"
#include "html/model/winbrivna_doc.h"
#include "html/text/text_render.h"

namespace brivna::retrieval {
struct Anchor;
}

namespace brivna::html {

// The certificate and crypto-option blocks of a page, for secure HTTP.
enum class SecureBlock { Certificates, CryptOptions };
// Installed by the secure-HTTP layer: takes a block (FMT or NAME, and its
// text); false when it cannot read it. Without one, blocks are dropped.
using SecureBlockHandler = std::function<bool(SecureBlock kind, std::string_view name,
                                              std::string_view text, retrieval::Anchor* anchor)>;
extern SecureBlockHandler secure_block_handler;
// Shown when the handler refuses a block.
constexpr const char* CERT_ERROR_TEXT = "Error reading cert info!";

// The document a builder for display is building now (the newest such
// builder's), until the builder finishes it: a window may show it while it
// arrives. nullptr when none is being built.
CWinbrivnaDoc* document_in_progress();

class HtmlBuilder final : public StructuredStream {
 public:
  // For display: the document goes to the document list at the end.
  explicit HtmlBuilder(retrieval::Anchor* anchor);
  // For a text conversion: the document's text goes into output at the end.
  HtmlBuilder(retrieval::Anchor* anchor, retrieval::StreamPtr output, TextOptions options);
  ~HtmlBuilder() override;

  // Finishes the document (see finish()): LoadStatus::done, or for a text
  // conversion the failure of the output (a sink that could not write the
  // text).
  retrieval::LoadStatus abort() override;
  // The document is built in memory: text and elements are always taken
  // (LoadStatus::ok); its size limit is the lexer's to watch.
  retrieval::LoadStatus put_character(char c) override;
  retrieval::LoadStatus put_string(std::string_view text) override;
  retrieval::LoadStatus write(const char* data, std::size_t length) override;
  const char* class_name() const override { return "text/html"; }
  retrieval::LoadStatus start_element(int element, const bool* present,
                                      const char* const* values) override;
  retrieval::LoadStatus end_element(int element) override;
  retrieval::LoadStatus element_id(std::string_view id) override;
  std::string_view entity_text(int entity) override;

  // The C-comment conversion wraps prose in comments and leaves
  // preformatted text outside them.
  void set_comment_strings(std::string start, std::string end);
  // The document so far; nullptr before the first output.
  CWinbrivnaDoc* document_so_far() const { return document_.get(); }
  // The character set the text was decoded from, for the document record.
  void set_charset(std::string_view name);

 private:
  CWinbrivnaDoc& document();
  std::string base_address() const;
  std::string resolve_image_source(std::string_view source) const;
  Alignment inherited_alignment() const { return styles_.innermost().alignment; }
  CharacterMode mode_for(int element) const;
  void to_form_text(char c, CharacterMode mode);
  void take_text(const char* data, std::size_t length);

  // Start-tag actions; each returns the alignment for the style stack.
  Alignment start_action(int element, const TagAttributes& attributes);
  void start_anchor(const TagAttributes& attributes);
  void start_body(const TagAttributes& attributes);
  void start_rule(const TagAttributes& attributes);
  void start_image(const TagAttributes& attributes);
  void start_input(const TagAttributes& attributes);
  void start_form(const TagAttributes& attributes);
  void start_select(const TagAttributes& attributes);
  void start_option(const TagAttributes& attributes);
  void start_list(int element, const TagAttributes& attributes);
  void start_table_part(int element, const TagAttributes& attributes);
  // The table model beside the chain, built with the document.
  TableModelBuilder& table_model();
  void start_table_model_part(int element, const TagAttributes& attributes);
  void end_action(int element);
  void end_table_part(int element);
  void end_secure_block(SecureBlock kind);
  void end_textarea();

  void begin_list(ListKind kind, int first_number);
  void end_list(ListKind kind);
  void list_item(ItemKind item_kind);
  void close_cell();
  void open_row(const TableRow& row = {});

  // Delivers the document, or writes its text into the output and ends
  // the output; the output's status when it failed, else done. Once only:
  // later calls give done.
  retrieval::LoadStatus finish();

  retrieval::Anchor* anchor_;
  std::unique_ptr<DocHandle> handle_;
  std::unique_ptr<CWinbrivnaDoc> document_;
  retrieval::StreamPtr output_;
  std::optional<TextOptions> text_options_;  // set for text conversions
  std::string collection_;
  std::optional<std::string> comment_start_, comment_end_;
  const TextStyle* normal_;
  StyleStack styles_;
  std::string textarea_name_;
  int textarea_columns_ = 20;
  int textarea_rows_ = 1;
  std::string secure_name_;
  // Per-document state of lists, tables and selects.
  std::vector<ListKind> list_types_;
  int table_depth_ = 0;
  bool row_open_ = false;
  int cells_in_row_ = 0;
  bool data_cell_open_ = false;
  bool header_cell_open_ = false;
  bool inside_select_ = false;
  std::unique_ptr<TableModelBuilder> table_model_;
  bool link_recorded_ = false;
  // The base the links are written against, shared by them while it stays.
  std::shared_ptr<const std::string> link_base_;
  std::string charset_;
  bool finished_ = false;
};

}  // namespace brivna::html
