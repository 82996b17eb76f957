"""The configurator and the hardware dialog, driven only through their windows: clicks and keys
with xdotool, observed through the window tree, the registry, the session log and the simulator's
trace."""

import re
import subprocess

from harness import KioskTestCase, wait_until, windows_path
from kiosk_e2e import ACCOUNT, IDLE, pixel, press_ok, settle, top_windows, wait_for_box
from test_pictures import write_png
import ui

BUILD = None  # set in setUp: <repo>/build, where the screenshots go


def dialogs(kiosk, cls=ui.CONFIGURATOR):
    return [w for w in top_windows(kiosk) if w["class"] == cls]


class ConfiguratorTestCase(KioskTestCase):
    def setUp(self):
        super().setUp()
        global BUILD
        BUILD = self.kiosk.repo / "build"
        # A restart leaves a kiosk that the harness did not start: end it through its windows.
        self.addCleanup(self.end_any_kiosk)

    def end_any_kiosk(self):
        if ui.main_pid(self.kiosk) is not None:
            self.kiosk.run_second("-terminate")
            wait_until(lambda: ui.main_pid(self.kiosk) is None, 60, "the kiosk window to go")
        # The process outlives its window for a moment (the control is destroyed after it): the
        # next test's kiosk would find it still holding the single-instance lock.
        wait_until(lambda: not ui.kiosk_processes(self.kiosk), 60, "the kiosk process to end")
        if self.kiosk.proc is not None:
            self.kiosk.proc.wait(timeout=60)  # so that the harness does not "-terminate" (and so start) a kiosk

    def open_by_shortcut(self, settings=ACCOUNT):
        """Starts an idle kiosk with these settings and opens its configurator with the shortcut."""
        k = self.kiosk
        k.reset_settings()
        k.set_settings(settings)
        k.start()
        k.wait_for_log(IDLE, timeout=60)
        ui.shortcut_configurator(k)
        ui.wait_for_dialog(k)

    def expect_failure(self, message, page, field):
        ui.press_button(self.kiosk, ui.IDOK)
        wait_for_box(self.kiosk, message)
        press_ok(self.kiosk)
        wait_until(lambda: len(dialogs(self.kiosk, "#32770")) == 0, 30, "the box to close")
        self.assertEqual(ui.current_page(self.kiosk), page, message)
        wait_until(lambda: (ui.focused(self.kiosk) or {}).get("id") == ui.TEXT[field], 15, f"focus in {field}")
        self.assertEqual(len(dialogs(self.kiosk)), 1)  # still open


