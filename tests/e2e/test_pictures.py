"""Configured pictures: a picture far beyond any screen is refused before it is decoded, and a
picture larger than its place shows its centre."""

import struct
import time
import zlib
from pathlib import Path

from harness import KioskTestCase, windows_path
from kiosk_e2e import ACCOUNT, IDLE, SCREEN, main_window, pixel, press_ok, wait_for_box

# Where the logo's place is centred at 1920 x 1080 (header 40, client margin 23, logo band 140).
LOGO_CENTRE = (960, 40 + 23 + 70)


def write_png(path, width, height, row):
    """An 8-bit RGB PNG whose every line is row(y) (width * 3 bytes), compressed as it goes."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    packer = zlib.compressobj(9)
    body = []
    for y in range(height):
        body.append(packer.compress(b"\0" + row(y)))
    body.append(packer.flush())
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", b"".join(body)))
        f.write(chunk(b"IEND", b""))
    return Path(path)


def peak_memory_mib(pid):
    """The process's peak resident memory (VmHWM) in MiB."""
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith("VmHWM:"):
            return int(line.split()[1]) / 1024
    return None


class Pictures(KioskTestCase):
    def test_huge_picture_is_refused_quickly_and_memory_stays_small(self):
        side = 20000
        black_row = bytes(side * 3)
        huge = write_png(self.kiosk.workdir / "huge.png", side, side, lambda y: black_row)
        path = windows_path(huge)
        self.kiosk.reset_settings()
        self.kiosk.set_settings({**ACCOUNT, "Logo image": path})
        started = time.monotonic()
        self.kiosk.start()
        message = (f"Unsupported or damaged picture file {path}: 20000 x 20000 pixels is far beyond any screen "
                   "(at most 16384 pixels a side and 64 megapixels)")
        self.kiosk.wait_for_log("OnAppException: " + message, timeout=120)
        refused = time.monotonic() - started
        wait_for_box(self.kiosk, message, timeout=60)
        press_ok(self.kiosk)
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.assertEqual(main_window(self.kiosk)["rect"], [0, 0, *SCREEN])
        peak = peak_memory_mib(self.kiosk.pid)
        print(f"\n  {huge.stat().st_size / 1e6:.2f} MB PNG of {side} x {side}: refused {refused:.2f} s after launch, "
              f"peak resident memory {peak:.0f} MiB")
        # Decoding it would take 1.6 GB; far less shows that nothing of it was decoded.
        self.assertLess(peak, 400)

    def test_picture_larger_than_its_place_shows_its_centre(self):
        width, height = 4000, 400
        red, blue = b"\xd0\x20\x20", b"\x20\x20\xd0"
        row = red * (width // 2) + blue * (width // 2)
        wide = write_png(self.kiosk.workdir / "wide.png", width, height, lambda y: row)
        self.kiosk.reset_settings()
        self.kiosk.set_settings({**ACCOUNT, "Logo image": windows_path(wide)})
        self.kiosk.start()
        self.kiosk.wait_for_log(IDLE, timeout=60)
        x, y = LOGO_CENTRE
        left, right = pixel(self.kiosk, x - 8, y), pixel(self.kiosk, x + 8, y)
        self.assertGreater(left[0], 150, left)
        self.assertLess(left[2], 80, left)
        self.assertGreater(right[2], 150, right)
        self.assertLess(right[0], 80, right)
