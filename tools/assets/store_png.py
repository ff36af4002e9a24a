#!/usr/bin/env python3
"""Rewrites a PNG file with the same pixels in the form that decodes fastest: every row
unfiltered (filter type 0) and the image data in stored deflate blocks (no compression).

The first logo is the one picture the start-up must decode before anything shows. Inflating
its Huffman-coded data and undoing its row filters took most of the time before the first
frame; stored rows are a copy. The file grows (1280 x 720 RGB: about 1.5 MB to 2.8 MB) and
any PNG decoder still reads it. Every chunk other than IDAT is kept as it was, in its place.

  store_png.py IN [OUT]     (OUT defaults to IN, which is then replaced)

Only 8-bit RGB and RGBA pictures that are not interlaced are taken (what the drawings
give); anything else is refused with a message. Before writing, the new image data is read
back and checked against the pixels of the old. Only the standard library is used.
"""

import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


class PngError(Exception):
    pass


def chunks(data):
    """The file's chunks as (type, body) pairs, CRCs checked."""
    if not data.startswith(SIGNATURE):
        raise PngError("not a PNG file")
    at = len(SIGNATURE)
    out = []
    while at < len(data):
        if at + 12 > len(data):
            raise PngError("truncated chunk at byte %d" % at)
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4:at + 8]
        body = data[at + 8:at + 8 + length]
        if len(body) != length or at + 12 + length > len(data):
            raise PngError("truncated %s chunk" % kind.decode("latin-1"))
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            raise PngError("bad CRC in the %s chunk" % kind.decode("latin-1"))
        out.append((kind, body))
        at += 12 + length
        if kind == b"IEND":
            break
    if not out or out[0][0] != b"IHDR" or out[-1][0] != b"IEND":
        raise PngError("no IHDR first or no IEND last")
    return out


def layout(ihdr):
    """(width, height, bytes per pixel) of an 8-bit RGB or RGBA picture."""
    if len(ihdr) != 13:
        raise PngError("bad IHDR")
    width, height, depth, colour, method, filtering, interlace = struct.unpack(">IIBBBBB", ihdr)
    if depth != 8 or colour not in (2, 6) or method != 0 or filtering != 0 or interlace != 0:
        raise PngError("only 8-bit RGB or RGBA pictures without interlacing are taken "
                       "(depth %d, colour type %d, interlace %d)" % (depth, colour, interlace))
    if width == 0 or height == 0:
        raise PngError("empty picture")
    return width, height, 3 if colour == 2 else 4


def unfiltered_rows(raw, width, height, bpp):
    """The pixel rows (without filter bytes) of inflated image data."""
    stride = width * bpp
    if len(raw) != height * (stride + 1):
        raise PngError("image data of %d bytes for %d rows of %d" % (len(raw), height, stride))
    rows = []
    prev = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1:start + 1 + stride])
        if kind == 0:
            pass
        elif kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, prev))
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + prev[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        else:
            raise PngError("unknown row filter %d in row %d" % (kind, y))
        rows.append(bytes(row))
        prev = row
    return rows


def pixels(data):
    """(width, height, bpp, rows) of a PNG file's bytes."""
    parts = chunks(data)
    width, height, bpp = layout(parts[0][1])
    compressed = b"".join(body for kind, body in parts if kind == b"IDAT")
    try:
        raw = zlib.decompress(compressed)
    except zlib.error as e:
        raise PngError("damaged image data: %s" % e)
    return width, height, bpp, unfiltered_rows(raw, width, height, bpp)


def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(
        ">I", zlib.crc32(kind + body) & 0xFFFFFFFF)


def stored(data):
    """The same PNG with unfiltered rows in stored deflate blocks."""
    parts = chunks(data)
    width, height, bpp, rows = pixels(data)
    image = zlib.compress(b"".join(b"\0" + row for row in rows), 0)
    out = bytearray(SIGNATURE)
    written = False
    for kind, body in parts:
        if kind == b"IDAT":
            if not written:
                out += chunk(b"IDAT", image)
                written = True
        else:
            out += chunk(kind, body)
    again = pixels(bytes(out))
    if again != (width, height, bpp, rows):
        raise PngError("the rewritten picture does not read back to the same pixels")
    return bytes(out)


def main(argv):
    if len(argv) not in (1, 2):
        print("usage: store_png.py IN [OUT]", file=sys.stderr)
        return 2
    source = argv[0]
    target = argv[1] if len(argv) == 2 else source
    try:
        with open(source, "rb") as f:
            data = f.read()
        result = stored(data)
    except (OSError, PngError) as e:
        print("store_png.py: %s: %s" % (source, e), file=sys.stderr)
        return 1
    temporary = target + ".stored"
    with open(temporary, "wb") as f:
        f.write(result)
    os.replace(temporary, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
