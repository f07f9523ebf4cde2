// The picture decoders: GIF throughput at two sizes (n and 4n pixels, to
// show the growth), and the PNG and JPEG wrappers against the same library
// used directly on the same bytes (the wrappers' overhead).
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "images/image_decoder.h"

using namespace brivna::images;

namespace {

// A smooth picture with some texture, like a photograph reduced to 256
// colours: long runs compress, noise does not.
std::vector<std::uint8_t> indexes(int side) {
  // One byte per pixel, row after row, side times side in all.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * side);
  // A fixed seed, so every run builds the same picture.
  std::uint32_t noise = 12345;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      // The state wraps modulo 2^32 because it is unsigned.
      noise = noise * 1103515245 + 12345;
      // The index rises slowly along x and y and takes bits 16 and 17 of the state as noise of 0
      // to 3: at x=6, y=10 with noise 2 it is 2+2+2=6.
      out[static_cast<std::size_t>(y) * side + x] =
          static_cast<std::uint8_t>((x / 3 + y / 5 + ((noise >> 16) & 3)) & 0xFF);
    }
  return out;
}

// A plain LZW encoder (variable width, clear when the table is full).
std::string lzw(const std::vector<std::uint8_t>& pixels) {
  // The codes 256 and 257 follow the 256 pixel values, and new strings start at 258.
  const int clear = 256, end = 257;
  // Maps a string (its prefix code shifted left by 8, plus the next byte) to its code.
  std::unordered_map<std::uint32_t, int> table;
  int next = 258, width = 9;
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  // Packs codes least significant bit first: each code goes above the bits still pending and whole
  // bytes leave from the bottom, so at most 19 bits wait in the 32-bit word.
  auto put = [&](int code) {
    bits |= static_cast<std::uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      out.push_back(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  // The stream opens with a clear code at width 9.
  put(clear);
  int prefix = pixels[0];
  for (std::size_t i = 1; i < pixels.size(); ++i) {
    const std::uint32_t key = (static_cast<std::uint32_t>(prefix) << 8) | pixels[i];
    const auto hit = table.find(key);
    // A known string grows by one byte and nothing is written yet.
    if (hit != table.end()) {
      prefix = hit->second;
      continue;
    }
    // An unknown string writes the code of its known prefix, and the new string gets the next
    // code.
    put(prefix);
    if (next < 4096) {
      table[key] = next++;
      // Width rises once the next code no longer fits: at width 9, next reaching 513 makes it 10,
      // and it stops at 12.
      if (next > (1 << width) && width < 12) ++width;
    } else {
      put(clear);
      table.clear();
      next = 258;
      width = 9;
    }
    prefix = pixels[i];
  }
  // The last pending string and the end code close the stream; a partial last byte is flushed
  // below.
  put(prefix);
  put(end);
  if (count > 0) out.push_back(static_cast<char>(bits & 0xFF));
  return out;
}

std::string make_gif(int side, bool interlaced) {
  std::vector<std::uint8_t> pixels = indexes(side);
  if (interlaced) {
    std::vector<std::uint8_t> ordered;
    // Rows reorder into four passes: for 16 rows, 0 and 8, then 4 and 12, then 2, 6, 10 and 14,
    // then the odd rows.
    const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
      for (int y = start[pass]; y < side; y += step[pass])
        ordered.insert(ordered.end(), pixels.begin() + static_cast<std::ptrdiff_t>(y) * side,
                       pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * side);
    pixels = ordered;
  }
  std::string gif = "GIF89a";
  auto put16 = [&](int v) {
    gif.push_back(static_cast<char>(v & 0xFF));
    gif.push_back(static_cast<char>(v >> 8));
  };
  put16(side);
  put16(side);
  // These bytes head the logical screen; the loop after them writes 256 three-byte colour entries.
  gif += std::string("\xF7\0\0", 3);
  for (int i = 0; i < 256; ++i) {
    gif.push_back(static_cast<char>(i));
    gif.push_back(static_cast<char>(255 - i));
    gif.push_back(static_cast<char>(i * 3));
  }
  // The image descriptor: the top-left corner at 0,0, the same size as the screen, and a flags
  // byte with only the interlace bit set, when asked for.
  gif += ",";
  put16(0);
  put16(0);
  put16(side);
  put16(side);
  gif.push_back(interlaced ? 0x40 : 0);
  // A minimum code size of 8, which makes 256 the clear code and 257 the end code, as lzw uses
  // them.
  gif.push_back(8);
  const std::string data = lzw(pixels);
  // The data goes out in blocks of at most 255 bytes, each led by its length: 600 bytes become
  // 255, 255 and 90.
  for (std::size_t at = 0; at < data.size(); at += 255) {
    const std::size_t n = std::min<std::size_t>(255, data.size() - at);
    gif.push_back(static_cast<char>(n));
    gif += data.substr(at, n);
  }
  // A zero-length block ends the image data and ';' ends the file.
  gif += std::string("\0;", 2);
  return gif;
}

// The decoder is fed in slices of `block` bytes; substr shortens the last slice at the end of the
// bytes.
void decode_with(ImageFormat format, const std::string& bytes, std::size_t block) {
  auto decoder = make_decoder(format);
  for (std::size_t at = 0; at < bytes.size(); at += block)
    decoder->feed(std::string_view(bytes).substr(at, block));
  // A decode that does not finish aborts the whole run instead of timing a failure.
  if (!decoder->finish()) std::abort();
  benchmark::DoNotOptimize(decoder->picture().rgba.data());
}

void BM_GifDecode(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  // The second argument chooses interlacing; the picture is built once, outside the timing.
  const std::string gif = make_gif(side, state.range(1) != 0);
  for (auto _ : state) decode_with(ImageFormat::Gif, gif, 4096);
  state.SetItemsProcessed(state.iterations() * side * side);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(gif.size()));
}
// 512 and 1024 give n and 4n pixels; the last pair repeats 1024 interlaced.
BENCHMARK(BM_GifDecode)->Args({512, 0})->Args({1024, 0})->Args({1024, 1});

std::vector<std::uint8_t> rgb(int side) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(side) * side * 3);
  // Channel c of the pixel at x, y is x + y*(c+1), cut to a byte: blue at x=10, y=2 is 10+2*3=16.
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::uint8_t>((i / 3 % side) + (i / 3 / side) * (i % 3 + 1));
  return out;
}

