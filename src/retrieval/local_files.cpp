#include "retrieval/local_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "retrieval/anchor.h"
#include "retrieval/conversion.h"
#include "retrieval/copy_loop.h"
#include "retrieval/file_sinks.h"
#include "retrieval/file_types.h"
#include "retrieval/hooks.h"
#include "retrieval/load_status.h"
#include "retrieval/url_names.h"

namespace brivna::retrieval {

std::string html_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}


namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    int high, low;
    if (text[i] == '%' && i + 2 < text.size() &&
        (high = hex_value(text[i + 1])) >= 0 && (low = hex_value(text[i + 2])) >= 0) {
      out.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// "/c|/..." and "/c:/...": a drive of the classic desktop, no file here.
bool drive_letter_path(std::string_view path) {
  return path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) &&
         (path[2] == ':' || path[2] == '|') && (path.size() == 3 || path[3] == '/');
}

class HtmlTextListing : public ElementSink {
 public:
  explicit HtmlTextListing(StreamPtr target) : target_(std::move(target)) {}
  LoadStatus start_element(ListingElement element, std::string_view href) override {
    LoadStatus status = LoadStatus::ok;
    if (element == ListingElement::Title) status = target_->put_string("<HTML>\n<HEAD>\n");
    if (element == ListingElement::H1) status = target_->put_string("<BODY>\n");
    if (is_failure(status)) return status;
    if (element == ListingElement::A)
      return target_->put_string("<A HREF=\"" + html_escaped(href) + "\">");
    return target_->put_string("<" + std::string(name(element)) + ">");
  }
  LoadStatus end_element(ListingElement element) override {
    if (element == ListingElement::Li) return target_->put_character('\n');
    LoadStatus status = target_->put_string("</" + std::string(name(element)) + ">");
    if (!is_failure(status) && element == ListingElement::Title)
      status = target_->put_string("\n</HEAD>");
    if (!is_failure(status) && element != ListingElement::A) status = target_->put_character('\n');
    return status;
  }
  LoadStatus text(std::string_view characters) override {
    return target_->put_string(html_escaped(characters));
  }
  // A sink that could not take the end of the listing says so in its
  // abort().
  LoadStatus finish() override {
    (void)target_->put_string("</BODY>\n</HTML>\n");
    return target_->abort();
  }

 private:
  static const char* name(ListingElement element) {
    switch (element) {
      case ListingElement::Title: return "TITLE";
      case ListingElement::H1: return "H1";
      case ListingElement::Ul: return "UL";
      case ListingElement::Li: return "LI";
      case ListingElement::A: return "A";
    }
    return "";
  }
  StreamPtr target_;
};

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

}  // namespace

std::string local_name(std::string_view address) {
  std::string scheme = url_part(address, "", PART_SCHEME);
  std::string host = url_part(address, "", PART_HOST);
  std::string path = url_part(address, "", PART_PATH | PART_PUNCTUATION);
  if (scheme != "file") {
    std::string name = "/tmp/WWW/" + scheme + "/" + host + path;
    std::size_t leaf = name.rfind('/') + 1;
    if (name.size() - leaf > 13) name.resize(leaf + 13);
    return name;
  }
  if (!host.empty() && host != "localhost") return "/Net/" + host + path;
  std::string name = percent_decode(path);
  if (name.find('\0') != std::string::npos || drive_letter_path(name) || name.empty()) return {};
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

std::string file_url_for_local_name(std::string_view path) {
  static constexpr std::string_view KEEP_AS_IS = "/-._~!$'()*+,;=:@";
  std::string url = "file://";
  for (std::size_t i = 0; i < path.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(path[i]);
    // "a//b" is "a/b" to the file system, and "//" would start a host.
    if (c == '/' && i > 0 && path[i - 1] == '/') continue;
    if (std::isalnum(c) || KEEP_AS_IS.find(static_cast<char>(c)) != std::string_view::npos) {
      url.push_back(static_cast<char>(c));
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      url += escape;
    }
  }
  return url;
}

std::unique_ptr<ElementSink> html_text_listing(StreamPtr target) {
  return std::make_unique<HtmlTextListing>(std::move(target));
}

namespace {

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

}  // namespace brivna::retrieval
