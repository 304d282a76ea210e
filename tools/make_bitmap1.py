#!/usr/bin/env python3
"""Draws the settings page's picture, prefs/BITMAP1.bmp: 48 x 48 pixels, 24 bits per pixel.

Two chain links, gold and white, on a rounded blue tile: a gateway between two networks.
Run it again after changing the drawing; the build embeds the file as it is.
"""
import math
import os
import struct
import sys

SIZE = 48


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def rounded_tile_coverage(x, y, radius=9.0, margin=1.0):
    """How much of the pixel centre lies inside the rounded square (0..1, soft edge)."""
    lo, hi = margin + radius, SIZE - margin - radius
    cx = min(max(x, lo), hi)
    cy = min(max(y, lo), hi)
    d = math.hypot(x - cx, y - cy)
    return max(0.0, min(1.0, radius - d + 0.5))


def ring_distance(x, y, cx, cy, rx, ry):
    """Distance, roughly in pixels, of (x, y) from the ellipse outline."""
    nx, ny = (x - cx) / rx, (y - cy) / ry
    r = math.hypot(nx, ny)
    return abs(r - 1.0) * min(rx, ry)


def pixel(px, py):
    x, y = px + 0.5, py + 0.5
    background = (236, 236, 236)
    top, bottom = (30, 70, 160), (70, 140, 220)
    colour = mix(top, bottom, y / SIZE)
    colour = mix(background, colour, rounded_tile_coverage(x, y))
    gold, white, shadow = (250, 196, 40), (250, 250, 250), (20, 40, 90)
    # Two links at 45 degrees; the gold one passes over the white one on the upper half.
    a = (17.5, 24.0)
    b = (30.5, 24.0)
    links = []
    for (cx, cy), ink in ((a, gold), (b, white)):
        d = ring_distance(x, y, cx, cy, 11.0, 7.5)
        links.append((d, ink))
    order = [1, 0] if y < 24.0 else [0, 1]
    for i in order:
        d, ink = links[i]
        if d < 3.4:
            colour = mix(colour, shadow, min(1.0, 3.4 - d))
        if d < 2.2:
            colour = mix(colour, ink, min(1.0, 2.2 - d + 0.3))
    return colour


def bmp_bytes():
    stride = (SIZE * 3 + 3) // 4 * 4
    rows = []
    for py in range(SIZE - 1, -1, -1):  # bottom-up
        row = bytearray()
        for px in range(SIZE):
            r, g, b = pixel(px, py)
            row += bytes((b, g, r))
        row += b"\0" * (stride - len(row))
        rows.append(bytes(row))
    image = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    return header + info + image


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "prefs", "BITMAP1.bmp")
    with open(out, "wb") as f:
        f.write(bmp_bytes())
    print(out)


if __name__ == "__main__":
    main()
