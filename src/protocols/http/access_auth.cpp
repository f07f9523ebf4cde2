/*
 * Keeps a table of protected servers, each keyed by protocol, host and port, holding the realms
 * with their stored user names and passwords and the setups that cover a path template.
 * note_challenge records the schemes and parameters that a server's challenge offers for a place.
 * It either updates the setup whose template already covers the path or adds one with a default
 * template. compose_authorization later finds that setup, asks the user when no credentials are
 * stored or the last ones were refused, and builds a Basic Authorization line. install_access_auth
 * routes the retrieval layer's challenges to note_challenge by the anchor's physical address.
 */
#include "protocols/http/access_auth.h"

#include <strings.h>

#include <algorithm>
#include <cctype>

#include "platform/app_context.h"
#include "platform/messages.h"
#include "retrieval/hooks.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"

namespace brivna::protocols {

namespace {

// Indexed by scheme number and matched as a case-insensitive prefix; entry 0 is never read,
// because scheme_number stops above 0.
constexpr const char* SCHEME_PREFIXES[SCHEME_COUNT] = {nullptr,  "NONE",       "BASIC",
                                                       "PUBKEY", "KERBEROSV4", "KERBEROSV5"};
// The spelling that scheme_name gives, which goes into the Authorization line.
constexpr const char* SCHEME_NAMES[SCHEME_COUNT] = {"UNKNOWN", "None",       "Basic",
                                                    "Pubkey",  "KerberosV4", "KerberosV5"};

// Each ProtectionServer sits behind a unique_ptr, so its address holds while the vector grows;
// setups keep it as a raw pointer, and references returned by find_or_create_server rely on it
// too.
std::vector<std::unique_ptr<ProtectionServer>>& servers() {
  static std::vector<std::unique_ptr<ProtectionServer>> list;
  return list;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Linear search; all three of port, host and protocol must match exactly, with host and protocol
// compared case-sensitively.
ProtectionServer* find_server(const ProtectedPlace& place) {
  for (auto& server : servers())
    if (server->port == place.port && server->host == place.host &&
        server->protocol == place.protocol)
      return server.get();
  return nullptr;
}

// A server made here starts with no realms and no setups.
ProtectionServer& find_or_create_server(const ProtectedPlace& place) {
  if (ProtectionServer* server = find_server(place)) return *server;
  auto server = std::make_unique<ProtectionServer>();
  server->protocol = place.protocol;
  server->host = place.host;
  server->port = place.port;
  servers().push_back(std::move(server));
  return *servers().back();
}

// The offered schemes the system knows, with their parameters. Returns the
// scheme of the last known challenge, 0 when there is none.
int collect_offers(const std::vector<retrieval::Challenge>& challenges, std::vector<int>& schemes,
                   std::array<std::optional<ParameterList>, SCHEME_COUNT>& parameters) {
  int last = SCHEME_UNKNOWN;
  for (const auto& challenge : challenges) {
    int scheme = scheme_number(challenge.scheme);
    if (scheme == SCHEME_UNKNOWN) continue;
    schemes.push_back(scheme);
    // When a scheme is offered twice, the later challenge's parameters replace the earlier ones,
    // and the scheme is listed twice.
    parameters[scheme] = parse_parameters(challenge.parameters);
    last = scheme;
  }
  return last;
}

// Empty when the scheme was not offered or carries no realm; the empty name is still looked up as
// a realm.
std::string realm_of(const ProtectionSetup& setup, int scheme) {
  const auto& list = setup.parameters[scheme];
  if (!list) return {};
  // find_parameter matches by prefix, so a key spelled "Realm" or "realmX" also answers here.
  const std::string* realm = find_parameter(*list, "realm");
  return realm ? *realm : std::string();
}

// Replaces the first "%s" of format with a and the second with b; "%%"
// becomes "%".
std::string format_two(std::string_view format, std::string_view a, std::string_view b) {
  // For example, "%s at %s (100%%)" with a="r" and b="h" gives "r at h (100%)"; a third "%s" and a
  // lone trailing '%' are copied as they are.
  std::string out;
  int used = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's' && used < 2) {
      out += used++ == 0 ? a : b;
      ++i;
    } else {
      out.push_back(format[i]);
    }
  }
  return out;
}

bool ask_user(ProtectionServer& server, const std::string& realm_name) {
  Realm* realm = server.find_realm(realm_name);
  std::string title = platform::load_string(STRING_CREDENTIALS_TITLE);
  std::string format = platform::load_string(STRING_CREDENTIALS_PROMPT);
  // Falls back to a built-in prompt when the message table gives an empty string.
  if (format.empty()) format = "Enter a user name and password for %s at %s.";
  std::string text = format_two(format, realm_name, server.host.empty() ? "??" : server.host);
  // The prompt is prefilled with the realm's stored user name; on cancel, nothing stored changes.
  auto answer = platform::app().prompt->ask_credentials(title, text,
                                                        realm ? realm->user_name : std::string());
  if (!answer) return false;
  if (!realm) {
    server.realms.push_back(Realm{realm_name, {}, {}});
    realm = &server.realms.back();
  }
  realm->user_name = answer->user_name;
  realm->password = answer->password;
  return true;
}

}  // namespace

