// The disk cache with the HTTP client against a real nginx, whose access
// log tells which loads reached it: copies served without a connection,
// older ones validated with If-Modified-Since, what is never kept, the trim,
// and what one run leaves for the next.
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>

#include "http_fixture.h"
#include "platform/settings_record.h"
#include "retrieval/cache/disk_cache.h"
#include "retrieval/network/async_socket.h"

namespace br = brivna::retrieval;
namespace bp = brivna::platform;
namespace hp = brivna::protocols;
using brivna::test::ChildProcess;
using brivna::test::names_in;
using brivna::test::read_file;
using brivna::test::TempDir;
using brivna::test::Watchdog;

namespace {

// nginx with an access log of one line per request: method, address as
// asked, status and the If-Modified-Since sent ("-" for none).
class LoggingNginx {
 public:
  LoggingNginx() {
    ::chmod(dir_.path().c_str(), 0755);
    std::filesystem::create_directories(root());
    ::chmod(root().c_str(), 0755);
    write_public(dir_ / "htpasswd", "reader:{PLAIN}open sesame\n");
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) start();
  }
  bool started() const { return port_ > 0; }
  std::string root() const { return dir_ / "root"; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void put(const std::string& name, const std::string& content) {
    write_public(root() + "/" + name, content);
  }
  // Sets a served file's modification time, seconds since 1970.
  void set_modified(const std::string& name, std::time_t when) {
    timeval times[2] = {{when, 0}, {when, 0}};
    ::utimes((root() + "/" + name).c_str(), times);
  }
  // The log lines of requests for exactly this address path (with query),
  // once at least `expected` have been written (nginx logs a request after
  // answering it) and a moment has passed for any more.
  std::vector<std::string> requests(const std::string& path, std::size_t expected) const {
    std::vector<std::string> lines;
    brivna::test::wait_for([&] {
      lines = read_requests(path);
      return lines.size() >= expected;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return read_requests(path);
  }

 private:
  std::vector<std::string> read_requests(const std::string& path) const {
    std::vector<std::string> out;
    std::istringstream log(read_file(dir_ / "access.log"));
    for (std::string line; std::getline(log, line);) {
      std::istringstream words(line);
      std::string method, uri;
      words >> method >> uri;
      if (uri == path) out.push_back(line);
    }
    return out;
  }
  static void write_public(const std::string& path, const std::string& content) {
    brivna::test::write_file(path, content);
    ::chmod(path.c_str(), 0644);
  }
  void start() {
    int port = brivna::test::free_port();
    const std::string d = dir_.path();
    std::string conf = R"(worker_processes 1;
error_log )" + d + R"(/error.log warn;
pid )" + d + R"(/nginx.pid;
events { worker_connections 64; }
http {
  log_format cache '$request_method $request_uri $status "$http_if_modified_since"';
  access_log )" + d + R"(/access.log cache;
  client_body_temp_path )" + d + R"(/client_body;
  proxy_temp_path )" + d + R"(/proxy;
  fastcgi_temp_path )" + d + R"(/fastcgi;
  uwsgi_temp_path )" + d + R"(/uwsgi;
  scgi_temp_path )" + d + R"(/scgi;
  default_type application/octet-stream;
  types { text/html html; text/plain txt; }
  server {
    listen 127.0.0.1:)" + std::to_string(port) + R"(;
    root )" + root() + R"(;
    if_modified_since before;
    location /protected/ {
      auth_basic "Cache Test Realm";
      auth_basic_user_file )" + d + R"(/htpasswd;
    }
    location = /echo { default_type text/plain; return 200 "$request_method $args\n"; }
    location = /pay { default_type text/html; return 402 "<P>pay first</P>\n"; }
    location = /broken { default_type text/html; return 500 "<P>broken</P>\n"; }
    location = /private {
      default_type text/plain;
      add_header Cache-Control "private, No-Store";
      return 200 "secret\n";
    }
    location = /turned.html {
      if (-f $document_root/no-store-now) { add_header Cache-Control "max-age=0, no-store"; }
    }
  }
}
)";
    brivna::test::write_file(dir_ / "nginx.conf", conf);
    process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/sbin/nginx", "-p", d, "-c", dir_ / "nginx.conf", "-e", dir_ / "error.log", "-g",
        "daemon off; master_process off;"});
    if (brivna::test::wait_until_accepting(port, *process_))
      port_ = port;
    else
      process_.reset();
  }
  TempDir dir_;
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
};

