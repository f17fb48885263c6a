#!/usr/bin/python3
"""Reads an animation with Pillow and writes every frame as a viewer shows
it (over black) to OUT/pil-N.png; prints one "START_MS DURATION_MS" line a
frame, then "loop N" and "size W H"."""
import sys

from PIL import Image, ImageSequence

path, out = sys.argv[1], sys.argv[2]
image = Image.open(path)
start = 0
for index, frame in enumerate(ImageSequence.Iterator(image)):
    rgba = frame.convert("RGBA")  # loads the frame, and with it its info
    duration = frame.info.get("duration", 0)
    black = Image.new("RGBA", rgba.size, (0, 0, 0, 255))
    Image.alpha_composite(black, rgba).convert("RGB").save(f"{out}/pil-{index}.png")
    print(start, duration)
    start += duration
print("loop", image.info.get("loop", -1))
print("size", image.size[0], image.size[1])
