#include "protocols/file/file_module.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "retrieval/hooks.h"
#include "retrieval/load_status.h"
#include "retrieval/local/file_sinks.h"
#include "retrieval/local/file_types.h"
#include "retrieval/local/local_names.h"
#include "retrieval/names/anchor.h"
#include "retrieval/names/url_names.h"
#include "retrieval/network/copy_loop.h"
#include "retrieval/streams/conversion.h"
#include "retrieval/streams/listing.h"

namespace brivna::protocols {

using namespace retrieval;

namespace {

// The failure status for an errno of opening or reading a local name.
LoadStatus status_for_errno(int error) {
  return error == EACCES || error == EPERM ? LoadStatus::permission_denied
                                           : LoadStatus::file_not_found;
}

// The directory's visible names, sorted; 0, or the failure status when the
// directory cannot be read (an unreadable directory is no empty one).
LoadStatus sorted_entries(const std::string& path, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return status_for_errno(errno);
  errno = 0;
  while (dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  int error = errno;
  ::closedir(dir);
  if (error) return status_for_errno(error);
  std::sort(names.begin(), names.end());
  return LoadStatus::ok;
}

// Passes a listing's elements to a sink until one of them fails; the
// failure is kept and nothing more goes to the sink.
class ListingWriter {
 public:
  explicit ListingWriter(ElementSink& sink) : sink_(sink) {}
  void start(ListingElement element, std::string_view href = {}) {
    if (!is_failure(failure_)) failure_ = sink_.start_element(element, href);
  }
  void end(ListingElement element) {
    if (!is_failure(failure_)) failure_ = sink_.end_element(element);
  }
  void text(std::string_view characters) {
    if (!is_failure(failure_)) failure_ = sink_.text(characters);
  }
  // ok, or the failure that stopped the listing.
  LoadStatus failure() const { return is_failure(failure_) ? failure_ : LoadStatus::ok; }

 private:
  ElementSink& sink_;
  LoadStatus failure_ = LoadStatus::ok;
};

void link_item(ListingWriter& out, const std::string& href, std::string_view text) {
  out.start(ListingElement::Li);
  out.start(ListingElement::A, href);
  out.text(text);
  out.end(ListingElement::A);
  out.end(ListingElement::Li);
}

std::string join_path(const std::string& dir, std::string_view name) {
  return dir == "/" ? "/" + std::string(name) : dir + "/" + std::string(name);
}

LoadStatus hand_to_ftp(const std::string& address, Anchor& anchor, Atom wanted, StreamPtr sink) {
  const auto& ftp_client = retrieval_hooks().ftp_client;
  if (!ftp_client) return LoadStatus::no_access;
  return ftp_client(address, anchor, wanted, std::move(sink));
}

LoadStatus write_listing(const std::string& path, const std::vector<std::string>& names,
                  ElementSink& sink) {
  ListingWriter out(sink);
  std::string heading = "Local Directory " + path;
  out.start(ListingElement::Title);
  out.text(heading);
  out.end(ListingElement::Title);
  out.start(ListingElement::H1);
  out.text(heading);
  out.end(ListingElement::H1);
  out.start(ListingElement::Ul);
  if (path != "/") {
    std::string parent = path.substr(0, path.rfind('/'));
    link_item(out, file_url_for_local_name(parent.empty() ? "/" : parent),
              "Up to Parent Directory");
  }
  for (const std::string& name : names) {
    if (is_failure(out.failure())) break;
    link_item(out, file_url_for_local_name(join_path(path, name)), name);
  }
  out.end(ListingElement::Ul);
  // A listing whose chain failed is released unfinished, as a copy that
  // failed is.
  if (is_failure(out.failure())) return out.failure();
  return sink.finish();
}

LoadStatus load_directory(const std::string& name, Anchor& anchor, Atom wanted, StreamPtr sink) {
  // Read first: a directory that cannot be read makes no listing at all.
  std::vector<std::string> names;
  if (LoadStatus status = sorted_entries(name, names); status != LoadStatus::ok) return status;
  std::unique_ptr<ElementSink> listing;
  if (const auto& listing_builder = retrieval_hooks().listing_builder) {
    listing = listing_builder(anchor, wanted, std::move(sink));
  } else if (StreamPtr chain = build_stream_stack(atom_for("text/html"), wanted, std::move(sink),
                                                  &anchor, false)) {
    listing = html_text_listing(std::move(chain));
  }
  if (!listing) return LoadStatus::no_stream;
  // A chain that failed (a sink that could not write) fails the load.
  LoadStatus status = write_listing(name, names, *listing);
  return is_failure(status) ? status : LoadStatus::done;
}

// Opens a regular file for reading. Never blocks: a pipe or a device is
// refused before it is read (a pipe would wait in open() for a writer, and
// /dev/zero never ends). 0 and the descriptor, or the failure status.
LoadStatus open_regular_file(const std::string& name, int& fd) {
  fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return status_for_errno(errno);
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return LoadStatus::not_a_file;
  }
  return LoadStatus::ok;
}

}  // namespace

LoadStatus list_directory(const std::string& path, ElementSink& sink) {
  std::vector<std::string> names;
  if (LoadStatus status = sorted_entries(path, names); status != LoadStatus::ok) return status;
  return write_listing(path, names, sink);
}

LoadStatus file_load(const std::string& address, Anchor& anchor, Atom wanted, StreamPtr sink,
              int load_flags, const std::string& type_name) {
  std::string host = url_part(address, "", PART_HOST);
  // ftp addresses always go to the FTP client, localhost included: this
  // module never reads the local disk for them.
  if (url_part(address, "", PART_SCHEME) == "ftp" || (!host.empty() && host != "localhost"))
    return hand_to_ftp(address, anchor, wanted, std::move(sink));

  std::string name = local_name(address);
  struct stat st;
  if (name.empty()) return LoadStatus::file_not_found;
  if (::stat(name.c_str(), &st) != 0) return status_for_errno(errno);
  if (S_ISDIR(st.st_mode)) return load_directory(name, anchor, wanted, std::move(sink));
  if (!S_ISREG(st.st_mode)) return LoadStatus::not_a_file;
  int fd;
  if (LoadStatus status = open_regular_file(name, fd); status != LoadStatus::ok) return status;
  std::string path = url_part(address, "", PART_PATH | PART_PUNCTUATION);
  // Saved to disk (a sink, for a document to present) the bytes go as they
  // are: a file of an unknown kind needs no question about showing it.
  const bool saving = sink && wanted == www_present();
  Atom type = type_for_name(path, saving ? atom_for("application/binary") : nullptr, true);
  if (type && load_flags) type = atom_for(type_name);
  LoadStatus status = LoadStatus::done;
  // No type means the user declined to see the file: nothing to report.
  if (type) status = parse_socket(type, wanted, &anchor, fd, std::move(sink), true);
  ::close(fd);
  // A chain that could not be built (the user declined) is no failure; a
  // read that failed is.
  return is_failure(status) && status != LoadStatus::no_stream ? status : LoadStatus::done;
}

StreamPtr file_save_stream(Anchor& anchor) {
  std::string name = local_name(anchor.physical_address);
  if (name.empty()) return nullptr;
  return ReplacingFileWriter::create(name);
}

ProtocolModule file_module() { return ProtocolModule{"file", file_load, file_save_stream}; }

void install_file_module() {
  provide_protocol("file", file_module());
  provide_protocol("ftp", ProtocolModule{"ftp", file_load, nullptr});
}

}  // namespace brivna::protocols
