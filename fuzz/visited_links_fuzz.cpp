// The visited-links file comes from the user's disk and may hold anything:
// reading must never crash, what is kept must be within the bound and free of
// control characters, and what is written must read back the same.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "browsing/visited_links.h"
#include "fuzz_support.h"

using brivna::fuzz::check;
using brivna::browsing::VisitedLinks;

namespace {

constexpr std::int64_t LOADED = 1'700'000'000;

bool clean_lines(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n') || b == 0x7f;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(bytes), size);
  // The first byte chooses the expiration, so that expired lines are met too.
  int days = input.empty() ? 14 : static_cast<unsigned char>(input.front()) % 40;
  VisitedLinks links = VisitedLinks::parse(input, LOADED, days);
  check(links.size() <= brivna::browsing::MAX_VISITED_LINKS);

  std::string text = links.serialize();
  check(clean_lines(text));
  VisitedLinks again = VisitedLinks::parse(text, LOADED, days);
  check(again.size() == links.size());
  check(again.serialize() == text);

  // Each line of the input, taken as an address, is refused or remembered
  // and then found as visited.
  std::string_view rest = input;
  for (int probes = 0; probes < 8 && !rest.empty(); ++probes) {
    std::size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view url = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // At the bound a new visit may be the oldest and go at once.
    bool room = links.size() < brivna::browsing::MAX_VISITED_LINKS;
    if (links.record(url, LOADED) && room) {
      check(links.visited(url, days) == (days > 0));
      check(links.age_percent(url, days) == (days > 0 ? 0 : 100));
    }
  }
  check(links.size() <= brivna::browsing::MAX_VISITED_LINKS);
  check(clean_lines(links.serialize()));
  return 0;
}
