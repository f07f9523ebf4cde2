/*
 * Builds message boxes from numbered language-module strings. show_resource looks up string n,
 * splits off the caption at the first bar and formats one argument into the text. It then puts the
 * subject prefix in front, adds the detail after it and passes everything to the context's prompt.
 * A missing string falls back to message 37, or to built-in text when that is missing too.
 */
#include "platform/messages.h"

#include "platform/app_context.h"

namespace brivna::platform {

CaptionAndText split_caption(std::string_view resource, std::string_view app_name) {
  auto bar = resource.find('|');
  if (bar == std::string_view::npos) return {std::string(app_name), std::string(resource)};
  std::string caption(bar == 0 ? app_name : resource.substr(0, bar));
  return {caption, std::string(resource.substr(bar + 1))};
}

std::string format_one(std::string_view format, std::string_view argument) {
  std::string out;
  bool used = false;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    // A lone '%' at the very end has no directive after it and is copied as it stands.
    if (c == '%' && i + 1 < format.size()) {
      char d = format[i + 1];
      if (d == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
      // Only the first %s or %d takes the argument; later ones are copied unchanged, e.g. "%s and
      // %s" with "a" gives "a and %s".
      if (!used && (d == 's' || d == 'd')) {
        out += argument;
        used = true;
        ++i;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

std::string load_string(int n) { return app().resources.string(n).value_or(""); }

static int show_resource(int n, unsigned style, const std::string_view* argument,
                         std::string_view subject = {}, std::string_view detail = {}) {
  AppContext& ctx = app();
  auto resource = ctx.resources.string(n);
  // The prefix is also used for the missing-string text, so the subject still shows when string n
  // is absent.
  std::string prefix = subject.empty() ? std::string() : std::string(subject) + ": ";
  if (!resource) {
    auto missing = ctx.resources.string(MSG_MISSING_STRING)
                       .value_or("Message %d is missing from the language module.");
    return ctx.prompt->message_box(prefix + format_one(missing, std::to_string(n)), ctx.app_name,
                                   style);
  }
  auto parts = split_caption(*resource, ctx.app_name);
  if (argument) parts.text = format_one(parts.text, *argument);
  if (!detail.empty()) parts.text += " " + std::string(detail);
  return ctx.prompt->message_box(prefix + parts.text, parts.caption, style);
}

int show_message_by_number(int n, unsigned style) { return show_resource(n, style, nullptr); }

int show_message_formatted(int n, unsigned style, std::string_view argument) {
  return show_resource(n, style, &argument);
}

int show_message_about(int n, unsigned style, std::string_view subject,
                       std::string_view detail) {
  return show_resource(n, style, nullptr, subject, detail);
}

}  // namespace brivna::platform
