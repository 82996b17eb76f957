"""No way out to the desktop and no stranger's text on the screen, on the real kiosk: a chat
message reaches the screen only from an account the kiosk knows (or from anyone with "Chat From
Anyone"), and the configurator's "Show..." shows the log in the kiosk's own read-only viewer
without starting any program."""

import re
from pathlib import Path

from harness import SETTINGS_KEY, KioskTestCase, wait_until
from kiosk_e2e import ACCOUNT, IDLE, RunningKioskCase, WindowWatch, top_windows
import ui

NOT_SHOWN = " (not shown: the sender is not known to this kiosk)"
CONTACT = "op1@demo.veltrane.test"  # in the simulator's address book
STRANGER = "mallory@demo.veltrane.test"
LOG_VIEWER = "TfrmLogViewer"
IDC_LOG_TEXT = 3001


class ChatKioskCase(RunningKioskCase):
    """An idle kiosk; `dwords` are written beside the settings before it starts."""

    dwords = {}

    def setUp(self):
        KioskTestCase.setUp(self)
        k = self.kiosk
        k.reset_settings()
        k.set_settings({**ACCOUNT, **self.settings})
        for name, value in self.dwords.items():
            k.reg_add(SETTINGS_KEY, name, value)
        k.start()
        k.wait_for_log(IDLE, timeout=60)
        k.wait_for_trace(lambda t: t.get("event") == "OnAbookUpdate")
        self.settle()

    def chat(self, sender, text):
        self.kiosk.inject({"event": "OnIncomingChatMessage", "args": [sender, "Someone", text, 0]})

    def shown_windows(self, watch):
        return {e["hwnd"] for e in watch.events() if e["event"] == "shown"}


class ChatFromKnownSendersOnly(ChatKioskCase):
    def test_a_stranger_is_logged_not_shown_and_a_contact_is_shown(self):
        k = self.kiosk
        with WindowWatch(k, "TfrmMessage") as watch:
            self.chat(STRANGER, "Free prizes at the desk")
            k.wait_for_log(f'{STRANGER}, "Someone"; "Free prizes at the desk"{NOT_SHOWN}')
            # Messages are handled in order: once the contact's window shows, the stranger's
            # message has long been handled, and it made no window.
            self.chat(CONTACT, "Please wait, I am coming")
            watch.wait_for(lambda e: e["event"] == "shown", 30, "the contact's message window")
            self.assertEqual(len(self.shown_windows(watch)), 1)
        line = next(l for l in k.log_lines_since_start() if "Please wait, I am coming" in l)
        self.assertFalse(line.endswith(NOT_SHOWN), line)

    def test_the_caller_of_an_incoming_call_is_known(self):
        k = self.kiosk
        with WindowWatch(k, "TfrmMessage") as watch:
            k.inject({"event": "OnInviteReceived", "args": ['{"peerId": "guest@far.test"}']})
            k.wait_for_log("OnInviteReceived: ")
            self.chat("guest@far.test", "Can you see me?")
            watch.wait_for(lambda e: e["event"] == "shown", 30, "the caller's message window")
        self.assertTrue(any(l.endswith('"Can you see me?"') for l in k.log_lines_since_start()))


class ChatFromAnyone(ChatKioskCase):
    dwords = {"Chat From Anyone": 1}

    def test_a_stranger_is_shown_as_before(self):
        k = self.kiosk
        with WindowWatch(k, "TfrmMessage") as watch:
            self.chat(STRANGER, "Anyone may write")
            watch.wait_for(lambda e: e["event"] == "shown", 30, "the stranger's message window")
        line = next(l for l in k.log_lines_since_start() if "Anyone may write" in l)
        self.assertTrue(line.endswith('"Anyone may write"'), line)


def windows_programs(prefix):
    """{pid: program name} of the Windows programs running in the prefix."""
    out = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            argv0 = (entry / "cmdline").read_bytes().split(b"\0")[0].decode("utf-8", "replace")
            environ = (entry / "environ").read_bytes().split(b"\0")
        except OSError:
            continue
        name = re.split(r"[\\/]", argv0)[-1].lower()
        if name.endswith(".exe") and f"WINEPREFIX={prefix}".encode() in environ:
            out[int(entry.name)] = name
    return out


class LogViewer(ChatKioskCase):
    def test_show_opens_the_read_only_viewer_and_starts_no_program(self):
        k = self.kiosk
        # Text from outside in the log: the viewer shows it as it stands.
        self.chat(STRANGER, "Tom & Jerry <b>")
        k.wait_for_log('"Tom & Jerry <b>"')
        ui.shortcut_configurator(k)
        ui.wait_for_dialog(k)
        before = windows_programs(k.prefix)
        ui.press_button(k, ui.SHOW_LOG)
        viewer = ui.wait_for_dialog(k, LOG_VIEWER)
        self.assertEqual(viewer["title"], "Session log")
        self.assertEqual(viewer["pid"], ui.main_pid(k), "the viewer is the kiosk's own window")
        started = {pid: name for pid, name in windows_programs(k.prefix).items()
                   if pid not in before and name != "kioskprobe.exe"}
        self.assertEqual(started, {}, "Show... started a program")

        box = ui.control(k, IDC_LOG_TEXT, LOG_VIEWER)
        self.assertEqual(box["class"], "Edit")
        # The probe reads the first 4095 characters: the log is small, so the viewer starts at
        # its first line, with CR LF line breaks as in the file.
        log = k.log_path.read_bytes().decode("latin-1")
        self.assertTrue(log.startswith(box["title"][:4000]), box["title"][:200])
        self.assertIn("OnXAfterStart", box["title"])

        # Read-only: what a person types does not change it.
        ui.click_control(k, IDC_LOG_TEXT, LOG_VIEWER)
        wait_until(lambda: (ui.focused(k, LOG_VIEWER) or {}).get("id") == IDC_LOG_TEXT, 15, "focus in the log")
        ui.type_text(k, "typed")
        ui.keys(k, "ctrl+a", "BackSpace")
        self.assertEqual(ui.control(k, IDC_LOG_TEXT, LOG_VIEWER)["title"], box["title"])

        ui.press_button(k, ui.IDCANCEL, LOG_VIEWER)  # "Close"
        wait_until(lambda: ui.dialog(k, LOG_VIEWER) is None, 30, "the viewer to close")
        self.assertIsNotNone(ui.dialog(k), "the configurator stays open")
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: ui.dialog(k) is None, 30, "the configurator to close")
        self.assertEqual([w for w in top_windows(k) if w["class"] == LOG_VIEWER], [])
