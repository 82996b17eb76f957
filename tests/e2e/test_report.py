"""The usage report: KioskReport.exe (under Wine; the native build when no dist/ has it) over a small
synthetic fleet's logs and one damaged, hostile log, and the page it writes opened in Chromium."""

import csv
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

from harness import REPO, run_wine, windows_path

CHARTS = ["calls-per-day", "calls-by-hour", "outcomes", "answer-time", "conference-length", "operators",
          "availability", "chats"]
SEPARATOR = "\r\n ============================= New session ============================= \r\n"
# A terminal whose log was rotated, cut short and written to by hand: markup in names and texts,
# lines that are no log lines.
HOSTILE_OLD = SEPARATOR + (
    "00001 - [3/4/2025 8:00:00 AM] OnXChangeState: prevState=2 (Login), newState=3 (Normal)\r\n"
    "00002 - [3/4/2025 9:00:00 AM] \"kiosk9\" calling to \"<script>alert(1)</script>@x\"\r\n"
    "00003 - [3/4/2025 9:00:01 AM] OnXChangeState: prevState=3 (Normal), newState=4 (Wait)\r\n")
HOSTILE_NOW = SEPARATOR + (
    "00004 - [3/4/2025 9:00:07 AM] OnXChangeState: prevState=4 (Wait), newState=5 (Conference)\r\n"
    "00005 - [3/4/2025 9:05:07 AM] OnXChangeState: prevState=5 (Conference), newState=3 (Normal)\r\n"
    "<img src=x onerror=alert(2)> not a log line\r\n"
    "00006 - [3/4/2025 9:06:00 AM] OnIncomingChatMessage: op1@x, \"<b>Op</b>\"; \"hello\"\r\n"
    "00007 - [3/4/2025 9:07:00 AM] \"kiosk9\" calling to \"Jos\xe9@x\"\r\n"
    "00008 - [3/4/2025 9:0")


def chromium():
    return shutil.which("chromium") or shutil.which("chromium-browser")


