#include "retrieval/names/url_names.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>

using namespace brivna::retrieval;

namespace {

// A link as found in a page, resolved against the page's address.
void BM_UrlPartRelativeLink(benchmark::State& state) {
    const std::string base = "http://www.example.org/docs/guide/chapter3/index.html?lang=en";
    const std::string name = "../images/figure12.gif";
    for (auto _ : state)
        benchmark::DoNotOptimize(url_part(name, base, PART_ALL));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UrlPartRelativeLink);

void BM_UrlPartFragmentOnly(benchmark::State& state) {
    const std::string base = "http://www.example.org/docs/guide/chapter3/index.html";
    for (auto _ : state)
        benchmark::DoNotOptimize(url_part("#section-2", base, PART_NO_FRAGMENT));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UrlPartFragmentOnly);

void BM_SplitAbsoluteUrls(benchmark::State& state) {
    const std::array<const char*, 4> urls = {
        "http://www.example.org/docs/guide/chapter3/index.html?lang=en#top",
        "ftp://user:secret@files.example.net:2121/pub/archive/file.tar",
        "gopher://menu.example.com:70/1/directory",
        "news:article-4711#x@server.example.com",
    };
    char copy[128];
    std::size_t i = 0;
    for (auto _ : state) {
        const char* url = urls[i++ % urls.size()];
        std::memcpy(copy, url, std::strlen(url) + 1);
        UrlParts parts;
        split_url(copy, parts);
        benchmark::DoNotOptimize(parts);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitAbsoluteUrls);

} // namespace
