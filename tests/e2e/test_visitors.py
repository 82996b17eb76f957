"""What a visitor is told: "Nobody is available" after a call that found nobody, the "Closed"
picture outside the opening hours and the change at the hour, and the visitor's language."""

import subprocess
import time

from harness import SETTINGS_KEY, wait_until
from kiosk_e2e import ACCOUNT, BUTTON_CENTRE, BUTTON_PIXEL, IDLE, KioskTestCase, pixel, settle, wait_for_colour


# On the button's bar above its label (the longer labels run through BUTTON_PIXEL).
BAR_PIXEL = (BUTTON_PIXEL[0], BUTTON_PIXEL[1] - 35)


def set_values(kiosk, values):
    """Writes values that KioskSettingsTool does not know (numbers as REG_DWORD, texts as REG_SZ)."""
    for name, value in values.items():
        kiosk.reg_add(SETTINGS_KEY, name, value, kind="REG_DWORD" if isinstance(value, int) else "REG_SZ")


def button_shot(kiosk, name):
    """The call button's place cut from a screenshot (kept in the test's folder); its path."""
    shot = kiosk.screenshot(kiosk.workdir / f"screen-{name}.png")
    crop = kiosk.workdir / f"button-{name}.png"
    x, y = BUTTON_CENTRE
    subprocess.run(["convert", str(shot), "-crop", f"1100x120+{x - 550}+{y - 60}", "+repage", str(crop)],
                   check=True, timeout=60)
    print(f"\n  {name}: {crop}")
    return crop


def same_picture(a, b):
    """True when two pictures have the same pixels."""
    result = subprocess.run(["compare", "-metric", "AE", str(a), str(b), "null:"], capture_output=True, timeout=60)
    return result.stderr.decode().strip().split()[0] == "0"


def dark_grey(rgb):
    return max(rgb) - min(rgb) < 30 and max(rgb) < 115


def blue(rgb):
    r, g, b = rgb
    return b > r + 40 and b > g + 20


class NobodyAvailable(KioskTestCase):
    def test_a_touch_that_finds_nobody_shows_the_picture_then_the_call_picture(self):
        self.kiosk.reset_settings()
        # op2 is offline in the scenario: a touch finds nobody.
        self.kiosk.set_settings({**ACCOUNT, "Call to type": 1, "Call to": "op2"})
        set_values(self.kiosk, {"No operator seconds": 4})
        self.kiosk.start()
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.kiosk.wait_for_trace(lambda t: t.get("event") == "OnAbookUpdate")
        settle(self.kiosk, "address book handled")
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")
        self.kiosk.click(*BUTTON_CENTRE)
        self.kiosk.wait_for_log('"kiosk7" call to "": No available operators')
        wait_until(lambda: blue(pixel(self.kiosk, *BAR_PIXEL)), 20, "the blue 'Nobody is available' button")
        button_shot(self.kiosk, "nobody")
        # The picture goes by itself after its seconds.
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green", timeout=30)
        self.assertEqual(self.kiosk.run_second("-call"), 0)  # a relayed call finds nobody the same way
        wait_until(lambda: blue(pixel(self.kiosk, *BAR_PIXEL)), 20, "the picture again after -call")
        self.assertFalse([t for t in self.kiosk.trace() if t.get("call") == "call"])


class OpeningHours(KioskTestCase):
    def test_closed_until_a_minute_soon_then_open_by_itself(self):
        # Local time as the kiosk sees it (both read the machine's zone). The kiosk opens two to
        # three minutes on, at a whole minute: time enough, on a busy machine too, to start and be
        # closed before it, on the same day (not in the last minutes before midnight).
        def good_moment():
            t = time.localtime()
            return not (t.tm_hour == 23 and t.tm_min >= 55)
        wait_until(good_moment, 300, "a moment not just before midnight")
        now = time.time()
        opening = time.localtime(now - now % 60 + 180)
        hours = f"Mon-Sun {opening.tm_hour:02d}:{opening.tm_min:02d}-24:00"
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        set_values(self.kiosk, {"Opening Hours": hours})
        self.kiosk.start()
        self.kiosk.wait_for_log("Opening hours: closed", timeout=60)
        self.kiosk.wait_for_log(IDLE, timeout=60)
        # The "Closed" button is a darker grey than "Connecting…".
        wait_until(lambda: dark_grey(pixel(self.kiosk, *BAR_PIXEL)), 20, "the dark grey 'Closed' button")
        self.kiosk.click(*BUTTON_CENTRE)
        self.kiosk.wait_for_log("Closed: outside opening hours")
        self.assertEqual(self.kiosk.run_second("-call"), 0)
        settle(self.kiosk, "after -call while closed")
        self.assertEqual(len([l for l in self.kiosk.log_lines_since_start() if "Closed: outside opening hours" in l]), 2)
        self.assertFalse([t for t in self.kiosk.trace() if t.get("call") == "call"])
        if time.localtime(time.time() + 3).tm_min != opening.tm_min:  # still before the hour
            button_shot(self.kiosk, "closed")
        # The hour comes with the kiosk idle: it opens by its timer, nothing touched.
        opened = self.kiosk.wait_for_log("Opening hours: open", timeout=240)[0]
        # At the minute itself: the log line's time of day, in the user's format (24 or 12 hours).
        hour = f"0?({opening.tm_hour}|{opening.tm_hour % 12 or 12})"
        self.assertRegex(opened, rf"\b{hour}:{opening.tm_min:02d}:0\d\b")
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")
        self.kiosk.click(*BUTTON_CENTRE)
        self.kiosk.wait_for_trace(lambda t: t.get("call") == "call")

    def test_bad_text_is_logged_and_the_kiosk_stays_open(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        set_values(self.kiosk, {"Opening Hours": "Mon-Fri 8-18"})
        self.kiosk.start()
        self.kiosk.wait_for_log('Opening Hours: "8" is no time (HH:MM) in "Mon-Fri 8-18"; '
                                'the kiosk is open at all hours', timeout=60)
        self.kiosk.wait_for_log(IDLE, timeout=60)
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")
        self.kiosk.click(*BUTTON_CENTRE)
        self.kiosk.wait_for_trace(lambda t: t.get("call") == "call")


class VisitorLanguage(KioskTestCase):
    def test_the_language_setting_draws_the_buttons_in_german(self):
        shots = {}
        for language in ("de", "en"):
            self.kiosk.reset_settings()
            self.kiosk.set_settings(ACCOUNT)
            set_values(self.kiosk, {"Language": language})
            self.kiosk.start()
            self.kiosk.wait_for_log(IDLE, timeout=60)
            wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")
            shots[language] = button_shot(self.kiosk, f"call-{language}")
            self.kiosk.terminate()
        # The same green button with another label.
        self.assertFalse(same_picture(shots["de"], shots["en"]))
