"""Unattended for months: calling on until someone answers, reconnecting by itself, and a session
log that is begun anew when it passes its size limit."""

import re

from kiosk_e2e import BUTTON_CENTRE, RunningKioskCase
from harness import KioskTestCase
from kiosk_e2e import ACCOUNT, IDLE

KEY = r"HKCU\Software\Veltrane\Kiosk"


def set_dword(kiosk, name, value):
    kiosk.reg_add(KEY, name, value)


class ContinueCalling(RunningKioskCase):
    # op3 is online and never answers (the simulator's ring timeout is 10 s); op1 answers.
    settings = {"Continue Calling": 1, "Call to type": 1, "Call to": "op3, op1", "Invite Duration": 5,
                "Attempts count": 3}

    def test_nobody_answers_the_first_operator_the_second_answers(self):
        self.kiosk.click(*BUTTON_CENTRE)
        self.wait_call("call", "op3@demo.veltrane.test")
        self.kiosk.wait_for_log("Continue calling: attempt 1 of 3, ring limit 5 s")
        self.kiosk.wait_for_log("Continue calling: no answer within 5 s, hanging up", timeout=30)
        self.wait_call("hangUp")
        self.wait_call("call", "op1@demo.veltrane.test")
        self.kiosk.wait_for_log('"kiosk7" calling to "op1@demo.veltrane.test"')
        self.kiosk.wait_for_log("Continue calling: attempt 2 of 3, ring limit 5 s")
        self.kiosk.wait_for_log("newState=5 (Conference)")
        self.kiosk.wait_for_log("Continue calling: ended, answered")
        calls = [(t["call"], t.get("args")) for t in self.kiosk.trace() if t.get("call") in ("call", "hangUp")]
        self.assertEqual(calls, [("call", ["op3@demo.veltrane.test"]), ("hangUp", []),
                                 ("call", ["op1@demo.veltrane.test"])])


class Reconnect(RunningKioskCase):
    def setUp(self):
        self.settings = {}
        KioskTestCase.setUp(self)
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        set_dword(self.kiosk, "Reconnect After", 10)
        self.kiosk.start()
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.kiosk.wait_for_trace(lambda t: t.get("event") == "OnAbookUpdate")
        self.settle()

    def test_a_lost_connection_comes_back_by_itself(self):
        logins = len(self.kiosk.wait_for_log("OnLogin: "))
        self.kiosk.inject({"command": "disconnect"})
        self.kiosk.wait_for_log("OnServerDisconnected: ")
        self.kiosk.wait_for_log("Reconnect: attempt 1, no server connection for 10 s: connectToServer(demo.veltrane.test)",
                                timeout=40)
        self.kiosk.wait_for_log("Reconnect: connected and logged in again", timeout=30)
        self.assertEqual(len(self.kiosk.wait_for_log("OnLogin: ")), logins + 1)
        self.assertEqual(len(self.calls("connectToServer")), 2)


class LogSizeLimit(KioskTestCase):
    def test_a_full_log_is_renamed_and_begun_anew(self):
        k = self.kiosk
        k.reset_settings()
        k.set_settings(ACCOUNT)
        set_dword(k, "Log Size Limit", 1)
        log = k.log_path
        old = log.with_name("VeltraneKiosk.exe.old.log")
        log.parent.mkdir(parents=True, exist_ok=True)
        filler = ("00001 - [01.01.2026 00:00:00] filler " + "x" * 60 + "\r\n").encode("cp1252")
        log.write_bytes(filler * (1024 * 1024 // len(filler) + 1))
        size_before = log.stat().st_size
        k.start()
        k._log_offset = 0  # the new file is read from its start
        k.wait_for_log(IDLE, timeout=60)
        self.assertEqual(old.stat().st_size, size_before)
        text = log.read_bytes().decode("cp1252")
        self.assertTrue(text.startswith("\r\n ============================= New session ============================= \r\n"),
                        text[:200])
        self.assertRegex(text.splitlines()[2], r"^00001 - \[")
        self.assertNotIn("filler", text)
