#!/usr/bin/env python3
"""Counts starts of the app that flash: a real window under Xvfb, grabbed as fast as the X server
gives pictures, each start in a fresh home (the language screen comes first).

Each picture is compared with the one the start settles on (32x18 cells of brightness): from the
window's first picture on, a clean start only ever comes closer to it (the background, then the
screen fading in). A start flashes when a picture moves away from the settled one again by more
than a quarter of the first picture's distance: a fully drawn screen shown and taken away before
the fade, or anything else drawn in between.

  bench/start_flash/run.py [--veska build/release/src/cli/veska] [--starts 30] [--display :99]
Needs Xvfb and the X11 client library headers (capture.c is compiled on the fly).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def series(out):
    pts = []
    for line in out.splitlines():
        v = [float(x) for x in line.split()]
        pts.append((v[0], v[1:]))
    return pts


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b)) / len(a)


def flashed(pts):
    """(flash?, description) for one start's pictures over time."""
    shown = [(t, v) for t, v in pts if max(v) > 0]  # from the window's first picture on
    if len(shown) < 10:
        return None, "too few pictures"
    final = shown[-1][1]
    d0 = distance(shown[0][1], final)
    if d0 < 1:
        return None, "the first picture is already the settled one"
    closest, closest_at = d0, shown[0][0]
    for t, v in shown:
        d = distance(v, final)
        if d > closest + d0 / 4:
            return True, "%.1f from the settled picture at %.0f ms, %.1f at %.0f ms" % (
                closest, closest_at - shown[0][0], d, t - shown[0][0])
        if d < closest:
            closest, closest_at = d, t
    return False, "settled %.0f ms after the window's first picture" % (closest_at - shown[0][0])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--veska", default=os.path.join(HERE, "..", "..", "build", "release", "src", "cli", "veska"))
    ap.add_argument("--starts", type=int, default=30)
    ap.add_argument("--display", default=":99")
    ap.add_argument("--seconds", type=float, default=3.0)
    ap.add_argument("--edition", default="clinic")
    ap.add_argument("--screen", default="1280x720", help="the X screen (the window opens at 1280x720)")
    args = ap.parse_args()
    capture = os.path.join(tempfile.gettempdir(), "veska_flash_capture")
    subprocess.run(["cc", "-O2", "-o", capture, os.path.join(HERE, "capture.c"), "-lX11"], check=True)
    xvfb = subprocess.Popen(["Xvfb", args.display, "-screen", "0", args.screen + "x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, DISPLAY=args.display)
    env.pop("QT_QPA_PLATFORM", None)
    try:
        time.sleep(1.0)
        counts = {True: 0, False: 0, None: 0}
        for i in range(args.starts):
            with tempfile.TemporaryDirectory() as home:
                cap = subprocess.Popen([capture, str(args.seconds)], stdout=subprocess.PIPE, text=True, env=env)
                time.sleep(0.05)
                app = subprocess.Popen([args.veska, "--home", home, "--edition", args.edition], env=env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
                out, _ = cap.communicate()
                app.terminate()
                app.wait()
            f, why = flashed(series(out))
            counts[f] += 1
            print("start %2d: %s (%s)" % (i + 1, {True: "flash", False: "clean", None: "?"}[f], why))
            sys.stdout.flush()
        print("%d of %d starts flashed (%d unclear)" % (counts[True], args.starts, counts[None]))
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
