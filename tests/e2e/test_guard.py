"""The guard (VeltraneKioskGuard.exe) keeps one kiosk running: it starts it, restarts a killed one,
ends and replaces a hung one, respects "-terminate" until "-resume", and does not double a kiosk
that restarts itself."""

import re
import subprocess
import time

from harness import HarnessError, KioskTestCase, wait_until, windows_path
from kiosk_e2e import ACCOUNT, IDLE, main_window, top_windows

STARTED = re.compile(r"Kiosk started, process (\d+)")


class GuardCase(KioskTestCase):
    hang_timeout = None  # seconds for "Guard Hang Timeout"; None leaves the default

    def setUp(self):
        super().setUp()
        k = self.kiosk
        k.reset_settings()
        k.set_settings(ACCOUNT)
        if self.hang_timeout is not None:
            k.reg_add(r"HKCU\Software\Veltrane\Kiosk", "Guard Hang Timeout", self.hang_timeout)
        self.guard_exe = k.dist / "VeltraneKioskGuard.exe"
        self.guard_log = k.log_path.with_name("VeltraneKioskGuard.exe.log")
        self.guard_offset = self.guard_log.stat().st_size if self.guard_log.exists() else 0
        self.guard = None
        self.extra = []  # other processes this test started
        wait_until(lambda: main_window(k) is None, 60, "no kiosk window before the test")
        self.addCleanup(self.stop_everything)

    # ---- the guard

    def sim_env(self):
        k = self.kiosk
        k.scenario_path = k.default_scenario
        return {"VELTRANE_SIM_SCENARIO": windows_path(k.default_scenario),
                "VELTRANE_SIM_INBOX": windows_path(k.inbox),
                "VELTRANE_SIM_TRACE": windows_path(k.trace_path)}

    def start_guard(self):
        k = self.kiosk
        k._log_offset = k.log_path.stat().st_size if k.log_path.exists() else 0
        out = open(k.workdir / "guard-output.txt", "ab")
        self.addCleanup(out.close)
        self.guard = subprocess.Popen(["wine", str(self.guard_exe)], env=k.env(self.sim_env()),
                                      stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)

    def guard_switch(self, switch):
        return self.kiosk._wine(self.guard_exe, switch, timeout=60).returncode

    def guard_lines(self):
        try:
            with open(self.guard_log, "rb") as f:
                f.seek(self.guard_offset)
                return f.read().decode("cp1252", "replace").splitlines()
        except FileNotFoundError:
            return []

    def wait_guard(self, pattern, count=1, timeout=60):
        """Waits until `count` guard log lines match; returns the matches (re.Match or line)."""
        def found():
            if isinstance(pattern, re.Pattern):
                hits = [m for m in map(pattern.search, self.guard_lines()) if m]
            else:
                hits = [line for line in self.guard_lines() if pattern in line]
            return hits if len(hits) >= count else None
        try:
            return wait_until(found, timeout, f"guard log line {pattern!r} (x{count})")
        except HarnessError as e:
            raise HarnessError(f"{e}\n--- guard log:\n" + "\n".join(self.guard_lines()[-30:])) from None

    def kiosk_window(self, timeout=60, other_than=None):
        """Waits for the kiosk main window (of a process other than `other_than`); its description."""
        def window():
            w = main_window(self.kiosk)
            return w if w and w["pid"] != other_than and w["title"] == "Veltrane Kiosk" else None
        return wait_until(window, timeout, "the kiosk main window")

    def kill(self, pid):
        self.kiosk._wine("taskkill", "/F", "/PID", str(pid), timeout=60)

    def stop_everything(self):
        k = self.kiosk
        if self.guard is not None and self.guard.poll() is None:
            self.guard_switch("-stop")
            try:
                self.guard.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self.guard.kill()
                self.guard.wait(timeout=30)
        for w in [w for w in top_windows(k) if w["class"] == "TfrmKioskMain"]:
            self.kill(w["pid"])
        for proc in self.extra:
            if proc.poll() is None:
                proc.kill()
                proc.wait(timeout=30)
        if k.proc is not None:
            k.proc.wait(timeout=30)  # so that the harness does not "-terminate" (and so start) a kiosk
        wait_until(lambda: main_window(k) is None, 60, "no kiosk window left")