// Searches from the highest number down, so the first prefix that fits wins; "basic" and "Basicx"
// both give Basic, while an empty name matches nothing.
int scheme_number(std::string_view name) {
  for (int n = SCHEME_COUNT - 1; n > 0; --n) {
    std::string_view prefix = SCHEME_PREFIXES[n];
    if (name.size() >= prefix.size() && ::strncasecmp(name.data(), prefix.data(), prefix.size()) == 0)
      return n;
  }
  return SCHEME_UNKNOWN;
}

// Any number outside the table gives "SCHEME-ERROR" instead of reading past it.
const char* scheme_name(int number) {
  return number >= 0 && number < SCHEME_COUNT ? SCHEME_NAMES[number] : "SCHEME-ERROR";
}

// Splits comma-separated items into name and value pairs; for example, realm="Staff, east",
// secure, x = y gives (realm, Staff, east), (2, secure) and (x, y). Quoted values keep their
// commas, and blanks around names and unquoted values are trimmed.
ParameterList parse_parameters(std::string_view text) {
  ParameterList list;
  std::size_t i = 0;
  int position = 0;
  while (i < text.size()) {
    while (i < text.size() && is_blank(text[i])) ++i;
    if (i >= text.size()) break;
    // Counts every item, bare or not, so a bare item's key is its place in the whole list.
    ++position;
    std::size_t name_end = text.find_first_of("=,", i);
    if (name_end == std::string_view::npos) name_end = text.size();
    std::string name(text.substr(i, name_end - i));
    while (!name.empty() && is_blank(name.back())) name.pop_back();
    i = name_end;
    if (i >= text.size() || text[i] == ',') {
      // A bare item: stored under its position.
      list.emplace_back(std::to_string(position), name);
      if (i < text.size()) ++i;
      continue;
    }
    ++i;  // '='
    while (i < text.size() && is_blank(text[i])) ++i;
    std::string value;
    if (i < text.size() && text[i] == '"') {
      std::size_t close = text.find('"', i + 1);
      if (close == std::string_view::npos) close = text.size();
      value = std::string(text.substr(i + 1, close - i - 1));
      i = std::min(close + 1, text.size());
      while (i < text.size() && is_blank(text[i])) ++i;
      if (i < text.size() && text[i] == ',') ++i;
    } else {
      std::size_t comma = text.find(',', i);
      if (comma == std::string_view::npos) comma = text.size();
      value = std::string(text.substr(i, comma - i));
      while (!value.empty() && is_blank(value.back())) value.pop_back();
      i = std::min(comma + 1, text.size());
    }
    list.emplace_back(std::move(name), std::move(value));
  }
  return list;
}

