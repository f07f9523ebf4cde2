// Our GIF decoder against giflib on the same files in one run, both decoding
// the first image only (ours never decodes the frames after it; giflib is
// stopped after it too): for each file, alternated rounds of each, the
// median time of each in Mpixel/s of the first image, and the ratio. Both
// must see the same first image: its size, and the colour of every opaque
// pixel. Timed, ours also converts every pixel to RGBA over the logical
// screen, giflib stops at colour indices. Large pictures (100,000 pixels or
// more) and small files (the test suite's) are summed up apart: start-up
// costs weigh on the small ones.
// Usage: compare_gif ROUNDS FILE...
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "images/image_decoder.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Memory {
  const std::string* bytes;
  std::size_t at = 0;
};

int read_memory(GifFileType* gif, GifByteType* into, int length) {
  auto* memory = static_cast<Memory*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(length, memory->bytes->size() - memory->at);
  std::memcpy(into, memory->bytes->data() + memory->at, n);
  memory->at += n;
  return static_cast<int>(n);
}

// giflib's first image as RGBA over the logical screen (what our decoder
// gives), or empty when it cannot read the file.
struct Slurped {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// giflib reads records up to the first image and decodes that image's rows
// (DGifGetLine), then stops: the same work as ours, which shows the first
// image only and never decodes the frames after it. Its rows are put where
// the interlace passes place them. With `convert`, the image is also turned
// into RGBA over the logical screen as ours gives it (for the check);
// timed, giflib's side stops at the colour indices, while ours also
// converts every pixel to RGBA.
Slurped first_image(const std::string& bytes, bool convert) {
  Slurped out;
  Memory memory{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&memory, read_memory, &error);
  if (!gif) return out;
  int transparent = -1;
  bool read = false;
  std::vector<GifByteType> raster;
  GifRecordType record;
  while (!read && DGifGetRecordType(gif, &record) == GIF_OK) {
    if (record == TERMINATE_RECORD_TYPE) break;
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* block = nullptr;
      if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
      if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
          transparent = control.TransparentColor;
      }
      while (block) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK) block = nullptr;
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) != GIF_OK) break;
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0) break;
    raster.assign(static_cast<std::size_t>(d.Width) * d.Height, 0);
    bool rows_ok = true;
    if (d.Interlace) {
      static constexpr int START[4] = {0, 4, 2, 1}, STEP[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4 && rows_ok; ++pass)
        for (int y = START[pass]; y < d.Height && rows_ok; y += STEP[pass])
          rows_ok = DGifGetLine(gif, &raster[static_cast<std::size_t>(y) * d.Width], d.Width) == GIF_OK;
    } else {
      for (int y = 0; y < d.Height && rows_ok; ++y)
        rows_ok = DGifGetLine(gif, &raster[static_cast<std::size_t>(y) * d.Width], d.Width) == GIF_OK;
    }
    if (!rows_ok) break;
    read = true;
  }
  if (read) {
    out.width = gif->SWidth;
    out.height = gif->SHeight;
  }
  if (read && convert) {
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x, sy = d.Top + y;
        if (sx >= out.width || sy >= out.height) continue;
        const int index = raster[static_cast<std::size_t>(y) * d.Width + x];
        if (index == transparent || !map || index >= map->ColorCount) continue;
        std::uint8_t* p = &out.rgba[(static_cast<std::size_t>(sy) * out.width + sx) * 4];
        p[0] = map->Colors[index].Red;
        p[1] = map->Colors[index].Green;
        p[2] = map->Colors[index].Blue;
        p[3] = 255;
      }
  }
  DGifCloseFile(gif, &error);
  return out;
}

const brivna::images::Picture* ours(const std::string& bytes,
                                    std::unique_ptr<brivna::images::ImageDecoder>& decoder) {
  decoder = brivna::images::make_gif_decoder();
  decoder->feed(bytes);
  decoder->finish();
  return decoder->size_known() ? &decoder->picture() : nullptr;
}

// A picture of at least this many pixels is counted with the large ones.
constexpr double LARGE_PIXELS = 100000;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: compare_gif ROUNDS FILE...\n");
    return 2;
  }
  const int rounds = std::max(1, std::atoi(argv[1]));
  std::printf("%-34s %11s %12s %12s %7s\n", "file", "pixels", "ours Mpx/s", "giflib Mpx/s", "ratio");
  std::vector<double> large_ratios, small_ratios;
  int disagreements = 0;
  for (int f = 2; f < argc; ++f) {
    std::ifstream in(argv[f], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    std::string name = argv[f];
    name = name.substr(name.rfind('/') + 1);

    // The same work: both read the first image, the same size and colours.
    std::unique_ptr<brivna::images::ImageDecoder> decoder;
    const brivna::images::Picture* picture = ours(bytes, decoder);
    const Slurped theirs = first_image(bytes, true);
    if (!picture || theirs.rgba.empty()) {
      std::printf("%-34s skipped: %s cannot read it\n", name.c_str(),
                  !picture ? (theirs.rgba.empty() ? "neither" : "ours") : "giflib");
      continue;
    }
    long differing = 0;
    if (picture->width != theirs.width || picture->height != theirs.height) {
      differing = -1;
    } else {
      for (std::size_t i = 0; i < theirs.rgba.size(); i += 4)
        if (theirs.rgba[i + 3] == 255 && std::memcmp(&picture->rgba[i], &theirs.rgba[i], 4) != 0)
          ++differing;
    }
    if (differing != 0) {
      ++disagreements;
      std::printf("%-34s disagree: %s\n", name.c_str(),
                  differing < 0 ? "sizes differ" : (std::to_string(differing) + " pixels differ").c_str());
      continue;
    }

    const double pixels = static_cast<double>(picture->width) * picture->height;
    std::vector<double> ours_rate, theirs_rate;
    for (int r = 0; r < rounds; ++r) {
      // Alternated, each side first in turn.
      for (int side = 0; side < 2; ++side) {
        const bool ours_now = (side == 0) == (r % 2 == 0);
        const auto start = Clock::now();
        if (ours_now) {
          std::unique_ptr<brivna::images::ImageDecoder> d;
          ours(bytes, d);
        } else {
          first_image(bytes, false);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        (ours_now ? ours_rate : theirs_rate).push_back(pixels / seconds / 1e6);
      }
    }
    const double a = median(ours_rate), b = median(theirs_rate);
    (pixels >= LARGE_PIXELS ? large_ratios : small_ratios).push_back(a / b);
    std::printf("%-34s %11.0f %12.1f %12.1f %7.2f\n", name.c_str(), pixels, a, b, a / b);
  }
  std::printf("first image only on both sides; ours/giflib ratios above 1 mean ours is faster,"
              " and ours also converts to RGBA\n");
  if (!large_ratios.empty())
    std::printf("large pictures (>= %.0f pixels): median ratio over %zu files: %.2f\n",
                LARGE_PIXELS, large_ratios.size(), median(large_ratios));
  if (!small_ratios.empty())
    std::printf("small files (< %.0f pixels, mostly the test suite): median ratio over %zu files: %.2f\n",
                LARGE_PIXELS, small_ratios.size(), median(small_ratios));
  return disagreements ? 1 : 0;
}
