#!/usr/bin/env python3
"""Writes the sample pictures of package/: four-fold mirrored line art as
PCX files of 2, 16 and 256 colours, with a PCX encoder of its own.

    tools/makepictures.py [DIRECTORY]      (default: package/)

The pictures are drawn from a fixed seed, so every run writes the same
bytes.
"""
import math
import os
import random
import struct
import sys


def encode_line(line):
    """Run-length encodes one plane line: runs of at most 63 bytes, and a
    single byte of 192 or more as a run of one."""
    out = bytearray()
    i = 0
    while i < len(line):
        run = 1
        while i + run < len(line) and line[i + run] == line[i] and run < 63:
            run += 1
        if run > 1 or line[i] >= 0xC0:
            out.append(0xC0 | run)
        out.append(line[i])
        i += run
    return out


def pcx(width, height, bits, planes, rows, palette16=None, palette256=None):
    """A version 5 PCX file. `rows` holds, per row, the pixel values; each
    value's planes come from its bits, plane 0 in the lowest."""
    bytes_per_line = (width * bits + 7) // 8
    bytes_per_line += bytes_per_line & 1
    header = bytearray(128)
    struct.pack_into("<BBBBHHHHHH", header, 0, 10, 5, 1, bits, 0, 0, width - 1, height - 1,
                     width, height)
    for i, (r, g, b) in enumerate((palette16 or [])[:16]):
        header[16 + i * 3:19 + i * 3] = bytes((r, g, b))
    header[65] = planes
    struct.pack_into("<HH", header, 66, bytes_per_line, 1 if palette256 is None else 1)
    data = bytearray(header)
    mask = (1 << bits) - 1
    for row in rows:
        for plane in range(planes):
            line = bytearray(bytes_per_line)
            for x, value in enumerate(row):
                v = (value >> (plane * bits)) & mask
                if bits == 8:
                    line[x] = v
                else:
                    per = 8 // bits
                    line[x // per] |= v << (8 - bits * (x % per + 1))
            data += encode_line(line)
    if palette256 is not None:
        data.append(12)
        for r, g, b in palette256:
            data += bytes((r, g, b))
    return bytes(data)


class Canvas:
    """A picture drawn with lines mirrored about both centre axes."""

    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[0] * width for _ in range(height)]

    def point(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = colour

    def line(self, x1, y1, x2, y2, colour):
        dx, dy = abs(x2 - x1), -abs(y2 - y1)
        sx, sy = (1 if x1 < x2 else -1), (1 if y1 < y2 else -1)
        err = dx + dy
        while True:
            self.point(x1, y1, colour)
            if x1 == x2 and y1 == y2:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x1 += sx
            if e2 <= dx:
                err += dx
                y1 += sy

    def mirrored(self, x1, y1, x2, y2, colour):
        w, h = self.width - 1, self.height - 1
        for fx, fy in ((False, False), (True, False), (False, True), (True, True)):
            self.line(w - x1 if fx else x1, h - y1 if fy else y1,
                      w - x2 if fx else x2, h - y2 if fy else y2, colour)


def fans(canvas, rng, figures, colours):
    """Sweeps fans of lines from a fixed point across the top-left quarter."""
    w, h = canvas.width // 2, canvas.height // 2
    for _ in range(figures):
        x2, y1 = rng.randrange(w), rng.randrange(h)
        colour = colours(rng)
        y2 = rng.randrange(h)
        for x1 in range(rng.randrange(w // 4), w, 4):
            y2 = max(0, y2 - 2)
            canvas.mirrored(x1, y1, x2, y2, colour)


def picture_2(rng):
    c = Canvas(640, 480)
    fans(c, rng, 9, lambda r: 1)
    return pcx(640, 480, 1, 1, c.pixels, palette16=[(0, 0, 0), (255, 255, 255)])


EGA_16 = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
          (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
          (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]


def picture_16(rng):
    c = Canvas(640, 480)
    fans(c, rng, 14, lambda r: r.randrange(1, 16))
    return pcx(640, 480, 1, 4, c.pixels, palette16=EGA_16)


def rainbow():
    """256 entries: a smooth colour circle with black at 0, in multiples of 4."""
    palette = [(0, 0, 0)]
    for i in range(1, 256):
        a = i / 255 * 2 * math.pi
        palette.append(tuple(int((math.sin(a + k * 2.094) * 0.5 + 0.5) * 63) * 4 for k in range(3)))
    return palette


def picture_256(rng, width, height, figures):
    c = Canvas(width, height)
    # A soft background of rings under the fans.
    cx, cy = width / 2, height / 2
    for y in range(height):
        for x in range(width):
            d = math.hypot((x - cx) / width, (y - cy) / height)
            c.pixels[y][x] = 1 + int(d * 400) % 40
    fans(c, rng, figures, lambda r: r.randrange(48, 256))
    return pcx(width, height, 8, 1, c.pixels, palette256=rainbow())


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(top, "package")
    rng = random.Random(1993)
    files = {
        "LUMI2.PCX": picture_2(rng),
        "LUMI16.PCX": picture_16(rng),
        "LUMI256.PCX": picture_256(rng, 320, 200, 8),
        "VORT640.PCX": picture_256(rng, 640, 480, 12),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
