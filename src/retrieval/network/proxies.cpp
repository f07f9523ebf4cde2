#include "retrieval/network/proxies.h"

#include <array>
#include <cstdlib>
#include <memory>

#include "platform/settings_keys.h"
#include "platform/settings_store.h"
#include "retrieval/network/host_lookup.h"

namespace brivna::retrieval {

namespace {

struct ProxyTable {
  std::array<std::string, std::size(PROXY_SCHEMES)> proxies;
  std::string exclusions;
};

std::unique_ptr<ProxyTable>& table() {
  static std::unique_ptr<ProxyTable> proxies;
  return proxies;
}

std::string environment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

}  // namespace

std::string normalise_proxy(std::string_view text, std::string_view scheme, std::string_view port) {
  std::string url(text);
  if (url.find("://") == std::string::npos)
    url = std::string(scheme == "shttp" ? "shttp://" : "http://") + url;
  if (!url.empty() && url.back() == '/') url.pop_back();
  // The host part has a port unless it ends without one: after its name,
  // or after the ']' of an IPv6 address.
  std::string_view host = std::string_view(url).substr(url.find("://") + 3);
  host = host.substr(0, host.find('/'));
  if (auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  std::size_t name_end = host.starts_with('[') ? host.find(']') : 0;
  bool has_port = name_end != std::string_view::npos &&
                  host.find(':', name_end) != std::string_view::npos;
  if (!has_port) url += ":" + std::string(port.empty() ? "80" : port);
  url += '/';
  return url;
}

void read_proxy_settings() {
  auto fresh = std::make_unique<ProxyTable>();
  const std::string_view section = platform::setting::PROXY_SECTION;
  for (std::size_t i = 0; i < std::size(PROXY_SCHEMES); ++i) {
    std::string scheme = PROXY_SCHEMES[i];
    std::string from_environment = environment("WWW_" + scheme + "_GATEWAY");
    std::string setting = platform::get_string(section, scheme + "_proxy", "");
    std::string port = platform::get_string(section, scheme + "_proxy_port", "");
    const std::string& chosen = setting.empty() ? from_environment : setting;
    if (!chosen.empty()) fresh->proxies[i] = normalise_proxy(chosen, scheme, port);
  }
  fresh->exclusions = platform::get_string(platform::setting::PROXY_EXCLUDE, "");
  if (std::string no_proxy = environment("NO_PROXY"); !no_proxy.empty())
    fresh->exclusions += ";" + no_proxy;
  table() = std::move(fresh);
}

void free_proxy_table() { table().reset(); }

bool excluded_from_proxy(std::string_view host, std::string_view exclusions) {
  auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  const std::string list = lower(exclusions);
  const std::string name = lower(host);
  auto separator = [](char c) { return c == ',' || c == ';' || c == ' '; };
  // The text counts when it stands in the list as a whole entry.
  auto listed = [&](std::string_view text) {
    for (std::size_t at = list.find(text); at != std::string::npos; at = list.find(text, at + 1)) {
      std::size_t end = at + text.size();
      if ((at == 0 || separator(list[at - 1])) && (end == list.size() || separator(list[end])))
        return true;
    }
    return false;
  };
  // Every domain after one of the host's dots, from the last dot backwards,
  // then the whole host. An entry with a leading dot (".example.org", the
  // usual form of NO_PROXY) stands for that domain and all below it.
  auto listed_either_way = [&](std::string_view domain) {
    return listed(domain) || listed("." + std::string(domain));
  };
  std::string_view view(name);
  for (std::size_t dot = view.rfind('.'); dot != std::string_view::npos;
       dot = dot == 0 ? std::string_view::npos : view.rfind('.', dot - 1)) {
    if (listed_either_way(view.substr(dot + 1))) return true;
  }
  return listed_either_way(view);
}

std::optional<std::string> proxy_for(std::string_view scheme, std::string_view host) {
  const ProxyTable* proxies = table().get();
  if (!proxies || scheme.empty()) return std::nullopt;
  if (scheme != "news") {
    if (host.empty()) return std::nullopt;
    // "user:password@host:port" names the host after the '@'; an IPv6
    // address may be listed with its brackets ("[::1]") or without.
    bool bracketed = host.substr(host.rfind('@') + 1).starts_with('[');
    std::string name = host_name_of(host);
    if (!name.empty() && name.back() == '.') name.pop_back();
    if (!proxies->exclusions.empty() &&
        (excluded_from_proxy(name, proxies->exclusions) ||
         (bracketed && excluded_from_proxy("[" + name + "]", proxies->exclusions))))
      return std::nullopt;
  }
  for (std::size_t i = 0; i < std::size(PROXY_SCHEMES); ++i)
    if (scheme == PROXY_SCHEMES[i] && !proxies->proxies[i].empty()) return proxies->proxies[i];
  return std::nullopt;
}

}  // namespace brivna::retrieval
