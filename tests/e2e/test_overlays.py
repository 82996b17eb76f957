"""The promo window over the video area and the chat message windows, on the real kiosk, and the
screen layout at every screen shape (each on a private Xvfb of that size)."""

import os
import subprocess
import unittest
from pathlib import Path

from displays import PrivateDisplay, restart_wineserver
from harness import REPO, HarnessError, KioskHarness, KioskTestCase, wait_until, windows_path
from kiosk_e2e import ACCOUNT, BUTTON_CENTRE, IDLE, RunningKioskCase, WindowWatch, probe, top_windows, trace_tick
from sample_video import write_avi
import ui

SHOTS = REPO / "build" / "screenshots"
VIDEO_AREA_1920 = [324, 204, 1596, 919]


def shot(kiosk, name):
    SHOTS.mkdir(parents=True, exist_ok=True)
    path = kiosk.screenshot(SHOTS / name)
    print(f"\n  screenshot: {path}")
    return path


def windows_of(kiosk, cls):
    return [w for w in top_windows(kiosk) if w["class"] == cls]


def focus(kiosk):
    import json
    out = probe(kiosk, "foreground").stdout.decode("utf-8", "replace")
    return json.loads(next(line for line in out.splitlines() if line.startswith("{")))


class PromoWindow(RunningKioskCase):
    """A kiosk with a promo file: the promo window lies over exactly the video area while idle."""

    @classmethod
    def setUpClass(cls):
        work = Path(os.environ.get("KIOSK_E2E_WORK", REPO / "build" / "e2e-work"))
        work.mkdir(parents=True, exist_ok=True)
        cls.video = write_avi(work / "promo-sample.avi")
        cls.settings = {"Promo video": windows_path(cls.video)}

    def promo(self):
        return next(iter(windows_of(self.kiosk, "TfrmPromo")), None)

    def test_shown_over_the_video_area_and_hidden_after_a_call_starts(self):
        with WindowWatch(self.kiosk, "TfrmPromo") as watch:
            _, live = watch.wait_state(lambda live: live, 30, "a visible TfrmPromo window")
            promo = next(iter(live.values()))
            self.assertEqual(promo["rect"], VIDEO_AREA_1920)
            self.assertFalse(promo["topmost"])
            self.assertFalse(promo["caption"])
            self.assertEqual(promo["title"], "Veltrane Kiosk")
            main = next(w for w in top_windows(self.kiosk) if w["class"] == "TfrmKioskMain")
            self.assertEqual(promo["owner"], main["hwnd"])  # lies above the main window, goes with it
            # Shown without activation: the main window keeps the foreground (under Wine also after the
            # player's own video window was laid over the promo window).
            wait_until(lambda: focus(self.kiosk)["foreground"] == "TfrmKioskMain", 15, "the main window in front")
            shot(self.kiosk, "promo-1920x1080.png")
            self.wait_for_moving_picture()

            # A player call the platform refuses is logged once, never shown.
            refusals = [line for line in self.kiosk.log_lines_since_start() if "Promo player:" in line]
            self.assertEqual(len(refusals), len(set(l.split("] ", 1)[-1] for l in refusals)))
            self.assertFalse([w for w in top_windows(self.kiosk) if w["class"] == "#32770"])

            # The call starts: the state leaves csNormal and the promo fades out (a schedule of 2.2 s
            # at the end of which the window hides), timed from the event that changed the state.
            self.kiosk.click(*BUTTON_CENTRE)
            self.kiosk.wait_for_log("newState=4 (Wait)")
            change = self.kiosk.wait_for_trace(lambda t: t.get("event") == "OnXChangeState" and t.get("args") == [3, 4])
            fade_start = trace_tick(self.kiosk, change)
            gone = watch.wait_for(lambda e: e["event"] == "gone" and e["hwnd"] == promo["hwnd"] and e["tick"] >= fade_start,
                                  30, "the promo window to hide")
            hidden_after = (gone["tick"] - fade_start) / 1000
            print(f"\n  promo hidden {hidden_after:.2f} s after the state changed "
                  f"(the watch's longest pause so far: {self.longest_pause(watch)} ms)")
            # The watch sees the window go at its first look after it went: never sooner than the
            # end of the schedule (window timers may come a few ms early), however late it looks.
            self.assertGreaterEqual(hidden_after, 2.0, "the promo window went at once instead of fading out")
            self.assertLess(hidden_after, 2.2 + 8)

            # The call ends: idle again, the promo comes back at the same place.
            self.kiosk.click(*BUTTON_CENTRE)
            self.kiosk.wait_for_log("newState=3 (Normal)")
            _, live = watch.wait_state(lambda live: any(w["tick"] > gone["tick"] for w in live.values()), 30,
                                       "the promo window again")
            self.assertEqual([w["rect"] for w in live.values()], [VIDEO_AREA_1920])
        refusals = [line.split("] ", 1)[-1] for line in self.kiosk.log_lines_since_start() if "Promo player:" in line]
        self.assertEqual(len(refusals), len(set(refusals)), "a refusal was logged twice")

    def wait_for_moving_picture(self, timeout=30):
        """Waits until two looks in a row at the video area differ: the sample's bars move ten times
        a second, so a playing video changes it between any two screenshots."""
        crop = "{}x{}+{}+{}".format(VIDEO_AREA_1920[2] - VIDEO_AREA_1920[0], VIDEO_AREA_1920[3] - VIDEO_AREA_1920[1],
                                    *VIDEO_AREA_1920[:2])
        looks = [self.kiosk.screenshot(self.kiosk.workdir / "video-0.png")]
        changed = {}

        def moved():
            looks.append(self.kiosk.screenshot(self.kiosk.workdir / f"video-{len(looks) % 2}.png"))
            result = subprocess.run(["compare", "-metric", "AE", "-extract", crop, str(looks[-2]), str(looks[-1]),
                                     "null:"], capture_output=True, timeout=60)
            changed["pixels"] = float(result.stderr.decode().split()[0])
            return changed["pixels"] > 1000
        wait_until(moved, timeout, f"the video area to change between two looks (last: {changed})")
        print(f"\n  pixels of the video area that changed between two looks: {changed['pixels']:.0f}")

    @staticmethod
    def longest_pause(watch):
        ticks = [e["tick"] - e["prev"] for e in watch.events()]
        return max(ticks, default=0)


