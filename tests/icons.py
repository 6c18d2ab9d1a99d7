#!/usr/bin/python3
"""icons.py: each icon shows the game's one picture: rendered again from its SVG, they compare equal.

    tests/icons.py SVG SIZE=PNG... [maskable:SIZE=PNG...]

A plain icon is the SVG rendered SIZE pixels square. A maskable one holds the SVG
rendered to 9/16 of its size in its middle, where a launcher's mask never cuts, on the
colour of the picture's own corner (the field's empty colour) everywhere else. The
SVG is rendered with rsvg-convert, as the build renders the icons, and the pictures are
compared pixel for pixel. Prints one line a check; exits 1 when one fails.
"""

import io
import subprocess
import sys

from PIL import Image


def render(svg, size):
    png = subprocess.run(["rsvg-convert", "--width", str(size), "--height", str(size), svg],
                         check=True, capture_output=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGBA")


def problem(svg, icon_argument):
    kind, _, rest = icon_argument.rpartition(":")
    size_text, _, path = rest.partition("=")
    size = int(size_text)
    icon = Image.open(path).convert("RGBA")
    if icon.size != (size, size):
        return "%s is %dx%d, not %dx%d" % (path, icon.size[0], icon.size[1], size, size)
    if kind != "maskable":
        return None if icon.tobytes() == render(svg, size).tobytes() else "%s is not the SVG's picture" % path
    inner = size * 9 // 16
    margin = (size - inner) // 2
    empty = icon.getpixel((0, 0))
    # The picture's rounded corners, seen through, show the colour around it.
    picture = Image.alpha_composite(Image.new("RGBA", (inner, inner), empty), render(svg, inner))
    if icon.crop((margin, margin, margin + inner, margin + inner)).tobytes() != picture.tobytes():
        return "the middle of %s is not the SVG's picture" % path
    border = icon.copy()
    border.paste(Image.new("RGBA", (inner, inner), empty), (margin, margin))
    if border.getcolors(1) is None or empty[3] != 255:
        return "%s has more than the opaque colour %s around the picture" % (path, empty)
    return None


def main():
    svg, icon_arguments = sys.argv[1], sys.argv[2:]
    failed = 0
    for icon_argument in icon_arguments:
        found = problem(svg, icon_argument)
        print("ok: %s shows the SVG's picture" % icon_argument.split("=", 1)[1] if found is None else "FAILED: " + found)
        failed += found is not None
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
