// What a load asks of the server beyond the address: the method, a POST's
// body, the referring page, and whether the user must be told of a failure.
#pragma once

#include <string>
#include <utility>

namespace brivna::retrieval {

enum class RequestMethod { get, post, head };

// What a load asks of the server beyond the address. The caller hands it to
// the load (load_absolute, load_into_stream); the HTTP client reads it from
// the transfer state while that load runs.
struct Request {
  RequestMethod method = RequestMethod::get;
  // The body of a POST and its type.
  std::string post_data, post_content_type;
  // The page a link was followed from, or empty: sent as "Referer".
  std::string referring_address;
  // A failure is not told to the user (a page's pictures: the broken icon
  // says it).
  bool quiet = false;
  // Reload: the server is asked even when the disk copy counts as fresh
  // (conditionally, when there is a copy), and a new answer replaces it.
  bool revalidate = false;

  static Request head() { return Request{RequestMethod::head, {}, {}, {}, false}; }
  static Request post(std::string data, std::string type = {}) {
    return Request{RequestMethod::post, std::move(data), std::move(type), {}, false};
  }
  // A GET from a link on the page at referring.
  static Request followed_from(std::string referring) {
    return Request{RequestMethod::get, {}, {}, std::move(referring), false};
  }
};

}  // namespace brivna::retrieval
