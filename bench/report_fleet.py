#!/usr/bin/env python3
"""A synthetic fleet of kiosk terminals: for each one a folder with the session log as the kiosk
writes it (VeltraneKiosk.exe.log and, after a rotation, VeltraneKiosk.exe.old.log) and the guard's
log (VeltraneKioskGuard.exe.log), for the usage report's benchmark and end-to-end test.

   report_fleet.py --out DIR [--terminals 50] [--days 365] [--start 2025-01-01] [--seed 1]

Deterministic for a seed. What a terminal does follows the kiosk's own lines (core/kiosk, core/guard):
- a day begins with the kiosk's start at opening time (a new session) on most terminals; a few run
  around the clock in one session;
- visitors call more on weekdays and around late morning and mid-afternoon; each call is answered
  (with the conference's participant updates), declined or rung out, hung up by the visitor, or
  finds no operator; some terminals use "Continue calling" and try the next operator;
- operators send chat messages; the connection is lost now and then and comes back after a
  reconnect; once in a while the kiosk crashes and the guard restarts it;
- dates and times in four users' formats (US, German, British, ISO), 12-hour clock for the US;
- the log is rotated at a size limit as the kiosk does: renamed to .old.log and begun anew with
  the separator, its numbering going on.
About 200,000 lines a terminal for a year with the defaults (10 million for 50 terminals)."""
import argparse
import datetime as dt
import os
import random

SEPARATOR = " ============================= New session ============================= "
STATE = ["None", "Connect", "Login", "Normal", "Wait", "Conference", "Close"]
OPERATORS = [f"op{n}@reception.example" for n in range(1, 13)]
NAMES = {op: name for op, name in zip(OPERATORS, ["Ana", "Björn", "Chloé", "Dara", "Émile", "Farah",
                                                   "Goran", "Hana", "Ivo", "Jana", "Kai", "Lía"])}
CHATS = ["Hello, I am coming to the desk", "Please wait a moment", "Thank you for waiting",
         "Your visitor pass is ready", "Lift B is out of order today", "We open at 8 tomorrow"]
ROTATE_BYTES = 16 * 1024 * 1024

# The users' short date and long time formats.
FORMATS = [
    lambda t: f"{t.month}/{t.day}/{t.year} {(t.hour % 12) or 12}:{t.minute:02d}:{t.second:02d} {'PM' if t.hour >= 12 else 'AM'}",
    lambda t: f"{t.day:02d}.{t.month:02d}.{t.year} {t.hour:02d}:{t.minute:02d}:{t.second:02d}",
    lambda t: f"{t.day:02d}/{t.month:02d}/{t.year} {t.hour:02d}:{t.minute:02d}:{t.second:02d}",
    lambda t: f"{t.year}-{t.month:02d}-{t.day:02d} {t.hour:02d}:{t.minute:02d}:{t.second:02d}",
]
# Visitors by hour of the day (relative).
HOURLY = [0, 0, 0, 0, 0, 0, 0.2, 0.6, 1.2, 1.8, 2.2, 2.0, 1.4, 1.5, 1.9, 2.0, 1.6, 1.0, 0.6, 0.3, 0.1, 0, 0, 0]


class Log:
    """One log file pair as the kiosk's SessionLog writes it (CR LF, ANSI code page)."""

    def __init__(self, folder, name, fmt):
        self.path = os.path.join(folder, name + ".log")
        self.old = os.path.join(folder, name + ".old.log")
        self.fmt = fmt
        self.file = open(self.path, "wb")
        self.size = 0
        self.count = 0
        self.lines = 0
        self.separator_written = False
        self._stamp_second = None
        self._stamp = ""

    def new_session(self):
        self.count = 0
        self.separator_written = False

    def write(self, t, message):
        if self.size >= ROTATE_BYTES:
            self.file.close()
            os.replace(self.path, self.old)
            self.file = open(self.path, "wb")
            self.size = 0
            self.separator_written = False
        chunk = b""
        if not self.separator_written:
            chunk = ("\r\n" + SEPARATOR + "\r\n").encode("cp1252")
            self.separator_written = True
            self.lines += 2
        self.count += 1
        if t != self._stamp_second:
            self._stamp_second = t
            self._stamp = self.fmt(t)
        chunk += f"{self.count:05d} - [{self._stamp}] {message}\r\n".encode("cp1252", "replace")
        self.file.write(chunk)
        self.size += len(chunk)
        self.lines += 1

    def close(self):
        self.file.close()


