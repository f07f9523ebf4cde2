// Our GIF decoder against giflib (DGifSlurp) on the same files in one run:
// for each file, alternated rounds of each, the median time of each in
// Mpixel/s of the first image, and the ratio. Both must see the same first
// image: its size, and the colour of every opaque pixel.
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

Slurped slurp(const std::string& bytes, bool convert) {
  Slurped out;
  Memory memory{&bytes};
  int error = 0;
  GifFileType* gif = DGifOpen(&memory, read_memory, &error);
  if (!gif) return out;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1) {
    DGifCloseFile(gif, &error);
    return out;
  }
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  if (convert) {
    const SavedImage& image = gif->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    int transparent = -1;
    GraphicsControlBlock control;
    if (DGifSavedExtensionToGCB(gif, 0, &control) == GIF_OK) transparent = control.TransparentColor;
    out.rgba.assign(static_cast<std::size_t>(out.width) * out.height * 4, 0);
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y)
      for (int x = 0; x < d.Width; ++x) {
        const int sx = d.Left + x, sy = d.Top + y;
        if (sx >= out.width || sy >= out.height) continue;
        const int index = image.RasterBits[static_cast<std::size_t>(y) * d.Width + x];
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
  std::vector<double> all_ours, all_theirs;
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
    const Slurped theirs = slurp(bytes, true);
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
          slurp(bytes, false);
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        (ours_now ? ours_rate : theirs_rate).push_back(pixels / seconds / 1e6);
      }
    }
    const double a = median(ours_rate), b = median(theirs_rate);
    all_ours.push_back(a);
    all_theirs.push_back(b);
    std::printf("%-34s %11.0f %12.1f %12.1f %7.2f\n", name.c_str(), pixels, a, b, a / b);
  }
  if (!all_ours.empty()) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < all_ours.size(); ++i) ratios.push_back(all_ours[i] / all_theirs[i]);
    std::printf("median ratio over %zu files: %.2f\n", ratios.size(), median(ratios));
  }
  return disagreements ? 1 : 0;
}