// Returns the first key, in list order, that begins with name when case is ignored.
const std::string* find_parameter(const ParameterList& list, std::string_view name) {
  for (const auto& [key, value] : list)
    if (key.size() >= name.size() && ::strncasecmp(key.data(), name.data(), name.size()) == 0)
      return &value;
  return nullptr;
}

bool template_matches(std::string_view path_template, std::string_view path) {
  if (path_template == path) return true;
  std::size_t star = path_template.find('*');
  if (star == std::string_view::npos) return false;
  std::string_view before = path_template.substr(0, star);
  std::string_view after = path_template.substr(star + 1);
  // The two ends may not overlap: "/a*a" does not cover "/a".
  return path.size() >= before.size() + after.size() && path.starts_with(before) &&
         path.ends_with(after);
}

std::string default_template(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "*";
  return std::string(path.substr(0, slash + 1)) + "*";
}

ProtectedPlace place_of(std::string_view address) {
  using namespace retrieval;
  ProtectedPlace place;
  place.port = 0;  // none named yet: the scheme's default below
  place.protocol = url_part(address, "", PART_SCHEME);
  std::string host = url_part(address, "", PART_HOST);
  if (auto at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
  std::size_t port_colon;
  if (!host.empty() && host.front() == '[') {
    std::size_t close = host.find(']');
    port_colon = close == std::string::npos ? std::string::npos : host.find(':', close);
  } else {
    port_colon = host.find(':');
  }
  if (port_colon != std::string::npos) {
    std::string digits = host.substr(port_colon + 1);
    host.resize(port_colon);
    // A port that is empty, longer than five characters or not all digits is dropped (the host is
    // still cut at the colon), and the default applies.
    if (!digits.empty() && digits.size() <= 5 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      place.port = std::stoi(digits);
  }
  // Any scheme other than https, compared without case, defaults to 80.
  if (place.port <= 0) place.port = ::strcasecmp(place.protocol.c_str(), "https") == 0 ? 443 : 80;
  place.host = host;
  place.path = url_part(address, "", PART_PATH | PART_PUNCTUATION);
  if (place.path.empty()) place.path = "/";
  return place;
}

Realm* ProtectionServer::find_realm(std::string_view name) {
  for (Realm& realm : realms)
    if (realm.name == name) return &realm;
  return nullptr;
}

// The first setup, in the order added, whose template covers the path.
ProtectionSetup* find_setup(const ProtectedPlace& place) {
  ProtectionServer* server = find_server(place);
  if (!server) return nullptr;
  for (auto& setup : server->setups)
    if (template_matches(setup->path_template, place.path)) return setup.get();
  return nullptr;
}

const std::vector<std::unique_ptr<ProtectionServer>>& protection_servers() { return servers(); }

// Destroys every server, realm and setup; any pointer obtained from find_setup no longer refers to
// anything afterwards.
void free_protection_table() { servers().clear(); }

void note_challenge(const ProtectedPlace& place, const std::vector<retrieval::Challenge>& challenges,
                    const std::string& protection_template) {
  std::vector<int> schemes;
  std::array<std::optional<ParameterList>, SCHEME_COUNT> parameters;
  int last = collect_offers(challenges, schemes, parameters);
  // A challenge naming no known scheme leaves the table untouched.
  if (last == SCHEME_UNKNOWN) return;
  // An existing setup keeps its template, even when a new protection template arrives.
  if (ProtectionSetup* setup = find_setup(place)) {
    // What was sent did not work: take the new challenge and ask again.
    setup->schemes = std::move(schemes);
    setup->parameters = std::move(parameters);
    setup->retry = true;
    return;
  }
  ProtectionServer& server = find_or_create_server(place);
  auto setup = std::make_unique<ProtectionSetup>();
  setup->server = &server;
  setup->path_template =
      protection_template.empty() ? default_template(place.path) : protection_template;
  setup->schemes = std::move(schemes);
  setup->parameters = std::move(parameters);
  // Credentials already known for the realm are sent without asking.
  setup->retry = server.find_realm(realm_of(*setup, last)) == nullptr;
  server.setups.push_back(std::move(setup));
}

// The next compose_authorization for the place asks the user again instead of resending the stored
// credentials.
void mark_refused(const ProtectedPlace& place) {
  if (ProtectionSetup* setup = find_setup(place); setup && setup->server) setup->retry = true;
}

namespace {

// The scheme a request for the setup's area answers with: the first of the
// table's order that the server offered, Basic when it offered none of them.
int chosen_scheme(const ProtectionSetup& setup) {
  // Basic comes first, so a server that offers Basic alongside any other scheme is answered with
  // Basic.
  for (int wanted : {SCHEME_BASIC, SCHEME_PUBKEY, SCHEME_KERBEROS_V4, SCHEME_KERBEROS_V5})
    if (std::find(setup.schemes.begin(), setup.schemes.end(), wanted) != setup.schemes.end())
      return wanted;
  return SCHEME_BASIC;
}

// Only Basic credentials can be composed; the public-key scheme defines no
// encoding and the Kerberos ones need tickets we do not have.
bool answerable(const ProtectionSetup& setup) {
  return chosen_scheme(setup) == SCHEME_BASIC && setup.server;
}

}  // namespace

// False when the place has no setup or its chosen scheme is not Basic.
bool can_answer(const ProtectedPlace& place) {
  const ProtectionSetup* setup = find_setup(place);
  return setup && answerable(*setup);
}

Authorization compose_authorization(const ProtectedPlace& place) {
  ProtectionSetup* setup = find_setup(place);
  // An empty Authorization: nothing is known to protect this place, so the request goes without
  // the header.
  if (!setup) return {};
  if (!answerable(*setup)) return {Authorization::Refused, {}};
  int scheme = chosen_scheme(*setup);
  ProtectionServer& server = *setup->server;
  std::string realm_name = realm_of(*setup, scheme);
  Realm* realm = server.find_realm(realm_name);
  // Asks when the realm has no stored credentials or when the setup was marked for retry.
  if (!realm || setup->retry) {
    if (!ask_user(server, realm_name)) return {Authorization::Refused, {}};
    // Looked up again, because ask_user may have just added the realm.
    realm = server.find_realm(realm_name);
  }
  // For user "ann" and password "pw", "ann:pw" encodes to "YW5uOnB3", giving "Authorization: Basic
  // YW5uOnB3" with no line ending.
  std::string line = std::string("Authorization: ") + scheme_name(scheme) + " " +
                     base64_encode(realm->user_name + ":" + realm->password);
  // Later requests reuse the stored credentials without asking until mark_refused or a new
  // challenge sets retry again.
  setup->retry = false;
  return {Authorization::Line, line};
}

std::string base64_encode(std::string_view bytes) {
  static constexpr char ALPHABET[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The exact output length: every started group of 3 bytes becomes 4 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Encodes whole 3-byte groups; the 1 or 2 bytes left over are padded below.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                 static_cast<unsigned char>(bytes[i + 1]) << 8 |
                 static_cast<unsigned char>(bytes[i + 2]);
    out += {ALPHABET[v >> 18], ALPHABET[(v >> 12) & 63], ALPHABET[(v >> 6) & 63], ALPHABET[v & 63]};
  }
  // "ab" leaves two bytes and gives "YWI="; a single leftover byte gets two '=' characters.
  if (std::size_t rest = bytes.size() - i) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += ALPHABET[v >> 18];
    out += ALPHABET[(v >> 12) & 63];
    out += rest == 2 ? ALPHABET[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

void install_access_auth() {
  // Replaces whatever note_challenges hook was installed before.
  retrieval::retrieval_hooks().note_challenges = [](retrieval::Anchor& anchor,
                                  const std::vector<retrieval::Challenge>& challenges,
                                  const std::string& protection_template) {
    note_challenge(place_of(anchor.physical_address), challenges, protection_template);
  };
}

}  // namespace brivna::protocols
