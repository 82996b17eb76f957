"""Windows around the kiosk: the end of the session (wineboot --end-session) with the guard, the
display kept on during a call (the SetThreadExecutionState calls, read from Wine's ntdll channel),
sleep and resume, and a changed screen (WM_DISPLAYCHANGE).

Wine on Xvfb cannot produce sleep, resume or a remote session: those messages are sent to the
kiosk window by KioskProbe, as Windows would send them. Xvfb's screen cannot be resized here (its
RandR offers only the size it started with), but a Wine virtual desktop can change its resolution,
and Wine then sends WM_DISPLAYCHANGE itself."""

import json
import re
import subprocess
import time

from harness import KioskTestCase, wait_until
from kiosk_e2e import ACCOUNT, IDLE, RunningKioskCase, main_window, probe, top_windows
from test_guard import STARTED, GuardCase

WM_POWERBROADCAST = 0x0218
PBT_APMSUSPEND = 0x4
PBT_APMRESUMEAUTOMATIC = 0x12
WM_DISPLAYCHANGE = 0x007E
WM_WTSSESSION_CHANGE = 0x02B1
WTS_REMOTE_CONNECT = 0x3


def send(kiosk, message, wparam=0, lparam=0):
    return probe(kiosk, "send", "TfrmKioskMain", hex(message), hex(wparam), hex(lparam))


class SessionEndWithTheGuard(GuardCase):
    def test_the_kiosk_leaves_and_the_guard_starts_none(self):
        k = self.kiosk
        self.start_guard()
        self.wait_guard(STARTED)
        self.kiosk_window()
        k.wait_for_log(IDLE, timeout=60)

        result = subprocess.run(["wine", "wineboot", "--end-session"], env=k.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode(errors="replace"))

        k.wait_for_log("Windows is ending the session", timeout=30)
        self.wait_guard("Windows is ending the session: no kiosk is started any more", timeout=30)
        wait_until(lambda: main_window(k) is None, 30, "the kiosk window gone")

        # Well past the guard's grace (5 s) and first restart delay, no kiosk comes back. Wine, like
        # Windows, ends the processes whose windows have answered WM_ENDSESSION (the guard among
        # them, with exit code 0); one that did not hear of the end would still be there, restarting.
        deadline = time.monotonic() + 12
        while time.monotonic() < deadline:
            self.assertIsNone(main_window(k))
            time.sleep(0.5)
        # Wine asks one process after another: when the kiosk is asked and ends first, the guard sees
        # it go before it hears of the end and plans a restart after its grace ("restart in 5 s unless
        # it comes back"); the end of the session, heard within that grace, cancels it. What must
        # never happen is the restart itself.
        self.assertEqual(len(self.wait_guard(STARTED)), 1)
        self.assertFalse([line for line in self.guard_lines() if "restarting it" in line], self.guard_lines())
        if self.guard.poll() is not None:
            self.assertEqual(self.guard.returncode, 0)


class DisplayKeptOnDuringACall(RunningKioskCase):
    """The calls Wine receives: ntdll's NtSetThreadExecutionState stub prints each one on the warn
    channel, with the requested state (ES_CONTINUOUS 0x80000000, | ES_SYSTEM_REQUIRED 1,
    | ES_DISPLAY_REQUIRED 2)."""

    def setUp(self):
        super(RunningKioskCase, self).setUp()
        k = self.kiosk
        k.reset_settings()
        k.set_settings(ACCOUNT)
        k.start(extra_env={"WINEDEBUG": "-all,warn+ntdll"})
        k.wait_for_log(IDLE, timeout=60)
        k.wait_for_trace(lambda t: t.get("event") == "OnAbookUpdate")
        self.settle()

    def states_asked(self):
        text = (self.kiosk.workdir / "wine-output.txt").read_text(errors="replace")
        return re.findall(r"NtSetThreadExecutionState \((0x[0-9a-f]+),", text)

    def test_required_while_the_call_runs_and_cleared_after(self):
        k = self.kiosk
        self.assertEqual(self.states_asked(), [])  # idle with the default setting: nothing asked
        self.assertEqual(k.run_second("-call"), 0)
        k.wait_for_log("newState=5 (Conference)")
        wait_until(lambda: self.states_asked() == ["0x80000003"], 20, "the display and system required")
        self.assertEqual(k.run_second("-hangup"), 0)
        k.wait_for_log("prevState=5 (Conference), newState=3 (Normal)")
        wait_until(lambda: self.states_asked() == ["0x80000003", "0x80000000"], 20, "the requirement cleared")


