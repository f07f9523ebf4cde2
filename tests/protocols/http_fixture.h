// What the HTTP tests share: the English language module, the protocol
// modules installed, presenters that record the documents they receive,
// and a clean slate of every table afterwards.
#pragma once

#include <sys/utsname.h>

#include <map>

#include "peers/peer_servers.h"
#include "platform/messages.h"
#include "platform/settings_store.h"
#include "protocols/hooks.h"
#include "protocols/http/access_auth.h"
#include "protocols/http/http_client.h"
#include "protocols/http/http_request.h"
#include "protocols/protocols.h"
#include "retrieval/access_manager.h"
#include "retrieval/hooks.h"
#include "retrieval/local/file_types.h"
#include "retrieval/mime/mime_parser.h"
#include "retrieval/names/anchor.h"
#include "retrieval/network/async_socket.h"
#include "retrieval/network/host_lookup.h"
#include "retrieval/network/proxies.h"
#include "retrieval/protocol.h"
#include "retrieval/retrieval_fixture.h"

namespace brivna::test {

// The machine name the system reports ("x86_64"), as the User-Agent line
// carries it.
inline std::string machine_name() {
  utsname system{};
  return ::uname(&system) == 0 ? system.machine : "";
}

// One document as a presenter received it.
struct Presented {
  std::string type;
  std::string text;
  int aborts = 0;
};

class HttpTest : public RetrievalTest {
 protected:
  void SetUp() override {
    RetrievalTest::SetUp();
    platform::app().resources.load(std::string(BRIVNA_ENGLISH_DIR) + "/brivnaRE.NLS");
    platform::app().pump = &pump;
    saved_settings_path_ = platform::settings_path();
    platform::set_settings_path(settings_dir_ / "kelbri.ini");
    retrieval::transfer_state().async_mode = 1;
    protocols::install_protocol_modules();
    for (auto row : PRESENTERS) {
      std::string type = retrieval::builtin_row_info(row).from;
      retrieval::provide_converter(row, [this, type](const retrieval::Conversion&,
                                                     retrieval::Anchor*, retrieval::StreamPtr) {
        documents.push_back({type, {}});
        return std::make_unique<PresenterStream>(*this, documents.size() - 1);
      });
    }
  }
  void TearDown() override {
    for (auto row : PRESENTERS) retrieval::provide_converter(row, nullptr);
    for (auto row : {retrieval::BuiltinRow::MimeParser, retrieval::BuiltinRow::HttpResponse,
                     retrieval::BuiltinRow::PlainToHtml})
      retrieval::provide_converter(row, nullptr);
    retrieval::provide_protocol("http", retrieval::ProtocolModule{});
    retrieval::retrieval_hooks().note_challenges = nullptr;
    retrieval::retrieval_hooks().disk_cache_fork = nullptr;
    protocols::protocol_hooks() = {};
    protocols::free_protection_table();
    retrieval::free_conversion_table();
    retrieval::free_suffix_table();
    retrieval::free_anchor_table();
    retrieval::free_proxy_table();
    retrieval::clear_host_cache();
    retrieval::reset_load_context();
    platform::set_settings_path(saved_settings_path_);
    RetrievalTest::TearDown();
  }

  // Loads an address for display; 1 when a document was delivered.
  int load(const std::string& address, const retrieval::Request& request = {}) {
    return retrieval::load_absolute(address, request);
  }
  // Loads into a sink; what arrived there.
  int load_into(const std::string& address, std::string& saved,
                const retrieval::Request& request = {}) {
    return retrieval::load_into_stream(address, std::make_unique<RecordingStream>(&saved),
                                       request);
  }
  // The message boxes shown, as their string numbers' texts.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const auto& q : prompt.questions) out.push_back(q.text);
    return out;
  }
  // A failure's message: the address it is about, then the text.
  // The failure message about an address, with the detail string (the
  // socket step) when one is given.
  static std::string about(const std::string& address, int string, int detail = 0) {
    return address + ": " + text_of(string) + (detail ? " " + text_of(detail) : "");
  }
  static std::string text_of(int string) {
    return platform::split_caption(platform::load_string(string), "").text;
  }
  std::string last_document() const { return documents.empty() ? "" : documents.back().text; }

  static constexpr retrieval::BuiltinRow PRESENTERS[] = {
      retrieval::BuiltinRow::HtmlPresent, retrieval::BuiltinRow::PlainPresent,
      retrieval::BuiltinRow::GifInline};

  std::vector<Presented> documents;
  platform::HeadlessPump pump;

 private:
  class PresenterStream : public retrieval::Stream {
   public:
    PresenterStream(HttpTest& test, std::size_t index) : test_(test), index_(index) {}
    retrieval::LoadStatus abort() override {
      ++test_.documents[index_].aborts;
      return retrieval::LoadStatus::done;
    }
    retrieval::LoadStatus write(const char* data, std::size_t length) override {
      test_.documents[index_].text.append(data, length);
      return retrieval::LoadStatus::ok;
    }
    const char* class_name() const override { return "Presenter"; }

   private:
    HttpTest& test_;
    std::size_t index_;
  };
  TempDir settings_dir_;
  std::string saved_settings_path_;
};

}  // namespace brivna::test
