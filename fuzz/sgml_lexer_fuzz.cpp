// Input: an HTML document. Feeding it in chunks of varied sizes, or one
// character at a time, must give the same events as feeding it whole, and
// the document source text must be the input with CR LF line ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "html/lexer/sgml_lexer.h"
#include "html/model/document_source.h"
#include "html/sgml_events.h"

using namespace brivna;

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

enum class Feed { Whole, Chunks, ByCharacter };

std::string lex(std::string_view input, Feed feed) {
    test::SgmlEvents events;
    {
        auto lexer = html::create_sgml_lexer(std::make_unique<test::SgmlRecorder>(events));
        // No size limit, and the recorder takes everything: the lexer
        // never fails.
        constexpr retrieval::LoadStatus ok = retrieval::LoadStatus::ok;
        if (feed == Feed::Whole) {
            check(lexer->write(input.data(), input.size()) == ok);
        } else if (feed == Feed::ByCharacter) {
            for (char c : input)
                check(lexer->put_character(c) == ok);
        } else {
            // Chunk sizes from 1 to 64, chosen by the input's own bytes.
            std::uint32_t seed = 2166136261u;
            for (unsigned char c : input)
                seed = (seed ^ c) * 16777619u;
            for (std::size_t at = 0; at < input.size();) {
                seed = seed * 1103515245u + 12345u;
                const std::size_t n = std::min<std::size_t>(input.size() - at, (seed >> 16) % 64 + 1);
                if (seed & 0x8000)
                    check(lexer->put_string(input.substr(at, n)) == ok);
                else
                    check(lexer->write(input.data() + at, n) == ok);
                at += n;
            }
        }
        lexer->abort();
        check(events.log == "abort;");
    }
    check(events.log == "abort;free;");
    return events.render();
}

std::string expected_source(std::string_view input) {
    std::string out;
    for (char c : input) {
        if (c == '\n')
            out += "\r\n";
        else if (c != '\r' && c != '\0')
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string whole = lex(input, Feed::Whole);
    check(html::document_source().text() == expected_source(input));
    check(lex(input, Feed::Chunks) == whole);
    check(lex(input, Feed::ByCharacter) == whole);
    return 0;
}
