"""End-to-end harness: runs the real VeltraneKiosk.exe under Wine with the simulated conferencing
control, and observes it through its session log, the simulator's trace, X windows and screenshots.

Environment (set by tests/e2e/run and scripts/test):
  KIOSK_WINEPREFIX  Wine prefix with the simulator registered (default <repo>/build/wineprefix)
  KIOSK_DIST        folder with VeltraneKiosk.exe, KioskSettingsTool.exe, default-scenario.json
                    (default <repo>/dist)
  DISPLAY           X display the kiosk runs on (required)
  KIOSK_E2E_WORK    folder for per-test files (default <repo>/build/e2e-work)

Every wait is bounded and polls every 100 ms.
"""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
POLL_SECONDS = 0.1
SETTINGS_KEY = r"HKCU\Software\Veltrane\Kiosk"
USER_POLICY = r"HKCU\Software\Policies\Veltrane\Kiosk"
MACHINE_POLICY = r"HKLM\Software\Policies\Veltrane\Kiosk"
LOG_RELATIVE = Path("AppData/Roaming/Veltrane/Veltrane SDK for Windows/VeltraneKiosk.exe.log")


class HarnessError(AssertionError):
    """A condition the test waited for did not come, or a tool failed."""


def windows_path(path):
    """The Windows form of a Unix path, through the Z: drive that every prefix maps to /."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine_pids(prefix, exe_name):
    """Processes of the Wine prefix that run exe_name (the Windows program itself, not the loader)."""
    out = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            argv0 = (entry / "cmdline").read_bytes().split(b"\0")[0].decode("utf-8", "replace")
            if re.split(r"[\\/]", argv0)[-1].lower() != exe_name.lower():
                continue
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        if f"WINEPREFIX={prefix}".encode() in environ:
            out.append(int(entry.name))
    return out


def wait_until(condition, timeout, what):
    """Polls condition() until it returns a true value, which is returned; raises after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(POLL_SECONDS)


def run_wine(command, env, timeout):
    """Runs a Wine command to its end; CompletedProcess with stdout and stderr bytes.
    Input is /dev/null (an inherited terminal or pipe slows console programs down by seconds), and
    stderr goes through a file: a wineserver started by this command inherits the descriptors, and
    a pipe would stay open until that server exits."""
    with tempfile.TemporaryFile() as err:
        try:
            result = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=err, timeout=timeout)
        except subprocess.TimeoutExpired as e:
            raise HarnessError(f"{' '.join(map(str, command))} did not finish within {timeout} s") from e
        err.seek(0)
        result.stderr = err.read()
    return result


