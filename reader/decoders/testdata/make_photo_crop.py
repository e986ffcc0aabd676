#!/usr/bin/python3
"""Writes photo256.ppm for jpx_stream_test.cpp: a 256 x 256 crop of the photograph
sample_data/grace_hopper.jpg of the Debian package python-matplotlib-data (a portrait in
the public domain), as binary PPM. A real photograph gives code-blocks whose data the
encoder spreads over many quality layers, which synthetic pictures rarely do. Run it in
this folder:
    /usr/bin/python3 make_photo_crop.py
"""
from PIL import Image

SOURCE = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"

Image.open(SOURCE).convert("RGB").crop((128, 128, 384, 384)).save("photo256.ppm")