class GuardKeepsTheKioskRunning(GuardCase):
    def test_starts_the_kiosk_and_restarts_a_killed_one(self):
        self.start_guard()
        first = int(self.wait_guard(STARTED)[0].group(1))
        window = self.kiosk_window()
        self.assertEqual(window["pid"], first)
        self.wait_guard(f"Kiosk window found, process {first}")
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.assertIsNone(self.guard.poll())
        self.assertEqual([w for w in top_windows(self.kiosk) if w["pid"] == 0 or "Guard" in w["title"]], [])

        self.kill(first)
        self.wait_guard(f"Kiosk process {first} ended with exit code")
        self.wait_guard(f"The kiosk window (process {first}) is gone; restart in 5 s")
        second = int(self.wait_guard(STARTED, count=2)[1].group(1))
        self.assertNotEqual(second, first)
        self.assertEqual(self.kiosk_window(other_than=first)["pid"], second)
        self.wait_guard("restarting it (restart 1 in a row)")

    def test_terminate_is_respected_until_resume(self):
        self.start_guard()
        first = int(self.wait_guard(STARTED)[0].group(1))
        self.kiosk_window()
        self.assertEqual(self.kiosk.run_second("-terminate"), 0)
        self.wait_guard("ended by -terminate")
        self.wait_guard(f"Kiosk process {first} ended with exit code 0")
        # Well past the grace period of 5 s: no new kiosk.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            self.assertIsNone(main_window(self.kiosk))
            time.sleep(0.5)
        self.assertEqual(len(self.wait_guard(STARTED)), 1)

        self.assertEqual(self.guard_switch("-resume"), 0)
        self.wait_guard("Resumed by -resume")
        second = int(self.wait_guard(STARTED, count=2)[1].group(1))
        self.assertEqual(self.kiosk_window()["pid"], second)

    def test_a_kiosk_that_restarts_itself_is_not_doubled(self):
        # The configurator's OK ends the kiosk and starts a new copy of it at once.
        self.start_guard()
        first = int(self.wait_guard(STARTED)[0].group(1))
        self.kiosk_window()
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.kill(first)
        self.kiosk.start(scenario=self.kiosk.default_scenario)  # the new copy, started by "itself"
        replacement = self.kiosk_window(other_than=first)["pid"]
        # After the first kiosk's end the guard looks again when the grace is over (nothing else
        # wakes it): then it restarts, or waits for a kiosk process that has no window yet, or
        # finds the replacement's window. So the replacement is found at the earliest when a
        # doubled start would have been decided.
        self.wait_guard(re.compile(rf"Kiosk window found, process {replacement}$|"
                                   rf"The kiosk window now belongs to process {replacement} "))
        # -stop is handled after that look has ended, a start included: the guard's log is whole.
        self.assertEqual(self.guard_switch("-stop"), 0)
        self.assertEqual(self.guard.wait(timeout=30), 0)
        self.wait_guard("Guard ended by -stop")
        lines = self.guard_lines()
        self.assertEqual(len([m for m in map(STARTED.search, lines) if m]), 1, "\n".join(lines))
        self.assertFalse([line for line in lines if "restarting it" in line])
        self.assertEqual([w["pid"] for w in top_windows(self.kiosk) if w["class"] == "TfrmKioskMain"], [replacement])

    def test_stop_ends_the_guard_and_leaves_the_kiosk(self):
        self.start_guard()
        self.wait_guard(STARTED)
        window = self.kiosk_window()
        self.assertEqual(self.guard_switch("-stop"), 0)
        self.assertEqual(self.guard.wait(timeout=30), 0)
        self.wait_guard("Guard ended by -stop")
        self.assertEqual(main_window(self.kiosk)["pid"], window["pid"])


class GuardEndsAHungKiosk(GuardCase):
    hang_timeout = 5

    def test_a_window_that_stops_answering_is_ended_and_replaced(self):
        k = self.kiosk
        standin = subprocess.Popen(["wine", str(k.dist / "HungKioskStandIn.exe")], env=k.env(),
                                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.extra.append(standin)
        hung = wait_until(lambda: next((w for w in top_windows(k) if w["class"] == "TfrmKioskMain"), None), 60,
                          "the stand-in's window")
        self.assertEqual(hung["title"], "Hung kiosk stand-in")
        self.start_guard()
        self.wait_guard(f"Kiosk window found, process {hung['pid']}")
        self.wait_guard(f"The kiosk window (process {hung['pid']}) does not answer", timeout=60)
        self.wait_guard(f"The kiosk (process {hung['pid']}) has not answered for", timeout=60)
        self.wait_guard(f"Kiosk process {hung['pid']} ended with exit code 57005")  # 0xDEAD
        kiosk_pid = int(self.wait_guard(STARTED)[0].group(1))
        self.assertEqual(self.kiosk_window(other_than=hung["pid"])["pid"], kiosk_pid)
        standin.wait(timeout=30)
