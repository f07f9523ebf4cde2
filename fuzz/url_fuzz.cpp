// Input: a name and a base URL separated by the first NUL or newline.
#include "retrieval/names/url_names.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace brivna::retrieval;

namespace {

// A broken invariant aborts, which libFuzzer reports as a crash.
void check(bool ok) {
    if (!ok)
        std::abort();
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A simplified rooted path keeps its root and holds no "." or ".." segment.
void check_simplified(const std::string& before, const std::string& after) {
    check(after.size() <= before.size());
    if (before.empty() || before[0] != '/')
        return;
    check(!after.empty() && after[0] == '/');
    // Walks the segments after the root; letting begin equal the size checks a trailing empty
    // segment too, e.g. "/a/b" gives "a" then "b" and stops with begin at 5.
    std::size_t begin = 1;
    while (begin <= after.size()) {
        std::size_t end = after.find('/', begin);
        if (end == std::string::npos)
            end = after.size();
        const std::string_view segment(after.data() + begin, end - begin);
        check(segment != "." && segment != "..");
        begin = end + 1;
    }
}

// The parts are appended in a fixed order, each independent of the later ones.
void check_masks(std::string_view name, std::string_view base) {
    const std::string all = url_part(name, base, PART_ALL);
    const std::string document = url_part(name, base, PART_NO_FRAGMENT);
    const std::string fragment = url_part(name, base, PART_FRAGMENT);
    const std::string scheme = url_part(name, base, PART_SCHEME | PART_PUNCTUATION);
    const std::string host_path =
        url_part(name, base, PART_HOST | PART_PATH | PART_PUNCTUATION);
    // The fragment is joined with "#" only when the result has one; otherwise both masks give the
    // same text.
    check(all == document || all == document + "#" + fragment);
    check(document == scheme + host_path);
    // Results unused: these masks only have to run without crashing.
    url_part(name, base, PART_HOST);
    url_part(name, base, PART_PATH | PART_PUNCTUATION);
}

void check_split(std::string_view text) {
    // split_url takes a mutable char pointer, so it gets a terminated copy and the input is left
    // as it was.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    UrlParts parts;
    split_url(copy.data(), parts);
    const char* first = copy.data();
    const char* last = first + copy.size();
    // Each part is null or lies in the copy, its terminator included.
    for (const char* p : {parts.scheme, parts.host, parts.absolute, parts.relative, parts.fragment})
        check(p == nullptr || (p >= first && p < last));
}

void check_strip(std::string_view text) {
    const std::string_view stripped = strip_blanks(text);
    check(stripped.empty() || (!is_blank(stripped.front()) && !is_blank(stripped.back())));
    // The result must be a view into the text itself.
    check(stripped.data() >= text.data() &&
          stripped.data() + stripped.size() <= text.data() + text.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The explicit length keeps the NUL in the set; a two-character literal alone would make an
    // empty view.
    const std::size_t split = input.find_first_of(std::string_view("\0\n", 2));
    const std::string_view name = input.substr(0, split);
    // With no separator the whole input is the name and the base is empty.
    const std::string_view base =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    check_masks(name, base);
    // Splitting and stripping see the whole input, separator included.
    check_split(input);
    check_strip(input);

    std::string path(name);
    simplify_path(path);
    check_simplified(std::string(name), path);
    return 0;
}
