"""The kiosk follows the conferencing control by itself: connect, login, address book, state
pictures, login errors, and the incoming traffic it answers."""

import json

from harness import KioskTestCase, wait_until
from kiosk_e2e import (ACCOUNT, BUTTON_PIXEL, IDLE, STATUS_PIXEL, RunningKioskCase, boxes, main_window, press_ok,
                       probe, wait_for_box, wait_for_colour)


class Readiness(RunningKioskCase):
    def test_connects_logs_in_and_asks_for_the_address_book(self):
        order = ["OnXAfterStart: ==============================================",
                 "OnServerConnected: ", "Try login: kiosk7", "OnLogin: ",
                 'setSettings: command={"defaultP2PMatrix": 1}']
        messages = [line.split("] ", 1)[1] for line in self.kiosk.log_lines_since_start() if "] " in line]
        positions = [next(i for i, m in enumerate(messages) if m.startswith(text)) for text in order]
        self.assertEqual(positions, sorted(positions))
        self.assertNotIn("kiosk7-secret", self.kiosk.log_text())

        calls = [(t["call"], t["args"]) for t in self.kiosk.trace() if "call" in t]
        self.assertEqual(calls[:5], [("connectToServer", ["demo.veltrane.test"]),
                                     ("login", ["kiosk7", "<hidden>"]),
                                     ("getContactDetails", ["kiosk7"]),
                                     ("getAbook", []),
                                     ("setSettings", ['{"defaultP2PMatrix": 1}'])])
        wait_for_colour(self.kiosk, STATUS_PIXEL, "green")
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")

    def test_state_outside_the_table_shows_none(self):
        self.kiosk.inject({"command": "setState", "state": 7})
        self.kiosk.wait_for_log("OnXChangeState: prevState=3 (Normal), newState=7 (Unknown)")
        wait_for_colour(self.kiosk, STATUS_PIXEL, "grey")
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "grey")

    def test_incoming_traffic_is_answered(self):
        self.kiosk.inject({"event": "OnInviteReceived", "args": [json.dumps({"peerId": "op3@demo.veltrane.test"})]})
        self.kiosk.wait_for_log('OnInviteReceived: {"peerId": "op3@demo.veltrane.test"}')
        self.wait_call("accept")
        self.kiosk.wait_for_log("newState=5 (Conference)")

        self.kiosk.inject({"event": "OnIncomingChatMessage",
                           "args": ["op1@demo.veltrane.test", "Operator 1", "Hello, kiosk", 0]})
        self.kiosk.wait_for_log('OnIncomingChatMessage: op1@demo.veltrane.test, "Operator 1"; "Hello, kiosk"')

        self.kiosk.inject({"event": "OnIncomingRequestToPodiumAnswered", "args": ["{}"]})
        self.kiosk.inject({"event": "OnRecordRequest", "args": ["{}"]})
        self.wait_call("acceptPodiumInvite")
        self.wait_call("allowRecord")

        self.kiosk.inject({"event": "OnAbookUpdate", "args": ["not json at all"]})
        self.kiosk.inject({"event": "OnXError", "args": [12, "camera busy"]})
        self.kiosk.wait_for_log("OnXError: errorCode=12; camera busy")
        self.assertTrue(self.kiosk.running())


class LoginFailures(KioskTestCase):
    def test_wrong_password_shows_the_box(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings({**ACCOUNT, "Password": "wrong"})
        self.kiosk.start()
        self.kiosk.wait_for_log("OnXLoginError: errorCode=3; ")
        box = wait_for_box(self.kiosk, "Incorrect login or password")
        self.assertEqual(box["title"], "Veltrane Kiosk")
        press_ok(self.kiosk)
        wait_for_colour(self.kiosk, STATUS_PIXEL, "red")  # still connected, not logged in
        self.assertEqual(self.kiosk.terminate(), 0)

    def test_codes_without_a_box(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        self.kiosk.start()
        self.kiosk.wait_for_log(IDLE, timeout=60)
        for code in (0, 9, -1):
            self.kiosk.inject({"event": "OnXLoginError", "args": [code]})
            self.kiosk.wait_for_log(f"OnXLoginError: errorCode={code}; ")
        self.kiosk.inject({"event": "OnXError", "args": [1, "marker"]})
        self.kiosk.wait_for_log("marker")
        self.assertEqual(boxes(self.kiosk), [])

    def test_empty_settings_make_no_connection(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings({"Write log": 1})
        self.kiosk.start()
        self.kiosk.wait_for_log("Empty connect & login info", timeout=60)
        self.kiosk.inject({"event": "OnXError", "args": [0, "marker"]})
        self.kiosk.wait_for_log("marker")
        self.assertEqual([t for t in self.kiosk.trace() if t.get("call") == "connectToServer"], [])


class MinimisedKiosk(RunningKioskCase):
    def test_invitation_restores_the_kiosk_and_is_accepted(self):
        probe(self.kiosk, "minimize", "TfrmKioskMain")
        wait_until(lambda: main_window(self.kiosk)["iconic"], 30, "the kiosk to be minimised")
        self.kiosk.inject({"event": "OnInviteReceived", "args": [json.dumps({"peerId": "op1@demo.veltrane.test"})]})
        self.wait_call("accept")
        self.assertFalse(main_window(self.kiosk)["iconic"])  # restored before accept() was called
