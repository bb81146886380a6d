#!/usr/bin/env python3
"""A transparent sheet for the end-to-end tests, and the check of what the
client shows of it: every pixel over the checkerboard (8-pixel squares of
white and light grey from the client's lower-left corner, white there) or a
plain colour, blended as (c * a + b * (255 - a) + 127) // 255.

  transparency.py make SHEET COLUMNS ROWS TILE [shifted]
  transparency.py check SHEET COLUMNS ROWS TILE BACKGROUND CLIENT.ppm [ZOOM]
  transparency.py which SHEET COLUMNS ROWS TILE BACKGROUND CLIENT.ppm [ZOOM]

BACKGROUND is "checkerboard" or "R G B". CLIENT.ppm is the client's bottom
TILE x ZOOM rows, its whole width; at a zoom each tile pixel is a square of
ZOOM pixels, the checkerboard's squares staying 8 pixels. check exits 0 when
they show one of the tiles exactly, which prints its index.
"""
import sys

from PIL import Image

COLOURS = [(220, 30, 30), (30, 190, 40), (40, 50, 220), (230, 220, 40), (40, 210, 210), (210, 40, 210)]
RIM = 4      # clear pixels around each tile
RING = 4     # partly clear ones inside them
SQUARE = 8
LIGHT, DARK = (255, 255, 255), (204, 204, 204)


def tile_pixel(index, x, y, tile, shifted):
    edge = min(x, y, tile - 1 - x, tile - 1 - y)
    if edge < RIM:
        return (0, 255, 0, 0) if shifted else (255, 0, 255, 0)
    red, green, blue = COLOURS[(index + 1 if shifted else index) % len(COLOURS)]
    if edge < RIM + RING:
        return (red, green, blue, 1 + (37 * x + 11 * y) % 254)
    return (red + x % 5, green + y % 5, blue, 255)


def make(path, columns, rows, tile, shifted):
    sheet = Image.new("RGBA", (columns * tile, rows * tile))
    for index in range(columns * rows):
        left, top = (index % columns) * tile, (index // columns) * tile
        for y in range(tile):
            for x in range(tile):
                sheet.putpixel((left + x, top + y), tile_pixel(index, x, y, tile, shifted))
    sheet.save(path)


def background_at(background, x, y_from_bottom):
    if background != "checkerboard":
        return tuple(int(v) for v in background.split())
    return LIGHT if (x // SQUARE + y_from_bottom // SQUARE) % 2 == 0 else DARK


def over(pixel, under):
    alpha = pixel[3]
    return tuple((c * alpha + b * (255 - alpha) + 127) // 255 for c, b in zip(pixel[:3], under))


def matching_tile(sheet_path, columns, rows, tile, background, client_path, zoom):
    sheet = Image.open(sheet_path).convert("RGBA")
    client = Image.open(client_path).convert("RGB")
    width, height = client.size
    if height != tile * zoom:
        return None
    shown = client.load()
    pixels = sheet.load()
    for index in range(columns * rows):
        left, top = (index % columns) * tile, (index // columns) * tile
        wrong = 0
        for y in range(height):
            for x in range(width):
                under = background_at(background, x, height - 1 - y)
                inside = x < tile * zoom
                expected = over(pixels[left + x // zoom, top + y // zoom], under) if inside else under
                if shown[x, y] != expected:
                    wrong += 1
                    break
            if wrong:
                break
        if not wrong:
            return index
    return None


def main(argv):
    command = argv[1]
    if command == "make":
        make(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), len(argv) > 6 and argv[6] == "shifted")
        return 0
    zoom = int(argv[8]) if len(argv) > 8 else 1
    index = matching_tile(argv[2], int(argv[3]), int(argv[4]), int(argv[5]), argv[6], argv[7], zoom)
    if command == "which":
        print(-1 if index is None else index)
    return 0 if index is not None else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
