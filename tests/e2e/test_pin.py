"""The PIN before the configurator, driven through its window (TfrmPin): the settings tool stores
the hash that Python's own PBKDF2 checks, a wrong PIN is refused and a right one opens the
configurator, five wrong in a row lock the prompt, and the policy that turns the shortcut off
leaves the relayed "-config"."""

import hashlib
import struct
import subprocess
import tempfile

from harness import USER_POLICY, HarnessError, wait_until
from kiosk_e2e import ACCOUNT, IDLE, top_windows
from test_configurator import ConfiguratorTestCase, dialogs
import ui

PIN_CLASS = "TfrmPin"
MESSAGE, FIELD, DIGIT0 = 0x600, 0x601, 0x610
PIN = "2580"


def settings_tool(kiosk, *args, typed=""):
    """Runs KioskSettingsTool with `typed` as its standard input (the PIN is never an argument)."""
    with tempfile.TemporaryFile() as err:
        result = subprocess.run(["wine", str(kiosk.settings_tool), *args], env=kiosk.env(), input=typed.encode(),
                                stdout=subprocess.PIPE, stderr=err, timeout=120)
        err.seek(0)
        result.stderr = err.read()
    return result


class PinTestCase(ConfiguratorTestCase):
    def message(self):
        return ui.control(self.kiosk, MESSAGE, PIN_CLASS)["title"]

    def wait_message(self, start):
        return wait_until(lambda: self.message().startswith(start) and self.message(), 60,
                          f"the prompt to say {start!r}")

    def enter_on_pad(self, digits):
        """Touches the pad's keys and OK, as a visitor does."""
        for d in digits:
            ui.click_control(self.kiosk, DIGIT0 + int(d), PIN_CLASS)
        ui.press_button(self.kiosk, ui.IDOK, PIN_CLASS)

    def enter_typed(self, digits):
        """Types on a keyboard into the field (it has the focus) and presses Enter."""
        ui.click_control(self.kiosk, FIELD, PIN_CLASS)
        ui.type_text(self.kiosk, digits)
        ui.keys(self.kiosk, "Return")


