// The load state every part of the program shares, and the choices of one
// navigation.
#pragma once

#include <optional>
#include <string>

#include "retrieval/request.h"

namespace brivna::browsing {

// A navigation is under way (busy), Stop was asked, links and typed
// addresses save to files instead of showing (the load-to-disk mode), the
// last navigation has ended (whatever its outcome).
struct NavigationFlags {
  bool busy = false;
  bool stop = false;
  bool to_disk = false;
  bool finished = true;
};
NavigationFlags& navigation_flags();

// The message shown when an address is asked for while another loads.
constexpr int MSG_BUSY = 11;

// How to go to an address.
struct Navigation {
  // Save into a file (target_file, or the one the save dialog names)
  // instead of showing.
  bool to_disk = false;
  // Load again even when the document is held.
  bool reload = false;
  // A link on the shown page was followed: that page is the referring one.
  bool from_link = false;
  std::string target_file;
  // GET, POST with its body, or HEAD (which never shows a new document).
  // Its referring address is filled in from from_link.
  retrieval::Request request;
  // The DN, NONCE and CRYPTOPTS of the link followed, for secure HTTP.
  std::optional<std::string> dn, nonce, cryptopts;
};

// Asked before a page that answered a form is fetched again from the
// history (it was dropped from memory): sending the form twice may order
// twice.
constexpr const char* RESEND_FORM_QUESTION =
    "This page is the answer to a form. Send the form again to show it?";

// Said when a document could not be saved to disk.
constexpr const char* UNABLE_TO_TRANSFER = "Unable to transfer file";

}  // namespace brivna::browsing
