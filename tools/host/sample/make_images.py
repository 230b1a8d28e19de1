#!/usr/bin/env python3
"""Makes the pictures of the host's sample package with Pillow, a producer
that shares no code with the host's decoders or the runtime's BMP reader.

Some pixels of each picture keep a colour that a test can compute on its own
side: the corners of the badge (badge_gradient), the top left of the photo's
sky (sky, within JPEG's loss), the ball's colour-key MAGENTA and the INK at
the cursor's centre. The rest is there to look like content.

Needs Debian's python3-pil; run it with the system Python, from anywhere:
    /usr/bin/python3 tools/host/sample/make_images.py
"""
import os

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))

MAGENTA = (255, 0, 255)  # the ball's colour key
INK = (32, 32, 40)


def badge_gradient(x, y):
    return (40 + 2 * x, 90 + 2 * y, 160)


def sky(x, y):
    return (70 + x // 4, 130 + y, 230)


def badge():
    """badge.png: 96 x 64 RGB, a gradient panel with a white disc."""
    image = Image.new("RGB", (96, 64))
    image.putdata([badge_gradient(x, y) for y in range(64) for x in range(96)])
    draw = ImageDraw.Draw(image)
    draw.ellipse((28, 12, 68, 52), fill=(255, 255, 255))
    draw.text((38, 26), "PNG", fill=INK)
    image.save(os.path.join(HERE, "badge.png"), "PNG")


def photo():
    """photo.jpg: 128 x 80, a sky, a sun and two hills."""
    image = Image.new("RGB", (128, 80))
    image.putdata([sky(x, y) for y in range(80) for x in range(128)])
    draw = ImageDraw.Draw(image)
    draw.ellipse((88, 10, 112, 34), fill=(255, 214, 64))
    draw.polygon([(0, 80), (0, 52), (40, 36), (84, 58), (84, 80)], fill=(60, 140, 70))
    draw.polygon([(44, 80), (96, 44), (128, 56), (128, 80)], fill=(36, 104, 52))
    image.save(os.path.join(HERE, "photo.jpg"), "JPEG", quality=90)


TILE_COLOURS = [(200, 60, 60), (240, 200, 80), (80, 160, 90), (70, 110, 200)]


def tiles():
    """tiles.bmp: 64 x 64, 8 bits per pixel with a palette, 16-pixel tiles."""
    image = Image.new("P", (64, 64))
    palette = [c for colour in TILE_COLOURS for c in colour]
    image.putpalette(palette + [0, 0, 0] * (256 - len(TILE_COLOURS)))
    image.putdata([((x // 16) + (y // 16)) % 4 for y in range(64) for x in range(64)])
    image.save(os.path.join(HERE, "tiles.bmp"), "BMP")


def ball():
    """ball.png: 24 x 24 RGB, an orange disc on the colour-key magenta."""
    image = Image.new("RGB", (24, 24), MAGENTA)
    draw = ImageDraw.Draw(image)
    draw.ellipse((2, 2, 21, 21), fill=(250, 140, 30))
    draw.ellipse((6, 6, 10, 10), fill=(255, 230, 190))
    image.save(os.path.join(HERE, "ball.png"), "PNG")


def with_alpha(name, paint):
    """A 16 x 16 RGBA picture, transparent except what paint draws."""
    image = Image.new("RGBA", (16, 16), (0, 0, 0, 0))
    paint(ImageDraw.Draw(image))
    image.save(os.path.join(HERE, name), "PNG")


def cursor(draw):
    draw.rectangle((6, 0, 9, 15), fill=(255, 255, 255, 255))
    draw.rectangle((0, 6, 15, 9), fill=(255, 255, 255, 255))
    draw.rectangle((7, 1, 8, 14), fill=(*INK, 255))
    draw.rectangle((1, 7, 14, 8), fill=(*INK, 255))


# The hover ring shows over a focused button, which is blue: amber inside a
# dark rim stands out on the blue and on the pale page alike.
HOVER = (255, 190, 20)


def hover(draw):
    draw.ellipse((0, 0, 15, 15), outline=(*INK, 255), width=1)
    draw.ellipse((1, 1, 14, 14), outline=(*HOVER, 255), width=2)
    draw.ellipse((6, 6, 9, 9), fill=(*HOVER, 255), outline=(*INK, 255))


ARROW = (190, 30, 40, 220)
ARROWS = {
    "arrow_left.png": [(1, 8), (12, 1), (12, 15)],
    "arrow_right.png": [(14, 8), (3, 1), (3, 15)],
    "arrow_up.png": [(8, 1), (1, 12), (15, 12)],
    "arrow_down.png": [(8, 14), (1, 3), (15, 3)],
}


def main():
    badge()
    photo()
    tiles()
    ball()
    with_alpha("cursor.png", cursor)
    with_alpha("cursor_hover.png", hover)
    for name, points in ARROWS.items():
        with_alpha(name, lambda draw, p=points: draw.polygon(p, fill=ARROW))


if __name__ == "__main__":
    main()