std::string make_png(int side) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = side;
  image.height = side;
  image.format = PNG_FORMAT_RGB;
  const std::vector<std::uint8_t> pixels = rgb(side);
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only reports the size needed; the second writes into a buffer
  // of that size.
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
  // The string is cut to the size the writer reports.
  out.resize(size);
  return out;
}

std::string make_jpeg(int side) {
  jpeg_compress_struct c{};
  jpeg_error_mgr err{};
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // libjpeg allocates the output buffer and reports its address and size here; it is copied and
  // freed below.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = side;
  c.image_height = side;
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  const std::vector<std::uint8_t> pixels = rgb(side);
  while (c.next_scanline < c.image_height) {
    // Rows are 3 bytes per pixel, so the row for scanline s starts at s*side*3.
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * side * 3);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  std::free(out);
  return bytes;
}

void BM_PngOurs(benchmark::State& state) {
  const std::string png = make_png(static_cast<int>(state.range(0)));
  for (auto _ : state) decode_with(ImageFormat::Png, png, 16384);
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_PngOurs)->Arg(512);

// libpng alone, to RGBA through its simplified reader.
void BM_PngLibpngAlone(benchmark::State& state) {
  const std::string png = make_png(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The whole file is in memory, and the output format is set before the size of the buffer is
    // taken from it.
    png_image_begin_read_from_memory(&image, png.data(), png.size());
    image.format = PNG_FORMAT_RGBA;
    out.resize(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_PngLibpngAlone)->Arg(512);

// libpng alone through the same progressive reader our wrapper uses (fed
// in the same 16 KB blocks, rows combined into an RGBA picture): what the
// wrapper adds on top of it is its own cost.
struct ProgressiveTarget {
  std::vector<std::uint8_t> rgba;
  std::size_t row_bytes = 0;
};

void BM_PngLibpngProgressiveAlone(benchmark::State& state) {
  const std::string png = make_png(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    ProgressiveTarget target;
    png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(p);
    png_set_progressive_read_fn(
        p, &target,
        [](png_structp png, png_infop info) {
          auto* t = static_cast<ProgressiveTarget*>(png_get_progressive_ptr(png));
          png_set_expand(png);
          png_set_strip_16(png);
          png_set_gray_to_rgb(png);
          // Alpha is added only when the image has neither an alpha channel nor a transparency
          // chunk, as the expansion already yields one in that case.
          if (!(png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) &&
              !png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
          // Turns on libpng's interlace handling, so rows of an interlaced PNG arrive once for
          // each pass.
          png_set_interlace_handling(png);
          png_read_update_info(png, info);
          t->row_bytes = static_cast<std::size_t>(png_get_image_width(png, info)) * 4;
          t->rgba.assign(t->row_bytes * png_get_image_height(png, info), 0);
        },
        [](png_structp png, png_bytep row, png_uint_32 y, int) {
          auto* t = static_cast<ProgressiveTarget*>(png_get_progressive_ptr(png));
          // A null row carries nothing new for that pass; the others merge into the row's place in
          // the picture.
          if (row) png_progressive_combine_row(png, t->rgba.data() + y * t->row_bytes, row);
        },
        nullptr);
    // Fed in the same 16,384-byte blocks as the wrapper benchmark above.
    for (std::size_t at = 0; at < png.size(); at += 16384) {
      const std::size_t n = std::min<std::size_t>(16384, png.size() - at);
      png_process_data(p, info, reinterpret_cast<png_bytep>(const_cast<char*>(png.data() + at)), n);
    }
    benchmark::DoNotOptimize(target.rgba.data());
    png_destroy_read_struct(&p, &info, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_PngLibpngProgressiveAlone)->Arg(512);

void BM_JpegOurs(benchmark::State& state) {
  const std::string jpeg = make_jpeg(static_cast<int>(state.range(0)));
  for (auto _ : state) decode_with(ImageFormat::Jpeg, jpeg, 16384);
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_JpegOurs)->Arg(512);

// libjpeg-turbo alone, reading the whole file from memory to RGBA.
void BM_JpegLibjpegAlone(benchmark::State& state) {
  const std::string jpeg = make_jpeg(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&d, TRUE);
    // An RGBA output space from libjpeg-turbo, so rows come out at 4 bytes a pixel, as the
    // wrapper's picture does.
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    // Sized after start_decompress, once the output size is known.
    out.resize(static_cast<std::size_t>(d.output_width) * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
      JSAMPROW row = out.data() + static_cast<std::size_t>(d.output_scanline) * d.output_width * 4;
      jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(0));
}
BENCHMARK(BM_JpegLibjpegAlone)->Arg(512);

}  // namespace
