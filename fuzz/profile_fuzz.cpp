// Profile files come from the user's disk and may hold anything: parsing,
// reading, setting and rewriting must never crash, and a value written must
// read back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/profile_file.h"

using brivna::platform::profile_integer;
using brivna::platform::ProfileDocument;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// Names for the probes come from the input itself so that matching sections
// and keys are found often.
std::string_view take_word(std::string_view& data, std::size_t max) {
  std::size_t n = data.empty() ? 0 : static_cast<unsigned char>(data.front()) % (max + 1);
  if (!data.empty()) data.remove_prefix(1);
  n = std::min(n, data.size());
  std::string_view word = data.substr(0, n);
  data.remove_prefix(n);
  return word;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  ProfileDocument doc = ProfileDocument::parse(input);
  check(doc.serialize() == input);

  const std::pair<const char*, const char*> probes[] = {{"Main", "E-mail"}, {"", ""}, {"a", "b"}};
  for (const auto& [section, key] : probes) {
    if (auto v = doc.get(section, key)) (void)profile_integer(*v);
  }

  std::string_view probe = input;
  std::string section(take_word(probe, 8));
  std::string key(take_word(probe, 8));
  std::string value(take_word(probe, 16));

  ProfileDocument changed = doc;
  if (changed.set(section, key, value)) {
    ProfileDocument reread = ProfileDocument::parse(changed.serialize());
    auto got = reread.get(section, key);
    check(got.has_value());
    // Reading trims the value; compare with the same trimming.
    ProfileDocument expected = ProfileDocument::parse("[s]\nk=" + value + "\n");
    check(got == expected.get("s", "k"));

    std::string before_removal = reread.serialize();
    check(reread.set(section, key, std::nullopt));
    std::string after_removal = reread.serialize();
    check(after_removal.size() < before_removal.size());
    // A key the file did not hold is gone again; no other match can remain.
    if (!doc.get(section, key)) check(!ProfileDocument::parse(after_removal).get(section, key));
  }
  return 0;
}