std::string page(const std::string& name, std::size_t size = 0) {
  std::string text = "<HTML><TITLE>" + name + "</TITLE><P>" + name + "</P>\n";
  if (text.size() < size) text += std::string(size - text.size() - 8, 'x') + "</HTML>\n";
  return text;
}

std::uint32_t now() { return br::DiskCache::system_time(); }

class DiskCacheNginx : public brivna::test::HttpTest {
 protected:
  static void SetUpTestSuite() { server = new LoggingNginx; }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    HttpTest::SetUp();
    ASSERT_TRUE(server->started()) << "nginx did not start";
    hp::install_disk_cache_hooks();
  }
  void TearDown() override {
    br::set_disk_cache(nullptr);
    bp::app().settings = nullptr;
    HttpTest::TearDown();
  }
  // A cache of the run on cache_dir_, started at `start`, whose clock is
  // clock_ (the real time unless a test sets it).
  br::DiskCache& use_cache(std::uint32_t start = now(), std::uint64_t maximum = 1 << 20) {
    auto cache = std::make_unique<br::DiskCache>(start, [this] { return clock_ ? clock_ : now(); });
    EXPECT_TRUE(cache->open_cache(cache_dir_));
    cache->configure(maximum);
    br::DiskCache& made = *cache;
    br::set_disk_cache(std::move(cache));
    return made;
  }
  std::vector<std::string> cache_files() const {
    std::vector<std::string> out;
    if (!std::filesystem::exists(cache_dir_)) return out;
    for (const auto& name : names_in(cache_dir_))
      if (br::is_cache_file_name(name)) out.push_back(name);
    return out;
  }
  std::string url(const std::string& path) const { return server->url(path); }
  // Loads for display; the document shown.
  std::string shown(const std::string& path, const br::Request& request = {}) {
    documents.clear();
    EXPECT_EQ(load(url(path), request), 1) << path;
    return last_document();
  }

  static LoggingNginx* server;
  TempDir scratch_;
  const std::string cache_dir_ = scratch_.path() + "/cache";
  std::uint32_t clock_ = 0;
  Watchdog watchdog{90, "disk cache nginx test"};
};
LoggingNginx* DiskCacheNginx::server = nullptr;

TEST_F(DiskCacheNginx, SecondGetIsServedWithoutAConnection) {
  server->put("again.html", page("again"));
  br::DiskCache& cache = use_cache();
  EXPECT_EQ(shown("/again.html"), page("again"));
  ASSERT_EQ(cache_files().size(), 1u);
  EXPECT_EQ(read_file(cache_dir_ + "/" + cache_files()[0]), page("again"));
  // What a Reload does once the view has let go of its document: a GET.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(shown("/again.html"), page("again"));
  EXPECT_EQ(server->requests("/again.html", 1).size(), 1u);
  EXPECT_EQ(documents.size(), 1u);
  EXPECT_TRUE(cache.is_fresh(url("/again.html")));
}

TEST_F(DiskCacheNginx, OlderCopyIsValidatedAndNotModifiedDeliversIt) {
  const std::uint32_t start = now();
  server->put("old.html", page("old"));
  server->set_modified("old.html", start - 3 * 86400);
  // Fetched two days before this run started.
  br::DiskCache& cache = use_cache(start);
  clock_ = start - 2 * 86400;
  EXPECT_EQ(shown("/old.html"), page("old"));
  clock_ = 0;
  const std::string first_file = cache.lookup(url("/old.html"))->file_name;
  EXPECT_FALSE(cache.is_fresh(url("/old.html")));
  // Asked about with its fetch time; the server has nothing newer.
  EXPECT_EQ(shown("/old.html"), page("old"));
  auto requests = server->requests("/old.html", 2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0], "GET /old.html 200 \"-\"");
  EXPECT_EQ(requests[1], "GET /old.html 304 \"" + hp::asctime_date(start - 2 * 86400) + "\"");
  EXPECT_EQ(cache.lookup(url("/old.html"))->file_name, first_file);
  // Changed on the server: the new page replaces the copy and its file.
  server->put("old.html", page("new"));
  EXPECT_EQ(shown("/old.html"), page("new"));
  EXPECT_EQ(server->requests("/old.html", 3).back().substr(0, 19), "GET /old.html 200 \"");
  EXPECT_NE(cache.lookup(url("/old.html"))->file_name, first_file);
  EXPECT_EQ(cache_files().size(), 1u);
  EXPECT_TRUE(cache.is_fresh(url("/old.html")));
}

