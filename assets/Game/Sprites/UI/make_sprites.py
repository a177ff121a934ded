#!/usr/bin/env python3
"""Draws the loader's sprites (pure Python, no imaging library): run it in this folder.

disc: a plain circle; card: a white rounded card for sliced drawing (tinted by the image colour); pill: fully rounded
ends for the progress bar and the buttons; shadow: a soft blurred card to lie under a dialog;
logo: the game's badge, two photographs side by side with a magnifier ring over the second
(spot the difference). Each sliced sprite gets an index (NAME.json) with its borders.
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


def write_index(name, size, border):
    with open(name + ".json", "w") as f:
        json.dump({"pixelsPerUnit": 100,
                   "sprites": [{"name": name, "rect": [0, 0, size, size],
                                "border": [border] * 4}]}, f, indent=2)
        f.write("\n")


def rounded_box(px, py, cx, cy, hw, hh, r):
    """Signed distance from (px, py) to a rounded box (negative inside)."""
    qx = abs(px - cx) - (hw - r)
    qy = abs(py - cy) - (hh - r)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    return outside + min(max(qx, qy), 0) - r


def coverage(d):
    return max(0.0, min(1.0, 0.5 - d))


def over(top, bottom):
    """Porter-Duff over for (r, g, b, a) with a in 0..1."""
    a = top[3] + bottom[3] * (1 - top[3])
    if a <= 0:
        return (0, 0, 0, 0)
    return tuple((top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a
                 for i in range(3)) + (a,)


def rgba(c, a=1.0):
    return (int(c[1:3], 16), int(c[3:5], 16), int(c[5:7], 16), a)


def rounded(name, size, radius, border):
    c = size / 2
    write_png(name, size, size, lambda x, y: (255, 255, 255, 255 * coverage(
        rounded_box(x + 0.5, y + 0.5, c, c, c, c, radius))))
    write_index(name, size, border)


def disc(name, size):
    c = size / 2
    write_png(name, size, size, lambda x, y: (255, 255, 255, 255 * coverage(
        math.hypot(x + 0.5 - c, y + 0.5 - c) - c + 1)))


def shadow(name, size, radius, blur, border):
    c = size / 2
    inner = c - blur

    def pixel(x, y):
        d = rounded_box(x + 0.5, y + 0.5, c, c, inner, inner, radius)
        a = 1.0 if d <= 0 else max(0.0, 1 - d / blur) ** 2
        return (0, 0, 0, 255 * a)
    write_png(name, size, size, pixel)
    write_index(name, size, border)


MOSS = "#4A7C59"
MOSS_DARK = "#3C6849"
SAND = "#C9A66B"
CARD = "#FBF8F0"
INK = "#2E3B33"


def logo(name, size):
    s = size / 320.0

    def pixel(x, y):
        px, py = (x + 0.5) / s, (y + 0.5) / s
        out = (0, 0, 0, 0)
        # The badge: a moss disc.
        out = over(rgba(MOSS, coverage((math.hypot(px - 160, py - 160) - 150) * s)), out)
        # Two photographs: cream cards with a sand hill and a moss sun; the right one differs.
        for cx, sun in ((112, (96, 128)), (208, (222, 140))):
            card = rounded_box(px, py, cx, 168, 44, 58, 10)
            out = over(rgba(CARD, coverage(card * s)), out)
            inside = card < -6
            if inside:
                hill = py - (196 - 18 * math.cos((px - cx) / 18.0))
                out = over(rgba(SAND, coverage(-hill * s)), out)
                d = math.hypot(px - sun[0], py - sun[1]) - 11
                out = over(rgba(MOSS_DARK, coverage(d * s)), out)
        # The magnifier over the difference: a ring and a handle.
        ring = abs(math.hypot(px - 222, py - 140) - 30) - 6
        out = over(rgba("#FFFFFF", coverage(ring * s)), out)
        hx, hy = px - 244, py - 162
        t = max(0, min(1, (hx * 1 + hy * 1) / 2 / 40))
        handle = math.hypot(hx - 40 * t, hy - 40 * t) - 8
        out = over(rgba("#FFFFFF", coverage(handle * s)), out)
        return (out[0], out[1], out[2], out[3] * 255)
    write_png(name, size, size, pixel)


if __name__ == "__main__":
    rounded("card", 96, 36, 40)
    rounded("pill", 64, 32, 31)
    shadow("shadow", 128, 40, 24, 60)
    disc("disc", 256)
    logo("logo", 320)