class PromoMissingFile(RunningKioskCase):
    settings = {"Promo video": "C:\\no such folder\\promo.avi"}

    def test_never_shown_when_the_file_is_missing(self):
        self.settle()
        self.assertEqual(windows_of(self.kiosk, "TfrmPromo"), [])
        self.assertFalse([l for l in self.kiosk.log_lines_since_start() if "Promo player:" in l])


class PromoWhileConfiguratorDue(KioskTestCase):
    def test_shown_only_once_the_configurator_it_was_started_for_was_cancelled(self):
        k = self.kiosk
        k.reset_settings()
        k.set_settings({**ACCOUNT, "Promo video": windows_path(write_avi(k.workdir / "promo-config.avi"))})
        k.start("-config")
        # The configurator opens at the end of the control's start handler, over the idle kiosk's
        # window; the promo does not show while it is open, and shows once it was cancelled.
        ui.wait_for_dialog(k)
        self.assertEqual(windows_of(k, "TfrmPromo"), [])
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not windows_of(k, ui.CONFIGURATOR), 30, "the configurator to close")
        k.wait_for_log(IDLE, timeout=60)
        promo = wait_until(lambda: next(iter(windows_of(k, "TfrmPromo")), None), 30, "the promo after Cancel")
        self.assertEqual(promo["rect"], VIDEO_AREA_1920)


