"""The kiosk and its guard in the Windows Event Log. Wine keeps no event log: ReportEventW prints each
event on the program's standard error instead, its type and number on advapi's fixme line and its
strings on the eventlog channel. These tests start the programs with that output on and read it:
a start, a login failure (with the session log off), a call answered and one not answered, a
control that drops to state None without an event, and a guard restart."""

import re

from harness import KioskTestCase, wait_until
from kiosk_e2e import ACCOUNT, BUTTON_CENTRE, BUTTON_PIXEL, IDLE, press_ok, wait_for_box, wait_for_colour
from test_calling_on import set_dword
from test_guard import STARTED, GuardCase

# Only the two channels: everything else stays quiet, as in the other tests.
EVENT_DEBUG = {"WINEDEBUG": "-all,fixme+advapi,+eventlog"}
INFORMATION, WARNING, ERROR = 4, 2, 1  # EVENTLOG_*_TYPE

# 0123:fixme:advapi:ReportEventW (HANDLE,0xTYPE,0xCATEGORY,0xID,SID,0xCOUNT,...): stub
FIXME = re.compile(r"^([0-9a-f]+):fixme:advapi:ReportEventW \([^,]*,0x([0-9a-f]+),0x[0-9a-f]+,0x([0-9a-f]+),[^,]*,"
                   r"0x([0-9a-f]+),")
# 0123:trace:eventlog:ReportEventW L"text" (warn for warnings, err for errors)
STRING = re.compile(r'^([0-9a-f]+):(?:trace|warn|err):eventlog:ReportEventW L"(.*)"\s*$')
SECRET = ACCOUNT["Password"]


def reported(path):
    """The events in a program's output, in order: {"id", "type", "count", "strings"}. An event's
    strings follow its fixme line on the same thread; an empty burst note is left out."""
    try:
        text = path.read_bytes().decode("utf-8", "replace")
    except FileNotFoundError:
        return []
    events, by_thread = [], {}
    for line in text.splitlines():
        m = FIXME.match(line)
        if m:
            event = {"type": int(m.group(2), 16), "id": int(m.group(3), 16), "count": int(m.group(4), 16),
                     "strings": []}
            events.append(event)
            by_thread[m.group(1)] = event
            continue
        m = STRING.match(line)
        if m and m.group(1) in by_thread:
            by_thread[m.group(1)]["strings"].append(m.group(2).replace('\\"', '"').replace("\\\\", "\\"))
    for event in events:
        # The last string is the burst note, empty unless events were held back.
        if len(event["strings"]) == event["count"] and event["strings"] and not event["strings"][-1]:
            event["strings"].pop()
    return events


class EventCase(KioskTestCase):
    def output(self):
        return self.kiosk.workdir / "wine-output.txt"

    def events(self):
        return reported(self.output())

    def wait_event(self, event_id, count=1, timeout=60, where=None):
        """Waits until `count` events with this number were reported; returns them."""
        def found():
            hits = [e for e in reported(where or self.output()) if e["id"] == event_id]
            return hits if len(hits) >= count else None
        return wait_until(found, timeout, f"event {event_id} (x{count}); reported so far: "
                                          f"{[e['id'] for e in reported(where or self.output())]}")

    def start(self, settings, scenario=None, dwords=None):
        """Starts the kiosk with its events printed; `dwords`: values beyond the settings record."""
        self.kiosk.reset_settings()
        self.kiosk.set_settings({**ACCOUNT, **settings})
        for name, value in (dwords or {}).items():
            set_dword(self.kiosk, name, value)
        self.kiosk.start(scenario=scenario, extra_env=EVENT_DEBUG)

    def assert_no_secret(self, where=None):
        for event in reported(where or self.output()):
            for text in event["strings"]:
                self.assertNotIn(SECRET, text, event)


