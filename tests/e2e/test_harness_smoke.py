"""The settings tool and the harness's registry access agree with each other and with the kiosk's
storage rules: numbers and flags as REG_DWORD, texts as REG_SZ, the password only protected."""

from harness import KioskTestCase


class SettingsRoundTrip(KioskTestCase):
    def test_values_land_in_the_registry_with_their_types(self):
        self.kiosk.reset_settings()
        self.assertIsNone(self.kiosk.reg_query("Server"))

        secret = "kiosk7-secret"
        self.kiosk.set_settings({"Call to": "op1", "Chat message duration": 15},
                                Server="demo.veltrane.test", User="kiosk7", Password=secret,
                                Write_log=True, Call_to_type=2, Attempts_count=-2)

        cases = [
            ("Server", ("REG_SZ", "demo.veltrane.test")),
            ("User", ("REG_SZ", "kiosk7")),
            ("Call to", ("REG_SZ", "op1")),
            ("Write log", ("REG_DWORD", 1)),
            ("Call to type", ("REG_DWORD", 2)),
            ("Chat message duration", ("REG_DWORD", 15)),
            ("Attempts count", ("REG_DWORD", 0xFFFFFFFE)),
            ("Forced Portrait", ("REG_DWORD", 0)),
        ]
        for name, expected in cases:
            with self.subTest(name=name):
                self.assertEqual(self.kiosk.reg_query(name), expected)

        kind, blob = self.kiosk.reg_query("Password")
        self.assertEqual(kind, "REG_BINARY")
        self.assertNotIn(secret.encode("utf-16-le"), blob)
        self.assertNotIn(secret.encode("ascii"), blob)
        self.assertGreater(len(blob), len(secret) * 2)

        stored = self.kiosk.get_settings()
        self.assertEqual(stored["Password"], "<set>")
        self.assertEqual(stored["Attempts count"], "-2")
        self.assertEqual(stored["Write log"], "1")

    def test_text_beyond_ascii_and_rejected_values(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings({"Manager": "Оператор Zoë", "Password": ""})
        stored = self.kiosk.get_settings()
        self.assertEqual(stored["Manager"], "Оператор Zoë")
        self.assertEqual(stored["Password"], "<empty>")

        for bad in ({"Write log": "maybe"}, {"Layout": "12x"}, {"Call to type": 256}, {"No such value": 1}):
            with self.subTest(bad=bad):
                with self.assertRaises(AssertionError):
                    self.kiosk.set_settings(bad)
        # A rejected command writes nothing, not even the values before the bad one.
        with self.assertRaises(AssertionError):
            self.kiosk.set_settings({"Server": "changed", "Layout": "x"})
        stored = self.kiosk.get_settings()
        self.assertEqual((stored["Server"], stored["Manager"]), ("", "Оператор Zoë"))