class ChatOverlay(RunningKioskCase):
    """A message window lives 2 s: one watch follows it from before the message is raised, so that
    no look at it comes too late on a busy machine."""

    settings = {"Chat message duration": 2}

    def chat(self, text, sender="op1@demo.veltrane.test"):
        self.kiosk.inject({"event": "OnIncomingChatMessage", "args": [sender, "Operator 1", text, 0]})

    def test_one_message_fades_in_centred_and_goes_after_its_duration(self):
        with WindowWatch(self.kiosk, "TfrmMessage") as watch:
            self.chat("Tom & Jerry")
            window = watch.wait_for(lambda e: e["event"] == "shown", 30, "a TfrmMessage window")
            left, top, right, bottom = window["rect"]
            self.assertEqual(right - left, 1187)  # round(1920 / 1.618)
            self.assertEqual(left, (1920 - 1187) // 2)
            self.assertEqual(top, (1080 - (bottom - top)) // 2)
            self.assertTrue(window["topmost"])
            self.assertFalse(window["caption"])
            ours = lambda e: e.get("hwnd") == window["hwnd"]
            watch.wait_for(lambda e: ours(e) and e.get("alpha") == 210, 10, "alpha 210")
            shot(self.kiosk, "chat-1920x1080.png")
            gone = watch.wait_for(lambda e: ours(e) and e["event"] == "gone", 20, "the message window to go")

            looks = [e for e in watch.events() if ours(e) and "alpha" in e]
            self.assertLessEqual(max(e["alpha"] for e in looks), 210)
            # Never activated: while it was there the main window stayed in front.
            self.assertEqual(self.foreground_while(watch, window, gone), {"TfrmKioskMain"})
            raised = self.kiosk.wait_for_trace(lambda t: t.get("event") == "OnIncomingChatMessage")
            lived = (gone["tick"] - trace_tick(self.kiosk, raised)) / 1000
            print(f"\n  message window gone {lived:.2f} s after the message was raised "
                  f"(duration 2 s + 240 ms fade-out from its showing)")
            # The watch sees it go at its first look after it went, so never sooner than that.
            self.assertGreaterEqual(lived, 2.0, "the message window went before its duration")
            self.assertLess(lived, 2.24 + 8)
        self.kiosk.wait_for_log('"Tom & Jerry"')

    def test_two_messages_make_two_windows_and_the_button_still_calls(self):
        with WindowWatch(self.kiosk, "TfrmMessage") as watch:
            self.chat("first")
            self.chat("second")
            _, both = watch.wait_state(lambda live: len(live) == 2, 30, "two TfrmMessage windows at once")
            first, second = both.values()
            self.assertEqual(first["rect"], second["rect"])  # the same centred place
            self.kiosk.click(*BUTTON_CENTRE)  # a touch on the main window still calls
            self.wait_call("call")
            wait_until(lambda: set(both) <= {e["hwnd"] for e in watch.events() if e["event"] == "gone"}, 30,
                       "both message windows to go")

    @staticmethod
    def foreground_while(watch, window, gone):
        """The classes of the foreground window from the window's showing to its going."""
        current, seen, inside = None, set(), False
        for e in watch.events():
            if e["event"] == "foreground":
                current = e["class"]
            if e is window or e == window:
                inside = True
            if inside:
                seen.add(current)
            if e == gone:
                break
        return seen


class ChatOverlayOff(RunningKioskCase):
    settings = {"Show chat message": 0}

    def test_no_window_but_the_log_line(self):
        self.kiosk.inject({"event": "OnIncomingChatMessage", "args": ["op1@demo.veltrane.test", "Op", "quiet", 0]})
        self.kiosk.wait_for_log('"quiet"')
        self.settle()
        self.assertEqual(windows_of(self.kiosk, "TfrmMessage"), [])


# Screen shapes: (width, height, settings, video area, call button, control) in screen pixels.
SHAPES = [
    ("1920x1080", 1920, 1080, {}, [324, 204, 1596, 919], [324, 919, 1596, 1017], None),
    ("1920x1080-content", 1920, 1080, {"Show content": 1}, [594, 204, 1866, 919], [594, 919, 1866, 1017], None),
    ("1366x768", 1366, 768, {}, [318, 200, 1048, 610], [318, 610, 1048, 708], None),
    ("1366x768-content", 1366, 768, {"Show content": 1}, [318, 200, 1048, 610], [318, 610, 1048, 708], None),
    ("1280x1024", 1280, 1024, {}, [48, 200, 1232, 866], [48, 866, 1232, 964], None),
    ("1080x1920", 1080, 1920, {}, [0, 352, 1080, 1568], [0, 1568, 1080, 1880], None),
    ("768x1366-portrait", 768, 1366, {"Forced Portrait": 1}, [0, 180, 768, 1228], [0, 1228, 768, 1326],
     [-548, 180, 1315, 1228]),
    ("3840x2160", 3840, 2160, {}, [324, 204, 3516, 1999], [324, 1999, 3516, 2097], None),
]


class ScreenLayouts(KioskTestCase):
    """The real window at each screen shape: the hosted control's window rectangle, the call
    button's rectangle (black panel, its inner corners), the promo window over the video area."""

    @classmethod
    def setUpClass(cls):
        cls.prefix = KioskHarness("layouts").prefix
        work = Path(os.environ.get("KIOSK_E2E_WORK", REPO / "build" / "e2e-work"))
        work.mkdir(parents=True, exist_ok=True)
        cls.video = write_avi(work / "promo-layouts.avi")

    @classmethod
    def tearDownClass(cls):
        restart_wineserver(cls.prefix)  # back to the shared display for the other tests
        import subprocess
        # Persistent again, as tests/e2e/run left it; the server keeps no pipe of ours open.
        subprocess.run(["wineserver", "-p"], env=dict(os.environ, WINEPREFIX=str(cls.prefix)),
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def test_every_shape(self):
        from kiosk_e2e import pixel
        for name, width, height, extra, video, call, control in SHAPES:
            with self.subTest(name):
                with PrivateDisplay(width, height) as display:
                    restart_wineserver(self.prefix)
                    kiosk = KioskHarness(f"layout-{name}")
                    kiosk.display = display.name
                    try:
                        kiosk.reset_settings()
                        kiosk.set_settings({**ACCOUNT, **extra, "Promo video": windows_path(self.video)})
                        kiosk.start()
                        kiosk.wait_for_log(IDLE, timeout=90)
                        main = wait_until(lambda: next((w for w in top_windows(kiosk)
                                                        if w["class"] == "TfrmKioskMain"), None), 30, "main window")
                        self.assertEqual(main["rect"], [0, 0, width, height])
                        import json
                        out = probe(kiosk, "children", "TfrmKioskMain").stdout.decode("utf-8", "replace")
                        children = [json.loads(l) for l in out.splitlines() if l.startswith("{")]
                        top_children = [c for c in children if c["parent"] == main["hwnd"]]
                        self.assertIn(control or video, [c["rect"] for c in top_children],
                                      f"no child window at the control's place; children: {top_children}")
                        promo = wait_until(lambda: next((w for w in top_windows(kiosk)
                                                         if w["class"] == "TfrmPromo"), None), 30, "promo window")
                        self.assertEqual(promo["rect"], video)
                        path = shot(kiosk, f"layout-{name}.png")
                        # The call button's panel is black around the centred picture: its inner
                        # corners are black, and it keeps its height (a visitor can always call).
                        self.assertGreater(call[3] - call[1], 0)
                        for x, y in ((call[0] + 2, call[1] + 2), (call[2] - 3, call[3] - 3)):
                            self.assertEqual(pixel(kiosk, x, y), (0, 0, 0), f"call panel corner {(x, y)}")
                        # Below the call button lies the footer or the margin, not the panel.
                        self.assertNotEqual(pixel(kiosk, call[0] + 2, call[3] + 1), (0, 0, 0))
                    finally:
                        kiosk.close()


if __name__ == "__main__":
    unittest.main()