class Terminal:
    def __init__(self, folder, index, rng, start, days):
        self.rng = rng
        self.index = index
        self.start = start
        self.days = days
        self.kiosk = Log(folder, "VeltraneKiosk.exe", FORMATS[index % len(FORMATS)])
        self.guard = Log(folder, "VeltraneKioskGuard.exe", FORMATS[index % len(FORMATS)])
        self.user = f"kiosk{index + 1}"
        self.continue_calling = index % 5 == 4
        self.around_the_clock = index % 7 == 3
        self.busy = 0.6 + 1.2 * rng.random()  # how popular this terminal is
        self.state = 0
        self.pid = 1000 + index

    def log(self, t, message):
        self.kiosk.write(t, message)

    def set_state(self, t, new):
        self.log(t, f"OnXChangeState: prevState={self.state} ({STATE[self.state]}), newState={new} ({STATE[new]})")
        self.state = new

    def start_kiosk(self, t):
        self.kiosk.new_session()
        self.state = 0
        s = lambda k: t + dt.timedelta(seconds=k)
        self.log(s(0), "OnXAfterStart: " + "=" * 46)
        self.set_state(s(0), 1)
        self.log(s(1), '{"server": "reception.example"}'.join(["OnServerConnected: ", ""]))
        self.log(s(1), "Try login: " + self.user)
        self.set_state(s(1), 2)
        self.login(s(2))

    def login(self, t):
        self.log(t, f'OnLogin: {{"event":"onLogin","peerId":"{self.user}@reception.example","peerDn":"Kiosk {self.index + 1}"}}')
        self.log(t, f'OnDetailInfo: {{"event":"onDetailInfo","peerId":"{self.user}@reception.example","status":1}}')
        self.log(t, 'setSettings: command={"defaultP2PMatrix": 0}')
        self.set_state(t, 3)

    def call(self, t):
        rng = self.rng
        s = lambda k: t + dt.timedelta(seconds=k)
        if rng.random() < 0.05:
            self.log(t, f'"{self.user}" call to "": No available operators')
            return t
        ops = rng.sample(OPERATORS, 3)
        attempts = 3 if self.continue_calling else 1
        k = 0
        for n, op in enumerate(ops[:attempts], 1):
            self.log(s(k), f'"{self.user}" calling to "{op}"')
            self.set_state(s(k), 4)
            if self.continue_calling:
                self.log(s(k), f"Continue calling: attempt {n} of {attempts}, ring limit 20 s")
            r = rng.random()
            if r < 0.78:  # answered
                ring = int(rng.lognormvariate(2.2, 0.6))
                k += max(1, ring)
                self.log(s(k), f'OnConferenceCreated: {{"event":"onConferenceCreated","peerId":"{op}","conferenceId":"c{rng.randrange(10**9)}"}}')
                self.set_state(s(k), 5)
                if self.continue_calling:
                    self.log(s(k), "Continue calling: ended, answered")
                talk = int(rng.lognormvariate(5.3, 0.8))
                for p in range(rng.randrange(2, 6)):
                    self.log(s(k + talk * p // 6 + 1), f'OnUpdateParticipantList: {{"participants":["{op}","{self.user}@reception.example"]}}')
                if rng.random() < 0.3:
                    self.log(s(k + talk // 2), f'OnIncomingChatMessage: {op}, "{NAMES[op]}"; "{rng.choice(CHATS)}"')
                k += talk
                self.log(s(k), '{"event":"onConferenceDeleted"}'.join(["OnConferenceDeleted: ", ""]))
                self.set_state(s(k), 3)
                return s(k)
            if r < 0.90 or self.continue_calling:  # declined or rung out
                k += 20 if self.continue_calling else rng.randrange(3, 30)
                if self.continue_calling:
                    self.log(s(k), "Continue calling: no answer within 20 s, hanging up")
                else:
                    self.log(s(k), f'OnRejectReceived: {{"event":"onRejectReceived","peerId":"{op}","reason":"{rng.choice(["noAnswer", "rejected"])}"}}')
                self.set_state(s(k), 3)
                if not self.continue_calling:
                    return s(k)
                continue
            k += rng.randrange(2, 15)  # the visitor gives up
            self.set_state(s(k), 3)
            return s(k)
        self.log(s(k), f'"{self.user}" call to "": No available operators')
        self.log(s(k), "Continue calling: ended, nobody left to call")
        return s(k)

    def outage(self, t):
        rng = self.rng
        self.log(t, 'OnServerDisconnected: {"server": "reception.example"}')
        self.set_state(t, 0)
        gone = rng.randrange(60, 1800)
        waited = 10
        k = 10
        n = 1
        while k < gone:
            self.log(t + dt.timedelta(seconds=k), f"Reconnect: attempt {n}, no server connection for {waited} s: connectToServer(reception.example)")
            waited *= 2
            k += waited
            n += 1
        back = t + dt.timedelta(seconds=k)
        self.set_state(back, 1)
        self.log(back, 'OnServerConnected: {"server": "reception.example"}')
        self.set_state(back, 2)
        self.login(back + dt.timedelta(seconds=1))
        self.log(back + dt.timedelta(seconds=1), "Reconnect: connected and logged in again")
        return back

    def crash(self, t):
        """The kiosk crashes; the guard sees it gone, restarts it, and a new session begins."""
        self.log(t, f"Unhandled exception 0xC0000005; crash dump written to C:\\Users\\kiosk\\AppData\\Roaming\\Veltrane\\Veltrane SDK for Windows\\dumps\\VeltraneKiosk-{self.pid}.dmp")
        s = lambda k: t + dt.timedelta(seconds=k)
        self.guard.write(s(1), f"Kiosk process {self.pid} ended with exit code 0xC0000005")
        self.guard.write(s(4), f"The kiosk window (process {self.pid}) is gone; restart in 5 s unless it comes back")
        self.guard.write(s(9), "The kiosk has been gone for 5 s: restarting it (restart 1 in a row)")
        self.pid += 7
        self.guard.write(s(9), f"Kiosk started, process {self.pid}")
        self.start_kiosk(s(11))
        self.guard.write(s(12), f"Kiosk window found, process {self.pid}")
        return s(12)

    def day(self, date):
        rng = self.rng
        weekday = date.weekday()
        opening = dt.datetime.combine(date, dt.time(7, rng.randrange(0, 10), rng.randrange(60)))
        if not self.around_the_clock or date == self.start:
            self.guard.new_session()
            self.guard.write(opening - dt.timedelta(seconds=5), f"Guard started, kiosk C:\\Program Files\\Veltrane\\Kiosk\\VeltraneKiosk.exe, hang timeout 60 s")
            self.guard.write(opening - dt.timedelta(seconds=5), "No kiosk is running: starting it")
            self.pid += 11
            self.guard.write(opening - dt.timedelta(seconds=4), f"Kiosk started, process {self.pid}")
            self.start_kiosk(opening)
            self.guard.write(opening + dt.timedelta(seconds=2), f"Kiosk window found, process {self.pid}")
        closing = dt.datetime.combine(date, dt.time(20, 0))
        events = []
        scale = self.busy * (1.0 if weekday < 5 else 0.35)
        for hour, weight in enumerate(HOURLY):
            for _ in range(_poisson(rng, 4.3 * weight * scale)):
                events.append((dt.datetime.combine(date, dt.time(hour, rng.randrange(60), rng.randrange(60))), "call"))
            for _ in range(_poisson(rng, 3.0 * weight * scale)):
                events.append((dt.datetime.combine(date, dt.time(hour, rng.randrange(60), rng.randrange(60))), "chat"))
        if rng.random() < 0.04:
            events.append((dt.datetime.combine(date, dt.time(rng.randrange(8, 19), rng.randrange(60))), "outage"))
        if rng.random() < 0.02:
            events.append((dt.datetime.combine(date, dt.time(rng.randrange(8, 19), rng.randrange(60))), "crash"))
        events.sort()
        free = opening + dt.timedelta(seconds=5)
        for t, what in events:
            if t < free or t >= closing:
                continue
            if what == "call":
                free = self.call(t) + dt.timedelta(seconds=1)
            elif what == "chat":
                op = rng.choice(OPERATORS)
                text = rng.choice(CHATS)
                self.log(t, f'OnIncomingChatMessage: {op}, "{NAMES[op]}"; "{text}"')
                if rng.random() < 0.1:
                    self.kiosk.file.write(b"      | " + text.encode() + b"\r\n")
            elif what == "outage":
                free = self.outage(t) + dt.timedelta(seconds=5)
            else:
                free = self.crash(t) + dt.timedelta(seconds=5)
        if self.around_the_clock:
            self.log(dt.datetime.combine(date, dt.time(23, 59, 59)), "OnHardwareChanged: {}")

    def run(self):
        for d in range(self.days):
            self.day(self.start + dt.timedelta(days=d))
        self.kiosk.close()
        self.guard.close()
        return self.kiosk.lines + self.guard.lines


def _poisson(rng, mean):
    # Knuth's method; the means here are small.
    if mean <= 0:
        return 0
    import math
    limit, k, p = math.exp(-mean), 0, 1.0
    while True:
        p *= rng.random()
        if p <= limit:
            return k
        k += 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", required=True)
    ap.add_argument("--terminals", type=int, default=50)
    ap.add_argument("--days", type=int, default=365)
    ap.add_argument("--start", default="2025-01-01")
    ap.add_argument("--seed", type=int, default=1)
    args = ap.parse_args()
    start = dt.date.fromisoformat(args.start)
    total = 0
    for i in range(args.terminals):
        folder = os.path.join(args.out, f"terminal-{i + 1:02d}")
        os.makedirs(folder, exist_ok=True)
        total += Terminal(folder, i, random.Random(args.seed * 1000 + i), start, args.days).run()
    print(f"{args.terminals} terminals, {args.days} days, {total} lines in {args.out}")


if __name__ == "__main__":
    main()
