#include "retrieval/names/anchor.h"

#include <gtest/gtest.h>

namespace br = brivna::retrieval;

namespace {

class Anchors : public ::testing::Test {
 protected:
  void TearDown() override { br::free_anchor_table(); }
};

TEST_F(Anchors, OnePerAddressWhateverItsLetterCase) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"http://h/a.html", "HTTP://H/A.HTML", true},
      {"http://h/a.html", "http://h/a.html", true},
      {"http://h/a.html", "http://h/b.html", false},
      {"http://h/a.html", "http://h/a.html/", false},
      {"news:abc@host", "NEWS:ABC@HOST", true},
  };
  for (const auto& c : cases) {
    br::AnchorBase& a = br::find_anchor(c.a);
    br::AnchorBase& b = br::find_anchor(c.b);
    EXPECT_EQ(&a == &b, c.same) << c.a << " / " << c.b;
  }
  // The shared record keeps the spelling first asked for; loads request the
  // address they were given (see the load loop's tests).
  EXPECT_EQ(br::find_document_anchor("HTTP://H/A.HTML").address, "http://h/a.html");
  EXPECT_EQ(br::anchor_count(), 4u);
}

TEST_F(Anchors, BucketHashOverLowerCasedBytes) {
  EXPECT_EQ(br::anchor_bucket(""), 0);
  EXPECT_EQ(br::anchor_bucket("a"), 97);
  EXPECT_EQ(br::anchor_bucket("ab"), (97 * 3 + 98) % 101);
  EXPECT_EQ(br::anchor_bucket("AB"), br::anchor_bucket("ab"));
  // Many anchors spread over the buckets and are all found again.
  for (int i = 0; i < 500; ++i) br::find_anchor("http://h/page" + std::to_string(i));
  for (int i = 0; i < 500; ++i)
    EXPECT_EQ(br::find_document_anchor("http://h/PAGE" + std::to_string(i)).address,
              "http://h/page" + std::to_string(i));
  EXPECT_EQ(br::anchor_count(), 500u);
}

TEST_F(Anchors, FragmentAnchorsLiveUnderTheirDocument) {
  br::AnchorBase& part = br::find_anchor("http://h/doc.html#Part2");
  br::Anchor& doc = br::find_document_anchor("http://h/doc.html");
  auto* fragment = dynamic_cast<br::FragmentAnchor*>(&part);
  ASSERT_NE(fragment, nullptr);
  EXPECT_EQ(fragment->parent, &doc);
  EXPECT_EQ(fragment->tag, "Part2");
  EXPECT_EQ(&br::find_anchor("http://h/doc.html#part2"), &part);  // tags ignore case
  EXPECT_NE(&br::find_anchor("http://h/doc.html#part3"), &part);
  EXPECT_EQ(doc.children.size(), 2u);
  EXPECT_EQ(&doc.document(), &doc);
  // A document anchor for the fragment's address is the document itself.
  EXPECT_EQ(&br::find_document_anchor("http://h/doc.html#part9"), &doc);
  // A news article whose name holds '#' is a document, not a fragment.
  br::AnchorBase& article = br::find_anchor("news:abc#def@host");
  EXPECT_EQ(&article.document(), &article);
}

}  // namespace
