"""Start-up with a 20,000 x 20,000 PNG (about 1.2 MB) as the logo, for one or more builds of the
kiosk side by side: seconds from launch until the picture is refused (the "OnAppException" line)
and until the kiosk is logged in and idle, and the peak resident memory (VmHWM) of the kiosk
process. Run by `scripts/bench --huge-picture [--before DIST]`."""

import argparse
import re
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import KioskHarness, windows_path  # noqa: E402
from kiosk_e2e import ACCOUNT, IDLE, press_ok, boxes  # noqa: E402
from test_pictures import peak_memory_mib, write_png  # noqa: E402

from run_bench import wine_pids  # noqa: E402


def run(label, dist, picture, timeout):
    h = KioskHarness("huge-" + label)
    h.exe = Path(dist) / "VeltraneKiosk.exe"
    path = windows_path(picture)
    h.reset_settings()
    h.set_settings({**ACCOUNT, "Logo image": path})
    peak = 0.0
    t0 = time.monotonic()
    h.start()
    refused = idle = None
    try:
        deadline = t0 + timeout
        while time.monotonic() < deadline and (refused is None or idle is None):
            for pid in wine_pids(str(h.prefix), h.exe.name):
                try:
                    peak = max(peak, peak_memory_mib(pid) or 0)
                except OSError:
                    pass
            lines = h.log_lines_since_start()
            if refused is None and any("OnAppException: " in line and "huge.png" in line for line in lines):
                refused = time.monotonic() - t0
            if refused is not None and boxes(h):
                press_ok(h)
            if idle is None and any(IDLE.search(line) for line in lines):
                idle = time.monotonic() - t0
            time.sleep(0.2)
    finally:
        h.close()
    def show(v):
        return f"{v:6.2f} s" if v is not None else f"  > {timeout:.0f} s"
    verdict = f"refused after {show(refused)}" if refused is not None else "not refused (decoded)  "
    print(f"  {label:8s} {verdict}   logged in and idle after {show(idle)}   "
          f"peak memory {peak:7.0f} MiB", flush=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+", help="label=dist-folder")
    ap.add_argument("--timeout", type=float, default=180)
    args = ap.parse_args()
    work = KioskHarness("huge-picture").workdir
    side = 20000
    row = bytes(side * 3)
    picture = write_png(work / "huge.png", side, side, lambda y: row)
    print(f"logo: {picture.stat().st_size / 1e6:.2f} MB PNG of {side} x {side} pixels")
    for build in args.builds:
        label, dist = build.split("=", 1)
        run(label, dist, picture, args.timeout)


if __name__ == "__main__":
    main()
