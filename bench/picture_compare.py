#!/usr/bin/env python3
"""Draws the same pictures with two builds and says which differ (a drawing change must not move a pixel).

Every scene after a few frame counts, and every menu screen, at 1920x1080 and 2048x1536, in English,
Arabic and Japanese (or --langs), through `veska screenshot`. With --home the menu screens are drawn
over that home (History and Game data over a long history; it is read, not copied), once right
after opening and once when the screen has settled. The PNG writer is deterministic, so equal pictures give
equal files; a differing pair is kept in --keep for looking at.

  bench/picture_compare.py OLD_VESKA NEW_VESKA [--keep DIR] [--jobs 4] [--langs English,Arabic] [--home H]
"""
import argparse
import concurrent.futures
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile

SCENES = ["CRT", "NBack", "DSST", "TMT", "Questionnaire", "InstructionsScene", "GamificationScene", "MenuScene"]
SCREENS = ["LanguageSelectScreen", "FirstLaunchTandCScreen", "UserSelectScreen", "MainMenuScreen", "SettingsScreen",
           "HistoryScreen", "AdvancedDataScreen", "AboutVeskaScreen", "AboutThisToolScreen", "TandCScreen"]
FRAMES = [1, 60, 240, 900]
SIZES = ["1920x1080", "2048x1536"]
LANGS = ["English", "Arabic", "Japanese"]
# Both builds draw the same assets (a copied binary does not find them beside itself).
ASSETS = os.environ.get("VESKA_ASSETS", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets"))


def shots(langs, home):
    for size in SIZES:
        for lang in langs:
            if not home:
                for scene in SCENES:
                    for n in FRAMES:
                        yield ["--scene", scene, "--frames", str(n), "--size", size, "--lang", lang]
            for screen in SCREENS:
                for frames in ([] if not home else [["--frames", "2"], ["--frames", "120"]]):
                    yield ["--scene", "MenuScene", "--screen", screen, "--size", size, "--lang", lang] + frames
                if not home:
                    yield ["--scene", "MenuScene", "--screen", screen, "--size", size, "--lang", lang]


def shoot(veska, args, out, given_home=None):
    if given_home:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VESKA_ASSETS=ASSETS)
        p = subprocess.run([veska, "--home", given_home, "screenshot", "--seed", "1", "--frame-report"] + args +
                           ["--out", out], capture_output=True, text=True, env=env)
        return p.returncode, p.stderr.strip()
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VESKA_ASSETS=ASSETS)
        # Frames drawn one after another, as the window draws them, with the same stimuli in both.
        p = subprocess.run([veska, "--home", home, "screenshot", "--seed", "1", "--frame-report"] + args + ["--out", out],
                           capture_output=True, text=True, env=env)
        return p.returncode, p.stderr.strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old")
    ap.add_argument("new")
    ap.add_argument("--keep", default=os.path.join(tempfile.gettempdir(), "veska_picture_compare"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--langs", default=",".join(LANGS))
    ap.add_argument("--home", help="draw the menu screens over this home")
    a = ap.parse_args()
    os.makedirs(a.keep, exist_ok=True)
    work = tempfile.mkdtemp()
    cases = list(shots([l for l in a.langs.split(",") if l], a.home))

    def one(i):
        args = cases[i]
        old, new = os.path.join(work, "%d_old.png" % i), os.path.join(work, "%d_new.png" % i)
        r1, e1 = shoot(a.old, args, old, a.home)
        r2, e2 = shoot(a.new, args, new, a.home)
        name = " ".join(args)
        if r1 != 0 or r2 != 0:
            return name, "failed: %s | %s" % (e1, e2)
        if filecmp.cmp(old, new, shallow=False):
            return name, None
        stem = name.replace(" ", "_").replace("-", "")
        shutil.copy(old, os.path.join(a.keep, stem + "_old.png"))
        shutil.copy(new, os.path.join(a.keep, stem + "_new.png"))
        return name, "differs"

    bad = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as ex:
        for name, problem in ex.map(one, range(len(cases))):
            if problem:
                bad += 1
                print("%s: %s" % (name, problem), flush=True)
    shutil.rmtree(work, ignore_errors=True)
    print("%d of %d pictures identical" % (len(cases) - bad, len(cases)))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
