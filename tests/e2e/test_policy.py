"""Values set by the organisation under SOFTWARE\\Policies\\Veltrane\\Kiosk win over the kiosk's own
key when it starts: the machine's over the user's. The kiosk's own key is left as it was."""

import re

from harness import KioskTestCase
from kiosk_e2e import ACCOUNT, IDLE

USER_POLICY = r"HKCU\Software\Policies\Veltrane\Kiosk"
MACHINE_POLICY = r"HKLM\Software\Policies\Veltrane\Kiosk"


class Policies(KioskTestCase):
    def add_policy(self, key, name, kind, data):
        result = self.kiosk._wine("reg", "add", key, "/v", name, "/t", kind, "/d", str(data), "/f")
        self.assertEqual(result.returncode, 0, f"reg add {key} {name}")

    def remove_policies(self):
        for key in (USER_POLICY, MACHINE_POLICY):
            self.kiosk._wine("reg", "delete", key, "/f")

    def test_the_kiosk_starts_with_the_policy_values(self):
        k = self.kiosk
        self.remove_policies()
        self.addCleanup(self.remove_policies)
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
