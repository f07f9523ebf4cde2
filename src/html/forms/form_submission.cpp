/*
 * Turns form pairs into what is sent and decides what happens before sending. percent and
 * escape_form_value supply the byte escaping that build_form_body uses for each encoding,
 * boundary_for picks multipart boundaries that no pair contains, form_get_address re-escapes a
 * built body into a query, and search_address builds a query from typed words. check_submission
 * looks only at schemes and the two flags.
 */
#include "html/forms/form_submission.h"

#include <cctype>
#include <cstdio>

#include "html/encoding/charset.h"
#include "html/model/form_records.h"
#include "retrieval/names/url_names.h"

namespace brivna::html {

namespace {

constexpr char HEX[] = "0123456789ABCDEF";

// Writes a byte as "%" and two upper-case hexadecimal digits: 0x0D becomes "%0D".
void percent(std::string& out, unsigned char c) {
  out += '%';
  out += HEX[c >> 4];
  out += HEX[c & 15];
}

bool safe_in_value(unsigned char c) {
  return std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_' || c == '@';
}

// Bytes a query holds as they are (RFC 3986 query characters).
bool safe_in_query(unsigned char c, bool keep_percent) {
  if (std::isalnum(c)) return true;
  switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@': case '/': case '?':
    case '&':
      return true;
    // keep_percent keeps a '%' that already starts an escape; otherwise a raw '%' becomes "%25".
    case '%': return keep_percent;
    default: return false;
  }
}

bool contains(const std::vector<FormPair>& pairs, const std::string& text) {
  for (const FormPair& pair : pairs)
    if (pair.name.find(text) != std::string::npos || pair.value.find(text) != std::string::npos)
      return true;
  return false;
}

// The candidate is a stamp of year, day of year, hour and second plus a counter, and the first one
// found in no pair's name or value is used: if "-mimesep-...-00" occurs in a value, "-01" is tried
// next, so the boundary never occurs inside a part.
std::string boundary_for(const std::vector<FormPair>& pairs, const std::tm& now) {
  char stamp[64];
  std::strftime(stamp, sizeof stamp, "-mimesep-%Y-%j-%H-%S", &now);
  for (unsigned counter = 0;; ++counter) {
    char number[16];
    std::snprintf(number, sizeof number, "-%02u", counter);
    std::string candidate = std::string(stamp) + number;
    if (!contains(pairs, candidate)) return candidate;
  }
}

// A name inside the quotes of a Content-Disposition: the quote and the line
// ends, which would end it or the header, are escaped as browsers do.
std::string disposition_name(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c == '"' || c == '\r' || c == '\n')
      percent(out, static_cast<unsigned char>(c));
    else
      out += c;
  }
  return out;
}

std::string lower_scheme(std::string_view address) {
  std::string scheme = retrieval::url_part(address, "", retrieval::PART_SCHEME);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

}  // namespace

std::string escape_form_value(std::string_view text) {
  // Only bytes 1 to 32 at the ends are trimmed; those inside are escaped, so "  a b\n" gives
  // "a%20b".
  auto edge = [](char c) { return c >= 1 && c <= 32; };
  while (!text.empty() && edge(text.front())) text.remove_prefix(1);
  while (!text.empty() && edge(text.back())) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (safe_in_value(c))
      out += ch;
    else
      percent(out, c);
  }
  return out;
}

