#!/usr/bin/env python3
"""Memory of the menu with History open, for two or more builds side by side, runs alternating.

Per run, in a fresh process pinned to one core: `veska screenshot` of the History screen tapped in
the menu's second frame, 60 frames, with VESKA_FRAME_TRACE. It reports the peak resident size
(/usr/bin/time), the first menu frame and the tap frame (process CPU), and, with --breakdown,
where the resident pages of one more run lie at its largest (heap, anonymous maps, fonts,
libraries) as /proc/PID/smaps shows them. Every run counts; medians with min-max.

  bench/menu_memory.py OLD_VESKA NEW_VESKA [--sessions 10,10000] [--size 1920x1080] [--runs 5]
                       [--core 2] [--homes DIR] [--breakdown]
"""
import argparse
import collections
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ASSETS = os.environ.get("VESKA_ASSETS", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen", VESKA_ASSETS=ASSETS, VESKA_FRAME_TRACE="1")


def shot(veska, home, size, frames=60):
    return [veska, "--home", home, "screenshot", "--scene", "MenuScene", "--screen", "HistoryScreen", "--open-after", "0",
            "--frames", str(frames), "--size", size, "--frame-report", "--out", os.devnull + ".png"]


def ensure_home(veska, homes, n):
    home = os.path.join(homes, "home_%d" % n)
    if not os.path.isdir(os.path.join(home, "data", "0")):
        os.makedirs(home, exist_ok=True)
        p = subprocess.run([veska, "--home", home, "dev", "generate", "--sessions", str(n), "--user", "0"],
                           capture_output=True, text=True, env=ENV)
        if p.returncode != 0:
            sys.exit("could not generate %d sessions: %s" % (n, p.stderr))
    if not os.path.exists(os.path.join(home, "data", "0", "score.index")):
        # The first opening writes the score index; it is not one of the runs.
        subprocess.run(shot(veska, home, "1920x1080", 3000), capture_output=True, env=ENV)
    return home


def one(veska, home, size, core):
    p = subprocess.run(["taskset", "-c", str(core), "/usr/bin/time", "-f", "MAXRSS %M"] + shot(veska, home, size),
                       capture_output=True, text=True, env=ENV)
    rss = re.findall(r"MAXRSS (\d+)", p.stderr)
    before, _, after = p.stderr.partition("\nopen ")
    frames = lambda s: [float(x) for x in re.findall(r"^frame [0-9.]+ ms cpu ([0-9.]+) ms$", s, re.M)]
    if p.returncode != 0 or not rss or not frames(before) or not frames(after):
        sys.exit("%s failed: %s" % (veska, p.stderr[-500:]))
    return int(rss[-1]) / 1024, frames(before)[0], frames(after)[0]


def breakdown(veska, home, size):
    """The resident pages at the largest sampled moment, by kind of mapping."""
    p = subprocess.Popen(shot(veska, home, size), env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    best, kinds = 0, None
    while p.poll() is None:
        try:
            text = open("/proc/%d/smaps" % p.pid).read()
        except OSError:
            break
        k, total, name = collections.Counter(), 0, ""
        for line in text.splitlines():
            if re.match(r"^[0-9a-f]+-[0-9a-f]+ ", line):
                parts = line.split()
                path = parts[5] if len(parts) > 5 else ""
                if path == "[heap]":
                    name = "heap"
                elif not path or path.startswith("["):
                    name = "anonymous"
                elif "/fonts/" in path or "fontconfig" in path:
                    name = "fonts"
                else:
                    name = "libraries and program"
            elif line.startswith("Rss:"):
                kb = int(line.split()[1])
                k[name] += kb
                total += kb
        if total > best:
            best, kinds = total, k
        time.sleep(0.005)
    p.wait()
    return best / 1024, {n: v / 1024 for n, v in (kinds or {}).items()}


def fmt(v, unit):
    return "%.1f (%.1f-%.1f) %s" % (statistics.median(v), min(v), max(v), unit)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("builds", nargs="+")
    ap.add_argument("--sessions", default="10,10000")
    ap.add_argument("--size", default="1920x1080")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--core", type=int, default=2)
    ap.add_argument("--homes", default=os.path.join(tempfile.gettempdir(), "veska_bench_homes"))
    ap.add_argument("--breakdown", action="store_true")
    a = ap.parse_args()
    os.makedirs(a.homes, exist_ok=True)
    print("median (min-max) of %d runs at %s, one core; load average before: %.2f %.2f %.2f" % ((a.runs, a.size) + os.getloadavg()))
    for n in [int(x) for x in a.sessions.split(",") if x]:
        home = ensure_home(a.builds[0], a.homes, n)
        res = {b: ([], [], []) for b in a.builds}
        for _ in range(a.runs):
            for b in a.builds:
                for column, value in zip(res[b], one(b, home, a.size, a.core)):
                    column.append(value)
        for b in a.builds:
            rss, menu, tap = res[b]
            print("%6d sessions  %-24s menu+History peak %s  first menu frame %s  History tap frame %s" % (
                n, os.path.basename(b), fmt(rss, "MiB"), fmt(menu, "ms"), fmt(tap, "ms")), flush=True)
            if a.breakdown:
                total, kinds = breakdown(b, home, a.size)
                print("%6d sessions  %-24s largest sampled %.1f MiB: %s" % (
                    n, os.path.basename(b), total, ", ".join("%s %.1f" % kv for kv in sorted(kinds.items(), key=lambda kv: -kv[1]))))
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())


if __name__ == "__main__":
    main()
