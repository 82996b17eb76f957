"""Start-up: the class check, the single instance and its relayed switches, the full-screen
window, and the session log's first lines."""

import re
import subprocess
from pathlib import Path

from harness import REPO, KioskTestCase, wait_until, wine_pids, windows_path
from kiosk_e2e import ACCOUNT, IDLE, SCREEN, boxes, main_window, pixel, press_ok, settle, wait_for_box


def register_sim(kiosk, unregister=False):
    args = [str(REPO / "scripts" / "register-sim")] + (["--unregister"] if unregister else [])
    args.append(str(kiosk.dist / "VeltraneParlexSim.dll"))
    subprocess.run(args, env=kiosk.env(), check=True, capture_output=True, timeout=120)


class WithoutTheControl(KioskTestCase):
    def setUp(self):
        super().setUp()
        register_sim(self.kiosk, unregister=True)
        self.addCleanup(register_sim, self.kiosk)

    def test_refuses_to_start_with_a_box_whatever_the_switch(self):
        for args in ((), ("-terminate",)):
            with self.subTest(args=args):
                self.kiosk.start(*args)
                box = wait_for_box(self.kiosk, "Veltrane SDK for Windows is not installed in your system")
                self.assertEqual(box["title"], "Veltrane Kiosk")
                self.assertIsNone(main_window(self.kiosk))
                press_ok(self.kiosk)
                self.assertEqual(self.kiosk.wait_exit(), 0)


class SingleInstance(KioskTestCase):
    def test_relays_its_switch_and_nothing_else(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        self.kiosk.start()
        self.kiosk.wait_for_log(IDLE, timeout=60)

        window = main_window(self.kiosk)
        self.assertEqual(window["title"], "Veltrane Kiosk")
        self.assertEqual(window["rect"], [0, 0, *SCREEN])
        self.assertFalse(window["caption"])
        self.assertFalse(window["topmost"])

        # Quiet first: the address book and the contact's details have come and were logged.
        self.kiosk.wait_for_trace(lambda t: t.get("event") == "OnAbookUpdate")
        settle(self.kiosk, "idle")
        before = self.kiosk.log_lines_since_start()
        for number, args in enumerate(((), ("nonsense", "-terminate"))):
            with self.subTest(args=args):
                self.assertEqual(self.kiosk.run_second(*args), 0)
                # The running kiosk answers a relay before it carries the command out: the marker
                # shows that whatever reached it has been handled, and that it still runs.
                settle(self.kiosk, f"after second start {number}")
                self.assertTrue(self.kiosk.running())
        markers = [line for line in self.kiosk.log_lines_since_start()[len(before):] if "after second start" in line]
        self.assertEqual(len(markers), 2)
        self.assertEqual(self.kiosk.log_lines_since_start(), before + markers)

        # The control is no longer registered: the window search comes first, so the switch is
        # still relayed and no box appears.
        register_sim(self.kiosk, unregister=True)
        self.addCleanup(register_sim, self.kiosk)
        self.assertEqual(self.kiosk.run_second("  -TERMINATE "), 0)
        self.assertEqual(self.kiosk.wait_exit(), 0)
        self.assertEqual(boxes(self.kiosk), [])

    def test_hangup_or_terminate_without_a_running_kiosk_start_it_normally(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        for switch in ("-hangup", "-terminate"):
            with self.subTest(switch=switch):
                self.kiosk.start(switch)
                self.kiosk.wait_for_log(IDLE, timeout=60)
                self.assertTrue(self.kiosk.running())
                self.assertEqual(self.kiosk.terminate(), 0)


class LeanStart(KioskTestCase):
    # Libraries that a kiosk needs only now and then: the password's cryptography, the picture
    # codecs, the shell, the dialogs' common controls.
    NOW_AND_THEN = ("crypt32.dll", "windowscodecs.dll", "shell32.dll", "comctl32.dll", "comdlg32.dll")

    def loaded(self):
        pids = wine_pids(str(self.kiosk.prefix), self.kiosk.exe.name)
        self.assertEqual(len(pids), 1)
        names = {line.rsplit("/", 1)[-1].lower() for line in Path(f"/proc/{pids[0]}/maps").read_text().splitlines()}
        return sorted(names.intersection(self.NOW_AND_THEN))

    def test_a_logged_in_kiosk_has_let_go_of_what_it_needed_only_to_start(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        self.kiosk.start()
        # Logged in: the stored password was read, and the pictures of the first frame and of
        # the idle state were decoded.
        self.kiosk.wait_for_log(IDLE, timeout=60)
        wait_until(lambda: not self.loaded(), 20, "the libraries of the start let go")
        self.assertTrue(self.kiosk.running())
        # ... and drawn: the built-in background (a pale blue-grey, never plain white) shows in
        # the margin left of the content.
        r, g, b = pixel(self.kiosk, 10, SCREEN[1] // 2)
        self.assertTrue(200 <= r < 250 and b > r, (r, g, b))


class SessionLog(KioskTestCase):
    def test_missing_picture_is_the_first_logged_line(self):
        self.kiosk.reset_settings()
        missing = r"C:\no such folder\logo.png"
        self.kiosk.set_settings({"Write log": 1, "Logo image": missing, "Call image": "   "})
        self.kiosk.start()
        self.kiosk.wait_for_log("OnXAfterStart", timeout=60)
        lines = self.kiosk.log_lines_since_start()
        self.assertEqual(lines[0], "")
        self.assertEqual(lines[1], " ============================= New session ============================= ")
        self.assertRegex(lines[2], r"^00001 - \[[^\]]+\] CheckFile error: " + re.escape(missing) + "$")
        self.assertRegex(lines[3], r"^00002 - \[[^\]]+\] OnXAfterStart: =+$")
        self.assertEqual(sum("CheckFile" in line for line in lines), 1)  # a blank path is not reported
        self.assertIn("Empty connect & login info", lines[4])
        raw = self.kiosk.log_path.read_bytes()
        self.assertIn(b"\r\n00001 - [", raw)
        self.assertNotIn(b"\n\n", raw.replace(b"\r\n", b"\n").split(b" New session")[-1])

    def test_undecodable_picture_is_reported_and_the_kiosk_starts(self):
        self.kiosk.reset_settings()
        not_a_picture = self.kiosk.workdir / "logo.png"
        not_a_picture.write_text("this is no picture", encoding="ascii")
        path = windows_path(not_a_picture)
        self.kiosk.set_settings({**ACCOUNT, "Logo image": path})
        self.kiosk.start()
        message = "Unsupported or damaged picture file " + path
        self.kiosk.wait_for_log("OnAppException: " + message, timeout=60)
        wait_for_box(self.kiosk, message)
        press_ok(self.kiosk)
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.assertEqual(main_window(self.kiosk)["rect"], [0, 0, *SCREEN])

    def test_no_log_when_logging_is_off(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        self.kiosk.set_settings({"Write log": 0})
        before = self.kiosk.log_text()
        self.kiosk.start()
        self.kiosk.wait_for_trace(lambda t: t.get("call") == "setSettings", timeout=60)
        self.assertEqual(self.kiosk.log_text(), before)
