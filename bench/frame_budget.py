#!/usr/bin/env python3
"""Frame budget over a long history, measured on the real binary (release build, one core).

For 10, 1,000, 3,000 and 10,000 stored sessions of one user it times, per run, in a fresh process:
  - the first menu frame (the scene built and drawn),
  - History and Game data: the tap frame that opens the screen and every frame after it,
  - the results screen after a free-play Spotter game (autoplay as that user), over a copy of the
    home (new folder inodes: a restored home, its score index out of step) and over a copy whose
    index was first brought in step by the menu,
  - the memory of the menu with the history screen open (peak resident size),
and, without a history, every task's frames at 1920x1080 and 2048x1536 (autoplay free play).
Every run counts (none is thrown away): each figure is the median with min-max over the runs.
Every figure is the process's CPU time per frame, so other load on the machine does not count:
the menu and screen figures from each traced frame (VESKA_FRAME_TRACE), the autoplay figures
(results screen, tasks) from its "max_cpu_ms" and "p99_cpu_ms"; the tasks' wall-time p99
("p99_ms") is printed beside them.
The homes are generated once into --homes and reused; the first opening after generating has
no score index yet and is reported on its own.

  taskset is applied by the script:  bench/frame_budget.py [--runs 5] [--core 2] [--sessions 10,1000]
  [--size 2048x1536] (the screens' size; the tasks run at both sizes)
  (--sessions "" times the tasks alone)
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TASKS = ["CRT", "NBack", "DSST", "TMT", "Questionnaire"]


def run(cmd, env=None):
    e = dict(os.environ, QT_QPA_PLATFORM="offscreen", **(env or {}))
    p = subprocess.run(cmd, capture_output=True, text=True, env=e)
    return p


def timed(args, cmd, env=None):
    """Runs pinned to one core; returns (stdout, stderr, peak resident KiB)."""
    full = ["taskset", "-c", str(args.core), "/usr/bin/time", "-f", "MAXRSS %M"] + cmd
    p = run(full, env)
    m = re.findall(r"MAXRSS (\d+)", p.stderr)
    return p.stdout, p.stderr, int(m[-1]) if m else 0


def frames_of(stderr):
    """Each traced frame's work: the process's CPU time (other load on the machine left out)."""
    return [float(cpu) for _, cpu in re.findall(r"^frame ([0-9.]+) ms cpu ([0-9.]+) ms$", stderr, re.M)]


def split_at_open(stderr):
    """The traced frames before the screen was opened, and from its opening frame on."""
    before, _, after = stderr.partition("\nopen ")
    return frames_of(before), frames_of(after)


def fmt(values, unit="ms"):
    if not values:
        return "-"
    return "%.1f (%.1f-%.1f) %s" % (statistics.median(values), min(values), max(values), unit)


def p99(values):
    v = sorted(values)
    return v[max(0, -(-99 * len(v) // 100) - 1)]


def ensure_home(args, n):
    home = os.path.join(args.homes, "home_%d" % n)
    if not os.path.isdir(os.path.join(home, "data", "0")):
        os.makedirs(home, exist_ok=True)
        p = run([args.veska, "--home", home, "dev", "generate", "--sessions", str(n), "--user", "0"])
        if p.returncode != 0:
            sys.exit("could not generate %d sessions: %s" % (n, p.stderr))
    return home


def screen_runs(args, home, screen, open_after=0):
    """The screen opened in the frame after the menu's first (open_after 0) or that many frames
    later, as a person taps it once the menu is up; the menu reads the history ahead meanwhile.
    Per run: the first menu frame, the tap frame, the longest and the p99 of the frames after the
    tap, the peak memory and the longest menu frame before the tap."""
    opening, after, after_p99, rss, menu, waiting = [], [], [], [], [], []
    for _ in range(args.runs):
        _, err, kib = timed(args, [args.veska, "--home", home, "screenshot", "--scene", "MenuScene", "--screen", screen,
                                   "--open-after", str(open_after), "--frames", "60", "--frame-report", "--size", args.size, "--out",
                                   os.devnull + ".png"],
                            {"VESKA_FRAME_TRACE": "1"})
        b, f = split_at_open(err)
        if not b or len(f) < 2:
            sys.exit("no frames from the screenshot of %s: %s" % (screen, err))
        menu.append(b[0])
        waiting.append(max(b[1:]) if len(b) > 1 else 0)
        opening.append(f[0])
        after.append(max(f[1:]))
        after_p99.append(p99(f[1:]))
        rss.append(kib / 1024)
    return menu, opening, after, after_p99, rss, waiting


def results_runs(args, home, in_step):
    """Autoplay of a free-play Spotter game over a copy of the home. A copy has new folder inodes,
    so its score index is out of step with every folder (a restored home); with `in_step` the
    copy's menu first runs 900 frames, so the index is brought in step and kept before the game.
    Per run: the results screen's longest frame and p99, and the longest frame from the menu to
    the results screen (menu, instructions, the game and its storing frame)."""
    worst, p99s, between = [], [], []
    for _ in range(args.runs):
        with tempfile.TemporaryDirectory(dir=args.homes) as tmp:
            copy = os.path.join(tmp, "home")
            shutil.copytree(home, copy, symlinks=True)
            if in_step:
                # Every frame drawn: the menu's read-ahead waits on its workers in real time.
                p = run([args.veska, "--home", copy, "screenshot", "--scene", "MenuScene", "--frames", "900", "--frame-report",
                         "--out", os.path.join(tmp, "warm.png")])
                if p.returncode != 0:
                    sys.exit("the warm-up menu did not run: " + p.stderr)
            out, err, _ = timed(args, [args.veska, "--home", copy, "autoplay", "--user", "0", "--free-play", "CRT"])
            scenes = json.loads(out)["frames"]
            frames = scenes.get("GamificationScene")
            if not frames:
                sys.exit("autoplay showed no results screen: " + err)
            worst.append(frames["max_cpu_ms"])
            p99s.append(frames["p99_cpu_ms"])
            between.append(max(scenes[s]["max_cpu_ms"] for s in ("MenuScene", "InstructionsScene", "CRT") if s in scenes))
    return worst, p99s, between


def task_runs(args, task, size):
    p99s, worst, wall = [], [], []
    for _ in range(args.runs):
        with tempfile.TemporaryDirectory(dir=args.homes) as tmp:
            out, err, _ = timed(args, [args.veska, "--home", tmp, "autoplay", "--free-play", task, "--size", size])
            frames = json.loads(out)["frames"]
            f = frames.get(task)
            if not f:
                sys.exit("autoplay ran no %s frames: %s" % (task, err))
            p99s.append(f["p99_cpu_ms"])
            worst.append(f["max_cpu_ms"])
            wall.append(f["p99_ms"])
    return p99s, worst, wall


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--veska", default=os.path.join(HERE, "..", "build", "release", "src", "cli", "veska"))
    ap.add_argument("--homes", default=os.path.join(tempfile.gettempdir(), "veska_bench_homes"))
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--core", type=int, default=0)
    ap.add_argument("--sessions", default="10,1000,3000,10000")
    ap.add_argument("--size", default="1920x1080")
    ap.add_argument("--skip-tasks", action="store_true")
    ap.add_argument("--skip-results", action="store_true")
    args = ap.parse_args()
    os.makedirs(args.homes, exist_ok=True)

    print("median (min-max) of %d runs, one core, CPU time per frame (update and render at %s)" % (args.runs, args.size))
    print("load average before: %s" % open("/proc/loadavg").read().split()[0])
    for n in [int(x) for x in args.sessions.split(",") if x]:
        home = ensure_home(args, n)
        index = os.path.join(home, "data", "0", "score.index")
        if not os.path.exists(index):
            # The first opening after generating: no index yet (one run, reported as it is).
            _, err, _ = timed(args, [args.veska, "--home", home, "screenshot", "--scene", "MenuScene", "--screen",
                                     "HistoryScreen", "--frames", "3000", "--frame-report", "--size", args.size, "--out",
                                     os.devnull + ".png"],
                              {"VESKA_FRAME_TRACE": "1"})
            f = frames_of(err)
            if len(f) > 1:
                print("%6d sessions  History without an index: longest frame %.1f ms, %d frames until read" %
                      (n, max(f[1:]), len(f)))
        menu, opening, worst, worst99, rss, _ = screen_runs(args, home, "HistoryScreen")
        gd_menu, gd_open, gd_worst, gd_worst99, _, _ = screen_runs(args, home, "AdvancedDataScreen")
        print("%6d sessions  first menu frame %s" % (n, fmt(menu + gd_menu)))
        print("%6d sessions  History, tapped in the 2nd frame: tap frame %s; after it longest %s, p99 %s; "
              "menu+history memory %s" % (n, fmt(opening), fmt(worst), fmt(worst99), fmt(rss, "MiB")))
        print("%6d sessions  Game data, tapped in the 2nd frame: tap frame %s; after it longest %s, p99 %s" %
              (n, fmt(gd_open), fmt(gd_worst), fmt(gd_worst99)))
        # A second after the menu is up (60 frames): the history has been read ahead meanwhile.
        _, opening, worst, worst99, _, waiting = screen_runs(args, home, "HistoryScreen", 60)
        _, gd_open, gd_worst, gd_worst99, _, gd_waiting = screen_runs(args, home, "AdvancedDataScreen", 60)
        print("%6d sessions  menu frames while reading ahead: longest %s" % (n, fmt(waiting + gd_waiting)))
        print("%6d sessions  History, tapped after 1 s: tap frame %s; after it longest %s, p99 %s" %
              (n, fmt(opening), fmt(worst), fmt(worst99)))
        print("%6d sessions  Game data, tapped after 1 s: tap frame %s; after it longest %s, p99 %s" %
              (n, fmt(gd_open), fmt(gd_worst), fmt(gd_worst99)))
        if not args.skip_results:
            for in_step, label in ((False, "restored home"), (True, "index in step")):
                rworst, rp99, rbefore = results_runs(args, home, in_step)
                print("%6d sessions  results screen, %s: longest frame %s, p99 %s; menu to results longest %s" %
                      (n, label, fmt(rworst), fmt(rp99), fmt(rbefore)))
        sys.stdout.flush()
    if not args.skip_tasks:
        for size in ["1920x1080", "2048x1536"]:
            for task in TASKS:
                p, w, wall = task_runs(args, task, size)
                print("%-9s %-13s frame p99 %s, longest %s (wall-time p99 %s)" % (size, task, fmt(p), fmt(w), fmt(wall)))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
