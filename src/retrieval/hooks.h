// What the subsystems built above the retrieval core plug into it, in one
// place. Each hook is empty until its subsystem installs it at start-up (or
// a test does); the core then does without it, as each comment says.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "retrieval/load_status.h"
#include "retrieval/mime/mime_field.h"
#include "retrieval/names/atom.h"
#include "retrieval/streams/listing.h"
#include "retrieval/streams/stream.h"

namespace brivna::retrieval {

struct Anchor;

struct RetrievalHooks {
  // Stop was pressed: the view stops its timer.
  std::function<void()> on_stop_loading;
  // The conversion table was emptied: the file-suffix table follows it.
  std::function<void()> on_conversion_table_rebuilt;
  // The access-authorization module is told what a response's challenges
  // ask for (with the "www-protection-template" text, or "").
  std::function<void(Anchor& anchor, const std::vector<Challenge>& challenges,
                     const std::string& protection_template)>
      note_challenges;
  // The disk cache: the chain forked into a cache writer for the document
  // (or the chain unchanged). Without it no body is cached.
  std::function<StreamPtr(StreamPtr chain, Atom type, Anchor& anchor)> disk_cache_fork;
  // The disk cache drops its copy of an address (an answer that must not be
  // stored replaces it). Without it nothing is dropped.
  std::function<void(const std::string& address)> disk_cache_forget;
  // The FTP client loads an ftp (or remote file) address; without it such
  // addresses give LoadStatus::no_access.
  std::function<LoadStatus(const std::string& address, Anchor& anchor, Atom wanted,
                           StreamPtr sink)>
      ftp_client;
  // The secure toolkit's own error table: the string for one of its codes,
  // or 0.
  std::function<int(LoadStatus status)> secure_error_string;
  // The HTML builder makes directory listings into documents; without it a
  // listing is written as HTML text into the chain.
  ElementSinkFactory listing_builder;

  // What the file sinks hand over once the file is written.
  // Shows the hotlist manager and opens the file in it.
  std::function<void(const std::string& path)> open_hotlist;
  // The hotlist save dialog: the confirmed path, or nothing.
  std::function<std::optional<std::string>(const std::string& proposed)> confirm_hotlist_path;
  // The main window's identifier, or nothing when there is no active view.
  std::function<std::optional<long>()> active_view_window;
  // Opens a conversation with the viewer's service on the given topic and
  // posts the item to the view for delivery.
  std::function<void(const std::string& service, const std::string& topic,
                     const std::string& item)>
      post_view_document;
};

RetrievalHooks& retrieval_hooks();

}  // namespace brivna::retrieval
