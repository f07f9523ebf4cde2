// The conversion table: which converter turns which presentation type into
// which, and build_stream_stack, which builds the chain for a pair of types.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/names/atom.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

struct Anchor;
struct Conversion;

// Returns the head of a new chain ending in sink (when one is given), or
// nothing. The converter owns the sink it is handed.
using Converter = std::function<StreamPtr(const Conversion&, Anchor*, StreamPtr sink)>;

struct Conversion {
  Atom from_type = nullptr;
  Atom to_type = nullptr;  // "*": writes into the given sink, whatever is wanted
  Converter converter;
  std::optional<std::string> command;  // presentations: external command with "%s"
  double quality = 1.0;
  double secs = 0.0;
  double secs_per_byte = 0.0;
};

// The built-in rows, in the order they are registered. A row takes part only
// once its subsystem has supplied the converter (provide_converter); the
// order of the table stays the documented one whatever the order of supply.
enum class BuiltinRow {
  MimeParser,        // www/mime -> *
  HttpResponse,      // application/http -> *
  SaveAs,            // application/binary -> *
  HotlistWriter,     // application/x-velkbrivna-hotlist -> *
  ExecWriter,        // application/x-ms-executable -> *
  GifInline, GifPresent,
  XbmInline, XbmPresent,
  XPngInline, XPngPresent,
  PngInline, PngPresent,
  Gif24Inline, Gif24Present,
  JpegInline, JpegPresent,
  SecureHttp,        // application/shttp -> *
  AudioBasic, AudioAiff,
  HtmlToC, HtmlToPlain, HtmlPresent,
  PlainToHtml, PlainPresent,
  Count
};
struct BuiltinRowInfo {
  const char* from;
  const char* to;
  double quality;
};
const BuiltinRowInfo& builtin_row_info(BuiltinRow row);

// Installs the converter of a built-in row (subsystems call this at start-up)
// and empties the table so it is rebuilt with the new row.
void provide_converter(BuiltinRow row, Converter converter);
// The converter for viewers that registered at run time (kind 0 rows).
void provide_registered_viewer_converter(Converter converter);
// The converter of the configured viewers' rows and of register_presentation
// (saves the document and runs the row's command on it). Until it is
// supplied, such a row builds no stream.
void provide_presentation_converter(Converter converter);

void register_conversion(std::string_view from, std::string_view to, Converter converter,
                         double quality, double secs, double secs_per_byte);
// A row from type to www/present whose converter saves to a temporary file and
// runs command on it. Type "*" sets the default presentation instead.
void register_presentation(std::string_view type, std::string_view command, double quality,
                           double secs, double secs_per_byte);

// Registers the built-in rows, then one row per viewer-table entry.
void build_conversion_table();
// Empties the table; the next chain rebuilds it. Runs the rebuild hooks (the
// file-suffix table).
void rebuild_conversion_table();
void free_conversion_table();

const std::vector<Conversion>& conversion_table();
const std::optional<Conversion>& default_presentation();

StreamPtr build_stream_stack(Atom from, Atom to, StreamPtr sink, Anchor* anchor, bool ask_text);

// The question strings build_stream_stack asks.
constexpr int MSG_SHOW_AS_TEXT = 50;
constexpr int MSG_SAVE_UNKNOWN_TYPE = 38;
constexpr int MSG_SHOW_UNKNOWN_AS_TEXT = 59;

}  // namespace brivna::retrieval
