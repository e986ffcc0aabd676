#!/usr/bin/python3
"""Writes the images of the image-stamp tests: solid colours that a rendering shows
plainly, one of each type the stamper reads, each 60 x 40 pixels:

    cd stamp/testdata/stamp_images && /usr/bin/python3 make_stamp_images.py

red.jpg      JPEG, red
half.png     PNG with a transparent colour: the left half green, the right half clear
alpha.png    PNG with an alpha channel: the left half opaque green, the right half clear
             blue (drawn opaque, as the writer drops alpha)
blue.tif     TIFF, blue; two_pages.tif: page 1 blue, page 2 yellow
magenta.gif  GIF, magenta (one grey pixel at the bottom right)
bitmap.bmp   a Windows bitmap, which the stamper does not read
wide.jpg     14,400 x 1 pixels, one point too wide for a stamp
"""
from PIL import Image

SIZE = (60, 40)
Image.new("RGB", SIZE, (255, 0, 0)).save("red.jpg", quality=95)
# The writer keeps a PNG's colour-key transparency (tRNS) and drops an alpha channel.
half = Image.new("P", SIZE, 1)
half.putpalette([0, 160, 0, 0, 0, 0] + [128, 128, 128] * 254)
half.paste(0, (0, 0, 30, 40))
half.putpixel((0, 0), 255)  # keeps the palette whole, so the samples take 8 bits
half.save("half.png", transparency=bytes([255, 0]), bits=8)
alpha = Image.new("RGBA", SIZE, (0, 0, 255, 0))
alpha.paste((0, 160, 0, 255), (0, 0, 30, 40))
alpha.save("alpha.png")
Image.new("RGB", SIZE, (0, 0, 255)).save("blue.tif")
Image.new("RGB", SIZE, (0, 0, 255)).save(
    "two_pages.tif", save_all=True, append_images=[Image.new("RGB", SIZE, (255, 255, 0))])
# The writer reads GIFs of 8-bit codes only, so the palette is a full 256 entries.
gif = Image.new("P", SIZE, 0)
gif.putpalette([255, 0, 255] + [128, 128, 128] * 255)
gif.putpixel((SIZE[0] - 1, SIZE[1] - 1), 255)  # keeps every entry in use
gif.save("magenta.gif", optimize=False, interlace=False)
Image.new("RGB", SIZE, (0, 0, 0)).save("bitmap.bmp")
Image.new("L", (14400, 1), 0).save("wide.jpg", quality=50)
