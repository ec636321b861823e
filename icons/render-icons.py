#!/usr/bin/env python3
"""Draws the application icon (a white speech bubble with a play mark on a teal rounded
square) and writes the icon files the packaging names: 32x32.png, 128x128.png,
128x128@2x.png, icon.ico and icon.icns. Pure Python, so it needs nothing installed.
Run it from anywhere: python3 icons/render-icons.py"""
import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
SUPERSAMPLE = 4
TEAL_TOP, TEAL_BOTTOM = (22, 148, 136), (13, 102, 110)
WHITE = (255, 255, 255)


def inside_rounded_square(x, y, radius):
    cx = min(max(x, radius), 1 - radius)
    cy = min(max(y, radius), 1 - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius**2


def inside_bubble(x, y):
    # An ellipse with a tail towards the lower left.
    if ((x - 0.5) / 0.32) ** 2 + ((y - 0.46) / 0.25) ** 2 <= 1:
        return True
    return 0.26 <= x <= 0.42 and 0.62 <= y <= 0.80 and (x - 0.26) >= (y - 0.62) * 0.9


def inside_play(x, y):
    # A triangle pointing right, centred in the bubble.
    left, right, top, bottom = 0.43, 0.61, 0.35, 0.57
    if not (left <= x <= right):
        return False
    half = (bottom - top) / 2 * (right - x) / (right - left)
    return abs(y - (top + bottom) / 2) <= half


def pixel(x, y):
    if not inside_rounded_square(x, y, 0.22):
        return (0, 0, 0, 0)
    if inside_play(x, y):
        shade = TEAL_BOTTOM
    elif inside_bubble(x, y):
        shade = WHITE
    else:
        shade = tuple(round(a + (b - a) * y) for a, b in zip(TEAL_TOP, TEAL_BOTTOM))
    return (*shade, 255)


def render(size):
    rows = []
    samples = SUPERSAMPLE * SUPERSAMPLE
    for py in range(size):
        row = bytearray()
        for px in range(size):
            total = [0, 0, 0, 0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    r, g, b, a = pixel((px + (sx + 0.5) / SUPERSAMPLE) / size, (py + (sy + 0.5) / SUPERSAMPLE) / size)
                    total = [total[0] + r * a, total[1] + g * a, total[2] + b * a, total[3] + a]
            alpha = total[3]
            colour = [round(channel / alpha) if alpha else 0 for channel in total[:3]]
            row += bytes(colour + [round(alpha / samples)])
        rows.append(bytes(row))
    return rows


def png(rows, size):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + row for row in rows)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def ico(images):
    """An ICO whose entries are PNG images (Windows Vista and later)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


def icns(images):
    """An ICNS with PNG members: ic07 (128), ic08 (256)."""
    body = b"".join(kind + struct.pack(">I", len(image) + 8) + image for kind, image in images)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    images = {size: png(render(size), size) for size in (32, 128, 256)}
    (HERE / "32x32.png").write_bytes(images[32])
    (HERE / "128x128.png").write_bytes(images[128])
    (HERE / "128x128@2x.png").write_bytes(images[256])
    (HERE / "icon.ico").write_bytes(ico([(32, images[32]), (128, images[128]), (256, images[256])]))
    (HERE / "icon.icns").write_bytes(icns([(b"ic07", images[128]), (b"ic08", images[256])]))


if __name__ == "__main__":
    main()
