"""Values set by the organisation under SOFTWARE\\Policies\\Veltrane\\Kiosk win over the kiosk's own
key when it starts: the machine's over the user's. The kiosk's own key is left as it was."""

import re

from harness import MACHINE_POLICY, USER_POLICY, KioskTestCase, wait_until
from kiosk_e2e import ACCOUNT, IDLE
import ui


class Policies(KioskTestCase):
    def add_policy(self, key, name, kind, data):
        self.kiosk.reg_add(key, name, data, kind=kind)

    def test_the_kiosk_starts_with_the_policy_values(self):
        k = self.kiosk
        k.remove_policies()
        self.addCleanup(k.remove_policies)
        k.reset_settings()
        k.set_settings(dict(ACCOUNT, Server="nowhere.invalid", Layout=1))

        # The kiosk's own server is wrong: it only reaches the idle state through the policy. A
        # password in a policy key is never used: the simulator would refuse it at login.
        self.add_policy(USER_POLICY, "Server", "REG_SZ", ACCOUNT["Server"])
        self.add_policy(USER_POLICY, "Layout", "REG_DWORD", 6)
        self.add_policy(MACHINE_POLICY, "Layout", "REG_DWORD", 0)
        self.add_policy(MACHINE_POLICY, "Password", "REG_SZ", "not-from-a-policy")

        k.start()
        k.wait_for_log("Settings set by policy: Server, Layout", timeout=60)
        k.wait_for_log(IDLE, timeout=90)
        k.wait_for_log(re.compile(r'setSettings: command=\{"defaultP2PMatrix": 0\}'), timeout=30)
        self.assertEqual(k.terminate(), 0)

        # Nothing was copied into the kiosk's own key.
        self.assertEqual(k.reg_query("Server"), ("REG_SZ", "nowhere.invalid"))
        self.assertEqual(k.reg_query("Layout"), ("REG_DWORD", 1))

    def test_the_configurator_shows_held_settings_without_letting_them_change(self):
        k = self.kiosk
        k.remove_policies()
        self.addCleanup(k.remove_policies)
        k.reset_settings()
        k.set_settings(ACCOUNT)
        self.add_policy(USER_POLICY, "Server", "REG_SZ", ACCOUNT["Server"])
        self.add_policy(USER_POLICY, "Logo image", "REG_SZ", "")
        self.add_policy(MACHINE_POLICY, "Layout", "REG_DWORD", 0)
        self.add_policy(MACHINE_POLICY, "Chat message duration", "REG_DWORD", 7)
        k.start()
        k.wait_for_log(IDLE, timeout=90)
        ui.shortcut_configurator(k)
        ui.wait_for_dialog(k)

        shown = ui.controls(k)
        by_id = {c["id"]: c for c in shown}
        logo = 1400  # the first file row: its edit, "Select..." (+1) and "Clear" (+2)
        held = [ui.TEXT["Server"], ui.TEXT["Logo"], logo + 1, logo + 2, *ui.LAYOUT, ui.TEXT["ChatDuration"], 1150]
        free = [ui.TEXT["User"], ui.TEXT["Password"], logo + 11, logo + 12, ui.CHECK["WriteLog"], *ui.CALL_TO,
                ui.CHECK["ShowChatMessages"], ui.HARDWARE_BUTTON, ui.IDOK]
        for control_id in held:
            self.assertFalse(by_id[control_id]["enabled"], control_id)
        for control_id in free:
            self.assertTrue(by_id[control_id]["enabled"], control_id)
        self.assertEqual(by_id[ui.TEXT["Server"]]["title"], ACCOUNT["Server"])
        self.assertEqual(by_id[ui.TEXT["ChatDuration"]]["title"], "7")

        # The note sits on every page that holds something, and on no other.
        pages = {c["hwnd"]: c["title"] for c in shown if c["class"] == "#32770"}
        noted = sorted(pages[c["parent"]] for c in shown if c["title"] == "Set by your organisation")
        self.assertEqual(noted, sorted([ui.PAGES[0], ui.PAGES[1], ui.PAGES[3], ui.PAGES[4]]))
        ui.show_page(k, 1)
        k.screenshot(k.repo / "build" / "configurator-policy-held.png")

        ui.press_button(k, ui.IDCANCEL)
        wait_until(lambda: ui.dialog(k) is None, 30, "the configurator to close")
        self.assertEqual(k.terminate(), 0)