class PinPrompt(PinTestCase):
    def test_set_pin_then_wrong_right_and_the_lockout(self):
        k = self.kiosk
        k.reset_settings()
        k.set_settings(ACCOUNT)
        # Two different PINs, or one of three digits, store nothing.
        self.assertNotEqual(settings_tool(k, "set-pin", typed="2580\n2581\n").returncode, 0)
        self.assertNotEqual(settings_tool(k, "set-pin", typed="258\n258\n").returncode, 0)
        self.assertIsNone(k.reg_query("Configurator PIN"))
        result = settings_tool(k, "set-pin", typed=f"{PIN}\n{PIN}\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        kind, data = k.reg_query("Configurator PIN")
        self.assertEqual(kind, "REG_BINARY")
        self.assertEqual(len(data), 53)
        # Another implementation of PBKDF2 checks what the system's BCrypt made.
        iterations = struct.unpack("<I", data[1:5])[0]
        self.assertEqual((data[0], iterations), (1, 100_000))
        self.assertEqual(hashlib.pbkdf2_hmac("sha256", PIN.encode(), data[5:21], iterations), data[21:53])
        # hash-pin prints the same format as hex digits, with a salt of its own.
        printed = settings_tool(k, "hash-pin", typed=f"{PIN}\n{PIN}\n").stdout.decode().strip()
        self.assertRegex(printed, r"^01a0860100[0-9a-f]{96}$")
        salt = bytes.fromhex(printed[10:42])
        self.assertNotEqual(salt, data[5:21])
        self.assertEqual(hashlib.pbkdf2_hmac("sha256", PIN.encode(), salt, 100_000).hex(), printed[42:])

        k.start()
        k.wait_for_log(IDLE, timeout=60)
        ui.shortcut_configurator(k)
        prompt = ui.wait_for_dialog(k, PIN_CLASS)
        self.assertEqual(prompt["title"], "Veltrane Kiosk")
        self.assertEqual(dialogs(k), [])  # the configurator waits for the PIN
        self.wait_message("Enter the PIN")

        self.enter_on_pad("1111")
        k.wait_for_log("Configurator PIN: wrong PIN (1 of 5)", timeout=60)
        self.wait_message("Wrong PIN, please try again")
        self.assertEqual(dialogs(k), [])
        self.enter_on_pad(PIN)
        k.wait_for_log("Configurator PIN: accepted", timeout=60)
        ui.wait_for_dialog(k)
        wait_until(lambda: not dialogs(k, PIN_CLASS), 30, "the prompt to close")
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")

        # A relayed "-config" asks too; five wrong in a row lock out even the right PIN.
        relay = subprocess.Popen(["wine", str(k.exe), "-config"], env=k.env(), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            ui.wait_for_dialog(k, PIN_CLASS)
            self.assertEqual(relay.wait(timeout=60), 0)
        finally:
            if relay.poll() is None:
                relay.kill()
        for n in range(1, 6):
            self.enter_typed("0000")
            k.wait_for_log(f"Configurator PIN: wrong PIN ({n} of 5)", timeout=60)
        k.wait_for_log("Configurator PIN: locked for 5 minutes after 5 wrong PINs", timeout=30)
        self.wait_message("Too many wrong PINs: try again in 5 minutes")
        self.enter_on_pad(PIN)
        self.wait_message("Too many wrong PINs")
        ui.press_button(k, ui.IDCANCEL, PIN_CLASS)
        wait_until(lambda: not dialogs(k, PIN_CLASS), 30, "the prompt to close")
        # Closing it does not end the lockout: the next prompt says so at once.
        ui.shortcut_configurator(k)
        ui.wait_for_dialog(k, PIN_CLASS)
        self.wait_message("Too many wrong PINs")
        ui.press_button(k, ui.IDCANCEL, PIN_CLASS)
        wait_until(lambda: not dialogs(k, PIN_CLASS), 30, "the prompt to close")
        self.assertEqual(dialogs(k), [])
        self.assertEqual(k.log_text().count("Configurator PIN: accepted"), 1)
        # The PIN never reaches the log.
        messages = [line.split("] ", 1)[-1] for line in k.log_lines_since_start()]  # without number and time
        self.assertFalse([m for m in messages if PIN in m])

        self.assertEqual(settings_tool(k, "clear-pin").returncode, 0)
        self.assertIsNone(k.reg_query("Configurator PIN"))
        ui.shortcut_configurator(k)  # read at each opening: no PIN, no prompt
        ui.wait_for_dialog(k)
        self.assertEqual(dialogs(k, PIN_CLASS), [])
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")


class ShortcutPolicy(PinTestCase):
    def test_the_shortcut_turned_off_leaves_the_relayed_config(self):
        k = self.kiosk
        k.remove_policies()
        self.addCleanup(k.remove_policies)
        k.reset_settings()
        k.set_settings(ACCOUNT)
        k.reg_add(USER_POLICY, "Configurator Shortcut", 0)
        k.start()
        k.wait_for_log(IDLE, timeout=60)
        ui.shortcut_configurator(k)
        k.wait_for_log("Ctrl+Shift+F12 ignored: the configurator's shortcut is turned off", timeout=30)
        self.assertEqual(dialogs(k), [])
        self.assertEqual(dialogs(k, PIN_CLASS), [])
        relay = subprocess.Popen(["wine", str(k.exe), "-config"], env=k.env(), stdin=subprocess.DEVNULL,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            ui.wait_for_dialog(k)
            self.assertEqual(relay.wait(timeout=60), 0)
        finally:
            if relay.poll() is None:
                relay.kill()
        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: not dialogs(k), 30, "the configurator to close")
        self.assertEqual(k.log_text().count("Ctrl+Shift+F12 ignored"), 1)  # one press, one line
