# SPDX-License-Identifier: MIT
"""Screenshots of a window and the picture read from them, whole blocks of palette colours."""
import os
import tempfile

from .children import Failure, check
from .picture import ARENA_BOTTOM, ARENA_RIGHT, COLOUR_OF_RGB, HEIGHT, PALETTE, WIDTH

CONVERT = "/usr/bin/convert"


class Image:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    def save(self, name):
        path = os.path.join(tempfile.gettempdir(), f"flyswarm-e2e-{name}-{os.getpid()}.ppm")
        with open(path, "wb") as out:
            out.write(b"P6\n%d %d\n255\n" % (self.width, self.height) + self.rgb)
        return path


def parse_netpbm(data, magic):
    """(width, height, maxval, pixel bytes) of a binary PGM or PPM."""
    fields, pos = [], 0
    while len(fields) < 4:
        while pos < len(data) and data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            while pos < len(data) and data[pos:pos + 1] != b"\n":
                pos += 1
            continue
        start = pos
        while pos < len(data) and not data[pos:pos + 1].isspace():
            pos += 1
        check(pos > start, "truncated picture header")
        fields.append(data[start:pos])
    check(fields[0] == magic, f"expected a {magic.decode()} picture, got {fields[0]!r}")
    width, height, maxval = (int(f) for f in fields[1:])
    return width, height, maxval, data[pos + 1:]


def screenshot(x, window):
    dump = x.run(["xwd", "-silent", "-id", str(window)])
    ppm = x.run([CONVERT, "xwd:-", "ppm:-"], input_bytes=dump)
    width, height, maxval, pixels = parse_netpbm(ppm, b"P6")
    check(maxval == 255 and len(pixels) >= width * height * 3,
          f"unexpected screenshot format: {width}x{height}, maxval {maxval}")
    return Image(width, height, pixels[:width * height * 3])


class NearestColour:
    """The palette colour within `tolerance` of each channel, as a screen of fewer bits per
    channel shows it (5 or 6 on a 16-bit screen); None for any other."""

    def __init__(self, tolerance):
        self.tolerance = tolerance
        self.known = {}

    def get(self, rgb):
        if rgb not in self.known:
            channels = [(rgb >> shift) & 0xFF for shift in (16, 8, 0)]
            self.known[rgb] = next(
                (index for index, colour in enumerate(PALETTE)
                 if all(abs(c - ((colour >> shift) & 0xFF)) <= self.tolerance
                        for c, shift in zip(channels, (16, 8, 0)))), None)
        return self.known[rgb]


def picture_in(image, left, top, scale, colour_of=COLOUR_OF_RGB):
    """The 640 x 480 colour indices shown at (left, top) at an integer scale: every scale x scale
    block must be one colour of the palette (as `colour_of` tells them)."""
    width, rgb = image.width, image.rgb
    check(left + WIDTH * scale <= image.width and top + HEIGHT * scale <= image.height,
          f"a {image.width}x{image.height} window cannot hold the picture at scale {scale}")
    row_bytes = WIDTH * scale * 3
    step = 3 * scale
    colours = bytearray(WIDTH * HEIGHT)
    for y in range(HEIGHT):
        start = ((top + y * scale) * width + left) * 3
        row = rgb[start:start + row_bytes]
        for dy in range(1, scale):
            other_start = start + dy * width * 3
            other = rgb[other_start:other_start + row_bytes]
            if other != row:
                column = next(i for i in range(row_bytes) if row[i] != other[i]) // step
                raise Failure(f"picture pixel ({column}, {y}) is not one colour: window rows "
                              f"{top + y * scale} and {top + y * scale + dy} differ there")
        channels = [row[c::step] for c in range(3)]
        for dx in range(1, scale):
            for c in range(3):
                if row[3 * dx + c::step] != channels[c]:
                    column = next(i for i, (a, b) in enumerate(zip(row[3 * dx + c::step],
                                                                  channels[c])) if a != b)
                    raise Failure(f"picture pixel ({column}, {y}) is not one colour: window "
                                  f"columns {left + column * scale} and "
                                  f"{left + column * scale + dx} differ")
        base = y * WIDTH
        for column, (r, g, b) in enumerate(zip(*channels)):
            colour = colour_of.get((r << 16) | (g << 8) | b)
            if colour is None:
                raise Failure(f"picture pixel ({column}, {y}) is #{r:02X}{g:02X}{b:02X}, "
                              "not a colour of the palette")
            colours[base + column] = colour
    return bytes(colours)


# Points of the arena border far enough apart that the two circles never cover all of them.
BORDER_PROBES = [(0, 0), (ARENA_RIGHT // 2, 0), (ARENA_RIGHT, ARENA_BOTTOM)]


def shows_picture(image, left, top, scale):
    """True when the window shows the arena border with the picture at (left, top)."""
    for x, y in BORDER_PROBES:
        wx, wy = left + x * scale, top + y * scale
        if wx < image.width and wy < image.height:
            at = (wy * image.width + wx) * 3
            if image.rgb[at:at + 3] == b"\x55\x55\x55":
                return True
    return False


def region_is_black(image, left, top, right, bottom):
    """True when the window rectangle [left, right) x [top, bottom) is all black."""
    for y in range(top, bottom):
        start = (y * image.width + left) * 3
        if any(image.rgb[start:start + (right - left) * 3]):
            return False
    return True


def find_picture(image):
    """(left, top) of the picture in a screenshot: its arena border's top left corner is the
    first dark-grey pixel (a circle on the border never covers that corner)."""
    grey = b"\x55\x55\x55"
    at = image.rgb.find(grey)
    while at >= 0 and at % 3:
        at = image.rgb.find(grey, at + 1)
    check(at >= 0, "no arena border on the screen")
    return (at // 3) % image.width, (at // 3) // image.width


def picture_at_some_scale(image, left, top):
    """(scale, picture) for the first whole scale at which the screenshot holds a picture."""
    failures = []
    for scale in (2, 1, 3):
        try:
            return scale, picture_in(image, left, top, scale)
        except Failure as failure:
            failures.append(f"scale {scale}: {failure}")
    raise Failure("; ".join(failures))
