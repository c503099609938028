#!/usr/bin/env python3
"""Draws the program's icon, a microphone above a wave on a lake-blue tile,
as tamsel.svg, as a 256 x 256 tamsel.png (the window's icon, which Qt
reads without an SVG plugin) and as tamsel.ico, the same picture for the
Windows program file. Run it after changing a shape:
    python3 packaging/draw_icon.py
"""
import math
import os
import struct
import zlib

SIZE = 256
TILE = (18, 98, 168)
WHITE = (255, 255, 255)
WAVE = (140, 205, 245)

# Shapes in drawing order: (kind, colour, parameters).
SHAPES = [
    ("rounded_rect", TILE, (8, 8, 248, 248, 44)),
    ("rounded_rect", WHITE, (100, 40, 156, 150, 28)),
    ("ring_lower_half", WHITE, (128, 112, 50, 10)),
    ("rounded_rect", WHITE, (122, 160, 134, 192, 0)),
    ("rounded_rect", WHITE, (92, 188, 164, 200, 6)),
    ("wave", WAVE, (40, 222, 176, 7, 5, 2)),
]


def inside(kind, p, x, y):
    if kind == "rounded_rect":
        x0, y0, x1, y1, r = p
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    if kind == "ring_lower_half":
        cx, cy, r, w = p
        d = math.hypot(x - cx, y - cy)
        return y >= cy and r - w / 2 <= d <= r + w / 2
    if kind == "wave":
        x0, y0, length, amplitude, half_width, periods = p
        if not (x0 <= x <= x0 + length):
            return False
        centre = y0 + amplitude * math.sin(2 * math.pi * periods * (x - x0) / length)
        return abs(y - centre) <= half_width
    raise ValueError(kind)


def png(path):
    samples = 4
    rows = []
    for py in range(SIZE):
        row = bytearray([0])
        for px in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(samples):
                for sx in range(samples):
                    x = px + (sx + 0.5) / samples
                    y = py + (sy + 0.5) / samples
                    colour = None
                    for kind, c, p in SHAPES:
                        if inside(kind, p, x, y):
                            colour = c
                    if colour is not None:
                        acc[0] += colour[0]
                        acc[1] += colour[1]
                        acc[2] += colour[2]
                        acc[3] += 255
            n = samples * samples
            alpha = acc[3] / n
            if alpha == 0:
                row += bytes(4)
            else:
                coverage = acc[3] / 255
                row += bytes([round(acc[0] / coverage), round(acc[1] / coverage), round(acc[2] / coverage),
                              round(alpha)])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                  chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def svg(path):
    def fill(c):
        return "#%02x%02x%02x" % c

    parts = []
    for kind, c, p in SHAPES:
        if kind == "rounded_rect":
            x0, y0, x1, y1, r = p
            parts.append(f'<rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{r}" fill="{fill(c)}"/>')
        elif kind == "ring_lower_half":
            cx, cy, r, w = p
            parts.append(f'<path d="M {cx - r} {cy} A {r} {r} 0 0 0 {cx + r} {cy}" fill="none" '
                         f'stroke="{fill(c)}" stroke-width="{w}"/>')
        elif kind == "wave":
            x0, y0, length, amplitude, half_width, periods = p
            points = " ".join(
                f"{x0 + length * i / 64:.1f},{y0 + amplitude * math.sin(2 * math.pi * periods * i / 64):.1f}"
                for i in range(65))
            parts.append(f'<polyline points="{points}" fill="none" stroke="{fill(c)}" '
                         f'stroke-width="{2 * half_width}"/>')
    with open(path, "w") as out:
        out.write(f'<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" '
                  f'viewBox="0 0 {SIZE} {SIZE}">\n')
        for part in parts:
            out.write("  " + part + "\n")
        out.write("</svg>\n")


def ico(path, png_path):
    """One 256 x 256 entry that holds the PNG itself, as Windows reads it."""
    with open(png_path, "rb") as source:
        image = source.read()
    header = struct.pack("<HHH", 0, 1, 1)
    # Width and height 0 mean 256; 32 bits a pixel; the image follows the entry.
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(image), 6 + 16)
    with open(path, "wb") as out:
        out.write(header + entry + image)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    svg(os.path.join(here, "tamsel.svg"))
    png(os.path.join(here, "tamsel.png"))
    ico(os.path.join(here, "tamsel.ico"), os.path.join(here, "tamsel.png"))