// Reload asks the server even about a fresh copy, with the copy's time: the
// page edited on the server is shown and replaces the copy; an unchanged one
// comes from the copy. A plain revisit still takes the fresh copy unasked.
TEST_F(DiskCacheNginx, ReloadAsksTheServerPastAFreshCopy) {
  const std::uint32_t start = now() - 120;
  server->put("edited.html", page("before"));
  server->set_modified("edited.html", start - 60);
  br::DiskCache& cache = use_cache(start);
  clock_ = start + 60;  // fetched during this run: fresh
  EXPECT_EQ(shown("/edited.html"), page("before"));
  clock_ = 0;
  ASSERT_TRUE(cache.is_fresh(url("/edited.html")));
  const std::string first_file = cache.lookup(url("/edited.html"))->file_name;
  server->put("edited.html", page("after"));
  server->set_modified("edited.html", now());
  br::Request reload;
  reload.revalidate = true;
  EXPECT_EQ(shown("/edited.html"), page("before")) << "a plain revisit takes the fresh copy";
  EXPECT_EQ(shown("/edited.html", reload), page("after"));
  EXPECT_NE(cache.lookup(url("/edited.html"))->file_name, first_file);
  ASSERT_EQ(cache_files().size(), 1u);
  EXPECT_EQ(read_file(cache_dir_ + "/" + cache_files()[0]), page("after"));
  // Unchanged since: 304, and the copy is shown.
  EXPECT_EQ(shown("/edited.html", reload), page("after"));
  auto requests = server->requests("/edited.html", 3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], "GET /edited.html 200 \"-\"");
  EXPECT_EQ(requests[1], "GET /edited.html 200 \"" + hp::asctime_date(start + 60) + "\"");
  EXPECT_EQ(requests[2].substr(0, 22), "GET /edited.html 304 \"") << requests[2];
}

TEST_F(DiskCacheNginx, IfModifiedSinceOnlyForACopyWhoseFileIsThere) {
  const std::uint32_t start = now();
  server->put("vanished.html", page("vanished"));
  server->set_modified("vanished.html", start - 3 * 86400);
  br::DiskCache& cache = use_cache(start);
  clock_ = start - 2 * 86400;
  shown("/vanished.html");
  clock_ = 0;
  std::filesystem::remove(cache.path_of(cache.lookup(url("/vanished.html"))->file_name));
  // A 304 would leave nothing to show: the request does not ask for one.
  EXPECT_EQ(shown("/vanished.html"), page("vanished"));
  auto requests = server->requests("/vanished.html", 2);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1], "GET /vanished.html 200 \"-\"");
  EXPECT_TRUE(cache.is_fresh(url("/vanished.html")));
}

TEST_F(DiskCacheNginx, SizeZeroWritesNothing) {
  server->put("nocache.html", page("nocache"));
  bp::SettingsRecord settings;
  settings.disk_cache_directory = cache_dir_;
  settings.disk_cache_size = 0;
  bp::app().settings = &settings;
  br::install_disk_cache(now());
  hp::install_disk_cache_hooks();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(shown("/nocache.html"), page("nocache"));
  EXPECT_EQ(server->requests("/nocache.html", 2).size(), 2u);
  br::close_disk_cache();
  EXPECT_FALSE(std::filesystem::exists(cache_dir_));
  // The same run with a size: kept, and served again.
  settings.disk_cache_size = 1;
  br::install_disk_cache(now());
  hp::install_disk_cache_hooks();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(shown("/nocache.html"), page("nocache"));
  EXPECT_EQ(server->requests("/nocache.html", 3).size(), 3u);
  EXPECT_EQ(cache_files().size(), 1u);
  br::close_disk_cache();
  EXPECT_TRUE(std::filesystem::exists(cache_dir_ + "/cache.scd"));
}

TEST_F(DiskCacheNginx, TrimKeepsTheCacheWithinItsSize) {
  for (int i = 1; i <= 4; ++i) server->put("trim" + std::to_string(i) + ".html", page("t", 1000));
  br::DiskCache& cache = use_cache(now(), 2500);
  for (int i = 1; i <= 4; ++i) {
    clock_ = now() + i;  // used in this order
    shown("/trim" + std::to_string(i) + ".html");
  }
  // The third page passed 110 percent: the first went; so did the second
  // with the fourth.
  EXPECT_EQ(cache.entry_count(), 2u);
  EXPECT_EQ(cache.total_bytes(), 2000u);
  EXPECT_EQ(cache_files().size(), 2u);
  EXPECT_FALSE(cache.lookup(url("/trim1.html")));
  EXPECT_FALSE(cache.lookup(url("/trim2.html")));
  clock_ = now() + 10;
  EXPECT_EQ(shown("/trim4.html"), page("t", 1000));
  EXPECT_EQ(shown("/trim1.html"), page("t", 1000));
  EXPECT_EQ(server->requests("/trim4.html", 1).size(), 1u);
  EXPECT_EQ(server->requests("/trim1.html", 2).size(), 2u);
}