FormBody build_form_body(const std::vector<FormPair>& pairs, int encoding, const std::tm& now) {
  FormBody result;
  std::string& body = result.body;
  switch (encoding) {
    case ENCODING_TEXT_PLAIN:
      result.content_type = "text/plain";
      for (const FormPair& pair : pairs) {
        // Each pair is preceded by CR LF and the first one is removed afterwards, so lines are
        // separated without a leading blank line.
        body += "\r\n" + escape_form_value(pair.name) + "\t";
        // A textarea's lines would read as further fields: they are escaped.
        body += pair.type == CONTROL_TEXTAREA ? escape_form_value(pair.value) : pair.value;
      }
      if (body.starts_with("\r\n")) body.erase(0, 2);
      return result;
    case ENCODING_MULTIPART: {
      const std::string boundary = boundary_for(pairs, now);
      for (const FormPair& pair : pairs) {
        // Every part opens with a blank line and a boundary; erasing the first two bytes leaves
        // the body starting with one CR LF. Content-Length counts the value's bytes as already
        // converted to the page's character set.
        body += "\r\n\r\n--" + boundary + "\r\nContent-Length: " + std::to_string(pair.value.size()) +
                "\r\nContent-ID: " + escape_form_value(pair.name) + "\r\n\r\n" + pair.value;
      }
      body += "\r\n\r\n--" + boundary + "\r\n\r\n";
      body.erase(0, 2);
      result.content_type = "multipart/x-www-form-data; boundary=\"" + boundary + "\"";
      return result;
    }
    case ENCODING_FORM_DATA: {
      const std::string boundary = boundary_for(pairs, now);
      for (const FormPair& pair : pairs) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                disposition_name(pair.name) + "\"\r\n\r\n" + pair.value + "\r\n";
      }
      // The closing boundary carries the trailing "--" that ends multipart/form-data.
      body += "--" + boundary + "--\r\n";
      // The boundary is made of token characters: it needs no quotes, which
      // some servers would take for part of it.
      result.content_type = "multipart/form-data; boundary=" + boundary;
      return result;
    }
    default:
      break;
  }
  result.content_type = encoding == ENCODING_NEW_1   ? "new/1"
                        : encoding == ENCODING_NEW_2 ? "new/2"
                                                     : "application/x-www-form-urlencoded";
  for (const FormPair& pair : pairs) {
    // Under no ENCTYPE an ISINDEX pair replaces whatever the body held and ends it, so pairs after
    // it are dropped as well.
    if (pair.type == CONTROL_ISINDEX && encoding == ENCODING_NONE) {
      body = escape_form_value(pair.value);
      return result;
    }
    body += "&" + escape_form_value(pair.name) + "=" + escape_form_value(pair.value);
  }
  // The first pair's leading '&' goes; with no pairs the body stays empty.
  if (!body.empty()) body.erase(0, 1);
  return result;
}

std::string form_get_address(std::string_view action, std::string_view body, int encoding) {
  // The urlencoded forms hold "%" only as the start of an escape.
  const bool keep_percent = encoding != ENCODING_TEXT_PLAIN && encoding != ENCODING_MULTIPART &&
                            encoding != ENCODING_FORM_DATA;
  // For a text/plain body "a\tb" the TAB is not a query byte, so the address ends "?a%09b".
  std::string address(action);
  address += '?';
  for (char ch : body) {
    const auto c = static_cast<unsigned char>(ch);
    if (safe_in_query(c, keep_percent))
      address += ch;
    else
      percent(address, c);
  }
  return address;
}

std::string search_address(std::string_view document_address, std::string_view words,
                           std::string_view charset) {
  const std::string encoded = encode_to_charset(words, charset);
  // The 511-byte cut is made on the converted bytes, before blanks at the ends are trimmed.
  std::string_view text = std::string_view(encoded).substr(0, 511);
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  // The fragment is cut before the query, so a '?' inside the fragment cannot shorten the address.
  std::string address(document_address.substr(0, document_address.find('#')));
  address = address.substr(0, address.find('?'));
  address += '?';
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // Each inner blank or DEL becomes its own '+': "cats  and" gives "cats++and".
    if (c <= ' ' || c == 0x7f)
      address += '+';
    else if (safe_in_value(c))
      address += ch;
    else
      percent(address, c);
  }
  return address;
}

SubmitCheck check_submission(std::string_view action, std::string_view page_address, bool post,
                             bool has_password) {
  const std::string scheme = lower_scheme(action);
  // The checks are ordered and the first that applies is returned: another scheme is asked about
  // before anything else, and a password in a GET query is reported ahead of leaving a secure
  // page.
  if (scheme != "http" && scheme != "https" && scheme != "shttp") return SubmitCheck::AskOtherScheme;
  if (has_password && !post) return SubmitCheck::WarnPasswordInQuery;
  const std::string from = lower_scheme(page_address);
  // Only a plain http target counts as leaving a secure page; https to https or shttp is sent at
  // once.
  if ((from == "https" || from == "shttp") && scheme == "http") return SubmitCheck::WarnLeavingSecure;
  return SubmitCheck::Send;
}

}  // namespace brivna::html
