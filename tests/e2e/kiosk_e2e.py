"""Shared pieces of the kiosk's end-to-end tests: the Win32 window probe, screen colours, and a
kiosk started with a complete account and brought to the idle state."""

import json
import os
import re
import signal
import subprocess
import sys
from pathlib import Path

from harness import REPO, HarnessError, KioskTestCase, wait_until, windows_path

SCREEN = (1920, 1080)
# Where the pictures stand at 1920 x 1080 without the content column.
STATUS_PIXEL = (908, 21)  # inside the status picture in the header
BUTTON_PIXEL = (660, 968)  # on the call button's face, beside its text
BUTTON_CENTRE = (960, 968)
IDLE = re.compile(r"newState=3 \(Normal\)")

ACCOUNT = {
    "Server": "demo.veltrane.test",
    "User": "kiosk7",
    "Password": "kiosk7-secret",
    "Write log": 1,
    "Layout": 1,
    "Chat message duration": 5,
    "Invite Duration": 30,
    "Show chat message": 1,
    "Call to type": 0,
    "Call to": "op1",
}


def probe_exe():
    for candidate in (os.environ.get("KIOSK_PROBE"), Path(os.environ.get("KIOSK_DIST", REPO / "dist")) / "KioskProbe.exe",
                      REPO / "build" / "mingw" / "tests" / "e2e" / "probe" / "KioskProbe.exe"):
        if candidate and Path(candidate).is_file():
            return Path(candidate)
    raise HarnessError("KioskProbe.exe not found: run scripts/build")


def probe(kiosk, *args):
    # The probe looks at windows that may be going away as it looks; a start of it that fails
    # (seen rarely, with exit code 1) is tried once more before the test fails with what it said.
    for attempt in (1, 2):
        result = kiosk._wine(probe_exe(), *args, timeout=60)
        if result.returncode in (0, 2):
            return result
        said = result.stderr.decode("utf-8", "replace").strip()[-2000:]
        print(f"\n  KioskProbe {args} exited with {result.returncode} (attempt {attempt}): {said}", file=sys.stderr)
    raise HarnessError(f"KioskProbe {args} failed: {result.returncode}: {said}")


def top_windows(kiosk):
    out = probe(kiosk, "windows").stdout.decode("utf-8", "replace")
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def wait_for_box(kiosk, text, timeout=30):
    """Waits for a visible message box that shows `text`; returns its description."""
    def box():
        return next((w for w in top_windows(kiosk) if w["class"] == "#32770" and text in w["texts"]), None)
    return wait_until(box, timeout, f"a message box saying {text!r}")


def boxes(kiosk):
    return [w for w in top_windows(kiosk) if w["class"] == "#32770"]


def press_ok(kiosk, title="Veltrane Kiosk"):
    if probe(kiosk, "press", title).returncode != 0:
        raise HarnessError(f"no message box titled {title!r} to answer")


def main_window(kiosk):
    return next((w for w in top_windows(kiosk) if w["class"] == "TfrmKioskMain"), None)


