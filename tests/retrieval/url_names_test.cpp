/*
 * Checks the URL name helpers against tables of inputs and expected text. url_part resolves a name
 * against a base and returns only the parts a mask selects. split_url breaks a URL into optional
 * pieces, or into pointers inside a writable copy. simplify_path collapses dot segments, and
 * strip_blanks trims surrounding whitespace. The string and char-buffer forms of split_url,
 * simplify_path and strip_blanks are held to the same expectations.
 */
#include "retrieval/names/url_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace brivna::retrieval;

// One url_part call: the name, the base it resolves against, the part mask and the exact text
// expected back.
struct ResolveCase {
    const char* name;
    const char* base;
    int parts;
    const char* expected;
};

// Each row runs under a trace of its name, base and mask, so a failure in a long table names the
// row that failed.
void expect_resolves(const std::vector<ResolveCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("name=\"") + c.name + "\" base=\"" + c.base +
                     "\" parts=" + std::to_string(c.parts));
        EXPECT_EQ(url_part(c.name, c.base, c.parts), c.expected);
    }
}

// A relative name replaces the base's last segment, then "." and ".." collapse; surplus ".." stops
// at the host, as "../../../x.html" against a two-directory base shows. A host-only base gains a
// "/". "http:page.html", with the base's scheme and no host, resolves like "page.html". A
// schemeless base "a/b" gives only "c".
TEST(UrlPart, ResolvesRelativeNames) {
    expect_resolves({
        {"page.html", "ftp://h/a/b.html", PART_ALL, "ftp://h/a/page.html"},
        {"page.html", "gopher://h/a/b.html", PART_ALL, "gopher://h/a/page.html"},
        {"../x.html", "http://h/a/b/c.html", PART_ALL, "http://h/a/x.html"},
        {"../../../x.html", "http://h/a/b/c.html", PART_ALL, "http://h/x.html"},
        {"./x.html", "http://h/a/b/c.html", PART_ALL, "http://h/a/b/x.html"},
        {"a/./b/../c", "http://h/d/e", PART_ALL, "http://h/d/a/c"},
        {"..", "http://h/a/b/c", PART_ALL, "http://h/a/"},
        {".", "http://h/a/b", PART_ALL, "http://h/a/"},
        {"../../..", "http://h/a/b", PART_ALL, "http://h/"},
        {"g", "http://h/a/", PART_ALL, "http://h/a/g"},
        {"g", "http://h/", PART_ALL, "http://h/g"},
        {"g", "http://h", PART_ALL, "http://h/g"},
        {"/x/y", "http://h/a/b", PART_ALL, "http://h/x/y"},
        {"//other/x", "http://h/a/b.html", PART_ALL, "http://other/x"},
        {"http:page.html", "http://h/a/b.html", PART_ALL, "http://h/a/page.html"},
        {"c", "a/b", PART_ALL, "c"},
    });
}

TEST(UrlPart, SearchPartsAndFragments) {
    expect_resolves({
        // The base's last segment is cut before its search part.
        {"c", "http://h/a/b?q=1/2", PART_ALL, "http://h/a/c"},
        // A name that is only a search part keeps the base's whole path.
        {"?y", "http://h/a/b?x", PART_ALL, "http://h/a/b?y"},
        {"?C=M;O=A", "http://h/dir/", PART_ALL, "http://h/dir/?C=M;O=A"},
        {"?y", "http://h/", PART_ALL, "http://h/?y"},
        {"?y", "http://h", PART_ALL, "http://h/?y"},
        // The search part of the name is not a path: its dots stay.
        {"c?x=/../y", "http://h/a/b", PART_ALL, "http://h/a/c?x=/../y"},
        // A fragment alone keeps the whole base path, search part included.
        {"#f", "http://h/a/b?q=1", PART_ALL, "http://h/a/b?q=1#f"},
        {"#new", "http://h/a#old", PART_ALL, "http://h/a#new"},
        {"", "http://h/a/b.html#f", PART_ALL, "http://h/a/b.html#f"},
        {"", "http://h/a/b.html#f", PART_NO_FRAGMENT, "http://h/a/b.html"},
        // The first "#" wins.
        {"http://h/a#b#c", "", PART_ALL, "http://h/a#b"},
    });
}

