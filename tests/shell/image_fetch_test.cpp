// Inline pictures fetched from a real nginx into their decoder: the server's
// type names the kind of picture when the first bytes cannot tell it (an
// XBM behind a long comment); without a type we decode (octet-stream), the
// first bytes alone.
#include <gtest/gtest.h>

#include <string>

#include "html/model/image_record.h"
#include "html/model/winbrivna_doc.h"
#include "images/image_decoder.h"
#include "protocols/http_fixture.h"
#include "shell/image_fetch.h"

namespace bb = brivna::browsing;
namespace bh = brivna::html;
namespace bs = brivna::shell;
using brivna::test::NginxServer;
using brivna::test::Watchdog;

namespace {

// A 4 x 1 bitmap, ink in its first and third pixels, after a comment longer
// than the first block read from the socket (its first bytes tell nothing).
const std::string LICENCE = "/*\n * " + std::string(200000, '=') + "\n * Drawn by hand.\n */\n";
const std::string BITS = "#define dots_width 4\n#define dots_height 1\n"
                         "static char dots_bits[] = { 0x05 };\n";

class ImageFetch : public brivna::test::HttpTest {
 protected:
  static void SetUpTestSuite() {
    server = new NginxServer;
    if (!server->started()) return;
    server->put("licence.xbm", LICENCE + BITS);  // image/x-xbitmap
    server->put("licence.bin", LICENCE + BITS);  // application/octet-stream
    server->put("short.bin", "/* dots */\n" + BITS);
    server->put("page.html", "<p>not a picture");
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    HttpTest::SetUp();
    ASSERT_TRUE(server->started()) << "nginx did not start";
  }
  static NginxServer* server;
  Watchdog watchdog{60, "image fetch test"};
};
NginxServer* ImageFetch::server = nullptr;

TEST_F(ImageFetch, TheServersTypeChoosesTheDecoderWhenTheFirstBytesCannot) {
  struct Case {
    const char* path;
    bb::ImageLoadOutcome outcome;
  } cases[] = {
      {"/licence.xbm", bb::ImageLoadOutcome::Loaded},
      {"/short.bin", bb::ImageLoadOutcome::Loaded},
      // Neither the type nor the first bytes tell what it is.
      {"/licence.bin", bb::ImageLoadOutcome::Failed},
      {"/page.html", bb::ImageLoadOutcome::Failed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    bh::CWinbrivnaDoc document(nullptr, server->url("/page.html"));
    bh::ImageRequest request;
    request.source = server->url(c.path);
    bh::ImageRecord& image = *document.add_image(request);
    int sized = 0;
    bs::FetchingImageLoader loader([&](bh::ImageRecord&) { ++sized; }, nullptr);
    EXPECT_EQ(loader.load(document, image), c.outcome);
    if (c.outcome != bb::ImageLoadOutcome::Loaded) continue;
    ASSERT_TRUE(image.picture);
    EXPECT_EQ(image.picture->width, 4);
    EXPECT_EQ(image.picture->height, 1);
    EXPECT_EQ(image.picture->rows_ready, 1);
    EXPECT_EQ(image.picture->row(0)[3], 255) << "the first pixel is ink";
    EXPECT_EQ(image.picture->row(0)[7], 0) << "the second is a hole";
    EXPECT_EQ(sized, 1);
  }
  EXPECT_TRUE(prompt.questions.empty()) << "a page's pictures fail quietly";
}

}  // namespace