TEST_F(DiskCacheNginx, RestartReadsTheDescription) {
  server->put("restart.html", page("restart"));
  use_cache();
  shown("/restart.html");
  br::close_disk_cache();  // shut-down: the description is written
  ASSERT_TRUE(std::filesystem::exists(cache_dir_ + "/cache.scd"));
  EXPECT_EQ(brivna::test::mode_of(cache_dir_ + "/cache.scd"), 0600u);
  // The next run, an hour later.
  br::DiskCache& cache = use_cache(now() + 3600);
  EXPECT_FALSE(std::filesystem::exists(cache_dir_ + "/cache.scd"));
  EXPECT_EQ(cache.entry_count(), 1u);
  EXPECT_EQ(shown("/restart.html"), page("restart"));
  EXPECT_EQ(server->requests("/restart.html", 1).size(), 1u);
}

TEST_F(DiskCacheNginx, KilledRunLeavesFilesTheNextStartIgnoresAndCleans) {
  server->put("killed.html", page("killed"));
  // A run that fetches a page and dies without its shut-down.
  pid_t child = ::fork();
  if (child == 0) {
    use_cache();
    bool loaded = load(url("/killed.html")) == 1;
    ::_exit(loaded && !cache_files().empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(cache_files().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(cache_dir_ + "/cache.scd"));
  br::DiskCache& cache = use_cache();
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_TRUE(names_in(cache_dir_).empty());
  EXPECT_EQ(shown("/killed.html"), page("killed"));
  EXPECT_EQ(server->requests("/killed.html", 2).size(), 2u);
}

TEST_F(DiskCacheNginx, PostAnswersAreNeverCachedNorServedForAGet) {
  br::DiskCache& cache = use_cache();
  EXPECT_EQ(shown("/echo", br::Request::post("a=1")), "POST \n");
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_EQ(shown("/echo"), "GET \n");
  EXPECT_EQ(shown("/echo"), "GET \n");
  // A POST goes to the server whatever the cache holds, and asks nothing
  // about the copy.
  EXPECT_EQ(shown("/echo", br::Request::post("a=2")), "POST \n");
  auto requests = server->requests("/echo", 3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0], "POST /echo 200 \"-\"");
  EXPECT_EQ(requests[1], "GET /echo 200 \"-\"");
  EXPECT_EQ(requests[2], "POST /echo 200 \"-\"");
  EXPECT_EQ(read_file(cache.path_of(cache.lookup(url("/echo"))->file_name)), "GET \n");
}

// A server's "Cache-Control: no-store" marks a page that must not be kept
// (a private page): it is fetched every time, and no copy reaches the disk.
TEST_F(DiskCacheNginx, NoStoreAnswersAreNeverKeptAndTakeAnOlderCopyAway) {
  const std::uint32_t start = now();
  br::DiskCache& cache = use_cache(start);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(shown("/private"), "secret\n");
  EXPECT_EQ(server->requests("/private", 2).size(), 2u);
  EXPECT_FALSE(cache.lookup(url("/private")));
  EXPECT_TRUE(cache_files().empty());
  // A copy kept before its server began to say no-store goes with the next
  // answer that says it.
  server->put("turned.html", page("kept"));
  server->set_modified("turned.html", start - 3 * 86400);
  clock_ = start - 2 * 86400;
  EXPECT_EQ(shown("/turned.html"), page("kept"));
  clock_ = 0;
  ASSERT_TRUE(cache.lookup(url("/turned.html")));
  ASSERT_EQ(cache_files().size(), 1u);
  server->put("no-store-now", "");
  server->put("turned.html", page("private now"));
  EXPECT_EQ(shown("/turned.html"), page("private now"));
  EXPECT_EQ(server->requests("/turned.html", 2).size(), 2u);
  EXPECT_FALSE(cache.lookup(url("/turned.html")));
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(DiskCacheNginx, EntriesAreKeyedByTheFullAddress) {
  br::DiskCache& cache = use_cache();
  EXPECT_EQ(shown("/echo?a=1"), "GET a=1\n");
  EXPECT_EQ(shown("/echo?a=2"), "GET a=2\n");
  EXPECT_EQ(shown("/echo?a=1"), "GET a=1\n");
  EXPECT_EQ(shown("/echo?a=2"), "GET a=2\n");
  EXPECT_EQ(server->requests("/echo?a=1", 1).size(), 1u);
  EXPECT_EQ(server->requests("/echo?a=2", 1).size(), 1u);
  EXPECT_EQ(cache.entry_count(), 2u);
}

TEST_F(DiskCacheNginx, ErrorAnswersAreNeverCached) {
  const std::uint32_t start = now();
  br::DiskCache& cache = use_cache(start);
  // The view keeps the server's page of a 404 (the load counts as done).
  hp::protocol_hooks().claim_error_page = [](br::Anchor&) { return true; };
  for (const char* path : {"/broken", "/broken", "/missing.html", "/missing.html"}) {
    documents.clear();
    load(url(path));
    EXPECT_FALSE(documents.empty()) << path;
  }
  EXPECT_EQ(server->requests("/broken", 2).size(), 2u);
  EXPECT_EQ(server->requests("/missing.html", 2).size(), 2u);
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_TRUE(cache_files().empty());
  // A copy from an earlier run of a page that has gone since leaves too.
  server->put("gone.html", page("gone"));
  server->set_modified("gone.html", start - 3 * 86400);
  clock_ = start - 2 * 86400;
  shown("/gone.html");
  clock_ = 0;
  ASSERT_EQ(cache.entry_count(), 1u);
  std::filesystem::remove(server->root() + "/gone.html");
  load(url("/gone.html"));
  EXPECT_EQ(server->requests("/gone.html", 2).back().substr(0, 20), "GET /gone.html 404 \"");
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_TRUE(cache_files().empty());
}

TEST_F(DiskCacheNginx, UnauthorizedAndPaymentAnswersNeverReachAFileBeingSaved) {
  server->put("protected/secret.html", "<P>secret</P>\n");
  br::DiskCache& cache = use_cache();
  prompt.credentials.push_back(bp::Credentials{"reader", "wrong"});
  for (const char* path : {"/protected/secret.html", "/pay"}) {
    std::string saved;
    EXPECT_EQ(load_into(url(path), saved), 0) << path;
    EXPECT_EQ(saved, "") << path;
  }
  EXPECT_GE(server->requests("/protected/secret.html", 2).size(), 2u);
  EXPECT_GE(server->requests("/pay", 1).size(), 1u);
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_TRUE(cache_files().empty());
  // With the right credentials the page is saved, and kept.
  prompt.credentials.push_back(bp::Credentials{"reader", "open sesame"});
  std::string saved;
  EXPECT_EQ(load_into(url("/protected/secret.html"), saved), 1);
  EXPECT_EQ(saved, "<P>secret</P>\n");
  EXPECT_EQ(cache.entry_count(), 1u);
}

TEST_F(DiskCacheNginx, BrokenOffTransferIsNotKept) {
  brivna::test::ScriptedHttpServer scripted;
  ASSERT_TRUE(scripted.started());
  br::DiskCache& cache = use_cache();
  const std::string cut =
      "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100\r\n\r\n<P>only part";
  const std::string whole = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<P>whole</P>";
  ASSERT_TRUE(scripted.reply("/cut.html", cut));
  ASSERT_TRUE(scripted.reply("/cut.html", whole));
  EXPECT_EQ(load(scripted.url("/cut.html")), 0);
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_TRUE(cache_files().empty());
  documents.clear();
  EXPECT_EQ(load(scripted.url("/cut.html")), 1);
  EXPECT_EQ(last_document(), "<P>whole</P>");
  EXPECT_EQ(scripted.requests("/cut.html").size(), 2u);
  EXPECT_EQ(cache.entry_count(), 1u);
}

TEST_F(DiskCacheNginx, TransferEndedByTheConnectionOrStopIsNotKept) {
  using Sending = brivna::test::ScriptedHttpServer::Sending;
  brivna::test::ScriptedHttpServer scripted;
  ASSERT_TRUE(scripted.started());
  br::DiskCache& cache = use_cache();
  // No length to check the body by: only the connection's fate tells.
  const std::string part = "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<P>part of it";
  ASSERT_TRUE(scripted.reply("/reset.html", part, Sending::then_reset));
  ASSERT_TRUE(scripted.reply("/stopped.html", part, Sending::then_hold));
  EXPECT_EQ(load(scripted.url("/reset.html")), 0);
  pump.on_pump = [this] {
    if (pump.passes == 8) br::stop_loading();
  };
  EXPECT_EQ(load(scripted.url("/stopped.html")), 0);
  pump.on_pump = nullptr;
  EXPECT_EQ(cache.entry_count(), 0u);
  EXPECT_TRUE(cache_files().empty());
}

}  // namespace
