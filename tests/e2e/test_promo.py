"""The promo video across calls on the real kiosk: the player's set-up as the platform answers it,
the screen and a touch at the end of a call, and (under Wine) the player's own video window, which
follows the promo window by its place instead of being hidden and shown on every call."""

import os
from pathlib import Path

from harness import REPO, wait_until, windows_path
from kiosk_e2e import BUTTON_CENTRE, RunningKioskCase, top_windows
from sample_video import write_avi

VIDEO_AREA_1920 = [324, 204, 1596, 919]
WAIT = "newState=4 (Wait)"
GAP = "(not offered by this player; going on)"


class PromoAcrossCalls(RunningKioskCase):
    """A kiosk with a promo file, idle: calls start and end while the promo comes and goes."""

    @classmethod
    def setUpClass(cls):
        work = Path(os.environ.get("KIOSK_E2E_WORK", REPO / "build" / "e2e-work"))
        work.mkdir(parents=True, exist_ok=True)
        cls.settings = {"Promo video": windows_path(write_avi(work / "promo-calls.avi"))}

    def windows(self, cls):
        return [w for w in top_windows(self.kiosk) if w["class"] == cls]

    def promo(self):
        return next(iter(self.windows("TfrmPromo")), None)

    def video_window(self):
        """Wine's player shows its frames in a top-level window of its own; Windows' player has none."""
        return next(iter(self.windows("wine_quartz_window")), None)

    def states(self, text):
        return sum(text in line for line in self.kiosk.log_lines_since_start())

    def test_a_touch_right_after_a_call_places_the_next_one_and_the_promo_comes_back(self):
        k = self.kiosk
        promo = wait_until(self.promo, 30, "the promo window")
        self.assertEqual(promo["rect"], VIDEO_AREA_1920)
        adopted = any("video window is laid over" in line for line in k.log_lines_since_start())
        if adopted:
            video = wait_until(self.video_window, 15, "the player's video window")
            self.assertEqual(video["rect"], VIDEO_AREA_1920)

        k.click(*BUTTON_CENTRE)  # the first call
        k.wait_for_log(WAIT)
        for n in (1, 2):
            with self.subTest(call=n):
                wait_until(lambda: self.promo() is None, 20, "the promo to fade out during the call")
                if adopted:
                    # Out of sight beside the screen, still shown: hiding it would hold the kiosk.
                    video = wait_until(lambda: (lambda v: v if v and v["rect"][2] <= 0 else None)(self.video_window()),
                                       15, "the video window out of sight")
                    self.assertTrue(video["visible"])
                calls = len(self.calls("call"))
                idle_lines, wait_lines = self.states("newState=3 (Normal)"), self.states(WAIT)
                k.click(*BUTTON_CENTRE)  # hangs up
                wait_until(lambda: self.states("newState=3 (Normal)") > idle_lines, 30, "the end of the call")
                # At once, while the promo starts again: the touch is a new call, not lost.
                k.click(*BUTTON_CENTRE)
                wait_until(lambda: len(self.calls("call")) > calls, 30, "the next call at the control")
                wait_until(lambda: self.states(WAIT) > wait_lines, 30, "the next call's state")

        # The call ends for good: the promo and the video are back over the video area.
        idle_lines = self.states("newState=3 (Normal)")
        k.click(*BUTTON_CENTRE)
        wait_until(lambda: self.states("newState=3 (Normal)") > idle_lines, 30, "the end of the last call")
        promo = wait_until(self.promo, 30, "the promo after the calls")
        self.assertEqual(promo["rect"], VIDEO_AREA_1920)
        if adopted:
            wait_until(lambda: (lambda v: v and v["rect"] == VIDEO_AREA_1920)(self.video_window()), 15,
                       "the video window over the promo window again")
            # One video window for the life of the kiosk: the file was not closed and opened again.
            self.assertEqual(len([w for w in top_windows(k) if w["class"] == "wine_quartz_window"]), 1)

    def test_the_sound_is_set_before_playing_and_a_gap_of_the_platform_is_logged_once(self):
        k = self.kiosk
        wait_until(self.promo, 30, "the promo window")
        for _ in range(2):  # two more starts of the promo
            idle_lines = self.states("newState=3 (Normal)")
            k.click(*BUTTON_CENTRE)
            k.wait_for_log(WAIT)
            k.click(*BUTTON_CENTRE)
            wait_until(lambda: self.states("newState=3 (Normal)") > idle_lines, 30, "the end of the call")
        wait_until(self.promo, 30, "the promo again")
        self.settle()
        lines = [line.split("] ", 1)[-1] for line in k.log_lines_since_start() if "Promo player:" in line]
        for operation in ("settings.volume", "settings.mute"):
            said = [line for line in lines if line.startswith(f"Promo player: {operation}:")]
            # Wine's player (these tests run under Wine) answers E_NOTIMPL to both once it has the
            # file open (the volume given before the first file is taken): the calls were made, and
            # the refusal is a gap of the platform, logged once over three starts of the promo and
            # never shown.
            self.assertEqual(len(said), 1, lines)
            self.assertIn(GAP, said[0])
        self.assertFalse([w for w in top_windows(k) if w["class"] == "#32770"])
        self.assertFalse([line for line in lines if line.startswith("Promo player: URL:")])
