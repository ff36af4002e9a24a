#!/usr/bin/env python3
"""Checks store_png.py: pictures written with every row filter come out with the same
pixels, unfiltered, in stored deflate blocks, their other chunks kept in place; what it
cannot take is refused and the file left alone."""

import os
import random
import shutil
import struct
import sys
import tempfile
import unittest
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import store_png  # noqa: E402


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def filtered(rows, bpp, kinds):
    """Image data with row y filtered by kinds[y % len(kinds)] (the encoder's direction)."""
    out = bytearray()
    prev = bytes(len(rows[0]))
    for y, row in enumerate(rows):
        kind = kinds[y % len(kinds)]
        out.append(kind)
        for i, x in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            predictor = [0, a, b, (a + b) >> 1, paeth(a, b, c)][kind]
            out.append((x - predictor) & 0xFF)
        prev = row
    return bytes(out)


def png(width, height, colour, image, extra=(), idat_pieces=1):
    body = zlib.compress(image, 9)
    step = max(1, len(body) // idat_pieces)
    pieces = [body[i:i + step] for i in range(0, len(body), step)]
    out = store_png.SIGNATURE + store_png.chunk(
        b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0))
    for kind, data in extra:
        out += store_png.chunk(kind, data)
    for piece in pieces:
        out += store_png.chunk(b"IDAT", piece)
    return out + store_png.chunk(b"tEXt", b"Comment\0after") + store_png.chunk(b"IEND", b"")


def stored_blocks_only(zdata):
    """Whether a zlib stream holds stored deflate blocks only (BTYPE 00 throughout)."""
    d = zlib.decompressobj(-15)
    data = zdata[2:-4]
    at = 0
    while at < len(data):
        header = data[at]
        if (header >> 1) & 3 != 0:
            return False
        length, nlength = struct.unpack("<HH", data[at + 1:at + 5])
        if length ^ nlength != 0xFFFF:
            return False
        at += 5 + length
        if header & 1:
            return at == len(data)
    return False


class StorePngTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def rows(self, width, height, bpp, seed):
        rng = random.Random(seed)
        rows = []
        for y in range(height):
            band = y * 3 // height
            rows.append(bytes(rng.randrange(256) if band == 0 else
                              (x * 7 + y * 13) & 0xFF if band == 1 else 200
                              for x in range(width * bpp)))
        return rows

    def test_every_filter_and_both_layouts_keep_their_pixels(self):
        cases = [(1, 1, 2), (3, 5, 2), (67, 41, 2), (5, 9, 6), (40, 17, 6)]
        for width, height, colour in cases:
            bpp = 3 if colour == 2 else 4
            for kinds in ([0], [1], [2], [3], [4], [4, 3, 2, 1, 0]):
                with self.subTest(size=(width, height), colour=colour, filters=kinds):
                    rows = self.rows(width, height, bpp, width * height + sum(kinds))
                    source = png(width, height, colour, filtered(rows, bpp, kinds),
                                 extra=[(b"bKGD", b"\0\1\0\2\0\3")], idat_pieces=3)
                    out = store_png.stored(source)
                    self.assertEqual(store_png.pixels(out), (width, height, bpp, rows))
                    parts = store_png.chunks(out)
                    self.assertEqual([k for k, _ in parts],
                                     [b"IHDR", b"bKGD", b"IDAT", b"tEXt", b"IEND"])
                    idat = parts[2][1]
                    raw = zlib.decompress(idat)
                    stride = width * bpp + 1
                    self.assertEqual({raw[y * stride] for y in range(height)}, {0})
                    self.assertTrue(stored_blocks_only(idat))
                    self.assertEqual(parts[1], store_png.chunks(source)[1])

    def test_the_command_replaces_the_file_or_writes_another(self):
        rows = self.rows(10, 4, 3, 1)
        source = png(10, 4, 2, filtered(rows, 3, [4]))
        path = os.path.join(self.dir, "a.png")
        with open(path, "wb") as f:
            f.write(source)
        other = os.path.join(self.dir, "b.png")
        self.assertEqual(store_png.main([path, other]), 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), source)
        self.assertEqual(store_png.main([path]), 0)
        with open(path, "rb") as f, open(other, "rb") as g:
            replaced = f.read()
            self.assertEqual(replaced, g.read())
        self.assertEqual(store_png.pixels(replaced)[3], rows)
        self.assertEqual(sorted(os.listdir(self.dir)), ["a.png", "b.png"])

    def test_what_it_cannot_take_is_refused_and_left_alone(self):
        rows = self.rows(4, 4, 3, 2)
        good = png(4, 4, 2, filtered(rows, 3, [0]))
        palette = png(4, 4, 3, bytes(4 * 5))
        sixteen = bytearray(good)
        sixteen[8 + 8 + 8] = 16  # the IHDR's bit depth
        sixteen = store_png.SIGNATURE + store_png.chunk(b"IHDR", bytes(sixteen[16:29])) + \
            good[33:]
        bad_crc = bytearray(good)
        bad_crc[44] ^= 1  # a byte of the IDAT's data
        short = filtered(rows, 3, [0])[:-3]
        cases = {
            "not a PNG": b"GIF89a" + bytes(40),
            "a palette": palette,
            "16 bits": sixteen,
            "a damaged CRC": bytes(bad_crc),
            "too little image data": png(4, 4, 2, short),
            "no end": good[:-12],
        }
        for name, data in cases.items():
            with self.subTest(name):
                path = os.path.join(self.dir, "x.png")
                with open(path, "wb") as f:
                    f.write(data)
                self.assertEqual(store_png.main([path]), 1)
                with open(path, "rb") as f:
                    self.assertEqual(f.read(), data)
        self.assertEqual(os.listdir(self.dir), ["x.png"])


if __name__ == "__main__":
    unittest.main()
