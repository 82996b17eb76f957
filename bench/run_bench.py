"""Side-by-side benchmark of the kiosk, the floor program and (optionally) a browser peer.

Run by scripts/bench, which builds what is needed and provides DISPLAY (a private Xvfb), the Wine
prefix with the simulator registered and a persistent wineserver. Each round starts the floor and
the kiosk once, in an order rotated from round to round; Chromium's rounds come after theirs. Each
start is observed from outside:

  window   launch -> a viewable window of the screen's size exists (X tree)
  frame    launch -> the header bar's colour is on the screen (the first frame is painted)
  idle     launch -> the kiosk logged "newState=3 (Normal)" (the simulator answers at once)
  PSS      proportional set size after `--settle` seconds (summed over a program's processes)
  CPU      CPU time used during the next `--idle` seconds, and wake-ups (voluntary context
           switches of all threads) per second over them
  events   chat events per second through the kiosk, 5,000 injected, log on and log off, with the
           message windows shown (the default) and without them

With a promo video configured (a sample made by tests/e2e/sample_video.py), a kiosk in calls:

  picture  the control's state event -> the new state's picture on the screen (pixel sampling on
           the call button), when a call starts and when it ends and the promo comes back
  touch    a touch on the button 100 ms after a call ended -> the `call` reaching the control

The simulator's trace times (ms since it was loaded) are put on the bench's clock by the smallest
difference seen between a line's time and the moment the bench read it (read every millisecond or so).

Medians over the rounds, and the kiosk's ratio to the floor per round (its median, min and max).
"""

import argparse
import ctypes
import ctypes.util
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))
from harness import KioskHarness, windows_path, wine_pids  # noqa: E402

BAR = (243, 243, 245)  # the header bar colour that every measured program paints at the top
BAR_PIXEL = (3, 3)
IDLE = re.compile(r"newState=3 \(Normal\)")
POLL = 0.005
TICKS = os.sysconf("SC_CLK_TCK")

# ---------------------------------------------------------------------------------------------
# X11 through ctypes: the window tree and single pixels, without extra packages.


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImageHead(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8))]


