#!/usr/bin/env python3
"""KioskReport over a synthetic fleet (bench/report_fleet.py: a year of 50 terminals, about 10
million lines), side by side with `wc -l` over the same files as the reference for reading them.

   report_bench.py --report PATH/KioskReport [--work DIR] [--rounds 3] [--terminals 50] [--days 365]

The fleet is made once in DIR/fleet (again when the generator or its arguments change). Each round
runs `wc -l` and the report, in an order rotated from round to round; printed are the medians of
wall time, lines per second and peak resident memory (each program's own, from wait4), and the
report's time as a ratio to wc's. The figure to meet: under 10 s for the whole fleet."""
import argparse
import hashlib
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent


def run(argv):
    """Wall seconds, CPU seconds (user + system) and peak RSS (MB) of one program run, its output
    discarded. On a machine shared with other work the CPU time is the steadier figure."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    seconds = time.perf_counter() - start
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv[0]} failed ({status}): {err[-2000:]}")
    return seconds, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, err


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--report", required=True)
    ap.add_argument("--work", default=str(HERE.parent / "build" / "bench-report"))
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--terminals", type=int, default=50)
    ap.add_argument("--days", type=int, default=365)
    args = ap.parse_args()

    work = Path(args.work)
    fleet = work / "fleet"
    generator = HERE / "report_fleet.py"
    key = hashlib.sha256(generator.read_bytes() + f"{args.terminals} {args.days}".encode()).hexdigest()
    stamp = work / "fleet.key"
    if not stamp.exists() or stamp.read_text() != key:
        print(f"making the fleet ({args.terminals} terminals, {args.days} days) in {fleet} ...", flush=True)
        subprocess.run(["rm", "-rf", str(fleet)], check=True)
        fleet.mkdir(parents=True)
        subprocess.run([sys.executable, str(generator), "--out", str(fleet), "--terminals", str(args.terminals),
                        "--days", str(args.days)], check=True)
        stamp.write_text(key)
    files = sorted(str(p) for p in fleet.rglob("*.log"))
    size = sum(os.path.getsize(f) for f in files)
    lines = int(subprocess.run(["sh", "-c", 'cat "$@" | wc -l', "wc"] + files, capture_output=True,
                               text=True, check=True).stdout.split()[0])
    print(f"fleet: {len(files)} files, {size / 1e6:.0f} MB, {lines:,} lines")

    results = {"wc -l": [], "KioskReport": []}
    html = work / "fleet-report.html"
    csv = work / "fleet-calls.csv"
    commands = {"wc -l": ["wc", "-l"] + files,
                "KioskReport": [args.report, "-q", str(fleet), "-o", str(html), "--csv", str(csv)]}
    summary = ""
    for r in range(args.rounds):
        order = list(commands) if r % 2 == 0 else list(reversed(commands))
        for name in order:
            seconds, cpu, rss, err = run(commands[name])
            results[name].append((seconds, cpu, rss))
            if name == "KioskReport":
                summary = err.strip().splitlines()[-1] if err.strip() else ""
    print(summary)
    print(f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    print(f"{'':14}{'wall s':>9}{'lines/s':>14}{'CPU s':>9}{'lines/CPU s':>14}{'peak RSS MB':>13}")
    for name, rows in results.items():
        s = statistics.median(x[0] for x in rows)
        c = statistics.median(x[1] for x in rows)
        m = statistics.median(x[2] for x in rows)
        print(f"{name:14}{s:9.2f}{lines / s:14,.0f}{c:9.2f}{lines / max(c, 1e-3):14,.0f}{m:13.1f}")
    ratios = [k[0] / w[0] for k, w in zip(results["KioskReport"], results["wc -l"])]
    cpu_ratios = [k[1] / max(w[1], 1e-3) for k, w in zip(results["KioskReport"], results["wc -l"])]
    print(f"KioskReport / wc -l, CPU time: median {statistics.median(cpu_ratios):.2f}")
    best = statistics.median(x[0] for x in results["KioskReport"])
    print(f"KioskReport / wc -l, wall time: median {statistics.median(ratios):.2f} (min {min(ratios):.2f}, max {max(ratios):.2f}); "
          f"{'within' if best < 10 else 'OVER'} the 10 s for the fleet; report {html.stat().st_size / 1e6:.1f} MB, "
          f"CSV {csv.stat().st_size / 1e6:.1f} MB")


if __name__ == "__main__":
    main()
