"""Chat flood soak: 1,000 chat messages through the simulator, far faster than they fade, then
idle. Prints the kiosk's handles (from the system handle table), windows and committed bytes
before and after, the most message windows seen at once, and fails when a message window is left
or a figure has not come back to within a few of where it started.

Run through scripts/chat-soak (it provides the Wine prefix, the simulator and a display)."""

import json
import sys
import time

from harness import HarnessError, KioskHarness, wait_until
from kiosk_e2e import ACCOUNT, IDLE, probe, top_windows

MESSAGES = 1000
HANDLE_SLACK, WINDOW_SLACK, COMMITTED_SLACK = 8, 0, 4 << 20


def figures(kiosk, pid):
    out = probe(kiosk, "figures", str(pid)).stdout.decode("utf-8", "replace")
    result = json.loads(next(line for line in out.splitlines() if line.startswith("{")))
    if not result["committed"]:
        # Wine answers nothing for another process's memory counters: the private (anonymous)
        # memory of the kiosk's Unix process stands in for its committed bytes.
        try:
            status = open(f"/proc/{kiosk.pid}/status", encoding="ascii").read()
            kib = next(int(line.split()[1]) for line in status.splitlines() if line.startswith("RssAnon:"))
            result["committed"] = kib * 1024
            result["committed_from"] = "RssAnon"
        except (OSError, StopIteration, ValueError):
            pass
    return result


def message_windows(kiosk):
    return [w for w in top_windows(kiosk) if w["class"] == "TfrmMessage"]


def main():
    kiosk = KioskHarness("chat-soak")
    try:
        kiosk.reset_settings()
        kiosk.set_settings({**ACCOUNT, "Chat message duration": 1})
        kiosk.start()
        kiosk.wait_for_log(IDLE, timeout=90)
        main_window = wait_until(lambda: next((w for w in top_windows(kiosk) if w["class"] == "TfrmKioskMain"), None),
                                 30, "the main window")
        pid = main_window["pid"]
        # One message first, so that the first window's one-time costs (class, fonts) are paid.
        kiosk.inject({"event": "OnIncomingChatMessage", "args": ["op1@demo.veltrane.test", "Op", "warm-up", 0]})
        wait_until(lambda: message_windows(kiosk), 30, "the warm-up message")
        wait_until(lambda: not message_windows(kiosk), 30, "the warm-up message to go")
        time.sleep(2)
        before = figures(kiosk, pid)
        print(f"before: {before}", flush=True)

        started = time.monotonic()
        for i in range(MESSAGES):
            kiosk.inject({"event": "OnIncomingChatMessage",
                          "args": ["op1@demo.veltrane.test", "Op", f"flood {i} & more", 0]})
        most = 0
        def all_logged():
            nonlocal most
            most = max(most, len(message_windows(kiosk)))
            return sum(1 for line in kiosk.log_lines_since_start() if '"flood ' in line) >= MESSAGES
        wait_until(all_logged, 600, f"{MESSAGES} chat log lines")
        flooded = time.monotonic() - started
        print(f"{MESSAGES} messages handled in {flooded:.1f} s ({MESSAGES / flooded:.0f} a second); "
              f"most message windows seen at once: {most}", flush=True)
        wait_until(lambda: not message_windows(kiosk), 60, "every message window to go")
        time.sleep(3)  # idle
        after = figures(kiosk, pid)
        print(f"after:  {after}", flush=True)
        left = message_windows(kiosk)
        problems = []
        if left:
            problems.append(f"{len(left)} TfrmMessage windows left")
        if most > 6:
            problems.append(f"{most} message windows at once (bound 6)")
        if after["handles"] - before["handles"] > HANDLE_SLACK:
            problems.append(f"handles grew by {after['handles'] - before['handles']}")
        if after["windows"] - before["windows"] > WINDOW_SLACK:
            problems.append(f"windows grew by {after['windows'] - before['windows']}")
        if after["committed"] - before["committed"] > COMMITTED_SLACK:
            problems.append(f"committed memory grew by {(after['committed'] - before['committed']) / 1024:.0f} KiB")
        print("differences: handles %+d, windows %+d, committed %+.0f KiB" % (
            after["handles"] - before["handles"], after["windows"] - before["windows"],
            (after["committed"] - before["committed"]) / 1024))
        if problems:
            print("FAILED: " + "; ".join(problems))
            return 1
        print("OK")
        return 0
    except HarnessError as e:
        print(f"FAILED: {e}")
        return 1
    finally:
        kiosk.close()


if __name__ == "__main__":
    sys.exit(main())