class FirstStart(ConfiguratorTestCase):
    def test_first_start_fill_and_ok_restarts_with_the_new_settings(self):
        k = self.kiosk
        k.reset_settings()
        k.start()
        ui.wait_for_dialog(k)
        self.assertEqual(ui.current_page(k), 0)
        first_pid = ui.main_pid(k)

        # The first-start values.
        shown = {c["id"]: c for c in ui.controls(k)}
        for name in ("Server", "User", "Password", "ConfirmPassword", "CallUserID", "CallUserIDList", "Manager", "Logo",
                     "Video"):
            self.assertEqual(shown[ui.TEXT[name]]["title"], "", name)
        self.assertEqual(shown[ui.TEXT["ChatDuration"]]["title"], "1")
        self.assertTrue(shown[ui.CHECK["ShowChatMessages"]]["checked"])
        self.assertFalse(shown[ui.CHECK["WriteLog"]]["checked"])
        self.assertTrue(shown[ui.CALL_TO[0]]["checked"])
        self.assertTrue(shown[ui.LAYOUT[0]]["checked"])
        self.assertFalse(shown[ui.TEXT["Manager"]]["enabled"])
        self.assertTrue(shown[ui.HARDWARE_BUTTON]["enabled"])
        k.screenshot(BUILD / "configurator-page0-first-start.png")

        ui.fill(k, ui.TEXT["Server"], "demo.veltrane.test")
        ui.fill(k, ui.TEXT["User"], "kiosk7")
        ui.fill(k, ui.TEXT["Password"], "kiosk7-secret")
        ui.fill(k, ui.TEXT["ConfirmPassword"], "kiosk7-secret")
        ui.set_check(k, ui.CHECK["WriteLog"], True)
        k.screenshot(BUILD / "configurator-page0.png")
        ui.show_page(k, 1)
        k.screenshot(BUILD / "configurator-page1.png")
        ui.show_page(k, 2)
        ui.choose_radio(k, ui.CALL_TO[1])
        ui.fill(k, ui.TEXT["CallUserIDList"], "op2, op1")
        ui.set_check(k, ui.CHECK["NotifyManager"], True)
        wait_until(lambda: ui.control(k, ui.TEXT["Manager"])["enabled"], 15, "the manager edit enabled")
        ui.fill(k, ui.TEXT["Manager"], "manager@demo.veltrane.test")
        k.screenshot(BUILD / "configurator-page2.png")
        ui.show_page(k, 3)
        ui.choose_radio(k, ui.LAYOUT[2])
        k.screenshot(BUILD / "configurator-page3.png")
        ui.show_page(k, 4)
        ui.set_check(k, ui.CHECK["ShowChatMessages"], True)
        ui.fill(k, ui.TEXT["ChatDuration"], "9")
        k.screenshot(BUILD / "configurator-page4.png")

        ui.press_button(k, ui.IDOK)
        self.assertEqual(k.wait_exit(timeout=60), 0)  # the old process ends...
        new_pid = wait_until(lambda: ui.main_pid(k), 60, "a new kiosk")
        self.assertNotEqual(new_pid, first_pid)  # ...and a new one starts, which logs in and goes idle
        k.wait_for_log("Try login: kiosk7", timeout=60)
        k.wait_for_log(IDLE, timeout=60)
        self.assertEqual(dialogs(k), [])  # no first start any more

        expected = {
            "Server": ("REG_SZ", "demo.veltrane.test"), "User": ("REG_SZ", "kiosk7"),
            "Call to type": ("REG_DWORD", 1), "Call to": ("REG_SZ", "op2, op1"),
            "Notify manager": ("REG_DWORD", 1), "Manager": ("REG_SZ", "manager@demo.veltrane.test"),
            "Show chat message": ("REG_DWORD", 1), "Chat message duration": ("REG_DWORD", 9),
            "Write log": ("REG_DWORD", 1), "Layout": ("REG_DWORD", 6), "Forced Portrait": ("REG_DWORD", 0),
            "Logo image": ("REG_SZ", ""), "Invite Duration": ("REG_DWORD", 0), "Show content": ("REG_DWORD", 0),
        }
        for name, value in expected.items():
            self.assertEqual(k.reg_query(name), value, name)
        kind, data = k.reg_query("Password")
        self.assertEqual(kind, "REG_BINARY")
        self.assertNotIn("kiosk7-secret".encode("utf-16-le"), data)
        self.assertNotIn(b"kiosk7-secret", data)


class Validation(ConfiguratorTestCase):
    def test_five_failures_in_order_then_cancel_changes_nothing(self):
        k = self.kiosk
        self.open_by_shortcut()
        before = k.get_settings()
        pid = ui.main_pid(k)

        ui.fill(k, ui.TEXT["User"], "  ")
        ui.fill(k, ui.TEXT["Password"], "a")  # the mismatch comes second
        ui.show_page(k, 4)
        self.expect_failure('Field "User ID" not be empty', 0, "User")

        ui.fill(k, ui.TEXT["User"], "kiosk7")
        ui.show_page(k, 3)
        self.expect_failure("Passwords do not match. Please try again", 0, "Password")

        ui.fill(k, ui.TEXT["Password"], " ")
        ui.fill(k, ui.TEXT["ConfirmPassword"], " ")
        self.expect_failure('Field "Password" not be empty', 0, "Password")

        ui.fill(k, ui.TEXT["Password"], "kiosk7-secret")
        ui.fill(k, ui.TEXT["ConfirmPassword"], "kiosk7-secret")
        ui.show_page(k, 2)
        ui.fill(k, ui.TEXT["CallUserID"], " ")
        ui.show_page(k, 0)
        self.expect_failure('Field "User id" not be empty', 2, "CallUserID")

        ui.choose_radio(k, ui.CALL_TO[1])
        ui.show_page(k, 1)
        self.expect_failure('Field "User id" not be empty', 2, "CallUserIDList")

        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")
        self.assertEqual(k.get_settings(), before)
        self.assertTrue(k.running())
        self.assertEqual(ui.main_pid(k), pid)
        self.assertNotIn("Settings stored: restarting", "\n".join(k.log_lines_since_start()))


