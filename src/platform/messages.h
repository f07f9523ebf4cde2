// Numbered messages: every message box whose text is a string of the
// language module goes through show_message_by_number.
#pragma once

#include <string>
#include <string_view>

namespace brivna::platform {

// The message shown when a string is missing from the language module.
constexpr int MSG_MISSING_STRING = 37;

// String n of the language module split into caption and text at the first
// '|' ("|text" or no '|' gives the application's name as the caption).
struct CaptionAndText {
  std::string caption;
  std::string text;
};
CaptionAndText split_caption(std::string_view resource, std::string_view app_name);

// Shows string n; when it does not exist, message 37 formatted with n.
int show_message_by_number(int n, unsigned style);
// Same, with the text formatted with one string argument ("%s").
int show_message_formatted(int n, unsigned style, std::string_view argument);
// Shows string n about one thing (the address a load failed for): the text
// follows the subject and a colon, "http://h/x.html: The server refused the
// connection.", and a detail, when given, follows the text after a blank.
int show_message_about(int n, unsigned style, std::string_view subject,
                       std::string_view detail = {});

// Replaces the first "%s" (or "%d") of format with argument; "%%" becomes "%".
std::string format_one(std::string_view format, std::string_view argument);

// The text of string n, or "" when it is missing.
std::string load_string(int n);

}  // namespace brivna::platform
