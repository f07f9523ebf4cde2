"""Reads an X window dump (what `xwd -silent -id WINDOW` writes) of the
32-bit kind an X server of 24-bit depth gives, for the tests that look at
the real window from outside.

  picture = xwd_picture.read(sys.stdin.buffer)
  picture.pixel(x, y)  -> (r, g, b)
  picture.rows()       -> every row as a list of (r, g, b)
"""
import struct


class Picture:
    def __init__(self, data):
        h = struct.unpack(">25I", data[:100])
        header_size, self.width, self.height = h[0], h[4], h[5]
        byte_order, bpp, self._bpl, masks, ncolors = h[7], h[11], h[12], h[14:17], h[19]
        assert bpp == 32, "a 32-bit picture expected, got %d" % bpp
        self._data = data
        self._base = header_size + ncolors * 12
        self._order = "<" if byte_order == 0 else ">"
        self._channels = [(m, (m & -m).bit_length() - 1) for m in masks]

    def _colour(self, value):
        return tuple((value & m) >> s for m, s in self._channels)

    def pixel(self, x, y):
        offset = self._base + y * self._bpl + x * 4
        return self._colour(struct.unpack_from(self._order + "I", self._data, offset)[0])

    def rows(self):
        return [[self._colour(v) for v in
                 struct.unpack_from(self._order + "%dI" % self.width, self._data, self._base + y * self._bpl)]
                for y in range(self.height)]


def read(stream):
    return Picture(stream.read())