class Screen:
    def __init__(self):
        x = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        x.XGetImage.restype = ctypes.POINTER(XImageHead)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        self._x = x
        self._dpy = x.XOpenDisplay(None)
        if not self._dpy:
            raise SystemExit("cannot open the X display " + os.environ.get("DISPLAY", ""))
        # A window that goes away between the query and the look at it is no error here.
        self._handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x.XSetErrorHandler(ctypes.cast(self._handler, ctypes.c_void_p))
        self.root = x.XDefaultRootWindow(self._dpy)
        attrs = XWindowAttributes()
        x.XGetWindowAttributes(self._dpy, self.root, ctypes.byref(attrs))
        self.size = (attrs.width, attrs.height)

    def fullscreen_window(self):
        """True when a viewable top-level window covers the screen (Chromium's, placed at the
        screen's size without a window manager, comes out one pixel smaller each way)."""
        x = self._x
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not x.XQueryTree(self._dpy, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                            ctypes.byref(count)):
            return False
        found = False
        try:
            for i in range(count.value):
                attrs = XWindowAttributes()
                if (x.XGetWindowAttributes(self._dpy, children[i], ctypes.byref(attrs)) and attrs.map_state == 2
                        and attrs.width >= self.size[0] - 2 and attrs.height >= self.size[1] - 2
                        and (attrs.x, attrs.y) == (0, 0)):
                    found = True
                    break
        finally:
            if children:
                x.XFree(children)
        return found

    def click(self, px, py):
        """A press and release of the first button at (px, py) through XTest; returns the monotonic
        time at which the events had been sent to the X server."""
        if not hasattr(self, "_xtst"):
            xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
            xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                  ctypes.c_ulong]
            xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
            self._x.XFlush.argtypes = [ctypes.c_void_p]
            self._x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
            self._xtst = xtst
        self._xtst.XTestFakeMotionEvent(self._dpy, -1, px, py, 0)
        self._x.XSync(self._dpy, 0)
        self._xtst.XTestFakeButtonEvent(self._dpy, 1, 1, 0)
        self._xtst.XTestFakeButtonEvent(self._dpy, 1, 0, 0)
        self._x.XFlush(self._dpy)
        return time.monotonic()

    def pixel(self, px, py):
        image = self._x.XGetImage(self._dpy, self.root, px, py, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        data = image.contents.data
        rgb = (data[2], data[1], data[0])  # 32 bits a pixel, B G R X
        self._x.XFree(data)
        self._x.XFree(image)
        return rgb


# ---------------------------------------------------------------------------------------------
# /proc figures


def process_tree(root_pid):
    """root_pid and all its descendants that are alive."""
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    out, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        if Path(f"/proc/{pid}").exists():
            out.append(pid)
        todo.extend(children.get(pid, []))
    return out


def pss_kib(pids):
    total = 0
    for pid in pids:
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total += int(line.split()[1])
        except OSError:
            pass
    return total


def cpu_and_switches(pids):
    """(CPU seconds, voluntary context switches) summed over the processes and their threads."""
    cpu, switches = 0.0, 0
    for pid in pids:
        try:
            stat = Path(f"/proc/{pid}/stat").read_text()
            fields = stat[stat.rindex(")") + 2:].split()
            cpu += (int(fields[11]) + int(fields[12])) / TICKS
            for task in Path(f"/proc/{pid}/task").iterdir():
                for line in (task / "status").read_text().splitlines():
                    if line.startswith("voluntary_ctxt_switches:"):
                        switches += int(line.split()[1])
        except OSError:
            pass
    return cpu, switches


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise RuntimeError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(POLL)


# ---------------------------------------------------------------------------------------------
# The programs


class Program:
    name = ""
    has_idle = False

    def prepare(self):
        """What must be in place before the launch (not timed)."""

    def start(self):
        raise NotImplementedError

    def pids(self):
        raise NotImplementedError

    def logged_in(self):
        return False

    def stop(self):
        raise NotImplementedError


class Floor(Program):
    name = "floor"

    def __init__(self, exe, env):
        self.exe, self.env, self.proc = exe, env, None

    def start(self):
        self.proc = subprocess.Popen(["wine", str(self.exe)], env=self.env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def pids(self):
        return wine_pids(self.env["WINEPREFIX"], self.exe.name)

    def stop(self):
        for pid in self.pids():
            os.kill(pid, signal.SIGTERM)
        self.proc.wait(timeout=60)


class Kiosk(Program):
    name = "kiosk"
    has_idle = True

    def __init__(self, harness, scenario, settings):
        self.h, self.scenario, self.settings = harness, scenario, settings

    def prepare(self):
        self.h.reset_settings()
        self.h.set_settings(self.settings)

    def start(self):
        # No test inbox: polling it would be the only thing that wakes an idle kiosk.
        self.h.start(scenario=self.scenario, extra_env={"VELTRANE_SIM_INBOX": ""})

    def pids(self):
        return wine_pids(str(self.h.prefix), self.h.exe.name)

    def logged_in(self):
        return any(IDLE.search(line) for line in self.h.log_lines_since_start())

    def stop(self):
        self.h.terminate(timeout=60)


class Chromium(Program):
    name = "chromium"

    def __init__(self, page, env, size):
        self.page, self.env, self.size, self.proc = page, env, size, None
        # One profile for every start, as a browser kiosk keeps its own: a fresh profile each time
        # would add the first run's set-up to every start. warm_up() makes it before the rounds.
        self.profile = tempfile.mkdtemp(prefix="bench-chromium-")

    def warm_up(self, screen):
        """One start that is not measured: the profile exists before the first measured round."""
        self.start()
        try:
            wait_for(lambda: screen.pixel(*BAR_PIXEL) == BAR, 120, "Chromium's first frame (warm-up)")
            time.sleep(5)  # lets it write what a first run writes to the profile
        finally:
            self.stop()

    def close(self):
        shutil.rmtree(self.profile, ignore_errors=True)

    def start(self):
        # Without a window manager, kiosk mode alone does not cover the screen: place it.
        args = ["chromium", "--kiosk", "--window-position=0,0", f"--window-size={self.size[0]},{self.size[1]}",
                "--no-first-run", "--no-default-browser-check", "--disable-sync",
                "--disable-features=Translate,MediaRouter", "--password-store=basic", f"--user-data-dir={self.profile}",
                self.page.as_uri()]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.proc = subprocess.Popen(args, env=self.env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)

    def pids(self):
        return process_tree(self.proc.pid)

    def stop(self):
        # Its helper processes outlive the browser process for a while: they are waited for, so
        # that nothing of it runs beside the next program.
        processes = self.pids()
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=30)
        try:
            wait_for(lambda: not any(Path(f"/proc/{pid}").exists() for pid in processes), 30, "Chromium's processes to end")
        except RuntimeError:
            for pid in processes:
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass


# ---------------------------------------------------------------------------------------------


def measure(program, screen, settle, idle):
    """One start of one program: the figures of the table."""
    program.prepare()
    wait_for(lambda: not screen.fullscreen_window() and screen.pixel(*BAR_PIXEL) != BAR, 60, "a clear screen")
    t0 = time.monotonic()
    program.start()
    figures = {}
    try:
        wait_for(screen.fullscreen_window, 120, f"the {program.name} window")
        figures["window"] = time.monotonic() - t0
        wait_for(lambda: screen.pixel(*BAR_PIXEL) == BAR, 120, f"the {program.name} first frame")
        figures["frame"] = time.monotonic() - t0
        if program.has_idle:
            wait_for(program.logged_in, 120, "the kiosk logged in and idle")
            figures["idle"] = time.monotonic() - t0
        time.sleep(max(0.0, settle - (time.monotonic() - t0)))
        pids = program.pids()
        figures["pss"] = pss_kib(pids) / 1024
        figures["processes"] = len(pids)
        cpu0, sw0 = cpu_and_switches(pids)
        time.sleep(idle)
        cpu1, sw1 = cpu_and_switches(program.pids())
        figures["cpu"] = (cpu1 - cpu0) * 1000  # ms over the idle span
        figures["wakeups"] = (sw1 - sw0) / idle
    finally:
        program.stop()
    return figures


def chat_rate(harness, scenario, settings, log_on, shown, count):
    harness.reset_settings()
    harness.set_settings({**settings, "Write log": 1 if log_on else 0, "Show chat message": 1 if shown else 0})
    before = len(harness.trace())
    harness.start(scenario=scenario)
    try:
        wait_for(lambda: any(t.get("call") == "setSettings" for t in harness.trace()[before:]), 120,
                 "the kiosk logged in")
        # Every file is written first, then renamed in one go, so the simulator takes them together.
        staged = []
        for i in range(count):
            path = harness.inbox / f"chat{i:06d}.tmp"
            path.write_text(json.dumps({"event": "OnIncomingChatMessage",
                                        "args": ["op1@demo.veltrane.test", "Operator 1", f"Message {i}", 0]}))
            staged.append(path)
        for path in staged:
            os.replace(path, path.with_suffix(".json"))

        def chats():
            return [t["t"] for t in harness.trace()[before:] if t.get("event") == "OnIncomingChatMessage"]
        times = wait_for(lambda: (lambda c: c if len(c) >= count else None)(chats()), 600, f"{count} chat events")
        span = (times[-1] - times[0]) / 1000
        return (count - 1) / span if span > 0 else float("inf")
    finally:
        harness.terminate(timeout=120)


class TraceFollower:
    """Reads the simulator's trace as it grows and puts its times on the bench's clock."""

    def __init__(self, path):
        # From the trace's present end: earlier starts of the harness wrote to the same file, with
        # times of their own DLL's loading.
        self.path, self.offset, self.lines, self._partial = Path(path), None, [], b""
        self._pos = self.path.stat().st_size if self.path.exists() else 0

    def poll(self):
        """Reads what was appended to the trace."""
        try:
            with open(self.path, "rb") as f:
                f.seek(self._pos)
                data = f.read()
        except FileNotFoundError:
            return
        now = time.monotonic()
        self._pos += len(data)
        *complete, self._partial = (self._partial + data).split(b"\n")
        for raw in complete:
            try:
                entry = json.loads(raw)
            except ValueError:
                continue
            if "t" not in entry:
                continue
            # A line cannot be read before it is written: the smallest difference is the offset.
            seen = now - entry["t"] / 1000
            self.offset = seen if self.offset is None else min(self.offset, seen)
            self.lines.append(entry)

    def at(self, entry):
        """The entry's time on the bench's clock (monotonic seconds)."""
        return entry["t"] / 1000 + self.offset

    def mark(self):
        self.poll()
        return len(self.lines)

    def wait(self, pred, since, timeout, what, also=None):
        """The first entry from index `since` on that satisfies pred, polling the trace until it comes;
        `also` runs at every poll (pixel sampling)."""
        deadline = time.monotonic() + timeout
        while True:
            found = next((e for e in self.lines[since:] if pred(e)), None)
            if found:
                return found
            if also:
                also()
            if time.monotonic() > deadline:
                raise RuntimeError(f"timed out after {timeout} s waiting for {what}")
            time.sleep(0.0005)
            self.poll()


def promo_figures(harness, scenario, settings, screen, calls):
    """With a promo configured, `calls` times: a call held until the promo has faded out, hung up,
    and the next one touched 100 ms after the end. Lists of seconds: state event -> picture when a
    call starts and when it ends, and touch -> `call` at the control."""
    from sample_video import write_avi
    video = write_avi(harness.workdir / "bench-promo.avi")
    harness.reset_settings()
    harness.set_settings({**settings, "Promo video": windows_path(video)})
    trace = TraceFollower(harness.trace_path)
    harness.start(scenario=scenario, extra_env={"VELTRANE_SIM_INBOX": ""})
    button = (960, 968)
    starts, ends, touches = [], [], []

    def state_event(new_state):
        return lambda e: e.get("event") == "OnXChangeState" and (e.get("args") or [None, None])[1] == new_state

    def picture_after(since, new_state, changed, what):
        """Seconds from the state event to the first sample of the new picture."""
        seen = {}

        def sample():
            if "at" not in seen and changed(screen.pixel(*button)):
                seen["at"] = time.monotonic()
        event = trace.wait(state_event(new_state), since, 30, what, also=sample)
        wait_for(lambda: sample() or seen.get("at"), 30, f"the picture after {what}")
        return event, seen["at"] - trace.at(event)

    try:
        wait_for(lambda: any(IDLE.search(line) for line in harness.log_lines_since_start()), 120, "the kiosk idle")
        # Under Wine the promo plays once the player's own window is laid over the promo window.
        try:
            wait_for(lambda: any("video window is laid over" in line for line in harness.log_lines_since_start()),
                     30, "the promo playing")
        except RuntimeError:
            pass
        time.sleep(1)
        idle_pixel = screen.pixel(*button)
        since = trace.mark()
        screen.click(*button)  # the first call
        _, figure = picture_after(since, 4, lambda p: p != idle_pixel, "the call's start")
        starts.append(figure)
        for _ in range(calls):
            # Held past the promo's fade-out (2.2 s): the promo is hidden and comes back at the end.
            time.sleep(3)
            since = trace.mark()
            screen.click(*button)  # hangs up
            ended, figure = picture_after(since, 3, lambda p: p == idle_pixel, "the call's end")
            ends.append(figure)
            time.sleep(max(0.0, trace.at(ended) + 0.1 - time.monotonic()))
            since = trace.mark()
            touched = screen.click(*button)
            call = trace.wait(lambda e: e.get("call") == "call", since, 30, "the call after the touch")
            touches.append(trace.at(call) - touched)
            _, figure = picture_after(since, 4, lambda p: p != idle_pixel, "the call's start")
            starts.append(figure)
        return starts, ends, touches
    finally:
        harness.terminate(timeout=60)


def fmt(value, unit):
    return f"{value:.3f} {unit}" if unit == "s" else f"{value:.1f} {unit}"


def side_by_side(args, programs, results):
    """The medians of the rounds and the ratios."""
    rows = [("window", "launch -> full-screen window", "s"), ("frame", "launch -> first frame", "s"),
            ("idle", "launch -> logged in, idle", "s"), ("pss", f"PSS after {args.settle:g} s", "MiB"),
            ("cpu", f"CPU over {args.idle:g} s idle", "ms"), ("wakeups", "wake-ups while idle", "/s")]
    print("\nMedians (min..max) over the rounds")
    header = f"  {'':34s}" + "".join(f"{p.name:>28s}" for p in programs)
    print(header)
    for key, label, unit in rows:
        cells = []
        for p in programs:
            values = [f[key] for f in results[p.name] if key in f]
            cells.append(f"{fmt(statistics.median(values), unit)} ({min(values):.2f}..{max(values):.2f})"
                         if values else "-")
        print(f"  {label:34s}" + "".join(f"{c:>28s}" for c in cells))

    print("\nKiosk against the floor, per round: median (min..max)")
    for key, label, unit in rows[:2] + rows[3:4]:
        ratios = [k[key] / f[key] for k, f in zip(results["kiosk"], results["floor"]) if f.get(key)]
        print(f"  {label:34s} ratio {statistics.median(ratios):.2f}x ({min(ratios):.2f}..{max(ratios):.2f})")
    extra = [k["pss"] - f["pss"] for k, f in zip(results["kiosk"], results["floor"])]
    print(f"  {'PSS above the floor':34s} {statistics.median(extra):.1f} MiB ({min(extra):.1f}..{max(extra):.1f})")
    if args.peer_page:
        print("\nKiosk against Chromium, per round: median (min..max)")
        for key, peer_key, label in (("idle", "frame", "kiosk idle / Chromium first paint"),
                                     ("pss", "pss", "PSS")):
            ratios = [c[peer_key] / k[key] for k, c in zip(results["kiosk"], results["chromium"])]
            print(f"  {label:34s} Chromium/kiosk {statistics.median(ratios):.2f}x "
                  f"({min(ratios):.2f}..{max(ratios):.2f})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--settle", type=float, default=30.0, help="seconds from launch to the PSS figure")
    ap.add_argument("--idle", type=float, default=60.0, help="seconds of idle CPU and wake-up counting")
    ap.add_argument("--chats", type=int, default=5000)
    ap.add_argument("--promo-calls", type=int, default=20, help="calls with a promo configured (0: none)")
    ap.add_argument("--floor", required=True)
    ap.add_argument("--peer-page", help="a local page for the browser peer (runs Chromium when given)")
    args = ap.parse_args()

    screen = Screen()
    harness = KioskHarness("bench")
    env = harness.env()
    # The simulator answers at once: every delay of the scenario is zero.
    scenario = json.loads(harness.default_scenario.read_text(encoding="utf-8"))
    scenario["timings"] = {k: 0 for k in scenario.get("timings", {})}
    scenario["contacts"] = [{k: (0 if k == "answerDelay" else v) for k, v in c.items()} for c in scenario["contacts"]]
    settings = {"Server": "demo.veltrane.test", "User": "kiosk7", "Password": "kiosk7-secret", "Write log": 1,
                "Layout": 1, "Chat message duration": 5, "Invite Duration": 30, "Show chat message": 1,
                "Call to type": 0, "Call to": "op1"}

    rotated = [Floor(Path(args.floor), env), Kiosk(harness, scenario, settings)]
    programs = list(rotated)
    if args.peer_page:
        programs.append(Chromium(Path(args.peer_page), dict(os.environ), screen.size))

    print(f"screen {screen.size[0]}x{screen.size[1]}, {args.rounds} rounds, PSS at {args.settle:g} s, "
          f"idle figures over {args.idle:g} s; order of the floor and the kiosk rotated each round, "
          f"Chromium's rounds after theirs", flush=True)
    if args.peer_page:
        programs[2].warm_up(screen)
    results = {p.name: [] for p in programs}
    # Chromium is measured apart: the first Wine program started after it took a second longer,
    # whichever it was, and must not skew the kiosk's ratio to the floor.
    schedule = [(r, rotated[r % 2:] + rotated[:r % 2]) for r in range(args.rounds)]
    schedule += [(r, programs[2:]) for r in range(args.rounds)] if args.peer_page else []
    for r, order in schedule:
        for program in order:
            figures = measure(program, screen, args.settle, args.idle)
            results[program.name].append(figures)
            print(f"round {r + 1} {program.name:8s} " + "  ".join(
                f"{k}={v:.3f}" if isinstance(v, float) else f"{k}={v}" for k, v in figures.items()), flush=True)

    if args.rounds > 0:
        side_by_side(args, programs, results)
    if args.peer_page:
        programs[2].close()

    if args.promo_calls > 0:
        starts, ends, touches = promo_figures(harness, scenario, settings, screen, args.promo_calls)
        print(f"\nWith a promo video configured ({args.promo_calls} calls, each held 3 s, past the promo's "
              f"fade-out), median (min..max)")
        for label, values in (("state event -> picture, call starts", starts),
                              ("state event -> picture, call ends", ends),
                              ("touch 100 ms after a call -> call", touches)):
            ms = [v * 1000 for v in values]
            print(f"  {label:38s} {statistics.median(ms):7.1f} ms ({min(ms):.1f}..{max(ms):.1f}, n={len(ms)})")

    if args.chats > 0:
        print(f"\nChat events through the kiosk ({args.chats} injected, {args.rounds} rounds, order rotated)")
        combos = [(True, True), (False, True), (True, False), (False, False)]  # (log on, windows shown)
        rates = {c: [] for c in combos}
        for r in range(args.rounds):
            for combo in combos[r % len(combos):] + combos[:r % len(combos)]:
                rates[combo].append(chat_rate(harness, scenario, settings, *combo, args.chats))
        for log_on, shown in combos:
            v = rates[(log_on, shown)]
            print(f"  log {'on ' if log_on else 'off'}, message windows {'shown (default)' if shown else 'off':15s}: "
                  f"{statistics.median(v):.0f} events/s ({min(v):.0f}..{max(v):.0f})")
    harness.close()


if __name__ == "__main__":
    main()
