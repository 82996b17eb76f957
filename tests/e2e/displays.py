"""Private X displays of other sizes for the layout tests. Each is a Xvfb of its own on the first
free display number from 100 on; the Wine server of the test prefix is restarted around it, so
that Wine reads the new screen size (it keeps the first display's size while it runs)."""

import os
import subprocess
import time
from pathlib import Path

from harness import HarnessError, wait_until


class PrivateDisplay:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.proc = None
        self.name = None
        for n in range(100, 200):
            if Path(f"/tmp/.X{n}-lock").exists() or Path(f"/tmp/.X11-unix/X{n}").exists():
                continue
            proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                wait_until(lambda: proc.poll() is not None or (
                    Path(f"/tmp/.X11-unix/X{n}").exists() and subprocess.run(
                        ["xdpyinfo", "-display", f":{n}"], capture_output=True, timeout=15).returncode == 0),
                    20, f"Xvfb :{n}")
            except HarnessError:
                proc.kill()
                proc.wait()
                continue
            if proc.poll() is None:
                self.proc, self.name = proc, f":{n}"
                return
        raise HarnessError("no free X display for a private Xvfb")

    def close(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def restart_wineserver(prefix):
    """Ends the Wine server of this test prefix (only its own processes) and waits for it to go;
    the next Wine command starts a fresh one."""
    env = dict(os.environ, WINEPREFIX=str(prefix))
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)
    subprocess.run(["wineserver", "-w"], env=env, capture_output=True, timeout=60)
    time.sleep(0.2)  # the server's socket goes just after it ends
