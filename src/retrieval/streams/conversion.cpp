/*
 * Maintains the conversion table that build_stream_stack searches to turn a document of one type
 * into another. The table is built lazily: first the built-in rows whose converters have been
 * supplied, then one row per viewer in the settings. Supplying any converter clears the rows, so
 * the next lookup rebuilds them. A presentation for the wildcard type is kept apart as the default
 * presentation. When no row fits and no sink is given, the user is asked whether to save the
 * document or show it as text.
 */
#include "retrieval/streams/conversion.h"

#include <array>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "platform/settings_record.h"
#include "retrieval/hooks.h"
#include "retrieval/local/run_command.h"

namespace brivna::retrieval {

namespace {

// Indexed by BuiltinRow; a row takes part only once provide_converter has supplied its converter.
// A target of "*" means the converter receives the wanted type itself.
constexpr std::array<BuiltinRowInfo, static_cast<size_t>(BuiltinRow::Count)> ROWS = {{
    {"www/mime", "*", 1.0},
    {"application/http", "*", 1.0},
    {"application/binary", "*", 1.0},
    {"application/x-velkbrivna-hotlist", "*", 1.0},
    {"application/x-ms-executable", "*", 1.0},
    {"image/gif", "www/inline_img", 1.0},
    {"image/gif", "www/present", 1.0},
    {"image/x-xbitmap", "www/inline_img", 1.0},
    {"image/x-xbitmap", "www/present", 1.0},
    {"image/x-png", "www/inline_img", 1.0},
    {"image/x-png", "www/present", 1.0},
    {"image/png", "www/inline_img", 1.0},
    {"image/png", "www/present", 1.0},
    {"image/x-gif24", "www/inline_img", 1.0},
    {"image/x-gif24", "www/present", 1.0},
    {"image/jpeg", "www/inline_img", 1.0},
    {"image/jpeg", "www/present", 1.0},
    {"application/shttp", "*", 1.0},
    {"audio/basic", "www/present", 1.0},
    {"audio/x-aiff", "www/present", 1.0},
    {"text/html", "text/x-c", 0.5},
    {"text/html", "text/plain", 0.5},
    {"text/html", "www/present", 1.0},
    {"text/plain", "text/html", 1.0},
    {"text/plain", "www/present", 1.0},
}};

struct Table {
  std::array<Converter, ROWS.size()> builtin;
  Converter registered_viewer;
  Converter presentation;
  std::vector<Conversion> rows;
  std::optional<Conversion> default_presentation;
};

Table& table() {
  static Table t;
  return t;
}

void register_viewer_rows() {
  const auto* settings = platform::app().settings;
  if (!settings) return;
  for (const auto& viewer : settings->viewers) {
    // Overridden viewers add no row; registered ones add a row only when a registered-viewer
    // converter has been supplied.
    if (viewer.kind & platform::ViewerEntry::KIND_OVERRIDDEN) continue;
    if (viewer.kind != platform::ViewerEntry::KIND_REGISTERED) {
      std::string command = viewer.command;
      // An empty command stays empty (and is passed over below): with " %s"
      // it would start the downloaded file itself.
      if (!command.empty() && command.find('%') == std::string::npos) command += " %s";
      // A command "viewer" becomes "viewer %s"; a command already holding '%' is kept as it is.
      register_presentation(viewer.type, command, 1.0, 3.0, 0.0);
    } else if (table().registered_viewer) {
      register_conversion(viewer.type, "*", table().registered_viewer, 1.0, 0.0, 0.0);
    }
  }
}

// A viewer row that names no program is passed over for the next one.
bool skipped(const Conversion& row) { return row.command && !command_names_program(*row.command); }

// No row for the type: ask what to do with it.
StreamPtr ask_about_unknown_type(Atom from, Atom to, Anchor* anchor, bool ask_text) {
  using namespace platform;
  // With ask_text, one OK/Cancel question offers plain text. Otherwise Yes saves as binary, No
  // leads to a second question offering text, and Cancel gives up.
  if (ask_text) {
    if (show_message_by_number(MSG_SHOW_AS_TEXT, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
      return build_stream_stack(atom_for("text/plain"), to, nullptr, anchor, false);
  } else {
    int answer =
        show_message_formatted(MSG_SAVE_UNKNOWN_TYPE, MB_YESNOCANCEL | MB_ICONQUESTION, from->text);
    if (answer == IDYES)
      return build_stream_stack(atom_for("application/binary"), to, nullptr, anchor, false);
    if (answer == IDNO &&
        show_message_formatted(MSG_SHOW_UNKNOWN_AS_TEXT, MB_YESNO | MB_ICONQUESTION, from->text) ==
            IDYES)
      return build_stream_stack(atom_for("text/plain"), to, nullptr, anchor, false);
  }
  // Every refused choice ends the view's load and yields no stream.
  if (app().view_load_ended) app().view_load_ended();
  return nullptr;
}

}  // namespace


const BuiltinRowInfo& builtin_row_info(BuiltinRow row) { return ROWS[static_cast<size_t>(row)]; }

void provide_converter(BuiltinRow row, Converter converter) {
  table().builtin[static_cast<size_t>(row)] = std::move(converter);
  // Clearing the rows makes conversion_table rebuild them on next use, picking up the new
  // converter.
  table().rows.clear();
}

void provide_registered_viewer_converter(Converter converter) {
  table().registered_viewer = std::move(converter);
  table().rows.clear();
}

void provide_presentation_converter(Converter converter) {
  table().presentation = std::move(converter);
  table().rows.clear();
}

void register_conversion(std::string_view from, std::string_view to, Converter converter,
                         double quality, double secs, double secs_per_byte) {
  // Appended, so rows registered earlier are found first by build_stream_stack.
  table().rows.push_back(Conversion{atom_for(from), atom_for(to), std::move(converter),
                                    std::nullopt, quality, secs, secs_per_byte});
}

void register_presentation(std::string_view type, std::string_view command, double quality,
                           double secs, double secs_per_byte) {
  // The row asks for the converter when it is used, so that rows made
  // before the file converters were supplied still work once they are.
  Converter present = [](const Conversion& row, Anchor* anchor, StreamPtr sink) -> StreamPtr {
    // Until the presentation converter is supplied, using this row yields no stream.
    if (!table().presentation) return nullptr;
    return table().presentation(row, anchor, std::move(sink));
  };
  Conversion row{atom_for(type), www_present(), std::move(present), std::string(command),
                 quality, secs, secs_per_byte};
  // A presentation for "*" replaces any earlier default instead of joining the searched rows.
  if (row.from_type == any_type())
    table().default_presentation = std::move(row);
  else
    table().rows.push_back(std::move(row));
}

void build_conversion_table() {
  Table& t = table();
  t.rows.clear();
  for (size_t i = 0; i < ROWS.size(); ++i) {
    if (!t.builtin[i]) continue;
    register_conversion(ROWS[i].from, ROWS[i].to, t.builtin[i], ROWS[i].quality, 0.0, 0.0);
  }
  // Viewer rows come after the built-in ones, so a built-in row for the same pair matches first.
  register_viewer_rows();
}

void rebuild_conversion_table() {
  table().rows.clear();
  build_conversion_table();
  if (retrieval_hooks().on_conversion_table_rebuilt) retrieval_hooks().on_conversion_table_rebuilt();
}

void free_conversion_table() {
  table().rows.clear();
  // conversion_table rebuilds both on next use, since the viewer rows restore the default
  // presentation.
  table().default_presentation.reset();
}

const std::vector<Conversion>& conversion_table() {
  // An empty table counts as not built; with no converters and no viewers, every call tries again.
  if (table().rows.empty()) build_conversion_table();
  return table().rows;
}

const std::optional<Conversion>& default_presentation() { return table().default_presentation; }

StreamPtr build_stream_stack(Atom from, Atom to, StreamPtr sink, Anchor* anchor, bool ask_text) {
  // For www/source, or when no conversion is needed, the sink is handed back unchanged, even when
  // it is null.
  if (to == www_source() || from == to) return sink;
  if (to == www_inline_img() && from == atom_for("application/binary")) return nullptr;
  const bool have_sink = sink != nullptr;
  for (const Conversion& row : conversion_table()) {
    if (row.from_type != from || skipped(row)) continue;
    // Without a sink, the first row to exactly the wanted type ends the chain. A "*" row is used
    // with or without a sink, and gets a copy of itself whose target is the wanted type.
    if (row.to_type == to && !have_sink) return row.converter(row, anchor, nullptr);
    if (row.to_type == any_type()) {
      Conversion wanted = row;
      wanted.to_type = to;
      return row.converter(wanted, anchor, std::move(sink));
    }
  }
  // With a sink but no "*" row for the type, the sink is returned unconverted.
  if (have_sink) return sink;
  // A missing inline-image conversion fails without asking the user.
  if (to == www_inline_img()) return nullptr;
  return ask_about_unknown_type(from, to, anchor, ask_text);
}

}  // namespace brivna::retrieval