class KioskEvents(EventCase):
    def test_start_and_a_call_answered(self):
        self.start({})
        self.kiosk.wait_for_log(IDLE, timeout=60)
        started = self.wait_event(1000)[0]
        self.assertEqual(started["type"], INFORMATION)
        self.assertEqual(started["count"], 3)  # version, process, the burst note (empty, not printed)
        self.assertRegex(started["strings"][0], r"^\d+\.\d+\.\d+$")
        self.assertRegex(started["strings"][1], r"^\d+$")
        self.assertEqual(self.wait_event(1001)[0]["type"], INFORMATION)
        self.assertEqual(self.wait_event(1002)[0]["strings"], ["kiosk7@demo.veltrane.test"])

        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")
        self.kiosk.click(*BUTTON_CENTRE)
        placed = self.wait_event(1010)[0]
        self.assertEqual(placed["strings"], ["One user", "op1@demo.veltrane.test"])
        answered = self.wait_event(1011)[0]
        self.assertEqual(answered["type"], INFORMATION)
        self.assertEqual(answered["strings"][0], "op1@demo.veltrane.test")
        self.assertGreaterEqual(int(answered["strings"][1]), 0)
        self.kiosk.wait_for_log("newState=5 (Conference)")
        self.assertEqual([e for e in self.events() if e["id"] == 1012], [])
        self.assert_no_secret()
        self.assertEqual(self.kiosk.terminate(), 0)

    def test_a_call_not_answered(self):
        # op3 is online and never answers; the control gives up after the ring timeout.
        self.start({"Call to": "op3"}, scenario={"timings": {"ringTimeout": 2000}})
        self.kiosk.wait_for_log(IDLE, timeout=60)
        wait_for_colour(self.kiosk, BUTTON_PIXEL, "green")
        self.kiosk.click(*BUTTON_CENTRE)
        self.assertEqual(self.wait_event(1010)[0]["strings"], ["One user", "op3@demo.veltrane.test"])
        missed = self.wait_event(1012)[0]
        self.assertEqual(missed["type"], WARNING)
        self.assertEqual(missed["strings"][0], "op3@demo.veltrane.test")
        self.assertGreaterEqual(int(missed["strings"][1]), 1)
        self.assertEqual([e for e in self.events() if e["id"] == 1011], [])
        self.assertEqual(self.kiosk.terminate(), 0)

    def test_a_login_failure_with_the_session_log_off(self):
        self.start({"Password": "wrong", "Write log": 0})
        failed = self.wait_event(1004)[0]
        self.assertEqual(failed["type"], ERROR)
        self.assertEqual(failed["strings"], ["3", "Incorrect login or password"])
        box = self.wait_event(1030)[0]
        self.assertEqual(box["strings"], ["Incorrect login or password"])
        wait_for_box(self.kiosk, "Incorrect login or password")
        press_ok(self.kiosk)
        self.assertEqual(self.kiosk.log_lines_since_start(), [], "the session log is off")
        self.assertNotIn(1002, [e["id"] for e in self.events()])
        self.assertEqual(self.kiosk.terminate(), 0)

    def test_event_log_off(self):
        self.start({}, dwords={"Event Log": 0})
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.kiosk.wait_for_log("setSettings")  # after the login's events would have been reported
        self.assertEqual(self.events(), [])
        self.assertEqual(self.kiosk.terminate(), 0)


class NotReadyFromTheState(EventCase):
    def test_a_control_in_state_none_without_an_event_is_connected_again(self):
        self.start({}, dwords={"Reconnect After": 10})
        self.kiosk.wait_for_log(IDLE, timeout=60)
        self.kiosk.inject({"command": "setState", "state": 0})  # no disconnect, no logout
        self.kiosk.wait_for_log("newState=0 (None)")
        self.kiosk.wait_for_log("Reconnect: attempt 1, the control is in state None for 10 s", timeout=60)
        self.kiosk.wait_for_log("Reconnect: connected and logged in again", timeout=60)
        self.assertEqual(self.kiosk.terminate(), 0)


class GuardEvents(GuardCase, EventCase):
    def sim_env(self):
        return {**super().sim_env(), **EVENT_DEBUG}

    def output(self):
        return self.kiosk.workdir / "guard-output.txt"

    def test_a_killed_kiosk_is_restarted(self):
        self.start_guard()
        first = int(self.wait_guard(STARTED)[0].group(1))
        self.assertEqual(self.wait_event(2001)[0]["strings"], [str(first)])
        self.kiosk_window()
        self.kill(first)
        second = int(self.wait_guard(STARTED, count=2)[1].group(1))
        restarted = self.wait_event(2002)[0]
        self.assertEqual(restarted["type"], WARNING)
        reason, back_off, count = restarted["strings"]
        self.assertRegex(reason, r"^exited with code ")
        self.assertEqual((back_off, count), ("5 s", "1"))
        self.assertEqual(self.wait_event(2001, count=2)[1]["strings"], [str(second)])
