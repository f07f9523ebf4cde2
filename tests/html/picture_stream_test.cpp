// The stream that sniffs a picture's kind and feeds its decoder: the bytes
// win over a wrong type, the type decides when the bytes tell nothing, and
// its users hear of the size, the rows and the end.
#include "html/picture_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "retrieval/transfer_state.h"

namespace bh = brivna::html;
namespace bi = brivna::images;
namespace br = brivna::retrieval;

namespace {

// An XBM whose opening comment runs past what is sniffed, written in two
// blocks: the first tells nothing.
const std::string COMMENT = "/* " + std::string(100, 'x') + " */\n";

const std::string XBM =
    "#define w_width 13\n#define w_height 7\nstatic char w_bits[] = {\n"
    "0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00,0x00};\n";

// Writes down what the stream tells it.
class Recorder final : public bh::PictureStream {
 public:
  explicit Recorder(std::optional<bi::ImageFormat> named = std::nullopt, bool header_only = false)
      : PictureStream(named), header_only_(header_only) {}
  const char* class_name() const override { return "Recorder"; }

  std::vector<std::string> heard;
  std::shared_ptr<const bi::Picture> shared;

 private:
  void size_known(const std::shared_ptr<const bi::Picture>& picture) override {
    heard.push_back("size " + std::to_string(picture->width) + "x" +
                    std::to_string(picture->height));
    shared = picture;
    if (header_only_) stop_feeding();
  }
  void rows_changed() override { heard.push_back("rows"); }
  void finished(bool shown) override { heard.push_back(shown ? "shown" : "not shown"); }

  bool header_only_;
};

void write_in_two(bh::PictureStream& stream, const std::string& bytes) {
  // A picture never fails the transfer.
  EXPECT_EQ(stream.put_string(std::string_view(bytes).substr(0, 64)), br::LoadStatus::ok);
  EXPECT_EQ(stream.put_string(std::string_view(bytes).substr(64)), br::LoadStatus::ok);
}

class PictureStreams : public ::testing::Test {
 protected:
  void SetUp() override { br::reset_transfer_state(); }
  void TearDown() override { br::reset_transfer_state(); }
};

TEST_F(PictureStreams, TheBytesWinOverAWrongType) {
  Recorder stream(bi::ImageFormat::Gif);
  EXPECT_EQ(stream.put_string(XBM), br::LoadStatus::ok);
  stream.abort();
  EXPECT_TRUE(stream.finish());
  ASSERT_FALSE(stream.heard.empty());
  EXPECT_EQ(stream.heard.front(), "size 13x7");
  EXPECT_EQ(stream.heard.back(), "shown");
  ASSERT_TRUE(stream.shared);
  EXPECT_EQ(stream.shared->rows_ready, 7);
}

TEST_F(PictureStreams, TheNamedTypeDecidesWhenTheBytesTellNothing) {
  Recorder as_xbm(bi::ImageFormat::Xbm);
  write_in_two(as_xbm, COMMENT + XBM);
  as_xbm.abort();
  EXPECT_TRUE(as_xbm.finish());
  Recorder as_gif(bi::ImageFormat::Gif);
  write_in_two(as_gif, COMMENT + XBM);
  as_gif.abort();
  EXPECT_FALSE(as_gif.finish());
  EXPECT_EQ(as_gif.heard, std::vector<std::string>{"not shown"});
}

TEST_F(PictureStreams, WithoutANamedTypeTheTransfersTypeDecides) {
  br::transfer_state().content_type = "image/x-xbitmap";
  Recorder as_xbm;
  write_in_two(as_xbm, COMMENT + XBM);
  as_xbm.abort();
  EXPECT_TRUE(as_xbm.finish());
  br::transfer_state().content_type = "image/gif";
  Recorder as_gif;
  write_in_two(as_gif, COMMENT + XBM);
  as_gif.abort();
  EXPECT_FALSE(as_gif.finish());
}

TEST_F(PictureStreams, BytesOfNoKnownKindMakeNoDecoder) {
  Recorder stream;
  EXPECT_EQ(stream.put_string("<html>Not found</html>"), br::LoadStatus::ok);
  stream.abort();
  EXPECT_FALSE(stream.finish());
  EXPECT_TRUE(stream.heard.empty());
}

TEST_F(PictureStreams, AUserThatWantsOnlyTheHeaderHearsNoMore) {
  Recorder stream(std::nullopt, true);
  for (char c : XBM) EXPECT_EQ(stream.put_character(c), br::LoadStatus::ok);
  stream.abort();
  ASSERT_FALSE(stream.heard.empty());
  EXPECT_EQ(stream.heard.front(), "size 13x7");
  // Once the size came, nothing more was fed.
  EXPECT_LE(stream.heard.size(), 2u);
  ASSERT_TRUE(stream.shared);
  EXPECT_LT(stream.shared->rows_ready, 7);
}

}  // namespace
