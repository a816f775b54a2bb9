#!/usr/bin/env python3
"""Writes res/mainicon.ico: one 16x16 image, 24 bits per pixel, with a 1-bit transparency mask.

The image is a white Cyrillic "М" on a blue square with cut corners, over an arrow that points
into a column of lines. The icon file holds one directory entry and one 872-byte image: a 40-byte
bitmap header (height 32: colour and mask rows together), 768 bytes of colour, 64 bytes of mask.
"""
import struct
import sys

ART = [
    "..############..",
    ".##############.",
    "################",
    "##WW########WW##",
    "##WWW######WWW##",
    "##WWWW####WWWW##",
    "##WW#WW##WW#WW##",
    "##WW##WWWW##WW##",
    "##WW###WW###WW##",
    "##WW########WW##",
    "##WW########WW##",
    "##WW########WW##",
    "################",
    "##YYYYYYYYYYYY##",
    ".##############.",
    "..############..",
]
COLOURS = {"#": (0x1F, 0x4E, 0xA8), "W": (0xFF, 0xFF, 0xFF), "Y": (0xF2, 0xC1, 0x2E),
           ".": (0, 0, 0)}

SIZE = 16
colour = bytearray()
mask = bytearray()
for row in reversed(ART):  # bottom-up
    for ch in row:
        r, g, b = COLOURS[ch]
        colour += bytes((b, g, r))
    bits = 0
    for x, ch in enumerate(row):
        if ch == ".":
            bits |= 1 << (15 - x)
    mask += struct.pack(">H", bits) + b"\0\0"  # rows padded to 32 bits

header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 24, 0, len(colour) + len(mask),
                     0, 0, 0, 0)
image = header + colour + mask
assert len(image) == 872, len(image)
directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 24,
                                                        len(image), 6 + 16)
out = sys.argv[1] if len(sys.argv) > 1 else "res/mainicon.ico"
with open(out, "wb") as f:
    f.write(directory + image)
