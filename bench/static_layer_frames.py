#!/usr/bin/env python3
"""Frame work of two builds side by side: the menu (whose backdrop is a static layer) and every
task, at 1920x1080 and 2048x1536, pinned to one core, old and new runs alternating.

Per run: `veska screenshot --frames N --frame-report` in a fresh home, with VESKA_FRAME_TRACE for
the process CPU of each frame (the first two frames, building the scene, are left out of the CPU
figure; the p99 is the verb's own over every frame). Every run counts; medians with min-max.

  bench/static_layer_frames.py OLD_VESKA NEW_VESKA [--runs 5] [--core 2] [--frames 240]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import tempfile

ASSETS = os.environ.get("VESKA_ASSETS", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))
SHOTS = [["--scene", "MenuScene", "--screen", "MainMenuScreen"], ["--scene", "MenuScene", "--screen", "HistoryScreen"]] + \
        [["--scene", t] for t in ["CRT", "NBack", "DSST", "TMT", "Questionnaire"]]
SIZES = ["1920x1080", "2048x1536"]


def one(veska, shot, size, args):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, VESKA_ASSETS=ASSETS, VESKA_FRAME_TRACE="1")
        cmd = ["taskset", "-c", str(args.core), veska, "screenshot"] + shot + [
            "--frames", str(args.frames), "--size", size, "--frame-report", "--out", os.path.join(home, "x.png")]
        p = subprocess.run(cmd, capture_output=True, text=True, env=env)
        report = json.loads(p.stdout)
        p99 = max(f["p99_ms"] for f in report["frames"].values())
        cpu = [float(m) for m in re.findall(r"cpu ([0-9.]+) ms", p.stderr)][2:]
        return p99, statistics.median(cpu) if cpu else float("nan")


def fmt(v):
    return "%.2f (%.2f-%.2f)" % (statistics.median(v), min(v), max(v))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--core", type=int, default=2)
    ap.add_argument("--frames", type=int, default=240)
    args = ap.parse_args()
    print("load average before: %.1f %.1f %.1f" % os.getloadavg())
    for size in SIZES:
        for shot in SHOTS:
            res = {"old": ([], []), "new": ([], [])}
            for _ in range(args.runs):
                for which in ("old", "new"):
                    p99, cpu = one(getattr(args, which), shot, size, args)
                    res[which][0].append(p99)
                    res[which][1].append(cpu)
            name = shot[-1]
            print("%-9s %-15s p99 ms old %s new %s | CPU/frame ms old %s new %s" % (
                size, name, fmt(res["old"][0]), fmt(res["new"][0]), fmt(res["old"][1]), fmt(res["new"][1])), flush=True)
    print("load average after: %.1f %.1f %.1f" % os.getloadavg())


if __name__ == "__main__":
    main()
