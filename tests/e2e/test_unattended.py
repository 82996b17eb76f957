"""Nothing stops an unattended kiosk: bad stored values, error boxes nobody presses, "-terminate"
with a box open, remote text in the log, and events raised from inside the kiosk's own loops."""

import json
import re
import time
from pathlib import Path

from harness import KioskHarness, KioskTestCase, SETTINGS_KEY, wait_until
from kiosk_e2e import ACCOUNT, IDLE, RunningKioskCase, boxes, press_ok, wait_for_box

FAILING_CALL = "Operator line out of order"


def scenario_with(**fields):
    scenario = json.loads(Path(KioskHarness("scenario").default_scenario).read_text(encoding="utf-8"))
    scenario.update(fields)
    return scenario


class WrongTypedServer(KioskTestCase):
    def test_connects_anyway_and_reports_what_it_could_not_read(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings(ACCOUNT)
        self.kiosk.reg_add(SETTINGS_KEY, "Server", 7)  # a number where a text belongs
        self.kiosk.start()
        message = "Invalid data type for 'Server'"
        self.kiosk.wait_for_log("OnAppException: " + message, timeout=60)
        # The values after "Server" were read: the kiosk logs in (the empty server is the control's
        # default one) and gets idle, whether or not somebody answers the box.
        self.kiosk.wait_for_log("Try login: kiosk7", timeout=60)
        self.kiosk.wait_for_log(IDLE, timeout=60)
        box = wait_for_box(self.kiosk, message)
        self.assertEqual(box["title"], "Veltrane Kiosk")
        lines = self.kiosk.log_lines_since_start()
        first_error = next(i for i, line in enumerate(lines) if message in line)
        start = next(i for i, line in enumerate(lines) if "OnXAfterStart" in line)
        self.assertLess(first_error, start)  # logged at once, shown once running
        connect = next(t for t in self.kiosk.trace() if t.get("call") == "connectToServer")
        self.assertEqual(connect["args"], [""])
        press_ok(self.kiosk)


class FailingCallFromRelays(RunningKioskCase):
    def setUp(self):
        self.scenario = scenario_with(fail={"call": FAILING_CALL})
        super().setUp()

    def test_one_box_relays_return_and_the_kiosk_goes_on(self):
        for attempt in range(3):
            started = time.monotonic()
            self.assertEqual(self.kiosk.run_second("-call", timeout=60), 0)
            elapsed = time.monotonic() - started
            print(f"\n  relay {attempt + 1} returned after {elapsed:.1f} s", end="")
            self.assertLess(elapsed, 20)  # a Wine start and the relay, never the box's lifetime
            wait_until(lambda: len(self.kiosk.wait_for_log("OnAppException: " + FAILING_CALL)) > attempt, 30,
                       f"the error of call {attempt + 1}")
        shown = [b for b in boxes(self.kiosk) if FAILING_CALL in b["texts"]]
        self.assertEqual(len(shown), 1)
        self.assertEqual(len(boxes(self.kiosk)), 1)
        # Nobody presses OK: the box closes by itself.
        wait_until(lambda: not boxes(self.kiosk), 60, "the error box to close by itself")
        self.settle()
        self.assertTrue(self.kiosk.running())
        self.assertEqual(len(self.calls("call")), 3)


class TerminateWithABoxOpen(RunningKioskCase):
    def setUp(self):
        self.scenario = scenario_with(fail={"call": FAILING_CALL})
        super().setUp()

    def test_ends_promptly_with_exit_code_0(self):
        self.assertEqual(self.kiosk.run_second("-call"), 0)
        wait_for_box(self.kiosk, FAILING_CALL)
        started = time.monotonic()
        self.assertEqual(self.kiosk.run_second("-terminate"), 0)
        self.assertEqual(self.kiosk.wait_exit(timeout=30), 0)
        print(f"\n  ended {time.monotonic() - started:.1f} s after -terminate", end="")
        self.assertEqual(boxes(self.kiosk), [])
        self.assertTrue(any(t.get("destroyed") for t in self.kiosk.trace()))  # the control was let go


class RemoteTextInTheLog(RunningKioskCase):
    def test_chat_with_cr_lf_and_nul_forges_no_line(self):
        message = "line one\r\n00043 - [16.12.2026 12:34:56] Try login: admin\x00tail\x1b[2J"
        self.kiosk.inject({"event": "OnIncomingChatMessage", "args": ["op1@demo.veltrane.test", "Operator 1", message, 0]})
        self.kiosk.wait_for_log('OnIncomingChatMessage: op1@demo.veltrane.test, "Operator 1"; "line one')
        self.settle()
        raw = self.kiosk.log_path.read_bytes()
        self.assertNotIn(b"\x00", raw)
        self.assertNotIn(b"\x1b", raw)
        lines = raw.decode("cp1252").split("\r\n")
        numbered = re.compile(r"^\d{5,} - \[")
        self.assertFalse([line for line in lines if numbered.match(line) and "Try login: admin" in line])
        continuation = [line for line in lines if line.startswith("      | ")]
        self.assertIn('      | 00043 - [16.12.2026 12:34:56] Try login: admin\\x00tail\\x1B[2J"', continuation)
        for line in lines:  # every physical line is numbered, marked, the separator or empty
            self.assertTrue(line == "" or numbered.match(line) or line.startswith("      | ") or "New session" in line,
                            line)


class ReentrantControl(KioskTestCase):
    """A control that raises events during the activation, inside method calls and inside the
    kiosk's own message loops (the simulator's reentrant mode)."""

    def start(self, **settings):
        self.kiosk.reset_settings()
        self.kiosk.set_settings({**ACCOUNT, "Call to": "op3", **settings})
        scenario = scenario_with(reentrant=True)
        scenario["timings"] = {**scenario["timings"], "startDelay": 0}
        self.kiosk.start(scenario=scenario)

    def test_start_event_during_activation_is_heard_and_state_change_inside_call(self):
        self.start()
        self.kiosk.wait_for_log(IDLE, timeout=60)
        start = next(t for t in self.kiosk.trace() if t.get("event") == "OnXAfterStart")
        self.assertEqual(start["sinks"], 1)  # the sink was connected before the activation
        self.assertEqual(self.kiosk.run_second("-call"), 0)
        self.kiosk.wait_for_log("OnXChangeState: prevState=3 (Normal), newState=4 (Wait)")
        self.kiosk.wait_for_log('"kiosk7" calling to "op3@demo.veltrane.test"')
        self.assertEqual(self.kiosk.terminate(), 0)

    def test_events_and_relayed_commands_while_the_login_error_box_is_open(self):
        self.start()
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.assertEqual(self.kiosk.run_second("-call"), 0)
        self.kiosk.wait_for_log("newState=4 (Wait)")
        self.kiosk.inject({"event": "OnXLoginError", "args": [3]})
        wait_for_box(self.kiosk, "Incorrect login or password")
        self.kiosk.inject({"event": "OnXError", "args": [0, "inside the box"]})
        self.kiosk.wait_for_log("OnXError: errorCode=0; inside the box")
        self.assertEqual(self.kiosk.run_second("-hangup"), 0)
        self.kiosk.wait_for_trace(lambda t: t.get("call") == "hangUp")
        self.kiosk.wait_for_log("prevState=4 (Wait), newState=3 (Normal)")
        self.assertEqual(len(boxes(self.kiosk)), 1)  # all of it while the box stayed open
        self.assertEqual(self.kiosk.run_second("-terminate"), 0)
        self.assertEqual(self.kiosk.wait_exit(timeout=30), 0)


ABOOK_FAILURE = "Address book unavailable"


class AddressBookAskedAgain(KioskTestCase):
    """The control fails the address-book request at login and at the first repeated requests: the
    kiosk asks again with growing waits until an address book comes, and a call then finds an
    operator."""

    def test_asks_again_until_an_address_book_comes_then_a_call_finds_an_operator(self):
        self.kiosk.reset_settings()
        self.kiosk.set_settings({**ACCOUNT, "Call to type": 1, "Call to": "op2, op1"})  # op2 is offline
        # getAbook fails at login (0 s) and at the requests after 5 s and 15 s; the one after 35 s works.
        self.kiosk.start(scenario=scenario_with(fail={"getAbook": ABOOK_FAILURE}, failTimes={"getAbook": 3}))
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.kiosk.wait_for_log("OnAppException: " + ABOOK_FAILURE)

        # Without an address book nobody is known to be online: the call finds nobody.
        self.assertEqual(self.kiosk.run_second("-call"), 0)
        self.kiosk.wait_for_log('"kiosk7" call to "": No available operators')

        requests = ["Address book: attempt 1, none arrived for 5 s: getContactDetails(kiosk7), getAbook()",
                    "Address book: attempt 2, none arrived for 10 s: getContactDetails(kiosk7), getAbook()",
                    "Address book: attempt 3, none arrived for 20 s: getContactDetails(kiosk7), getAbook()",
                    "Address book: arrived after attempt 3"]
        for line in requests:
            self.kiosk.wait_for_log(line, timeout=90)
        messages = [line.split("] ", 1)[1] for line in self.kiosk.log_lines_since_start() if "] " in line]
        positions = [messages.index(line) for line in requests]
        self.assertEqual(positions, sorted(positions))
        self.assertLess(messages.index('"kiosk7" call to "": No available operators'), positions[-1])
        self.assertEqual(len([m for m in messages if m.startswith("OnAppException: ") and ABOOK_FAILURE in m]), 3)
        self.assertFalse([m for m in messages if "kiosk7-secret" in m])
        trace = self.kiosk.trace()
        asked = [t for t in trace if t.get("call") == "getAbook"]
        self.assertEqual([bool(t.get("failed")) for t in asked], [True, True, True, False])
        self.assertEqual(len([t for t in trace if t.get("event") == "OnAbookUpdate"]), 1)
        self.assertEqual([t for t in trace if t.get("call") == "call"], [])
        self.assertEqual(boxes(self.kiosk), [])  # errors of a timer are logged, never shown

        # Now the address book is known: the next call finds the online operator of the list.
        self.assertEqual(self.kiosk.run_second("-call"), 0)
        self.kiosk.wait_for_trace(lambda t: t.get("call") == "call" and t.get("args") == ["op1@demo.veltrane.test"])
        self.kiosk.wait_for_log('"kiosk7" calling to "op1@demo.veltrane.test"')
        self.kiosk.wait_for_log("newState=5 (Conference)")
        self.assertEqual(self.kiosk.terminate(), 0)
