// A picture opened by itself: the page built around it, sized from the
// picture's header, whatever the bytes arrive in, and safe whatever its
// title and address hold.
#include "html/image_document.h"

#include <gtest/gtest.h>

#include "html/html_converters.h"
#include "html/model/document_list.h"
#include "html/model/image_record.h"
#include "protocols/file/file_module.h"
#include "retrieval/access_manager.h"
#include "retrieval/local/local_names.h"
#include "retrieval/protocol.h"
#include "retrieval/retrieval_fixture.h"
#include "retrieval/streams/conversion.h"
#include "test_support.h"

namespace bh = brivna::html;
namespace br = brivna::retrieval;
namespace bt = brivna::test;

namespace {

TEST(ImageWrapper, TheTitleAndAddressAreEscapedAndAnUnknownSizeIsLeftOut) {
  EXPECT_EQ(bh::image_wrapper_html("pic.gif", "http://h/pic.gif", bh::PictureSize{3, 2}),
            "<html>\n<head>\n<title>pic.gif</title>\n</head>\n<body>\n<p align=center>\n"
            "<img src=\"http://h/pic.gif\" width=3 height=2>\n</p>\n</body>\n</html>\n");
  const std::string hostile =
      bh::image_wrapper_html("</title><script>x()</script>", "http://h/a\"onerror=\"x()&b<", {});
  EXPECT_EQ(hostile.find("<script>"), std::string::npos);
  EXPECT_NE(hostile.find("<title>&lt;/title&gt;&lt;script&gt;x()&lt;/script&gt;</title>"),
            std::string::npos);
  EXPECT_NE(hostile.find("<img src=\"http://h/a&quot;onerror=&quot;x()&amp;b&lt;\">"),
            std::string::npos)
      << hostile;
}

class ImageDocuments : public bt::RetrievalTest {
 protected:
  void SetUp() override {
    bt::RetrievalTest::SetUp();
    bh::clear_kept_documents();
    brivna::protocols::install_file_module();
    bh::install_html_converters();
    bh::install_image_document_converters();
  }
  void TearDown() override {
    bh::clear_kept_documents();
    br::free_conversion_table();
    br::free_protocol_list();
    br::free_anchor_table();
    bt::RetrievalTest::TearDown();
  }
  // The page a local file opened by itself became: its title, and the one
  // picture's address and size.
  struct Page {
    std::string title, source;
    int width = -1, height = -1;
  };
  Page open(const std::string& path) {
    Page page;
    EXPECT_TRUE(br::load_absolute(br::file_url_for_local_name(path)));
    auto document = bh::take_last_document();
    if (!document) return page;
    page.title = document->title();
    if (document->images().size() != 1) return page;
    const bh::ImageRecord& image = *document->images()[0];
    page.source = image.source;
    page.width = image.width;
    page.height = image.height;
    return page;
  }
};

TEST_F(ImageDocuments, AnImageFileBecomesAPageOfItsPictureAtItsSize) {
  bt::TempDir dir;
  const std::string xbm =
      "#define w_width 13\n#define w_height 7\nstatic char w_bits[] = {\n"
      "0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00};\n";
  struct Case {
    const char* name;
    std::string bytes;
    int width, height;
  } cases[] = {
      {"picture.xbm", xbm, 13, 7},
      // The name says GIF, the bytes say XBM: the bytes win.
      {"misnamed.gif", xbm, 13, 7},
      // Nothing a decoder can read: the page still comes, without a size
      // (the picture's place then shows the broken-picture icon).
      {"garbage.gif", "this is no picture at all, not even a short one", 0, 0},
  };
  for (const Case& c : cases) {
    const std::string path = dir / c.name;
    bt::write_file(path, c.bytes);
    const Page page = open(path);
    const std::string address = br::file_url_for_local_name(path);
    EXPECT_EQ(page.title, address) << c.name;
    EXPECT_EQ(page.source, address) << c.name;
    EXPECT_EQ(page.width, c.width) << c.name;
    EXPECT_EQ(page.height, c.height) << c.name;
  }
}

}  // namespace
