#!/usr/bin/env python3
"""Draws setup.exe's own icons and the printer strip into this folder (make_pictures.py draws
the controls' strips, bullets and cursor).

Run it again after changing a picture; the files it writes are kept in the source tree. The
printer strip uses the highlight colour (10, 36, 106) as its transparent colour.
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MASK = (10, 36, 106)


def canvas(w, h, colour):
    return [[colour for _ in range(w)] for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(max(0, y0), min(len(img), y1)):
        for x in range(max(0, x0), min(len(img[0]), x1)):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    rect(img, x0, y0, x1, y0 + 1, colour)
    rect(img, x0, y1 - 1, x1, y1, colour)
    rect(img, x0, y0, x0 + 1, y1, colour)
    rect(img, x1 - 1, y0, x1, y1, colour)


def disc(img, cx, cy, r, colour, ox=0):
    for y in range(len(img)):
        for x in range(ox, ox + 16 if ox or len(img[0]) >= 16 else len(img[0])):
            if x < len(img[0]) and (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = colour


def line(img, x0, y0, x1, y1, colour, width=2):
    steps = max(abs(x1 - x0), abs(y1 - y0)) * 4 + 1
    for i in range(steps + 1):
        t = i / steps
        x, y = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
        for dy in range(width):
            for dx in range(width):
                px, py = int(round(x)) + dx, int(round(y)) + dy
                if 0 <= py < len(img) and 0 <= px < len(img[0]):
                    img[py][px] = colour


def write_bmp(name, img):
    h, w = len(img), len(img[0])
    stride = (w * 3 + 3) & ~3
    rows = b""
    for row in reversed(img):
        data = b"".join(bytes((b, g, r)) for (r, g, b) in row)
        rows += data + b"\0" * (stride - len(data))
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + rows)


def icon_bytes(img, clear):
    """A 32 x 32 image of 32 bits with its AND mask (pixels equal to `clear` are transparent)."""
    h, w = len(img), len(img[0])
    pixels = b""
    mask = b""
    for row in reversed(img):
        pixels += b"".join(bytes((b, g, r, 0 if (r, g, b) == clear else 255)) for (r, g, b) in row)
        bits = 0
        line_bytes = b""
        for x, p in enumerate(row):
            bits = (bits << 1) | (1 if p == clear else 0)
            if x % 8 == 7:
                line_bytes += bytes((bits,))
                bits = 0
        mask += line_bytes + b"\0" * ((4 - len(line_bytes) % 4) % 4)
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return info + pixels + mask


def write_icon(name, img, clear):
    data = icon_bytes(img, clear)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 1, 32, len(data), 6 + 16)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(directory + entry + data)


# --- image strips of 16 x 16 ------------------------------------------------------------------
def printer_strip():
    img = canvas(36, 18, MASK)
    for i, body in enumerate(((90, 90, 100), (40, 110, 190))):
        ox = i * 18
        rect(img, ox + 5, 1, ox + 13, 6, (255, 255, 255))
        frame(img, ox + 5, 1, ox + 13, 6, (80, 80, 80))
        rect(img, ox + 1, 6, ox + 17, 14, body)
        rect(img, ox + 4, 12, ox + 14, 17, (255, 255, 255))
        frame(img, ox + 4, 12, ox + 14, 17, (80, 80, 80))
        rect(img, ox + 13, 8, ox + 15, 10, (120, 230, 120))
    return img


def big_icon(body, accent, mark=None):
    img = canvas(32, 32, (0, 0, 0))
    clear = (1, 2, 3)
    img = canvas(32, 32, clear)
    rect(img, 9, 2, 23, 10, (255, 255, 255))
    frame(img, 9, 2, 23, 10, (60, 60, 60))
    rect(img, 2, 10, 30, 24, body)
    frame(img, 2, 10, 30, 24, (40, 40, 40))
    rect(img, 7, 20, 25, 30, (255, 255, 255))
    frame(img, 7, 20, 25, 30, (60, 60, 60))
    rect(img, 24, 13, 27, 16, accent)
    if mark:
        mark(img)
    return img, clear


def state_icon(kind, frame_index=0):
    clear = (1, 2, 3)
    img = canvas(32, 32, clear)
    if kind == "turn":
        for k in range(8):
            a = (k / 8.0) * 2 * math.pi
            cx, cy = 15.5 + 10 * math.cos(a), 15.5 + 10 * math.sin(a)
            lit = (k - 2 * frame_index) % 8 in (0, 1, 2)
            colour = (0, 120, 215) if lit else (170, 190, 210)
            for y in range(32):
                for x in range(32):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= 9:
                        img[y][x] = colour
    elif kind in ("ok", "fail"):
        colour = (34, 150, 60) if kind == "ok" else (200, 40, 40)
        for y in range(32):
            for x in range(32):
                if math.hypot(x - 15.5, y - 15.5) <= 14:
                    img[y][x] = colour
        if kind == "ok":
            line(img, 8, 16, 13, 22, (255, 255, 255), 3)
            line(img, 13, 22, 24, 9, (255, 255, 255), 3)
        else:
            line(img, 9, 9, 22, 22, (255, 255, 255), 3)
            line(img, 22, 9, 9, 22, (255, 255, 255), 3)
    else:  # waiting
        for y in range(32):
            for x in range(32):
                d = math.hypot(x - 15.5, y - 15.5)
                if 9 <= d <= 12:
                    img[y][x] = (150, 150, 150)
        rect(img, 15, 9, 17, 17, (150, 150, 150))
        rect(img, 15, 15, 21, 17, (150, 150, 150))
    return img, clear


def main():
    write_bmp("printer.bmp", printer_strip())
    img, clear = big_icon((40, 110, 190), (120, 230, 120))
    write_icon("setup.ico", img, clear)

    def arrow(i):
        line(i, 12, 12, 20, 12, (255, 255, 255), 2)
        line(i, 17, 9, 20, 12, (255, 255, 255), 2)
        line(i, 17, 15, 20, 12, (255, 255, 255), 2)
    img, clear = big_icon((90, 90, 100), (255, 200, 0), arrow)
    write_icon("folder.ico", img, clear)
    for n in range(5):
        img, clear = state_icon("turn", n)
        write_icon("busy%d.ico" % n, img, clear)
    for name, kind in (("failed.ico", "fail"), ("succeeded.ico", "ok"), ("waiting.ico", "wait")):
        img, clear = state_icon(kind)
        write_icon(name, img, clear)


if __name__ == "__main__":
    main()
