#!/usr/bin/env python3
"""Writes the wizard's own pictures (check, radio and result strips, link bullets, hand cursor)
and the test skin's pictures of Jembrin.dll as BMP/CUR files beside this script. Run it again
after changing a picture; the files are kept in the tree."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
HIGHLIGHT = (10, 36, 106)   # the mask colour of the strips (the system highlight colour)
LINK_KEY = (198, 195, 198)  # the links' default transparent colour
SKIN_KEY = (255, 0, 255)


def write_bmp(path, width, height, pixel):
    """24-bit bottom-up BMP; pixel(x, y) gives (r, g, b) with y from the top."""
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def write_bmp4(path, width, height, palette, index):
    """4-bit bottom-up BMP with a palette of up to 16 colours; index(x, y) from the top."""
    row = ((width + 1) // 2 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        line = bytearray()
        for x in range(0, width, 2):
            hi = index(x, y)
            lo = index(x + 1, y) if x + 1 < width else 0
            line.append((hi << 4) | lo)
        line += b"\0" * (row - len(line))
        data += line
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette) + b"\0\0\0\0" * (16 - len(palette))
    offset = 54 + 64
    header = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, len(data), 2835, 2835, 16, 16)
    with open(path, "wb") as f:
        f.write(header + info + pal + data)


def box(x, y, state, mirrored=False):
    """One 16 x 16 check image: 0 empty, 1 ticked, 2 ticked grey, 3 unavailable."""
    if mirrored:
        x = 15 - x
    if not (2 <= x <= 13 and 2 <= y <= 13):
        return HIGHLIGHT
    if x in (2, 13) or y in (2, 13):
        return (128, 128, 128) if state >= 2 else (0, 0, 0)
    if state == 3:
        return (212, 208, 200)
    tick = (y == 10 - (x - 4) if x >= 7 else y == 7 + (x - 4)) or (y == 11 - (x - 4) if x >= 7 else y == 8 + (x - 4))
    if state in (1, 2) and 4 <= x <= 11 and tick:
        return (128, 128, 128) if state == 2 else (0, 0, 0)
    return (255, 255, 255)


def radio(x, y, state):
    d = (x - 7.5) ** 2 + (y - 7.5) ** 2
    if d > 42:
        return HIGHLIGHT
    if d > 30:
        return (128, 128, 128) if state >= 2 else (0, 0, 0)
    if state in (1, 2) and d < 9:
        return (128, 128, 128) if state == 2 else (0, 0, 0)
    return (212, 208, 200) if state == 3 else (255, 255, 255)


def result(x, y, image):
    """Result strip: 0-4 a turning dot, 5 success tick, 6 failure cross, 7 waiting."""
    if image < 5:
        import math
        angle = image * 2 * math.pi / 5
        cx, cy = 7.5 + 4 * math.cos(angle), 7.5 + 4 * math.sin(angle)
        if (x - cx) ** 2 + (y - cy) ** 2 < 6:
            return (0, 128, 0)
        if 30 < (x - 7.5) ** 2 + (y - 7.5) ** 2 < 42:
            return (160, 160, 160)
        return HIGHLIGHT
    if image == 5:
        on = 3 <= x <= 12 and (y == 8 + (x - 3) if x < 6 else y == 11 - (x - 6)) or (
            3 <= x <= 12 and (y == 9 + (x - 3) if x < 6 else y == 12 - (x - 6)))
        return (0, 160, 0) if on else HIGHLIGHT
    if image == 6:
        on = 3 <= x <= 12 and (abs(x - y) <= 1 or abs(x + y - 15) <= 1) and 3 <= y <= 12
        return (200, 0, 0) if on else HIGHLIGHT
    return (128, 128, 128) if (x - 7.5) ** 2 + (y - 7.5) ** 2 < 10 else HIGHLIGHT


def bullet(x, y, colour):
    return colour if (x - 5.5) ** 2 + (y - 5.5) ** 2 < 25 else LINK_KEY


def strip(name, count, pixel):
    write_bmp(os.path.join(HERE, name), 16 * count, 16, lambda x, y: pixel(x % 16, y, x // 16))


def hand_cursor(path):
    """A 32 x 32 monochrome hand (pointing finger) with its hot spot at the finger tip."""
    shape = [
        "......##........",
        ".....#..#.......",
        ".....#..#.......",
        ".....#..#.......",
        ".....#..###.....",
        ".....#..#..##...",
        "..##.#..#..#.#..",
        ".#..##.....#..#.",
        ".#...#........#.",
        "..#...........#.",
        "...#..........#.",
        "...#.........#..",
        "....#........#..",
        "....#.......#...",
        ".....#......#...",
        ".....########...",
    ]
    xor = bytearray()
    andm = bytearray()
    for y in range(31, -1, -1):
        xrow = 0
        arow = 0xFFFFFFFF
        if y < 16:
            line = shape[y]
            inside = False
            for x in range(16):
                bit = 1 << (31 - x)
                if line[x] == "#":
                    arow &= ~bit  # black outline
                elif "#" in line[:x] and "#" in line[x + 1:]:
                    arow &= ~bit
                    xrow |= bit   # white inside
        xor += struct.pack(">I", xrow)
        andm += struct.pack(">I", arow & 0xFFFFFFFF)
    info = struct.pack("<IiiHHIIiiII", 40, 32, 64, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    image = info + palette + xor + andm
    header = struct.pack("<HHH", 0, 2, 1)
    entry = struct.pack("<BBBBHHII", 32, 32, 0, 0, 6, 0, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(header + entry + image)


strip("check.bmp", 4, lambda x, y, i: box(x, y, i))
strip("check_r.bmp", 4, lambda x, y, i: box(x, y, i, mirrored=True))
strip("radio.bmp", 4, radio)
strip("result.bmp", 8, result)
strip("result_r.bmp", 8, lambda x, y, i: result(15 - x, y, i))
write_bmp(os.path.join(HERE, "bullet_on.bmp"), 12, 12, lambda x, y: bullet(x, y, (220, 120, 0)))
write_bmp(os.path.join(HERE, "bullet_off.bmp"), 12, 12, lambda x, y: bullet(x, y, (90, 90, 90)))
write_bmp(os.path.join(HERE, "bullet_clicked.bmp"), 12, 12, lambda x, y: bullet(x, y, (200, 0, 0)))
hand_cursor(os.path.join(HERE, "hand.cur"))

# The test skin of Jembrin.dll: a 640 x 480 background, a logo with a magenta key, two bullets.
TESTS = os.path.join(HERE, "jembrin")
palette = [(255, 255, 255), (232, 238, 247), (206, 219, 238), (170, 192, 226), (120, 150, 200), (60, 90, 150),
           (20, 40, 90), (255, 0, 255), (240, 160, 40), (0, 0, 0)]


def back(x, y):
    if y < 60:
        return 6
    if y > 440:
        return 5
    if x < 160:
        return 1 + min(3, (y - 60) // 95)
    return 0


write_bmp4(os.path.join(TESTS, "skin_back.bmp"), 640, 480, palette, back)


def logo(x, y):
    inside = (x - 20) ** 2 / 400 + (y - 20) ** 2 / 256 < 1 or (44 <= x <= 116 and 12 <= y <= 28)
    if not inside:
        return SKIN_KEY
    return (240, 160, 40) if x < 40 else (20, 40, 90)


write_bmp(os.path.join(TESTS, "skin_logo.bmp"), 120, 40, logo)