class Hardware(ConfiguratorTestCase):
    def test_lists_selects_applies_stores_and_next_start_applies(self):
        k = self.kiosk
        self.open_by_shortcut()
        ui.press_button(k, ui.HARDWARE_BUTTON)
        ui.wait_for_dialog(k, ui.HARDWARE)
        lists = {kind: ui.combo(k, cid) for kind, cid in ui.HW_COMBOS.items()}
        self.assertEqual(lists["Camera"], {"selected": 1, "items": ["None", "Sim Camera Front", "Sim Camera Rear"]})
        self.assertEqual(lists["Speaker"], {"selected": 1, "items": ["None", "Sim Speakers", "Sim Headset"]})
        self.assertEqual(lists["Microphone"],
                         {"selected": 1, "items": ["None", "Sim Microphone Array", "Sim Headset Microphone"]})
        k.screenshot(BUILD / "hardware-dialog.png")

        ui.choose_in_combo(k, ui.HW_COMBOS["Camera"], 2)
        ui.choose_in_combo(k, ui.HW_COMBOS["Speaker"], 0)
        ui.press_button(k, ui.IDOK, ui.HARDWARE)
        wait_until(lambda: not dialogs(k, ui.HARDWARE), 30, "the hardware dialog to close")
        calls = [t for t in k.trace() if t.get("call") in ("Camera", "Speaker", "Microphone", "XDeselectSpeaker")
                 and t.get("access") != "get"]
        self.assertEqual([(t["call"], t.get("args")) for t in calls],
                         [("Camera", ["Sim Camera Rear"]), ("XDeselectSpeaker", []),
                          ("Microphone", ["Sim Microphone Array"])])
        self.assertEqual(k.reg_query("Camera"), ("REG_SZ", "Sim Camera Rear"))
        self.assertEqual(k.reg_query("Speaker"), ("REG_SZ", "None"))
        self.assertEqual(k.reg_query("Microphone"), ("REG_SZ", "Sim Microphone Array"))

        # Cancel of the configurator keeps the devices; nothing restarts.
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")
        self.assertTrue(k.running())
        self.assertEqual(k.reg_query("Camera"), ("REG_SZ", "Sim Camera Rear"))

        # The next start applies what is stored; the simulator refuses "None", which is logged only.
        self.assertEqual(k.terminate(), 0)
        k.trace_path.unlink()
        k.start()
        k.wait_for_log(IDLE, timeout=60)
        puts = [(t["call"], t["args"]) for t in k.trace() if t.get("access") == "put"]
        self.assertEqual(puts[:3], [("Camera", ["Sim Camera Rear"]), ("Speaker", ["None"]),
                                    ("Microphone", ["Sim Microphone Array"])])
        k.wait_for_log("OnAppException: ", timeout=30)