// The examples of RFC 3986, section 5.4, against its base. The one
// deliberate difference: "http:g" (same scheme, no host) resolves like "g",
// which the RFC allows for backward compatibility.
TEST(UrlPart, AgreesWithTheStandardsExamples) {
    // Every example resolves against this one base, whose last segment "d;p" carries a parameter
    // and a search part "q".
    const char* base = "http://a/b/c/d;p?q";
    const std::vector<std::pair<const char*, const char*>> examples = {
        {"g:h", "g:h"}, {"g", "http://a/b/c/g"}, {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"}, {"//g", "http://g/"},
        {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"}, {"g#s", "http://a/b/c/g#s"},
        {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"}, {".", "http://a/b/c/"}, {"./", "http://a/b/c/"},
        {"..", "http://a/b/"}, {"../", "http://a/b/"}, {"../g", "http://a/b/g"},
        {"../..", "http://a/"}, {"../../", "http://a/"}, {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"}, {"/../g", "http://a/g"}, {"g.", "http://a/b/c/g."},
        {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"},
        {"g/./h", "http://a/b/c/g/h"}, {"g/../h", "http://a/b/c/h"},
        {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"},
        {"g#s/./x", "http://a/b/c/g#s/./x"}, {"g#s/../x", "http://a/b/c/g#s/../x"},
        {"http:g", "http://a/b/c/g"},
    };
    // Each pair is a name and its expected resolution; the name is printed on failure because the
    // pairs carry no trace.
    for (const auto& [name, expected] : examples)
        EXPECT_EQ(url_part(name, base, PART_ALL), expected) << "name \"" << name << "\"";
    // A base's fragment is never carried to a relative name.
    EXPECT_EQ(url_part("g", "http://a/b/c/d#frag", PART_ALL), "http://a/b/c/g");
    // A search-only name keeps the base path "d" but swaps "q" for "y", and the base's fragment is
    // still dropped.
    EXPECT_EQ(url_part("?y", "http://a/b/c/d?q#frag", PART_ALL), "http://a/b/c/d?y");
}

TEST(UrlPart, OtherSchemesAndHosts) {
    expect_resolves({
        {"mailto:someone", "http://h/a/b.html", PART_ALL, "mailto:someone"},
        {"gopher:x", "http://h/a/b#f", PART_ALL, "gopher:x"},
        {"ftp://f/x", "http://h/a", PART_ALL, "ftp://f/x"},
        // A new host drops the base's path and fragment.
        {"http://h2", "http://h/a/b#f", PART_ALL, "http://h2/"},
        // Host-less schemes keep their "#" in the name.
        {"news:abc#def@host", "http://h/a", PART_ALL, "news:abc#def@host"},
        {"news:a#b#c", "", PART_ALL, "news:a#b#c"},
        {"file:/a#b", "", PART_ALL, "file:/a#b"},
        {"news:#x", "", PART_ALL, "news:#x"},
        // The "?" search for the cut never reaches into the host.
        {"c", "http://h?q", PART_ALL, "http://h?q/c"},
        {"c", "http://h?q/", PART_ALL, "http://h?q/c"},
    });
}

// Blanks, tabs, CR and LF are trimmed from both name and base; an all-blank name acts like an
// empty one and yields the base.
TEST(UrlPart, BlanksOfPastedUrlsAreIgnored) {
    expect_resolves({
        {"  \t http://h/a.html \r\n", "", PART_ALL, "http://h/a.html"},
        {"\n page.html\n", " http://h/a/b.html\t", PART_ALL, "http://h/a/page.html"},
        {" \n\t ", "http://h/x", PART_ALL, "http://h/x"},
    });
}

// PART_PUNCTUATION adds ":" after the scheme and "//" before the host, and keeps the "/" before a
// name's own path; without it the path of this URL is "path?q".
TEST(UrlPart, MasksSelectParts) {
    const char* url = "http://user:pw@host:8080/path?q#frag";
    expect_resolves({
        {url, "", PART_ALL, url},
        {url, "", PART_NO_FRAGMENT, "http://user:pw@host:8080/path?q"},
        {url, "", PART_SCHEME, "http"},
        {url, "", PART_HOST, "user:pw@host:8080"},
        {url, "", PART_PATH | PART_PUNCTUATION, "/path?q"},
        {url, "", PART_FRAGMENT, "frag"},
        {url, "", PART_SCHEME | PART_PUNCTUATION, "http:"},
        {url, "", PART_HOST | PART_PUNCTUATION, "//user:pw@host:8080"},
        {url, "", PART_PATH, "path?q"},
        // The base's "/" is written even without punctuation.
        {"c", "http://h/a/b", PART_PATH, "/a/c"},
        {"c", "http://h/a/b", PART_HOST, "h"},
        {"#f", "http://h/a", PART_FRAGMENT | PART_PUNCTUATION, "#f"},
        {"page", "", PART_FRAGMENT, ""},
    });
}

// With no base, an empty name still yields "/", and a mask of 0 selects nothing, so the result is
// empty whatever the name.
TEST(UrlPart, DegenerateNames) {
    expect_resolves({
        {"", "", PART_ALL, "/"},
        {"#", "", PART_ALL, "/#"},
        {":", "", PART_ALL, ":/"},
        {"//", "", PART_ALL, "///"},
        {"///", "", PART_ALL, "///"},
        {"?", "", PART_ALL, "?"},
        {"?", "http://h/a/b", PART_ALL, "http://h/a/b?"},
        {"#", "http://h/a", PART_ALL, "http://h/a#"},
        {":", "http://h/a", PART_ALL, ":/"},
        {"//", "http://h/a", PART_ALL, "http:///"},
        {"..//./", "http://h/a/b", PART_ALL, "http://h//"},
        {"../../../../..", "http://h/", PART_ALL, "http://h/"},
        {"/..", "", PART_ALL, "/"},
        {"c", "http://h/a/b", 0, ""},
    });
}

// The name is 9 bytes with a NUL after "page"; url_part stops at the NUL, so "junk" never reaches
// the result.
TEST(UrlPart, NameEndsAtNul) {
    const std::string name("page\0junk", 9);
    EXPECT_EQ(url_part(name, "http://h/a/b", PART_ALL), "http://h/a/page");
}

TEST(UrlPart, VeryLongPaths) {
    std::string base = "http://h/";
    std::string expected = base;
    std::string name;
    for (int i = 0; i < 2000; ++i)
        base += "seg" + std::to_string(i) + "/";
    for (int i = 0; i < 1000; ++i)
        expected += "seg" + std::to_string(i) + "/";
    for (int i = 0; i < 1000; ++i)
        name += "../";
    name += "./last";
    expected += "last";
    EXPECT_EQ(url_part(name, base + "file.html?q", PART_ALL), expected);

    std::string climb;
    for (int i = 0; i < 5000; ++i)
        climb += "../";
    EXPECT_EQ(url_part(climb + "x", base, PART_ALL), "http://h/x");
}

// nullopt means a piece is absent, which differs from present but empty: "//h/" has an empty
// absolute path, "//h" none.
struct SplitCase {
    const char* url;
    std::optional<std::string> scheme, host, absolute, relative, fragment;
};

// The absolute piece is the path after its leading "/", and relative is used only for paths
// without one. Host-less schemes such as mailto keep "#" in the path, and "a:b:c" yields scheme
// "a" with relative "c". A colon after a "/" ("dir/a:b") starts no scheme.
TEST(SplitUrl, Table) {
    const std::optional<std::string> none;
    const std::vector<SplitCase> cases = {
        {"http://host:8080/dir/page.html?x#frag", "http", "host:8080", "dir/page.html?x", none, "frag"},
        {"page.html", none, none, none, "page.html", none},
        {"/a/b", none, none, "a/b", none, none},
        {"//h", none, "h", none, none, none},
        {"//h/", none, "h", "", none, none},
        {"#f", none, none, none, none, "f"},
        {"mailto:x#y", "mailto", none, none, "x#y", none},
        {"a:b:c", "a", none, none, "c", none},
        {"http:", "http", none, none, none, none},
        {"  http://h/a \t\n", "http", "h", "a", none, none},
        {"h://a/b#c#d", "h", "a", "b", none, "c"},
        {"h://a#b/c", "h", "a", none, none, "b/c"},
        {"dir/a:b", none, none, none, "dir/a:b", none},
        {"", none, none, none, none, none},
        {" \t\n", none, none, none, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const UrlPieces p = split_url(std::string_view(c.url));
        EXPECT_EQ(p.scheme, c.scheme);
        EXPECT_EQ(p.host, c.host);
        EXPECT_EQ(p.absolute, c.absolute);
        EXPECT_EQ(p.relative, c.relative);
        EXPECT_EQ(p.fragment, c.fragment);
    }
}

// The in-place form trims the copy and points every found piece into it; a piece not found is
// reset to null, so the "stale" relative is cleared.
TEST(SplitUrl, InPlacePointsIntoTheCopy) {
    char copy[] = " http://h/p#f ";
    UrlParts parts;
    parts.relative = "stale";
    split_url(copy, parts);
    // end is one past the array's last byte, so the range also covers the terminating NUL.
    const char* end = copy + sizeof copy;
    for (const char* p : {parts.scheme, parts.host, parts.absolute, parts.fragment}) {
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p >= copy && p < end);
    }
    EXPECT_EQ(parts.relative, nullptr);
    EXPECT_STREQ(parts.scheme, "http");
    EXPECT_STREQ(parts.host, "h");
    EXPECT_STREQ(parts.absolute, "p");
    EXPECT_STREQ(parts.fragment, "f");
}

// A ".." above the root of an absolute path is dropped, but kept in a relative one ("a/../../b"
// gives "../b"). A lone "." or ".." stays as it is, and names that merely contain dots are
// untouched. The char* form rewrites the buffer and returns its argument.
TEST(SimplifyPath, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a/b/../c", "/a/c"},
        {"/a/./b", "/a/b"},
        {"/a/b/..", "/a/"},
        {"/a/..", "/"},
        {"/a/../", "/"},
        {"/..", "/"},
        {"/../b", "/b"},
        {"/../../b", "/b"},
        {"a/../b", "b"},
        {"a/b/../c", "a/c"},
        {"a/../../b", "../b"},
        {"../a", "../a"},
        {"/a/b/../../c", "/c"},
        {"/a/b/c/../../../../d", "/d"},
        {"/a/../b/./c/..", "/b/"},
        {"/a/.", "/a/"},
        {"/.", "/"},
        {"/./././a", "/a"},
        {"/.hidden/..x/.../a..", "/.hidden/..x/.../a.."},
        {"/a/.b/../c", "/a/c"},
        {"", ""},
        {"/", "/"},
        {".", "."},
        {"..", ".."},
    };
    for (const auto& [in, expected] : cases) {
        SCOPED_TRACE(in);
        std::string path = in;
        simplify_path(path);
        EXPECT_EQ(path, expected);

        std::vector<char> buffer(in.begin(), in.end());
        buffer.push_back('\0');
        EXPECT_EQ(simplify_path(buffer.data()), buffer.data());
        EXPECT_STREQ(buffer.data(), expected.c_str());
    }
}

// 3000 segments followed by 3001 "/.." leaves one surplus climb, which is dropped at the root, so
// only "/end" remains.
TEST(SimplifyPath, LongChainsCollapse) {
    std::string path;
    for (int i = 0; i < 3000; ++i)
        path += "/d";
    for (int i = 0; i < 3001; ++i)
        path += "/..";
    path += "/end";
    simplify_path(path);
    EXPECT_EQ(path, "/end");
}

// Only leading and trailing blanks go; inner ones such as "a\t b" stay. The char* form returns a
// pointer past any leading blanks, and trailing blanks must be cut in place, since the string read
// there matches.
TEST(StripBlanks, Table) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a b  ", "a b"},
        {"\t\n x\r\n", "x"},
        {"a\t b", "a\t b"},
        {"a", "a"},
        {"", ""},
        {"   ", ""},
        {"\n", ""},
    };
    for (const auto& [in, expected] : cases) {
        SCOPED_TRACE(in);
        EXPECT_EQ(strip_blanks(std::string_view(in)), expected);

        std::vector<char> buffer(in.begin(), in.end());
        buffer.push_back('\0');
        const char* result = strip_blanks(buffer.data());
        // For all-blank input the result may point at the terminator itself, which still lies
        // inside the buffer.
        EXPECT_TRUE(result >= buffer.data() && result < buffer.data() + buffer.size());
        EXPECT_STREQ(result, expected.c_str());
    }
}

} // namespace
