#!/usr/bin/python3
# Writes the expected pixels of every PngSuite picture as Pillow decodes
# them: tests/data/pngsuite/expected/NAME.rgba (top row first, red, green,
# blue, alpha, 8 bits each) and tests/data/pngsuite/expected.txt, one line
# per file: name, width, height and how the decode is compared ("exact",
# "within1" where Pillow keeps only the high byte of 16-bit samples, or
# "refused" for the suite's broken x*.png files, whatever Pillow makes of
# them).
# Run once with Debian's python3 (it has python3-pil):
#   /usr/bin/python3 tests/image/make_png_expected.py
import os
import struct
import sys

from PIL import Image

here = os.path.dirname(os.path.abspath(__file__))
suite = os.path.join(here, "..", "data", "pngsuite")
expected = os.path.join(suite, "expected")


def header(path):
    with open(path, "rb") as f:
        data = f.read(33)
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return depth, colour


def rounded(value):
    return (value + 128) // 257


def grey16_rgba(image):
    # Pillow keeps 16-bit grey whole: rounded here as a player would round it.
    transparent = image.info.get("transparency")
    out = bytearray()
    for value in image.getdata():
        grey = rounded(value)
        out += bytes((grey, grey, grey, 0 if value == transparent else 255))
    return bytes(out)


def decode(path):
    depth, colour = header(path)
    image = Image.open(path)
    image.load()
    if image.mode.startswith("I"):
        return image.size, grey16_rgba(image), "exact"
    transparent = image.info.get("transparency")
    if image.mode in ("1", "L") and depth < 8 and isinstance(transparent, int):
        # Pillow keeps a low-depth grey key at the file's depth but compares
        # it with samples scaled to 8 bits: scaled here the same way.
        image.info["transparency"] = transparent * 255 // ((1 << depth) - 1)
    rgba = image.convert("RGBA").tobytes()
    return image.size, rgba, "within1" if depth == 16 else "exact"


def main():
    os.makedirs(expected, exist_ok=True)
    lines = []
    for name in sorted(os.listdir(suite)):
        if not name.endswith(".png"):
            continue
        path = os.path.join(suite, name)
        if name.startswith("x"):
            lines.append("%s 0 0 refused" % name)
            continue
        try:
            (width, height), pixels, how = decode(path)
        except Exception:
            sys.exit("Pillow cannot decode " + name)
        with open(os.path.join(expected, name[:-4] + ".rgba"), "wb") as f:
            f.write(pixels)
        lines.append("%s %d %d %s" % (name, width, height, how))
    with open(os.path.join(suite, "expected.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    sys.exit(main())