class Gate(ConfiguratorTestCase):
    def test_shortcut_and_relayed_config_only_after_the_start_and_one_at_a_time(self):
        k = self.kiosk
        k.reset_settings()
        k.set_settings(ACCOUNT)
        # The control starts when the test says so (its own start would come only after an hour),
        # so that the steps before the start cannot run into it on a busy machine.
        k.start(scenario={"timings": {"startDelay": 3_600_000}})
        k.wait_for_window(title="^Veltrane Kiosk$")
        k.wait_for_trace(lambda t: "advise" in t)  # hosted and listening
        ui.shortcut_configurator(k)
        self.assertEqual(k.run_second("-config"), 0)  # handled synchronously: before the start, nothing
        settle(k, "before the start")  # the shortcut's keys and the relay were handled
        self.assertEqual(dialogs(k), [])
        self.assertNotIn("OnXAfterStart", "\n".join(k.log_lines_since_start()))

        k.inject({"event": "OnXAfterStart"})
        k.wait_for_log("OnXAfterStart", timeout=60)
        # A configurator remembered from before the start would open at the end of the start's
        # handler and hold the simulator's next event (its marker) until it closes.
        settle(k, "after the start")
        self.assertEqual(dialogs(k), [])  # not remembered from before the start
        relay = subprocess.Popen(["wine", str(k.exe), "-config"], env=k.env(), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            ui.wait_for_dialog(k)
            # The running kiosk answers a relay at once and opens the configurator after: the
            # relaying start has ended while the configurator stays open.
            self.assertEqual(relay.wait(timeout=60), 0)
            self.assertEqual(len(dialogs(k)), 1)
            self.assertEqual(k.run_second("-config"), 0)  # a second one returns at once too
            ui.shortcut_configurator(k)
            self.assertEqual(len(dialogs(k)), 1)
            ui.press_button(k, ui.IDCANCEL)
        finally:
            if relay.poll() is None:
                relay.kill()
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")
        ui.shortcut_configurator(k)
        ui.wait_for_dialog(k)
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")
        self.assertTrue(k.running())


class PictureDialog(ConfiguratorTestCase):
    def test_the_picture_dialog_previews_the_selected_picture(self):
        k = self.kiosk
        folder = k.workdir / "pictures"
        folder.mkdir()
        red, blue = b"\xd0\x20\x20", b"\x20\x20\xd0"
        picture = write_png(folder / "halves.png", 600, 200, lambda y: red * 300 + blue * 300)
        # The dialog starts in the folder of the path shown: the logo row shows one in that folder.
        self.open_by_shortcut({**ACCOUNT, "Logo image": windows_path(picture)})
        ui.show_page(k, 1)
        ui.click_control(k, 1401)  # the logo row's "Select..."
        wait_until(lambda: ui.dialog(k, "#32770"), 30, "the open-picture dialog")
        self.assertEqual(ui.control(k, PREVIEW_SIZE, "#32770")["title"], "")

        files = wait_until(lambda: [c for c in ui.controls(k, "#32770") if c["class"] == "SysListView32"], 15,
                           "the file list")
        left, top, _, _ = files[0]["rect"]
        k.click(left + 40, top + 10)  # the folder holds this one picture
        wait_until(lambda: ui.control(k, PREVIEW_SIZE, "#32770")["title"] == "600 x 200", 15, "the picture's size")
        box = ui.control(k, PREVIEW_PICTURE, "#32770")["rect"]
        middle_y = (box[1] + box[3]) // 2
        quarter = (box[2] - box[0]) // 4
        left_pixel, right_pixel = pixel(k, box[0] + quarter, middle_y), pixel(k, box[2] - quarter, middle_y)
        self.assertGreater(left_pixel[0], 150, left_pixel)  # scaled down whole: red left, blue right
        self.assertGreater(right_pixel[2], 150, right_pixel)
        k.screenshot(BUILD / "configurator-picture-dialog.png")

        ui.keys(k, "Return")  # chooses it: the row shows the path, the test load passes
        wait_until(lambda: ui.dialog(k, "#32770") is None, 30, "the open-picture dialog to close")
        self.assertEqual(ui.control(k, ui.TEXT["Logo"])["title"], windows_path(picture))
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")


PREVIEW_PICTURE, PREVIEW_SIZE = 1601, 1602
DESKTOP = r"HKCU\Control Panel\Desktop"


class HighDpi(ConfiguratorTestCase):
    def set_log_pixels(self, value):
        if value is None:
            self.kiosk._wine("reg", "delete", DESKTOP, "/v", "LogPixels", "/f")
        else:
            self.kiosk._wine("reg", "add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(value), "/f")

    def test_both_dialogs_are_scaled_to_the_screen_dpi(self):
        k = self.kiosk
        query = k._wine("reg", "query", DESKTOP, "/v", "LogPixels")
        found = re.search(r"LogPixels\s+REG_DWORD\s+0x([0-9a-fA-F]+)", query.stdout.decode("utf-8", "replace"))
        self.addCleanup(self.set_log_pixels, int(found.group(1), 16) if found else None)
        self.set_log_pixels(144)
        self.open_by_shortcut()

        def size(control_id, cls=ui.CONFIGURATOR):
            left, top, right, bottom = ui.control(k, control_id, cls)["rect"]
            return right - left, bottom - top

        # Buttons of 129 x 35 design pixels in the configurator and 153 x 33 in the hardware dialog.
        for (width, height), (design_w, design_h) in ((size(ui.IDOK), (129, 35)), (size(ui.IDCANCEL), (129, 35))):
            self.assertAlmostEqual(width, design_w * 1.5, delta=1)
            self.assertAlmostEqual(height, design_h * 1.5, delta=1)
        k.screenshot(BUILD / "configurator-144dpi.png")
        ui.press_button(k, ui.HARDWARE_BUTTON)
        ui.wait_for_dialog(k, ui.HARDWARE)
        width, height = size(ui.IDOK, ui.HARDWARE)
        self.assertAlmostEqual(width, 153 * 1.5, delta=1)
        self.assertAlmostEqual(height, 33 * 1.5, delta=1)
        ui.press_button(k, ui.IDCANCEL, ui.HARDWARE)
        wait_until(lambda: not dialogs(k, ui.HARDWARE), 30, "the hardware dialog to close")
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")
