#include "retrieval/network/proxies.h"

#include <gtest/gtest.h>

#include "platform/settings_store.h"
#include "retrieval/access_manager.h"
#include "retrieval/names/anchor.h"
#include "retrieval/protocol.h"
#include "retrieval_fixture.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
using brivna::test::ScopedEnv;
using brivna::test::TempDir;

namespace {

TEST(Proxies, NormalisedToSchemeHostPortAndSlash) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* port;
    const char* url;
  } cases[] = {
      {"proxy.example", "http", "8080", "http://proxy.example:8080/"},
      {"proxy.example", "ftp", "", "http://proxy.example:80/"},
      {"proxy.example:3128", "http", "8080", "http://proxy.example:3128/"},  // port given: kept
      {"http://proxy.example:3128/", "http", "", "http://proxy.example:3128/"},
      {"http://proxy.example/", "http", "81", "http://proxy.example:81/"},
      {"secure.example", "shttp", "", "shttp://secure.example:80/"},
      {"user:pw@proxy.example", "http", "3128", "http://user:pw@proxy.example:3128/"},
      // IPv6 addresses: the colons inside the brackets are no port.
      {"[::1]", "http", "3128", "http://[::1]:3128/"},
      {"http://[2001:db8::7]/", "http", "", "http://[2001:db8::7]:80/"},
      {"[::1]:8888", "http", "3128", "http://[::1]:8888/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(br::normalise_proxy(c.text, c.scheme, c.port), c.url) << c.text;
}

// A host is excluded when it equals an entry or ends in "." plus the entry, ignoring case. Entries
// may be split by commas, semicolons or blanks. A leading dot on an entry matches the same hosts.
TEST(Proxies, ExclusionByWholeDomainAfterADot) {
  struct Case {
    const char* host;
    const char* list;
    bool excluded;
  } cases[] = {
      {"www.example.org", "example.org", true},
      {"example.org", "example.org", true},
      {"badexample.org", "example.org", false},         // a suffix, not a domain
      {"www.example.org", "intra.net, example.org", true},
      {"www.example.org", "intra.net;example.org", true},
      {"www.example.org", "myexample.org example.org", true},  // a later entry counts too
      {"x.example.org", "example.org.uk", false},       // part of a longer entry
      {"WWW.Example.ORG", "example.org", true},         // host names ignore case
      {"host", "host", true},
      {"host", "otherhost", false},
      {"a.b.c", "b.c", true},
      {"a.b.c", "c", true},
      // The leading-dot form of NO_PROXY: the domain and everything below.
      {"www.example.org", ".example.org", true},
      {"a.b.example.org", "intra.net,.example.org", true},
      {"example.org", ".example.org", true},
      {"badexample.org", ".example.org", false},
      {"example.org.evil", ".example.org", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(br::excluded_from_proxy(c.host, c.list), c.excluded) << c.host << " in " << c.list;
}

class ProxyTable : public ::testing::Test {
 protected:
  // Settings are read from a file in the temporary directory. The previous path is saved and put
  // back in TearDown.
  void SetUp() override {
    saved_ = bp::settings_path();
    bp::set_settings_path(dir / "kelbri.ini");
  }
  void TearDown() override {
    br::free_proxy_table();
    bp::set_settings_path(saved_);
  }
  // The "[proxy information]" section header is written for each call. The table is then re-read,
  // so each call replaces what the earlier settings gave.
  void settings(const std::string& text) {
    brivna::test::write_file(dir / "kelbri.ini", "[proxy information]\n" + text);
    br::read_proxy_settings();
  }
  // "none" marks a scheme or host that gets no proxy.
  std::string proxy(const char* scheme, const char* host) {
    return br::proxy_for(scheme, host).value_or("none");
  }
  TempDir dir;
  std::string saved_;
  ScopedEnv http_env{"WWW_http_GATEWAY", "envproxy:1"};
  ScopedEnv gopher_env{"WWW_gopher_GATEWAY", "gopherproxy"};
  ScopedEnv no_proxy{"NO_PROXY", "local.lan"};
};

// The settings entry beats WWW_http_GATEWAY. gopher comes only from the environment and gets port
// 80. ftp has no source at all. Once the settings are emptied, http falls back to the environment.
TEST_F(ProxyTable, SettingsBeatTheEnvironment) {
  settings("http_proxy=setproxy\nhttp_proxy_port=8080\n");
  EXPECT_EQ(proxy("http", "www.example.org"), "http://setproxy:8080/");
  EXPECT_EQ(proxy("gopher", "g.example.org"), "http://gopherproxy:80/");
  EXPECT_EQ(proxy("ftp", "f.example.org"), "none");
  settings("");
  EXPECT_EQ(proxy("http", "www.example.org"), "http://envproxy:1/");
}

// Before matching, the host is stripped of any trailing dot, port and "user:pw@". NO_PROXY entries
// join the Exclude list. News uses its proxy even for excluded or empty hosts; other schemes get
// none for an empty host.
TEST_F(ProxyTable, ExclusionsFromSettingsAndEnvironmentExceptForNews) {
  settings("http_proxy=p\nnews_proxy=newsproxy\nExclude=example.org\n");
  struct Case {
    const char* scheme;
    const char* host;
    const char* proxy;
  } cases[] = {
      {"http", "www.example.org", "none"},
      {"http", "www.example.org.", "none"},              // trailing dot
      {"http", "www.example.org:8080", "none"},          // port
      {"http", "user:pw@www.example.org:8080", "none"},  // the host is after the '@'
      {"http", "badexample.org", "http://p:80/"},
      {"http", "printer.local.lan", "none"},              // NO_PROXY joins the list
      {"http", "", "none"},                               // no host, no proxy
      {"news", "news.example.org", "http://newsproxy:80/"},
      {"news", "", "http://newsproxy:80/"},
      {"", "www.example.com", "none"},
      {"wais", "w.example.com", "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy(c.scheme, c.host), c.proxy) << c.scheme << " " << c.host;
}

// Exclusions match an IPv6 host whether it is listed with brackets or without. A bracketed proxy
// host keeps its brackets in the proxy address.
TEST_F(ProxyTable, IPv6AddressesThroughAndAroundTheProxy) {
  ScopedEnv listed("NO_PROXY", "local.lan, ::1,[2001:db8::5]");
  settings("http_proxy=[2001:db8::1]\nhttp_proxy_port=3128\n");
  struct Case {
    const char* host;
    const char* proxy;
  } cases[] = {
      {"[::1]:8080", "none"},  // listed without brackets
      {"[::1]", "none"},
      {"[2001:db8::5]:80", "none"},  // listed with them
      {"user:pw@[2001:db8::5]", "none"},
      {"[2001:db8::6]:80", "http://[2001:db8::1]:3128/"},
      {"[::2]", "http://[2001:db8::1]:3128/"},
      {"www.example.org", "http://[2001:db8::1]:3128/"},
  };
  for (const auto& c : cases) EXPECT_EQ(proxy("http", c.host), c.proxy) << c.host;
}

// An ftp address with an http proxy is marked as proxied. Its proxied address is the proxy
// followed by the full original address, and it is handed to the http module, which load_absolute
// then calls with that proxied address.
TEST_F(ProxyTable, SelectProtocolUsesTheProxysScheme) {
  settings("ftp_proxy=http://cache.example:3128/\n");
  std::string seen;
  br::provide_protocol("http", br::ProtocolModule{"http",
      [&](const std::string& address, br::Anchor&, br::Atom, br::StreamPtr, int,
          const std::string&) {
        seen = address;
        return br::LoadStatus::done;
      }, nullptr});
  br::Anchor& anchor = br::find_document_anchor("ftp://files.example/pub/x.txt");
  EXPECT_TRUE(br::select_protocol(anchor.address, anchor));
  EXPECT_TRUE(anchor.using_proxy);
  EXPECT_EQ(anchor.proxied_address, "http://cache.example:3128/ftp://files.example/pub/x.txt");
  EXPECT_EQ(anchor.protocol->name, "http");
  EXPECT_EQ(br::load_absolute("ftp://files.example/pub/x.txt"), 1);
  EXPECT_EQ(seen, "http://cache.example:3128/ftp://files.example/pub/x.txt");
  settings("");
  br::provide_protocol("ftp", br::ProtocolModule{});
  // With the proxy gone and no ftp module, selection fails and the proxy mark is cleared.
  EXPECT_FALSE(br::select_protocol(anchor.address, anchor));  // no ftp module
  EXPECT_FALSE(anchor.using_proxy);
  br::provide_protocol("http", br::ProtocolModule{});
  br::free_anchor_table();
}

}  // namespace
