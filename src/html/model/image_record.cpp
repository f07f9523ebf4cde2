/*
 * Hands a record's picture to the bitmap writer, but only when there is a picture with positive
 * width whose rows have all arrived.
 */
#include "html/model/image_record.h"

#include "images/bmp_writer.h"
#include "images/image_decoder.h"

namespace brivna::html {

bool save_as_bitmap(const ImageRecord& image, const std::string& path) {
  const images::Picture* picture = image.picture.get();
  if (!picture || picture->width <= 0 || picture->rows_ready < picture->height) return false;
  return images::write_bmp(*picture, path);
}

}  // namespace brivna::html
