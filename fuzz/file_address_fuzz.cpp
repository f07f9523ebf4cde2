// File addresses, file types and proxy exclusion lists over arbitrary text.
// A local path turned into a file address must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/app_context.h"
#include "retrieval/local/file_types.h"
#include "retrieval/local/local_names.h"
#include "retrieval/names/url_names.h"
#include "retrieval/network/proxies.h"

using namespace brivna;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static platform::ScriptedPrompt prompt;  // every question answered Cancel
  platform::app().prompt = &prompt;
  prompt.questions.clear();
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t split = text.find('\n');
  std::string first = text.substr(0, split);
  std::string second = split == std::string::npos ? "" : text.substr(split + 1);

  retrieval::local_name(first);
  retrieval::type_for_name(first, nullptr, true);
  retrieval::type_for_name(first, nullptr, false);
  retrieval::excluded_from_proxy(first, second);
  retrieval::normalise_proxy(first, "http", second);

  std::string path;
  for (char c : "/" + first)
    if (c != '/' || path.empty() || path.back() != '/') path.push_back(c);
  // An address names its document without "." and ".." segments: the path
  // comes back with them removed.
  std::string expected = path;
  retrieval::simplify_path(expected);
  while (expected.size() > 1 && expected.back() == '/') expected.pop_back();
  bool drive = expected.size() >= 3 && std::isalpha(static_cast<unsigned char>(expected[1])) &&
               (expected[2] == ':' || expected[2] == '|') &&
               (expected.size() == 3 || expected[3] == '/');
  if (path.find('\0') == std::string::npos && !drive) {
    std::string back = retrieval::local_name(retrieval::file_url_for_local_name(path));
    if (back != expected) std::abort();
  }
  return 0;
}
