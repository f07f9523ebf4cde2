// Access authorization: what HTTP servers protect and the credentials the
// user gave for it. A 401 answer with a challenge creates a protection
// setup (per scheme, host, port and path template); the user is asked once
// per realm; later requests for the protected area carry an Authorization
// line. Credentials are never sent to another scheme, host or port.
// Everything lives in memory for the run.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "retrieval/mime/mime_parser.h"

namespace brivna::protocols {

// Authentication schemes, numbered as the protection table numbers them.
enum AuthScheme : int {
  SCHEME_UNKNOWN = 0,
  SCHEME_NONE = 1,
  SCHEME_BASIC = 2,
  SCHEME_PUBKEY = 3,
  SCHEME_KERBEROS_V4 = 4,
  SCHEME_KERBEROS_V5 = 5,
};
constexpr int SCHEME_COUNT = 6;

// The scheme a challenge names (its name starts with the table's name,
// ignoring case); SCHEME_UNKNOWN for anything else.
int scheme_number(std::string_view name);
// "Basic", "None" ...; "SCHEME-ERROR" for a number outside the table.
const char* scheme_name(int number);

// The (name, value) items after a scheme name: name=value, name="quoted
// value", or a bare item, which is stored under its position ("1", "2" ...).
using ParameterList = std::vector<std::pair<std::string, std::string>>;
ParameterList parse_parameters(std::string_view text);
// Looks a parameter up ignoring case, over the length of `name`.
const std::string* find_parameter(const ParameterList& list, std::string_view name);

// Whether a path template ("/docs/*") covers a path.
bool template_matches(std::string_view path_template, std::string_view path);
// "/docs/a.html" -> "/docs/*"; "*" for a path without '/'.
std::string default_template(std::string_view path);

// Where a request goes: scheme, host (no user part, no port), port, path.
struct ProtectedPlace {
  std::string protocol;
  std::string host;
  int port = 80;
  std::string path;
};
// The place of an address (a document's physical address: the real host,
// never a proxy's).
ProtectedPlace place_of(std::string_view address);

struct Realm {
  std::string name;
  std::string user_name;
  std::string password;
};

struct ProtectionServer;

struct ProtectionSetup {
  ProtectionServer* server = nullptr;
  std::string path_template;
  std::vector<int> schemes;
  std::array<std::optional<ParameterList>, SCHEME_COUNT> parameters;
  // Set when the user must be asked (again) before the next request.
  bool retry = true;
};

struct ProtectionServer {
  std::string protocol;
  std::string host;
  int port = 80;
  std::vector<std::unique_ptr<ProtectionSetup>> setups;
  std::vector<Realm> realms;

  Realm* find_realm(std::string_view name);
};

// The first setup that covers the place, or nullptr.
ProtectionSetup* find_setup(const ProtectedPlace& place);
const std::vector<std::unique_ptr<ProtectionServer>>& protection_servers();
// Forgets every server, setup and credential (tests).
void free_protection_table();

// A response's challenges, handed over by the MIME parser. Challenges of
// unknown schemes are ignored; a response with none known changes nothing.
void note_challenge(const ProtectedPlace& place, const std::vector<retrieval::Challenge>& challenges,
                    const std::string& protection_template);
// The server answered 401: the credentials sent did not work.
void mark_refused(const ProtectedPlace& place);
// Whether a request for the place can carry credentials (after asking the
// user): a setup covers it and offers a scheme we can answer. A 401 for a
// place that cannot is final; asking again would only repeat it.
bool can_answer(const ProtectedPlace& place);

struct Authorization {
  enum Kind { None, Line, Refused };
  Kind kind = None;
  std::string line;  // "Authorization: Basic ..." without the line end
};
// The Authorization line for a request, asking the user when needed.
// Refused: the user cancelled, or the scheme cannot be answered.
Authorization compose_authorization(const ProtectedPlace& place);

// Base64 with "=" fill characters.
std::string base64_encode(std::string_view bytes);

// The credentials prompt's title and text ("%s" for the realm, then the host).
constexpr int STRING_CREDENTIALS_TITLE = 61291;
constexpr int STRING_CREDENTIALS_PROMPT = 61289;

// Lets the MIME parser hand challenges over.
void install_access_auth();

}  // namespace brivna::protocols
