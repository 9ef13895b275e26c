#!/usr/bin/env python3
"""Draws setup.exe's own pictures (bitmaps, icons, the cursor) into this folder.

Run it again after changing a picture; the files it writes are kept in the source tree.
Image-list strips use the highlight colour (10, 36, 106) as their transparent colour, the button
bitmaps the skin's default transparent colour (198, 195, 198).
"""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
MASK = (10, 36, 106)
TRANS = (198, 195, 198)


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


def mirror(img):
    return [list(reversed(row)) for row in img]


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


def write_icon(name, img, clear, cursor=False, hotspot=(0, 0)):
    data = icon_bytes(img, clear)
    kind = 2 if cursor else 1
    planes, bits = (hotspot if cursor else (1, 32))
    directory = struct.pack("<HHH", 0, kind, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, planes, bits, len(data), 6 + 16)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(directory + entry + data)


# --- image strips of 16 x 16 ------------------------------------------------------------------
def check_strip(right_to_left):
    img = canvas(64, 16, MASK)
    for i in range(4):
        ox = i * 16
        fill = (255, 255, 255) if i in (0, 1) else (212, 208, 200)
        rect(img, ox + 2, 2, ox + 14, 14, fill)
        frame(img, ox + 2, 2, ox + 14, 14, (64, 64, 64) if i != 3 else (128, 128, 128))
        if i in (1, 2):
            tick = (0, 0, 0) if i == 1 else (128, 128, 128)
            line(img, ox + 4, 8, ox + 6, 11, tick)
            line(img, ox + 6, 11, ox + 11, 4, tick)
    return mirror(img) if right_to_left else img


def radio_strip():
    img = canvas(64, 16, MASK)
    for i in range(4):
        ox = i * 16
        ring = (64, 64, 64) if i != 3 else (128, 128, 128)
        fill = (255, 255, 255) if i in (0, 1) else (212, 208, 200)
        for y in range(16):
            for x in range(16):
                d = math.hypot(x - 7.5, y - 7.5)
                if d <= 6.5:
                    img[y][ox + x] = ring if d > 5.3 else fill
                if i in (1, 2) and d <= 2.6:
                    img[y][ox + x] = (0, 0, 0) if i == 1 else (128, 128, 128)
    return img


def result_strip(right_to_left):
    """Five frames of a turning dot, success, failure, waiting."""
    img = canvas(128, 16, MASK)
    for i in range(5):
        ox = i * 16
        for k in range(8):
            a = (k / 8.0) * 2 * math.pi
            cx, cy = ox + 7.5 + 5 * math.cos(a), 7.5 + 5 * math.sin(a)
            lit = (k - 2 * i) % 8 in (0, 1)
            colour = (0, 120, 215) if lit else (170, 190, 210)
            for y in range(16):
                for x in range(ox, ox + 16):
                    if (x - cx) ** 2 + (y - cy) ** 2 <= 2.2:
                        img[y][x] = colour
    ox = 80  # success
    for y in range(16):
        for x in range(16):
            if math.hypot(x - 7.5, y - 7.5) <= 7:
                img[y][ox + x] = (34, 150, 60)
    line(img, ox + 3, 8, ox + 6, 11, (255, 255, 255))
    line(img, ox + 6, 11, ox + 12, 4, (255, 255, 255))
    ox = 96  # failure
    for y in range(16):
        for x in range(16):
            if math.hypot(x - 7.5, y - 7.5) <= 7:
                img[y][ox + x] = (200, 40, 40)
    line(img, ox + 4, 4, ox + 11, 11, (255, 255, 255))
    line(img, ox + 11, 4, ox + 4, 11, (255, 255, 255))
    ox = 112  # waiting
    for y in range(16):
        for x in range(16):
            if math.hypot(x - 7.5, y - 7.5) <= 3.5:
                img[y][ox + x] = (150, 150, 150)
    return mirror_frames(img, 16) if right_to_left else img


def mirror_frames(img, size):
    out = [row[:] for row in img]
    for f in range(len(img[0]) // size):
        for y in range(len(img)):
            out[y][f * size:(f + 1) * size] = list(reversed(img[y][f * size:(f + 1) * size]))
    return out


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


def button(face, border, text_dark):
    img = canvas(120, 28, TRANS)
    for y in range(28):
        for x in range(120):
            inside = (min(x, 119 - x) >= 4 or math.hypot(4 - min(x, 119 - x), max(0, 4 - min(y, 27 - y))) <= 4)
            if inside and min(y, 27 - y) >= 0:
                shade = 1.0 - 0.25 * (y / 27.0)
                img[y][x] = tuple(int(c * shade) for c in face)
    frame(img, 2, 0, 118, 28, border)
    frame(img, 0, 2, 120, 26, border)
    rect(img, 10, 13, 14, 15, text_dark)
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


def cursor():
    clear = (1, 2, 3)
    img = canvas(32, 32, clear)
    for y in range(20):
        for x in range(y // 2 + 1 + y // 3):
            if x <= y:
                img[y][x] = (255, 255, 255)
    for y in range(20):
        img[y][0] = (0, 0, 0)
        w = min(y, y // 2 + y // 3)
        img[y][w] = (0, 0, 0)
    rect(img, 0, 19, 14, 20, (0, 0, 0))
    # a small disc of the installer's blue at the tip's side: busy in the background
    for y in range(32):
        for x in range(32):
            if math.hypot(x - 22, y - 22) <= 6:
                img[y][x] = (0, 120, 215)
    return img, clear


def main():
    write_bmp("check.bmp", check_strip(False))
    write_bmp("check_r.bmp", check_strip(True))
    write_bmp("radio.bmp", radio_strip())
    write_bmp("result.bmp", result_strip(False))
    write_bmp("result_r.bmp", result_strip(True))
    write_bmp("printer.bmp", printer_strip())
    write_bmp("button_on.bmp", button((120, 180, 235), (30, 80, 150), (30, 80, 150)))
    write_bmp("button_off.bmp", button((225, 230, 238), (110, 120, 135), (110, 120, 135)))
    write_bmp("button_clicked.bmp", button((60, 120, 190), (20, 50, 110), (255, 255, 255)))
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
    img, clear = cursor()
    write_icon("busy.cur", img, clear, cursor=True, hotspot=(0, 0))


if __name__ == "__main__":
    main()
