#!/usr/bin/env python3
"""Draws the showcase's sprites (pure Python, no imaging library): run it in this folder.

panel, button: white rounded rectangles for sliced drawing (tinted by the image colour);
knob: the slider handle; emblem: a moss-green badge with a quill; photo: a 3:2 landscape
for the aspect-ratio fitter. Each sliced sprite gets an index (NAME.json) with its borders.
"""
import json
import math
import struct
import zlib


def write_png(name, width, height, pixel):
    """pixel(x, y) -> (r, g, b, a) in 0..255, y counted from the top row."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(bytes(max(0, min(255, int(round(c)))) for c in pixel(x, y)))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(name + ".png", "wb") as f:
        f.write(png)


def coverage(inside, x, y, samples=4):
    """Fraction of pixel (x, y) for which inside(px, py) holds (supersampled)."""
    hits = 0
    for sy in range(samples):
        for sx in range(samples):
            if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                hits += 1
    return hits / (samples * samples)


def rounded(width, height, radius, inset=0.0):
    def inside(px, py):
        l, t, r, b = inset, inset, width - inset, height - inset
        cx = min(max(px, l + radius), r - radius)
        cy = min(max(py, t + radius), b - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2 and l <= px <= r and t <= py <= b
    return inside


def sliced(name, size, radius, border, shade):
    outer = rounded(size, size, radius)

    def pixel(x, y):
        a = coverage(outer, x, y)
        # A faint darker rim towards the bottom gives buttons some depth; panels stay flat.
        v = 255 - shade * max(0.0, (y - size * 0.6) / (size * 0.4))
        return (v, v, v, 255 * a)

    write_png(name, size, size, pixel)
    with open(name + ".json", "w") as f:
        json.dump({"pixelsPerUnit": 100,
                   "sprites": [{"name": name, "rect": [0, 0, size, size],
                                "border": [border, border, border, border]}]}, f, indent=2)
        f.write("\n")


def knob():
    size = 64
    c = size / 2

    def pixel(x, y):
        def disc(r):
            return lambda px, py: (px - c) ** 2 + (py - c) ** 2 <= r * r
        outer = coverage(disc(c - 1), x, y)
        inner = coverage(disc(c - 7), x, y)
        v = 255 * inner + 215 * (1 - inner)
        return (v, v, v, 255 * outer)

    write_png("knob", size, size, pixel)


def emblem():
    size = 160
    c = size / 2
    moss = (74, 124, 89)
    light = (246, 241, 227)

    def leaf(px, py):
        # An ellipse turned 40 degrees up to the right: the quill's vane.
        dx, dy = px - c, py - c
        a = math.radians(-40)
        u = dx * math.cos(a) + dy * math.sin(a)
        v = -dx * math.sin(a) + dy * math.cos(a)
        return (u / 52) ** 2 + (v / 20) ** 2 <= 1

    def rib(px, py):
        dx, dy = px - c, py - c
        a = math.radians(-40)
        u = dx * math.cos(a) + dy * math.sin(a)
        v = -dx * math.sin(a) + dy * math.cos(a)
        return abs(v) <= 1.6 and -66 <= u <= 44

    def pixel(x, y):
        disc = coverage(lambda px, py: (px - c) ** 2 + (py - c) ** 2 <= (c - 2) ** 2, x, y)
        vane = coverage(leaf, x, y)
        stem = coverage(rib, x, y)
        col = [m * (1 - vane) + l * vane for m, l in zip(moss, light)]
        col = [k * (1 - stem) + m * stem for k, m in zip(col, moss)]
        return (*col, 255 * disc)

    write_png("emblem", size, size, pixel)


def photo():
    w, h = 360, 240

    def mix(a, b, t):
        return [x + (y - x) * t for x, y in zip(a, b)]

    def pixel(x, y):
        t = y / h
        sky = mix((120, 178, 222), (250, 214, 170), t)
        sun = math.hypot(x - 262, y - 92)
        if sun < 26:
            sky = mix(sky, (255, 246, 214), 1.0)
        elif sun < 60:
            sky = mix(sky, (255, 236, 190), (60 - sun) / 34 * 0.5)
        far = 150 + 18 * math.sin(x / 38.0) + 9 * math.sin(x / 13.0 + 1.0)
        near = 182 + 14 * math.sin(x / 55.0 + 2.0) + 6 * math.sin(x / 21.0)
        col = sky
        if y > far:
            col = mix((112, 146, 132), (88, 122, 108), min(1, (y - far) / 60))
        if y > near:
            col = mix((86, 132, 82), (58, 98, 60), min(1, (y - near) / 50))
        return (*col, 255)

    write_png("photo", w, h, pixel)


if __name__ == "__main__":
    sliced("panel", 64, 18, 22, 0)
    sliced("button", 64, 16, 22, 26)
    knob()
    emblem()
    photo()