class AlwaysOnBySetting(KioskTestCase):
    def test_required_from_the_start(self):
        k = self.kiosk
        k.reset_settings()
        k.set_settings(ACCOUNT)
        k.reg_add(r"HKCU\Software\Veltrane\Kiosk", "Keep Display On", 1)
        k.start(extra_env={"WINEDEBUG": "-all,warn+ntdll"})
        k.wait_for_log("Display kept on while the kiosk runs (Keep Display On)")
        k.wait_for_log(IDLE, timeout=60)
        text = lambda: (k.workdir / "wine-output.txt").read_text(errors="replace")
        wait_until(lambda: re.findall(r"NtSetThreadExecutionState \((0x[0-9a-f]+),", text()) == ["0x80000003"], 20,
                   "the display and system required once")


class SleepAndScreenChanges(RunningKioskCase):
    def test_sleep_and_resume_connect_at_once(self):
        k = self.kiosk
        # The server went away during the sleep.
        k.inject({"event": "OnServerDisconnected", "args": ["{}"]})
        k.wait_for_log("OnServerDisconnected")
        connects = len(self.calls("connectToServer"))
        send(k, WM_POWERBROADCAST, PBT_APMSUSPEND)
        k.wait_for_log("Windows is going to sleep")
        send(k, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC)
        k.wait_for_log("Windows has resumed from sleep")
        k.wait_for_log("Resume: no server connection: connectToServer(demo.veltrane.test) now")
        wait_until(lambda: len(self.calls("connectToServer")) == connects + 1, 20, "connectToServer at the resume")

    def test_a_display_change_checks_the_layout(self):
        k = self.kiosk
        before = main_window(k)
        send(k, WM_DISPLAYCHANGE, 24, (1080 << 16) | 1920)
        k.wait_for_log("Screen 1920x1080 (landscape): layout unchanged")
        # A remote connection is followed by the same check.
        send(k, WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT, 1)
        k.wait_for_log("Windows session: connected remotely")
        wait_until(lambda: len([line for line in k.log_lines_since_start()
                                if "Screen 1920x1080 (landscape): layout unchanged" in line]) == 2, 20,
                   "a second layout check")
        self.assertEqual(main_window(k)["rect"], before["rect"])


class ScreenResizedInAVirtualDesktop(RunningKioskCase):
    """A screen that really changes its size: in a Wine virtual desktop a program may change the
    resolution (ChangeDisplaySettingsEx, here from KioskProbe), and Wine then sends WM_DISPLAYCHANGE
    to every top-level window, as Windows does for a monitor replugged at another resolution."""

    DESKTOP = "kiosk-e2e-resize"

    def setUp(self):
        KioskTestCase.setUp(self)
        k = self.kiosk
        explorer = r"HKCU\Software\Wine\Explorer"
        k.reg_add(explorer, "Desktop", self.DESKTOP, kind="REG_SZ")
        k.reg_add(explorer + r"\Desktops", self.DESKTOP, "1920x1080", kind="REG_SZ")
        self.addCleanup(k._wine, "reg", "delete", explorer, "/v", "Desktop", "/f")
        self.addCleanup(k._wine, "reg", "delete", explorer + r"\Desktops", "/v", self.DESKTOP, "/f")
        # Cleanups run last-in first-out: the kiosk is ended ("-terminate" from the same desktop, where
        # it finds the kiosk's window) before the desktop setting goes.
        self.addCleanup(k.close)
        k.reset_settings()
        k.set_settings(ACCOUNT)
        k.start()
        k.wait_for_log(IDLE, timeout=60)
        self.settle()

    def control_rect(self):
        out = probe(self.kiosk, "children", "TfrmKioskMain").stdout.decode("utf-8", "replace")
        children = [json.loads(line) for line in out.splitlines() if line.startswith("{")]
        hosts = [c for c in children if c["visible"] and c["rect"][2] - c["rect"][0] > 200]
        self.assertTrue(hosts, children)
        return max(hosts, key=lambda c: (c["rect"][2] - c["rect"][0]) * (c["rect"][3] - c["rect"][1]))["rect"]

    def resize(self, width, height):
        result = probe(self.kiosk, "resize", str(width), str(height))
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace"))

    def test_the_window_and_the_control_follow_the_new_size(self):
        k = self.kiosk
        self.assertEqual(main_window(k)["rect"], [0, 0, 1920, 1080])
        wide = self.control_rect()
        self.resize(1280, 1024)
        k.wait_for_log("Screen 1280x1024 (landscape): laid out again")
        wait_until(lambda: main_window(k)["rect"] == [0, 0, 1280, 1024], 20, "the window covering the new screen")
        small = self.control_rect()
        self.assertLessEqual(small[2], 1280)
        self.assertLessEqual(small[3], 1024 - 40)
        # The video area keeps 16:9 in the layout of a screen that is not Full HD.
        self.assertAlmostEqual((small[2] - small[0]) / (small[3] - small[1]), 16 / 9, delta=0.02)
        self.resize(1920, 1080)
        k.wait_for_log("Screen 1920x1080 (landscape): laid out again")
        wait_until(lambda: self.control_rect() == wide, 20, "the control back at its Full HD place")