class KioskHarness:
    """One kiosk under test: its files, its process and the tools to drive and observe it."""

    def __init__(self, name="kiosk"):
        self.repo = REPO
        self.dist = Path(os.environ.get("KIOSK_DIST", REPO / "dist"))
        self.exe = self.dist / "VeltraneKiosk.exe"
        self.settings_tool = self.dist / "KioskSettingsTool.exe"
        self.default_scenario = self.dist / "default-scenario.json"
        self.prefix = Path(os.environ.get("KIOSK_WINEPREFIX", REPO / "build" / "wineprefix"))
        self.display = os.environ.get("DISPLAY", "")
        if not self.display:
            raise HarnessError("DISPLAY is not set: run the end-to-end tests through tests/e2e/run")
        work_root = Path(os.environ.get("KIOSK_E2E_WORK", REPO / "build" / "e2e-work"))
        work_root.mkdir(parents=True, exist_ok=True)
        safe = re.sub(r"[^A-Za-z0-9_.-]+", "_", name)[-80:]
        self.workdir = Path(tempfile.mkdtemp(prefix=safe + "-", dir=work_root))
        self.inbox = self.workdir / "inbox"
        self.inbox.mkdir()
        self.trace_path = self.workdir / "trace.jsonl"
        self.scenario_path = None
        self.proc = None
        self.pid = None
        self._log_offset = 0
        self._inject_count = 0
        self._output = None

    # ---- environment and paths

    def env(self, extra=None):
        """Environment of every Wine process the harness starts."""
        env = dict(os.environ)
        env.update(
            WINEPREFIX=str(self.prefix),
            WINEDEBUG="-all",
            WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d",
            DISPLAY=self.display,
            LC_ALL="C.UTF-8",  # how Wine converts command lines and console output
        )
        if extra:
            env.update({k: str(v) for k, v in extra.items()})
        return env

    @property
    def wine_user(self):
        users = self.prefix / "drive_c" / "users"
        names = sorted(p.name for p in users.iterdir() if p.is_dir() and p.name != "Public") if users.is_dir() else []
        if not names:
            raise HarnessError(f"no user profile in {users}")
        return names[0]

    @property
    def log_path(self):
        """Unix path of the kiosk's session log in the prefix."""
        return self.prefix / "drive_c" / "users" / self.wine_user / LOG_RELATIVE

    def _wine(self, *args, timeout=60, extra_env=None):
        return run_wine(["wine", *map(str, args)], self.env(extra_env), timeout)

    # ---- settings

    def reset_settings(self):
        """Deletes the kiosk's settings key (absent already is fine)."""
        # Once (in a full run) the key was still there right after a delete, with no kiosk
        # running: the delete is tried again a few times, and its own answer reported if it stays.
        for _ in range(3):
            deleted = self._wine("reg", "delete", SETTINGS_KEY, "/f")
            if self._reg_lines(SETTINGS_KEY) is None:
                return
            time.sleep(0.5)
        raise HarnessError(f"{SETTINGS_KEY} still exists after deleting it three times (reg delete: exit code "
                           f"{deleted.returncode}, {deleted.stderr.decode('cp437', 'replace').strip()!r})")

    def set_settings(self, values=None, **named):
        """Writes settings through KioskSettingsTool. Names are registry value names; as keyword
        arguments, underscores stand for blanks (Write_log=1). Booleans become 1/0."""
        merged = dict(values or {})
        merged.update({k.replace("_", " "): v for k, v in named.items()})
        if not merged:
            return
        args = []
        for name, value in merged.items():
            if isinstance(value, bool):
                value = int(value)
            args.append(f"{name}={value}")
        result = self._setup_step(self.settings_tool, "set", *args)
        if result.returncode != 0:
            raise HarnessError(f"KioskSettingsTool set failed ({result.returncode}): "
                               f"{result.stderr.decode('utf-8', 'replace').strip()}")

    def reg_add(self, key, name, data, kind="REG_DWORD"):
        """Writes one registry value with Wine's reg; fails the test when reg says it could not."""
        result = self._setup_step("reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f")
        if result.returncode != 0:
            raise HarnessError(f"reg add {key} /v {name} failed ({result.returncode}): "
                               f"{result.stderr.decode('cp437', 'replace').strip()}")

    def remove_policies(self):
        """Deletes the user's and the machine's policy keys (absent already is fine)."""
        for key in (USER_POLICY, MACHINE_POLICY):
            self._wine("reg", "delete", key, "/f")

    def _setup_step(self, *args):
        """Runs a tool that prepares a test and says why on stderr whenever it fails. In a full run
        (never in a module alone) KioskSettingsTool once ended with exit code 1 and no word at all,
        and a value written by reg was missing in another test: such a step is run once more, with
        Wine's own errors shown, and what happened goes to the test output."""
        result = self._wine(*args)
        if result.returncode != 0 and not result.stderr.strip():
            again = self._wine(*args, extra_env={"WINEDEBUG": "err+all"})
            wine_said = again.stderr.decode("utf-8", "replace").strip()[-2000:]
            print(f"\n  note: {Path(str(args[0])).name} {args[1]} ended with exit code {result.returncode} and no "
                  f"output; run again: exit code {again.returncode}, Wine's errors: {wine_said!r}", file=sys.stderr)
            result = again
        return result

    def get_settings(self):
        """The record as KioskSettingsTool reads it: {name: text}, password as <set>/<empty>."""
        result = self._wine(self.settings_tool, "get")
        if result.returncode != 0:
            raise HarnessError(f"KioskSettingsTool get failed ({result.returncode}): "
                               f"{result.stderr.decode('utf-8', 'replace').strip()}")
        lines = result.stdout.decode("utf-8", "replace").splitlines()
        return dict(line.split("=", 1) for line in lines if "=" in line)

    def _reg_lines(self, key, *extra):
        result = self._wine("reg", "query", key, *extra)
        if result.returncode != 0:
            return None
        return result.stdout.decode("cp437", "replace").splitlines()

    def reg_query(self, name, key=SETTINGS_KEY):
        """(type, data) of one registry value, or None when it does not exist.
        REG_DWORD/REG_QWORD give an int, REG_BINARY bytes, REG_MULTI_SZ a list, the rest text."""
        lines = self._reg_lines(key, "/v", name)  # text beyond ASCII arrives in the OEM code page
        if lines is None:
            return None
        pattern = re.compile(r"^ {4}(.*?) {4}(REG_[A-Z_]+)(?: {4}(.*))?$")
        for line in lines:
            m = pattern.match(line.rstrip("\r"))
            if not m or m.group(1).lower() != name.lower():
                continue
            kind, data = m.group(2), (m.group(3) or "")
            if kind in ("REG_DWORD", "REG_QWORD"):
                return kind, int(data, 16)
            if kind == "REG_BINARY":
                return kind, bytes.fromhex(data)
            if kind == "REG_MULTI_SZ":
                return kind, data.split("\\0") if data else []
            return kind, data
        return None

    # ---- the kiosk process

    def _scenario_file(self, scenario):
        if scenario is None:
            return self.default_scenario
        if isinstance(scenario, dict):
            path = self.workdir / f"scenario-{len(list(self.workdir.glob('scenario-*.json')))}.json"
            path.write_text(json.dumps(scenario, indent=2), encoding="utf-8")
            return path
        return Path(scenario)

    def start(self, *args, scenario=None, extra_env=None):
        """Starts the kiosk with the simulator's scenario (default: dist's), inbox and trace in this
        test's folder. scenario: None, a dict (written to a file) or a path. Returns the Popen."""
        if self.proc is not None and self.proc.poll() is None:
            raise HarnessError("the kiosk started by this harness is still running")
        if not self.exe.is_file():
            raise HarnessError(f"{self.exe} is missing: run scripts/build")
        self.scenario_path = self._scenario_file(scenario)
        env = {
            "VELTRANE_SIM_SCENARIO": windows_path(self.scenario_path),
            "VELTRANE_SIM_INBOX": windows_path(self.inbox),
            "VELTRANE_SIM_TRACE": windows_path(self.trace_path),
        }
        env.update(extra_env or {})
        log = self.log_path
        self._log_offset = log.stat().st_size if log.exists() else 0
        if self._output:
            self._output.close()
        self._output = open(self.workdir / "wine-output.txt", "ab")
        self.proc = subprocess.Popen(["wine", str(self.exe), *map(str, args)], env=self.env(env),
                                     stdin=subprocess.DEVNULL, stdout=self._output, stderr=subprocess.STDOUT)
        self.pid = self.proc.pid
        return self.proc

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def run_second(self, *args, timeout=30):
        """Starts another kiosk process (e.g. with a switch), waits for it to end; its exit code."""
        return run_wine(["wine", str(self.exe), *map(str, args)], self.env(), timeout).returncode

    def wait_exit(self, timeout=30):
        """Waits for the started kiosk to end; its exit code."""
        if self.proc is None:
            raise HarnessError("the kiosk was not started")
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired as e:
            raise HarnessError(f"the kiosk (pid {self.pid}) did not end within {timeout} s") from e

    def terminate(self, timeout=30):
        """Ends the kiosk the way an operator does (a second start with -terminate). Kills the
        process by its id only as a last resort, and then fails. Returns the kiosk's exit code."""
        if not self.running():
            return self.proc.returncode if self.proc else None
        self.run_second("-terminate", timeout=timeout)
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise HarnessError(f"the kiosk (pid {self.pid}) ignored -terminate for {timeout} s and was killed")

    def kill(self):
        if self.running():
            os.kill(self.pid, signal.SIGKILL)
            self.proc.wait(timeout=30)

    def close(self):
        """Leaves nothing running; the test folder stays for inspection."""
        try:
            if self.running():
                self.terminate()
        finally:
            self.kill()
            if self._output:
                self._output.close()
                self._output = None

    # ---- session log

    def log_text(self):
        try:
            data = self.log_path.read_bytes()
        except FileNotFoundError:
            return ""
        return data.decode("cp1252", "replace")

    def log_lines_since_start(self):
        """Lines the kiosk wrote to its session log since the last start()."""
        try:
            with open(self.log_path, "rb") as f:
                f.seek(self._log_offset)
                data = f.read()
        except FileNotFoundError:
            return []
        return data.decode("cp1252", "replace").splitlines()

    def wait_for_log(self, pattern, timeout=30):
        """Waits until a line since start() contains pattern (text) or matches it (compiled regex);
        returns the matching lines. Raises with the log's tail on timeout."""
        def matching():
            lines = self.log_lines_since_start()
            if isinstance(pattern, re.Pattern):
                return [line for line in lines if pattern.search(line)]
            return [line for line in lines if pattern in line]
        try:
            return wait_until(matching, timeout, f"log line {pattern!r}")
        except HarnessError as e:
            tail = "\n".join(self.log_lines_since_start()[-30:])
            raise HarnessError(f"{e}\n--- log since start ({self.log_path}):\n{tail}") from None

    # ---- simulator trace and inbox

    def trace(self):
        """The simulator's trace entries so far (one JSON object a line; a partial last line is skipped)."""
        try:
            text = self.trace_path.read_text(encoding="utf-8", errors="replace")
        except FileNotFoundError:
            return []
        entries = []
        for line in text.splitlines():
            line = line.strip()
            if not line:
                continue
            try:
                entries.append(json.loads(line))
            except json.JSONDecodeError:
                pass
        return entries

    def wait_for_trace(self, pred, timeout=30):
        """Waits for the first trace entry for which pred(entry) is true; returns it."""
        def first():
            return next((entry for entry in self.trace() if pred(entry)), None)
        try:
            return wait_until(first, timeout, "a matching trace entry")
        except HarnessError as e:
            tail = "\n".join(json.dumps(t) for t in self.trace()[-20:])
            raise HarnessError(f"{e}\n--- trace tail ({self.trace_path}):\n{tail}") from None

    def inject(self, event):
        """Hands one event or command to the simulator. Files are named in order and appear whole."""
        self._inject_count += 1
        name = f"{self._inject_count:06d}"
        temporary = self.inbox / (name + ".tmp")
        temporary.write_text(json.dumps(event), encoding="utf-8")
        os.replace(temporary, self.inbox / (name + ".json"))

    # ---- X windows and input

    def _xdotool(self, *args, timeout=15, check=True):
        try:
            result = subprocess.run(["xdotool", *map(str, args)], env=self.env(), capture_output=True,
                                    timeout=timeout)
        except subprocess.TimeoutExpired as e:
            raise HarnessError(f"xdotool {' '.join(map(str, args))} did not finish within {timeout} s") from e
        if check and result.returncode != 0:
            raise HarnessError(f"xdotool {' '.join(map(str, args))} failed: "
                               f"{result.stderr.decode('utf-8', 'replace').strip()}")
        return result

    def find_windows(self, title=None, wm_class=None, visible=True):
        """X window ids whose title (or X class, which Wine sets from the exe name) matches the
        regular expression. Wine's X windows do not carry Win32 class names: search by title."""
        if (title is None) == (wm_class is None):
            raise ValueError("give exactly one of title or wm_class")
        args = ["search"]
        if visible:
            args.append("--onlyvisible")
        args += ["--name", title] if title is not None else ["--class", wm_class]
        result = self._xdotool(*args, check=False)
        return [int(w) for w in result.stdout.split()]

    def wait_for_window(self, title=None, wm_class=None, timeout=30, visible=True):
        """Waits for a matching X window; its id."""
        what = f"a window titled {title!r}" if title is not None else f"a window of class {wm_class!r}"
        found = wait_until(lambda: self.find_windows(title, wm_class, visible), timeout, what)
        return found[0]

    def window_viewable(self, window):
        """True while the window exists and is shown."""
        result = subprocess.run(["xwininfo", "-display", self.display, "-id", str(window)],
                                capture_output=True, timeout=15)
        return result.returncode == 0 and b"IsViewable" in result.stdout

    def wait_window_gone(self, window, timeout=30):
        wait_until(lambda: not self.window_viewable(window), timeout, f"window {window} to close")

    def window_title(self, window):
        return self._xdotool("getwindowname", window).stdout.decode("utf-8", "replace").strip()

    def window_geometry(self, window):
        """(x, y, width, height) of a window on the screen."""
        out = self._xdotool("getwindowgeometry", "--shell", window).stdout.decode()
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def click(self, x, y, button=1):
        """Moves the pointer to screen coordinates and clicks. The pointer leaves the point first:
        xdotool's synchronous move waits forever for a move to where the pointer already is."""
        away = (0, 0) if (x, y) != (0, 0) else (1, 1)
        self._xdotool("mousemove", "--sync", *away)
        self._xdotool("mousemove", "--sync", x, y, "click", button)

    def press_key(self, window, key):
        """Gives the window the keyboard focus and presses a key (xdotool key name)."""
        self._xdotool("windowfocus", "--sync", window)
        self._xdotool("key", "--clearmodifiers", key)

    def press_enter_on(self, window):
        self.press_key(window, "Return")

    def screenshot(self, path=None):
        """Saves the whole screen as PNG; returns the path."""
        path = Path(path) if path else self.workdir / "screenshot.png"
        result = subprocess.run(["import", "-window", "root", "-display", self.display, str(path)],
                                capture_output=True, timeout=60)
        if result.returncode != 0 or not path.is_file():
            raise HarnessError(f"screenshot failed: {result.stderr.decode('utf-8', 'replace').strip()}")
        return path


class KioskTestCase(unittest.TestCase):
    """Base class: self.kiosk is a fresh harness whose kiosk is ended after each test. When a test
    fails, the screen is saved beside the test's files and their folder is printed."""

    def run(self, result=None):
        self._result = result
        return super().run(result)

    def _problems(self):
        result = getattr(self, "_result", None)
        return len(result.failures) + len(result.errors) if result is not None else 0

    def setUp(self):
        self.kiosk = KioskHarness(self.id())
        self._problems_before = self._problems()
        self.addCleanup(self.kiosk.close)
        # Cleanups run last-in first-out: this one sees the screen before the kiosk is ended.
        self.addCleanup(self._keep_evidence)

    def _keep_evidence(self):
        if self._problems() == self._problems_before:
            return
        try:
            shot = self.kiosk.screenshot(self.kiosk.workdir / "failure.png")
            print(f"\n  failure evidence: {shot}, log {self.kiosk.log_path}")
        except Exception as e:  # evidence is a courtesy; never mask the failure itself
            print(f"\n  no failure screenshot: {e}")
