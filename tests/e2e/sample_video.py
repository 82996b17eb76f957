"""Writes a small uncompressed AVI (24-bit RGB frames, no audio) for the promo tests and the demo:
coloured bars that move, so that a frame that changes can be told from a still one."""

import struct
import sys
from pathlib import Path


def _chunk(fourcc, data):
    pad = b"\0" if len(data) % 2 else b""
    return fourcc + struct.pack("<I", len(data)) + data + pad


def _list(kind, payload):
    return b"LIST" + struct.pack("<I", len(payload) + 4) + kind + payload


def frame_pixels(index, width, height):
    """One bottom-up BGR frame: eight vertical colour bars shifted by the frame index."""
    colours = [(255, 255, 255), (0, 255, 255), (255, 255, 0), (0, 255, 0),
               (255, 0, 255), (0, 0, 255), (255, 0, 0), (32, 32, 32)]  # BGR
    bar = max(1, width // len(colours))
    row = bytearray()
    for x in range(width):
        row += bytes(colours[((x // bar) + index) % len(colours)])
    row += b"\0" * ((4 - len(row) % 4) % 4)
    return bytes(row) * height


def write_avi(path, width=160, height=90, frames=200, fps=10):
    path = Path(path)
    frame_size = len(frame_pixels(0, width, height))
    avih = struct.pack("<14I", 1_000_000 // fps, frame_size * fps, 0, 0x10, frames, 0, 1, frame_size,
                       width, height, 0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIiI4h", b"vids", b"DIB ", 0, 0, 0, 0, 1, fps, 0, frames, frame_size, -1, 0,
                       0, 0, width, height)
    strf = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, frame_size, 0, 0, 0, 0)
    hdrl = _list(b"hdrl", _chunk(b"avih", avih) + _list(b"strl", _chunk(b"strh", strh) + _chunk(b"strf", strf)))
    movi_payload = bytearray()
    index = bytearray()
    for i in range(frames):
        offset = 4 + len(movi_payload)  # from the 'movi' fourcc
        data = frame_pixels(i, width, height)
        movi_payload += _chunk(b"00db", data)
        index += b"00db" + struct.pack("<III", 0x10, offset, len(data))
    movi = _list(b"movi", bytes(movi_payload))
    body = b"AVI " + hdrl + movi + _chunk(b"idx1", bytes(index))
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)
    return path


if __name__ == "__main__":
    print(write_avi(sys.argv[1] if len(sys.argv) > 1 else "promo-sample.avi"))
