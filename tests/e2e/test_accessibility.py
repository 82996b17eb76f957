"""A screen reader and keys: the main window read and its call button invoked from another process
through Active Accessibility, as a screen reader does, and Enter or Space on the window doing what
a touch does."""

import json
import subprocess

from harness import HarnessError, wait_until
from kiosk_e2e import BUTTON_CENTRE, RunningKioskCase, probe, probe_exe

MAIN = "TfrmKioskMain"
ROLE_CLIENT, ROLE_PUSHBUTTON, ROLE_STATICTEXT = 0x0A, 0x2B, 0x29
STATE_UNAVAILABLE = 0x1
VK_RETURN, VK_SPACE = 0x0D, 0x20


def reader(kiosk, *args):
    """The probe's reader mode: its JSON lines and exit code."""
    result = probe(kiosk, "reader", MAIN, *args)
    lines = [json.loads(line) for line in result.stdout.decode("utf-8", "replace").splitlines()
             if line.startswith("{")]
    return lines, result.returncode


class ReaderTree(RunningKioskCase):
    # The call rings until the test is done: the button's name stays "Hang up" meanwhile.
    scenario = {"timings": {"ringTimeout": 3_600_000}}
    settings = {"Call to": "op3"}  # online, never answers

    def test_tree_read_and_button_invoked_from_another_process(self):
        lines, code = reader(self.kiosk)
        self.assertEqual(code, 0, lines)
        tree = lines[0]
        self.assertEqual((tree["tree"]["role"], tree["tree"]["name"]), (ROLE_CLIENT, "Veltrane Kiosk"))
        self.assertEqual(tree["count"], 2)
        self.assertEqual(tree["enumerated"], [1, 2])
        button, state = tree["children"]
        self.assertEqual((button["role"], button["name"], button["defaultAction"]),
                         (ROLE_PUSHBUTTON, "Call an operator", "Press"))
        self.assertEqual(button["state"] & STATE_UNAVAILABLE, 0)
        self.assertEqual((state["role"], state["name"], state["value"]), (ROLE_STATICTEXT, "Ready", "Ready"))
        # The button lies where it is drawn: a touch there is a touch of it.
        left, top, width, height = button["location"]
        self.assertTrue(left <= BUTTON_CENTRE[0] < left + width and top <= BUTTON_CENTRE[1] < top + height,
                        button["location"])

        # Invoked as a reader does: the call is placed, and the new name is announced.
        lines, code = reader(self.kiosk, "invoke", "until", "Hang up", "30")
        self.assertEqual(lines[1], {"invoked": "0x00000000"})
        self.assertEqual(lines[-1]["name"], "Hang up")
        self.assertEqual(code, 0, f"no name-change event for the button: {lines}")
        self.assertIn({"event": "namechange", "child": 1}, [{k: e.get(k) for k in ("event", "child")} for e in lines])
        self.wait_call("call", "op3@demo.veltrane.test")
        self.kiosk.wait_for_log('"kiosk7" calling to "op3@demo.veltrane.test"')
        lines, _ = reader(self.kiosk)
        self.assertEqual([c["name"] for c in lines[0]["children"]], ["Hang up", "Calling an operator"])

        # Invoked again while it rings: hangs up, as a touch does, and the kiosk is idle again.
        lines, code = reader(self.kiosk, "invoke", "until", "Call an operator", "30")
        self.assertEqual(code, 0, lines)
        self.wait_call("hangUp")
        self.kiosk.wait_for_log("prevState=4 (Wait), newState=3 (Normal)")
        self.assertEqual(len(self.calls("call")), 1)

    def test_object_held_across_the_kiosk_end_fails_without_harm(self):
        # A reader keeps the object while the kiosk ends: its late call fails, the kiosk ends in
        # order, and the reader goes on.
        out = self.kiosk.workdir / "held-reader.jsonl"
        with open(out, "wb") as sink:
            proc = subprocess.Popen(["wine", str(probe_exe()), "reader", MAIN, "afterwards", "60"],
                                    env=self.kiosk.env(), stdin=subprocess.DEVNULL, stdout=sink,
                                    stderr=subprocess.DEVNULL)
            try:
                def first_line():
                    text = out.read_text(encoding="utf-8", errors="replace")
                    return text.splitlines()[0] if "\n" in text else None
                wait_until(first_line, 60, "the reader's first look")
                self.kiosk.terminate()
                proc.wait(timeout=90)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait(timeout=30)
        lines = [json.loads(line) for line in out.read_text(encoding="utf-8").splitlines() if line.startswith("{")]
        self.assertEqual(proc.returncode, 0, lines)
        late = lines[-1]
        self.assertTrue(late["windowGone"], late)
        self.assertGreaterEqual(int(late["afterwards"], 16), 0x80000000, late)  # a failure, not an answer


class Keys(RunningKioskCase):
    scenario = {"timings": {"ringTimeout": 3_600_000}}
    settings = {"Call to": "op3"}  # online, never answers

    def focus_main(self):
        window = self.kiosk.wait_for_window(title="^Veltrane Kiosk$")
        self.kiosk._xdotool("windowfocus", "--sync", window, check=False)

    def test_enter_calls_and_space_hangs_up_as_touches_do(self):
        rows = [  # key, what the press does, the state it leads to
            ("Return", "call", "prevState=3 (Normal), newState=4 (Wait)"),
            ("space", "hangUp", "prevState=4 (Wait), newState=3 (Normal)"),
            ("space", "call", "prevState=3 (Normal), newState=4 (Wait)"),
            ("Return", "hangUp", "prevState=4 (Wait), newState=3 (Normal)"),
        ]
        done = {"call": 0, "hangUp": 0}
        for key, method, line in rows:
            with self.subTest(key=key, method=method):
                done[method] += 1
                self.focus_main()
                self.kiosk._xdotool("key", "--clearmodifiers", key)
                wait_until(lambda m=method: len(self.calls(m)) >= done[m], 30, f"{method} number {done[method]}")
                # The n-th call leads to the n-th such change, and so does the n-th hang-up.
                wait_until(lambda n=done[method], text=line:
                           sum(text in s for s in self.kiosk.log_lines_since_start()) >= n, 30, line)
        self.settle()
        self.assertEqual((len(self.calls("call")), len(self.calls("hangUp"))), (2, 2))

    def test_held_key_and_chords_place_one_call_or_none(self):
        # Ctrl+Enter and Ctrl+Space are no touches.
        self.focus_main()
        self.kiosk._xdotool("key", "--clearmodifiers", "ctrl+Return")
        self.kiosk._xdotool("key", "--clearmodifiers", "ctrl+space")
        self.settle()
        self.assertEqual(self.calls("call"), [])
        # A held Enter: one press and its repeats, all queued before the call's first state event;
        # were the repeats presses, they would place more calls (or hang the call up once it rings).
        if probe(self.kiosk, "keys", MAIN, str(VK_RETURN), "12").returncode != 0:
            raise HarnessError("no kiosk window for the keys")
        self.wait_call("call", "op3@demo.veltrane.test")
        self.settle()
        self.assertEqual(len(self.calls("call")), 1)
        self.assertEqual(self.calls("hangUp"), [])
        self.kiosk.wait_for_log("newState=4 (Wait)")
        # The touch still works beside the keys.
        self.kiosk.click(*BUTTON_CENTRE)
        self.wait_call("hangUp")