class UsageReport(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        work_root = Path(os.environ.get("KIOSK_E2E_WORK", REPO / "build" / "e2e-work"))
        work_root.mkdir(parents=True, exist_ok=True)
        cls.work = Path(tempfile.mkdtemp(prefix="report-", dir=work_root))
        cls.fleet = cls.work / "fleet"
        subprocess.run([sys.executable, str(REPO / "bench" / "report_fleet.py"), "--out", str(cls.fleet),
                        "--terminals", "3", "--days", "21", "--start", "2025-03-03", "--seed", "7"],
                       check=True, stdout=subprocess.DEVNULL)
        hostile = cls.fleet / "lobby & 'east'"  # a name Windows allows; markup comes in the log's texts
        hostile.mkdir()
        (hostile / "VeltraneKiosk.exe.old.log").write_bytes(HOSTILE_OLD.encode("latin-1"))
        (hostile / "VeltraneKiosk.exe.log").write_bytes(HOSTILE_NOW.encode("latin-1"))
        cls.html = cls.work / "report.html"
        cls.csv = cls.work / "calls.csv"
        cls.result = cls.report(cls.fleet, "-o", cls.html, "--csv", cls.csv)

    @classmethod
    def report(cls, *args):
        """Runs the report with paths given as the program sees them; CompletedProcess."""
        dist = Path(os.environ.get("KIOSK_DIST", REPO / "dist"))
        exe = dist / "KioskReport.exe"
        if exe.exists():
            env = dict(os.environ, WINEPREFIX=os.environ.get("KIOSK_WINEPREFIX", str(REPO / "build" / "wineprefix")),
                       WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv=d", LC_ALL="C.UTF-8")
            argv = ["wine", str(exe)] + [windows_path(a) if isinstance(a, Path) else a for a in args]
            return run_wine(argv, env, timeout=180)
        native = REPO / "build" / "native" / "KioskReport"
        if not native.exists():
            raise unittest.SkipTest("neither dist/KioskReport.exe nor build/native/KioskReport is built")
        return subprocess.run([str(native)] + [str(a) for a in args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=180)

    def test_report_and_csv_are_written(self):
        err = self.result.stderr.decode("utf-8", "replace")
        self.assertEqual(self.result.returncode, 0, err)
        self.assertIn("4 terminals", err)
        self.assertIn("(2 unreadable)", err)
        with open(self.csv, newline="", encoding="utf-8") as f:
            rows = list(csv.DictReader(f))
        self.assertGreater(len(rows), 50)
        self.assertEqual({r["terminal"] for r in rows}, {"terminal-01", "terminal-02", "terminal-03", "lobby & 'east'"})
        hostile = [r for r in rows if r["terminal"] == "lobby & 'east'"]
        self.assertEqual(len(hostile), 2)  # the call across the rotation is one call
        self.assertEqual((hostile[0]["outcome"], hostile[0]["answer_seconds"], hostile[0]["conference_seconds"]),
                         ("answered", "7", "300"))
        self.assertEqual((hostile[1]["first_operator"], hostile[1]["outcome"]), ("José@x", "cut off while ringing"))

    def test_nothing_readable_is_an_error(self):
        empty = self.work / "empty"
        empty.mkdir()
        (empty / "junk.log").write_bytes(b"\x00\x01 nothing here\r\n")
        result = self.report(empty, "-o", self.work / "none.html")
        self.assertNotEqual(result.returncode, 0)
        self.assertFalse((self.work / "none.html").exists())

    def test_page_renders_in_chromium_with_every_chart_and_no_console_error(self):
        browser = chromium()
        self.assertIsNotNone(browser, "chromium is not installed (scripts/lib/common.sh installs it)")
        self.assertEqual(self.result.returncode, 0)
        profile = tempfile.mkdtemp(prefix="chromium-", dir=self.work)
        common = [browser, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
                  f"--user-data-dir={profile}", "--enable-logging=stderr", "--v=0"]
        url = self.html.resolve().as_uri()
        dom = subprocess.run(common + ["--dump-dom", url], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(dom.returncode, 0, dom.stderr[-2000:])
        page = dom.stdout.decode("utf-8")
        log = dom.stderr.decode("utf-8", "replace")
        self.assertNotIn("CONSOLE", log, "the page wrote to the browser's console")
        self.assertNotIn("Failed to load resource", log)
        # The summary, all terminals and each of the four: every chart in each, as SVG the browser parsed.
        for chart in CHARTS:
            self.assertEqual(page.count(f'data-chart="{chart}"'), 5, chart)
        self.assertEqual(page.count("<svg"), 5 * len(CHARTS))
        self.assertNotIn("<script", page)
        self.assertNotIn("<img", page)
        self.assertIn("Terminal lobby &amp; 'east'", page)  # the browser's DOM writes ' back as it is
        self.assertIn("&lt;script&gt;alert(1)&lt;/script&gt;@x", page)
        self.assertIn("José@x", page)  # the log's ANSI text, read as Windows-1252
        self.assertIn("What was read", page)

        shot = REPO / "build" / "report-e2e.png"
        shot.unlink(missing_ok=True)
        result = subprocess.run(common + ["--window-size=1280,3000", f"--screenshot={shot}", url],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, cwd=self.work)
        self.assertEqual(result.returncode, 0, result.stderr[-2000:])
        self.assertTrue(shot.exists() and shot.stat().st_size > 20000, "no screenshot")
        shutil.copy(shot, self.work / "report.png")
        # Charts in colour, not a blank or an error page: many colours in the picture.
        colours = subprocess.run(["convert", str(shot), "-format", "%k", "info:"], stdout=subprocess.PIPE, check=True)
        self.assertGreater(int(colours.stdout), 50)


if __name__ == "__main__":
    unittest.main()
