"""Calling an operator from the button, from a relayed command and at a start with -call."""

import json
from pathlib import Path

from harness import KioskHarness, wait_until
from kiosk_e2e import BUTTON_CENTRE, BUTTON_PIXEL, RunningKioskCase, press_ok, wait_for_box, wait_for_colour


class CallButton(RunningKioskCase):
    settings = {"Notify manager": 1, "Manager": "manager"}

    def test_touch_calls_then_hangs_up(self):
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")
        self.kiosk.click(*BUTTON_CENTRE)
        self.wait_call("call", "op1@demo.veltrane.test")
        self.kiosk.wait_for_log('"kiosk7" calling to "op1@demo.veltrane.test"')
        self.kiosk.wait_for_log("newState=4 (Wait)")
        # The notice went to the manager by chat before the call.
        trace = self.kiosk.trace()
        chat = next(i for i, t in enumerate(trace) if t.get("call") == "sendMessage")
        call = next(i for i, t in enumerate(trace) if t.get("call") == "call")
        self.assertLess(chat, call)
        self.assertEqual(trace[chat]["args"],
                         ["manager@demo.veltrane.test", '"kiosk7" calling to "op1@demo.veltrane.test"'])

        self.kiosk.wait_for_log("newState=5 (Conference)")
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "red")
        self.kiosk.click(*BUTTON_CENTRE)
        self.wait_call("hangUp")
        self.kiosk.wait_for_log("prevState=5 (Conference), newState=3 (Normal)")
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")


class RingingCall(RunningKioskCase):
    settings = {"Call to": "op3"}  # online, never answers
    # The call rings until the test hangs up: with the usual ring timeout (10 s) a busy machine can
    # reach the timeout before the second touch, which then starts a new call instead.
    scenario = {"timings": {"ringTimeout": 3_600_000}}

    def test_calling_picture_while_it_rings(self):
        self.kiosk.click(*BUTTON_CENTRE)
        self.kiosk.wait_for_log("newState=4 (Wait)")
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "amber")
        self.kiosk.click(*BUTTON_CENTRE)  # hangs up while it rings
        self.wait_call("hangUp")
        self.kiosk.wait_for_log("prevState=4 (Wait), newState=3 (Normal)")

    def test_quick_second_touch_is_a_second_press(self):
        # Two touches within the double-click time are two presses, not one double click.
        self.kiosk.click(*BUTTON_CENTRE)
        self.kiosk.wait_for_log("newState=4 (Wait)")
        self.kiosk.click(*BUTTON_CENTRE)
        self.wait_call("hangUp")
        self.kiosk.wait_for_log("prevState=4 (Wait), newState=3 (Normal)")


class RelayedCommands(RunningKioskCase):
    def test_call_and_hangup_from_a_second_start(self):
        self.assertEqual(self.kiosk.run_second("-hangup"), 0)  # idle: ignored
        self.assertEqual(self.calls("hangUp"), [])
        self.assertEqual(self.kiosk.run_second("-CALL"), 0)
        self.wait_call("call", "op1@demo.veltrane.test")
        self.kiosk.wait_for_log("newState=5 (Conference)")
        self.assertEqual(self.kiosk.run_second("-call"), 0)  # in a conference: ignored
        self.assertEqual(self.kiosk.run_second("-hangup"), 0)
        self.wait_call("hangUp")
        self.kiosk.wait_for_log("prevState=5 (Conference), newState=3 (Normal)")
        self.assertEqual(len(self.calls("call")), 1)


class RandomOperator(RunningKioskCase):
    settings = {"Call to type": 2}

    def test_random_choice_among_online_contacts(self):
        self.kiosk.click(*BUTTON_CENTRE)
        self.kiosk.wait_for_log("Call random by AB: all users=4, online=3")
        self.kiosk.wait_for_log("Online users: op1@demo.veltrane.test, op3@demo.veltrane.test, manager@demo.veltrane.test")
        self.kiosk.wait_for_log("Random: ")
        called = self.wait_call("call")["args"][0]
        self.assertIn(called, {"op1@demo.veltrane.test", "op3@demo.veltrane.test", "manager@demo.veltrane.test"})


class StartedWithCall(RunningKioskCase):
    start_args = ("-call",)

    def test_calls_once_on_the_first_address_book(self):
        self.wait_call("call", "op1@demo.veltrane.test")
        self.kiosk.inject({"command": "setStatus", "peerId": "op2@demo.veltrane.test", "status": 1})
        wait_until(lambda: len([t for t in self.kiosk.trace() if t.get("event") == "OnAbookUpdate"]) >= 2, 30,
                   "a second address-book update")
        self.settle()
        self.assertEqual(len(self.calls("call")), 1)


class FailingCall(RunningKioskCase):
    scenario_fail = {"call": "Operator line out of order"}

    def setUp(self):
        scenario = json.loads(Path(KioskHarness("scenario").default_scenario).read_text(encoding="utf-8"))
        scenario["fail"] = self.scenario_fail
        self.scenario = scenario
        super().setUp()

    def test_error_from_the_button_is_logged_shown_and_survived(self):
        self.kiosk.click(*BUTTON_CENTRE)
        self.kiosk.wait_for_log("OnAppException: Operator line out of order")
        box = wait_for_box(self.kiosk, "Operator line out of order")
        self.assertEqual(box["title"], "Veltrane Kiosk")
        press_ok(self.kiosk)
        self.settle()
        self.assertTrue(self.kiosk.running())
