#!/usr/bin/env python3
"""Each task's longest frames, frame by frame, on the real binary (release build, one core).

Per run, a free-play game of each task through autoplay with a fixed seed in a fresh home, every
frame traced (VESKA_FRAME_TRACE: the process's CPU time of the frame's update and render at
--size). Per task it prints, as median (min-max) over the runs (none thrown away):
  - "load":  the frame that builds the task's scene (the tutorial's last frame),
  - "task":  the longest of the task scene's own frames, the save frame (its last) left out,
  - "p99":   the task scene's p99 frame,
  - "save":  the task's last frame (stores the result and builds the results screen),
  - "tutorial": the longest frame of the splash and tutorial,
with the frame numbers of the longest ones in the last run, for looking them up with perf.
--results DIR writes each task's autoplay summary (its home's paths and the frame figures taken
out) to DIR/TASK.json, so two builds can be checked to store identical results:
  diff -r OLD_DIR NEW_DIR

  bench/task_frames.py [--veska build/release/src/cli/veska] [--runs 3] [--core 2]
                       [--sizes 1920x1080,2048x1536] [--seed 7] [--tasks CRT,TMT] [--results DIR]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TASKS = ["CRT", "NBack", "DSST", "TMT", "Questionnaire"]
FRAME = re.compile(r"^frame (\d+) (\S*) ([0-9.]+) ms cpu ([0-9.]+) ms$", re.M)


def fmt(values):
    if not values:
        return "-"
    return f"{statistics.median(values):.1f} ({min(values):.1f}-{max(values):.1f})"


def p99(values):
    s = sorted(values)
    return s[max(1, -(-len(s) * 99 // 100)) - 1] if s else 0.0


def strip_home(value, home):
    if isinstance(value, dict):
        return {k: strip_home(v, home) for k, v in value.items() if k != "frames"}
    if isinstance(value, list):
        return [strip_home(v, home) for v in value]
    if isinstance(value, str):
        return value.replace(home, "HOME")
    return value


def one_run(args, task, size):
    home = tempfile.mkdtemp(prefix="veska-task-frames-")
    try:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, VESKA_FRAME_TRACE="1",
                   VESKA_ASSETS=os.path.join(ROOT, "assets"))
        p = subprocess.run(["taskset", "-c", str(args.core), args.veska, "autoplay", "--free-play", task,
                            "--seed", str(args.seed), "--size", size], capture_output=True, text=True, env=env)
        if p.returncode != 0:
            raise SystemExit(f"{task} at {size}: autoplay failed ({p.returncode})\n{p.stderr[-2000:]}")
        frames = [(int(n), scene, float(cpu)) for n, scene, _, cpu in FRAME.findall(p.stderr)]
        return frames, strip_home(json.loads(p.stdout), home)
    finally:
        shutil.rmtree(home, ignore_errors=True)


def analyse(frames, task):
    own = [(n, c) for n, s, c in frames if s == task]
    if not own:
        return None
    first, last = own[0][0], own[-1][0]
    load = next(((n, c) for n, s, c in frames if n == first - 1), (first - 1, 0.0))
    body = [(n, c) for n, c in own if n != last] or own
    tutorial = [(n, c) for n, s, c in frames if s == "InstructionsScene" and n != load[0]] or [(0, 0.0)]
    longest = max(body, key=lambda f: f[1])
    return {"load": load, "task": longest, "p99": (0, p99([c for _, c in body])), "save": own[-1],
            "tutorial": max(tutorial, key=lambda f: f[1])}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--veska", default=os.path.join(ROOT, "build/release/src/cli/veska"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--core", type=int, default=2)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--sizes", default="1920x1080,2048x1536")
    ap.add_argument("--tasks", default=",".join(TASKS))
    ap.add_argument("--results")
    args = ap.parse_args()
    print(f"load average {os.getloadavg()[0]:.1f}, {args.runs} runs, CPU ms per frame, median (min-max)")
    keys = ["load", "task", "p99", "save", "tutorial"]
    for size in args.sizes.split(","):
        print(f"\n{size:>13}  " + "  ".join(f"{k:>16}" for k in keys) + "  longest (last run)")
        for task in args.tasks.split(","):
            got = {k: [] for k in keys}
            summary = None
            for _ in range(args.runs):
                frames, summary = one_run(args, task, size)
                a = analyse(frames, task)
                if a is None:
                    continue
                for k in keys:
                    got[k].append(a[k][1])
            if args.results and summary is not None:
                os.makedirs(args.results, exist_ok=True)
                with open(os.path.join(args.results, f"{task}-{size}.json"), "w") as f:
                    json.dump(summary, f, indent=1, sort_keys=True)
            where = f"task #{a['task'][0]}, load #{a['load'][0]}, save #{a['save'][0]}" if a else ""
            print(f"{task:>13}  " + "  ".join(f"{fmt(got[k]):>16}" for k in keys) + f"  {where}")
    print(f"\nload average {os.getloadavg()[0]:.1f}")


if __name__ == "__main__":
    main()