def pixel(kiosk, x, y):
    """(r, g, b) of one screen pixel."""
    shot = kiosk.screenshot(kiosk.workdir / "pixel.png")
    out = subprocess.run(["convert", str(shot), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                         capture_output=True, timeout=60, check=True).stdout.decode()
    m = re.search(r"\((\d+),(\d+),(\d+)", out)
    return tuple(int(v) for v in m.groups())


def colour_name(rgb):
    r, g, b = rgb
    if max(rgb) - min(rgb) < 30:
        return "grey"
    if g > r + 40 and g > b + 40:
        return "green"
    if r > 150 and g > 90 and b < 90 and r > g:
        return "amber" if g > 0.45 * r else "red"
    if r > g + 60 and r > b + 60:
        return "red"
    return f"other{rgb}"


class WindowWatch:
    """One KioskProbe in watch mode beside the kiosk: it looks at the visible top-level windows of
    the given classes every 20 ms and writes each change with its time (GetTickCount64, the clock
    of every process in the prefix) to a file. A window that lives two seconds is seen even when
    the machine is busy, where starting a Wine program for each look can take longer than that.

    Use as a context manager, or call stop(); it ends by itself after `seconds`."""

    def __init__(self, kiosk, *classes, seconds=300):
        self.kiosk = kiosk
        number = len(list(kiosk.workdir.glob("watch-*.jsonl")))
        self.path = kiosk.workdir / f"watch-{number}.jsonl"
        self.stop_path = kiosk.workdir / f"watch-{number}.stop"
        self._out = open(self.path, "wb")
        self._err = open(kiosk.workdir / f"watch-{number}.stderr", "wb")
        self.proc = subprocess.Popen(["wine", str(probe_exe()), "watch", ",".join(classes), str(seconds),
                                      windows_path(self.stop_path)],
                                     env=kiosk.env(), stdin=subprocess.DEVNULL, stdout=self._out, stderr=self._err)
        try:
            # Whatever the test does next happens after the watch's first look (which always
            # reports the foreground window).
            self.wait_for(lambda e: e["event"] == "foreground", 60, "the window watch's first look")
        except BaseException:
            self.stop()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def events(self):
        """Every line so far, in order (a partial last line is left for the next read)."""
        try:
            text = self.path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return []
        out = []
        for line in text.splitlines():
            try:
                out.append(json.loads(line))
            except json.JSONDecodeError:
                pass
        return out

    def wait_for(self, pred, timeout, what):
        """Waits for the first event for which pred(event) is true; returns it."""
        def first():
            if self.proc.poll() is not None and not any(e["event"] == "end" for e in self.events()):
                raise HarnessError(f"the window watch ended with {self.proc.returncode} before {what}")
            return next((e for e in self.events() if pred(e)), None)
        return wait_until(first, timeout, what)

    def states(self):
        """(event, {hwnd: the window's latest description}) after each event: what was on the
        screen at each moment the watch saw a change."""
        live = {}
        for e in self.events():
            if e["event"] in ("shown", "changed"):
                live[e["hwnd"]] = e
            elif e["event"] == "gone":
                live.pop(e["hwnd"], None)
            yield e, dict(live)

    def wait_state(self, pred, timeout, what):
        """Waits for the first moment at which pred(live windows) held; returns (event, windows)."""
        def first():
            return next(((e, live) for e, live in self.states() if pred(live)), None)
        return wait_until(first, timeout, what)

    def stop(self):
        """Ends the watch (a stop file it looks for; its process id if it does not end); the end line."""
        if self.proc.poll() is None:
            self.stop_path.touch()
            try:
                self.proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                os.kill(self.proc.pid, signal.SIGKILL)
                self.proc.wait(timeout=30)
        for f in (self._out, self._err):
            f.close()
        return next((e for e in self.events() if e["event"] == "end"), None)


def trace_tick(kiosk, entry):
    """The GetTickCount64 time of a simulator trace entry (its "t" counts from the trace's origin)."""
    origin = next((t["tickOrigin"] for t in kiosk.trace() if "tickOrigin" in t), None)
    if origin is None:
        raise HarnessError("the simulator's trace has no tickOrigin")
    return origin + entry["t"]


def settle(kiosk, marker, timeout=30):
    """Waits until the kiosk has handled everything that reached its thread so far: a marker event
    from the simulator comes from a timer of the kiosk's own thread, after the messages and events
    before it; its log line shows that all of them were handled."""
    kiosk.inject({"event": "OnXError", "args": [0, marker]})
    kiosk.wait_for_log(f"OnXError: errorCode=0; {marker}", timeout=timeout)


def wait_for_colour(kiosk, point, name, timeout=20):
    last = {}

    def matches():
        last["rgb"] = pixel(kiosk, *point)
        return colour_name(last["rgb"]) == name
    try:
        wait_until(matches, timeout, f"{name} at {point}")
    except HarnessError as e:
        raise HarnessError(f"{e}; last colour {last.get('rgb')}") from None


class RunningKioskCase(KioskTestCase):
    """A kiosk with a complete account, started and idle (logged in) before each test."""

    settings = {}
    start_args = ()
    scenario = None

    def setUp(self):
        super().setUp()
        self.kiosk.reset_settings()
        self.kiosk.set_settings({**ACCOUNT, **self.settings})
        self.kiosk.start(*self.start_args, scenario=self.scenario)
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.kiosk.wait_for_trace(lambda t: t.get("event") == "OnAbookUpdate")
        self.settle()

    def settle(self, timeout=30):
        """Waits until the kiosk has handled every event raised so far: the simulator raises events
        in order, so a marker event that reaches the log comes after all of them."""
        self.markers = getattr(self, "markers", 0) + 1
        settle(self.kiosk, f"settled {self.markers}", timeout)

    def calls(self, method):
        return [t for t in self.kiosk.trace() if t.get("call") == method]

    def wait_call(self, method, *args, timeout=30):
        return self.kiosk.wait_for_trace(lambda t: t.get("call") == method and (not args or t.get("args") == list(args)),
                                         timeout=timeout)

