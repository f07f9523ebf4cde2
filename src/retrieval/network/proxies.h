// Which addresses go through a proxy: one proxy per scheme, from the
// settings or the WWW_<scheme>_GATEWAY environment variables, and a list of
// hosts and domains that never do.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace brivna::retrieval {

// The schemes with a proxy entry, in table order.
constexpr const char* PROXY_SCHEMES[] = {"http", "ftp", "file", "gopher", "news", "wais", "shttp"};

// Rebuilds the table from the settings ([proxy information]) and the
// environment; the setting wins. Called at start-up and when the settings
// change.
void read_proxy_settings();
void free_proxy_table();

// The proxy URL ("http://proxy:8080/") for an address of scheme on host, or
// nothing. "news" ignores the exclusion list.
std::optional<std::string> proxy_for(std::string_view scheme, std::string_view host);

// The normalised proxy URL for a setting or variable: a scheme in front
// when it has none, one trailing "/" removed, the port added when there is
// none, and "/" at the end.
std::string normalise_proxy(std::string_view text, std::string_view scheme, std::string_view port);

// Whether host falls under the exclusion list (a list of hosts and domains
// separated by ',', ';' or blanks).
bool excluded_from_proxy(std::string_view host, std::string_view exclusions);

}  // namespace brivna::retrieval
