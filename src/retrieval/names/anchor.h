// The record kept for every document address, and the table that finds it.
// The access manager owns the anchors until shut-down; everyone else borrows.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivna::retrieval {

struct Anchor;
struct ProtocolModule;

// What document anchors and fragment anchors have in common.
struct AnchorBase {
  virtual ~AnchorBase() = default;
  // The first outgoing link recorded for this anchor (the document builder's
  // bookkeeping) and its link type.
  AnchorBase* link_target = nullptr;
  int link_type = 0;
  // The document: the anchor itself for a document anchor.
  Anchor* parent = nullptr;
  Anchor& document() { return *parent; }
};

// A named place inside a document ("#tag").
struct FragmentAnchor : AnchorBase {
  std::string tag;
};

struct Anchor : AnchorBase {
  Anchor() { parent = this; }
  Anchor(const Anchor&) = delete;
  Anchor& operator=(const Anchor&) = delete;

  std::vector<std::unique_ptr<FragmentAnchor>> children;
  std::vector<AnchorBase*> sources;  // anchors that link here
  // The absolute address without fragment, as first asked for.
  std::string address;
  bool searchable = false;
  std::string title;
  const ProtocolModule* protocol = nullptr;
  // The address actually loaded (changed by redirections), and the proxy
  // URL followed by it when a proxy is in force.
  std::string physical_address;
  std::string proxied_address;
  bool using_proxy = false;
  // What relative links resolve against; the physical address when unset.
  std::optional<std::string> base_address;
  // Attributes of the link or form that started the load, for secure HTTP.
  std::optional<std::string> cryptopts, dn, nonce;
  // Set when the document came over secure HTTP and was signed.
  bool secure = false;
  std::string signer;
  bool trusted_signer = false;
  // The last load of the document came over a TLS connection whose server
  // was verified ("TLSv1.3" and the like), "" when not: what the window's
  // security indicator shows.
  std::string tls_protocol;

  // The address for requests, the cache and messages.
  const std::string& request_address() const {
    return using_proxy ? proxied_address : physical_address;
  }
  const std::string& resolve_base() const {
    return base_address ? *base_address : physical_address;
  }
  FragmentAnchor* find_child(std::string_view tag);
};

// The anchor for an address: a document anchor, or, for an address with a
// fragment, the fragment anchor under the document's anchor. Created when new.
AnchorBase& find_anchor(std::string_view address);
// The document anchor for an address (its fragment, if any, is recorded).
Anchor& find_document_anchor(std::string_view address);
// The table's bucket for an address (101 buckets).
int anchor_bucket(std::string_view address);
// Shut-down: every anchor goes.
void free_anchor_table();
// How many document anchors exist (tests, statistics).
std::size_t anchor_count();

}  // namespace brivna::retrieval
