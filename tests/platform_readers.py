"""Reads a .cur or .icns file with Pillow and writes each image it sees as
raw bytes into a folder: NAME.rgba per .icns element type, cur-SIDE.rgb
for a cursor (Pillow reads a cursor's largest bitmap entry, as RGB)."""
import sys

from PIL import Image

ICNS_TYPES = {(16, 16, 2): "ic11", (32, 32, 2): "ic12", (128, 128, 1): "ic07", (128, 128, 2): "ic13",
              (256, 256, 1): "ic08", (256, 256, 2): "ic14", (512, 512, 1): "ic09", (512, 512, 2): "ic10"}

path, out = sys.argv[1], sys.argv[2]
image = Image.open(path)
if image.format == "ICNS":
    for size in sorted(image.info["sizes"]):
        one = Image.open(path)
        one.size = size
        one.load()
        with open(f"{out}/{ICNS_TYPES[size]}.rgba", "wb") as raw:
            raw.write(one.convert("RGBA").tobytes())
elif image.format == "CUR":
    image.load()
    with open(f"{out}/cur-{image.size[0]}.rgb", "wb") as raw:
        raw.write(image.convert("RGB").tobytes())
else:
    sys.exit(f"{path}: read as {image.format}")
