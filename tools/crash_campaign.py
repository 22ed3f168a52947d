#!/usr/bin/env python3
"""Kill -9 campaign against the result storage.

Runs `veska dev generate` (every session goes through CreateNewSession and SaveCompletedSession,
every free-play game through SaveAdHocGame), kills it with SIGKILL at a random moment, sometimes
kills the next start too, then starts once more and checks what is on disk:

  * no file half written (no "*.veska.XXXXXX" or "Temp/<task>.XXXXXX" left after a start),
  * every stored session has all five results and every session result has its session,
  * a pending session is an ordinary pending one (no session number of its own),
  * the newest files of every folder decode.

    tools/crash_campaign.py --veska build/debug/src/cli/veska --kills 300 [--seed 1]
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TASKS = ["CRT", "DSST", "NBACK", "QUESTIONAIRE", "TMT"]
LEFTOVER = re.compile(r"(\.veska|^(CRT|TMT|NBack|DSST|Questionaire))\.[A-Za-z0-9]{6}$")


def dump(veska, home, path):
    r = subprocess.run([veska, "--home", home, "records", "dump", path], capture_output=True, text=True)
    return json.loads(r.stdout) if r.returncode == 0 else None


def leftovers(user):
    found = []
    for root, _, files in os.walk(user):
        found += [os.path.join(root, f) for f in files if LEFTOVER.search(f)]
    return found


def start(veska, home):
    # Any start of the storage for the user: finishes or takes back an interrupted completion.
    subprocess.run([veska, "--home", home, "dev", "generate", "--sessions", "0", "--user", "0"],
                   capture_output=True, check=True)


def check(veska, home, user):
    problems = []
    problems += ["half-written file " + f for f in leftovers(user)]
    sessions = {f[1:-6] for f in os.listdir(os.path.join(user, "Sessions")) if f.endswith(".veska")}
    for task in TASKS:
        names = {f[len("_session_"):-6] for f in os.listdir(os.path.join(user, task))
                 if f.startswith("_session_") and f.endswith(".veska")}
        problems += ["session %s has no %s result" % (n, task) for n in sessions - names]
        problems += ["%s result of session %s, which is not stored" % (task, n) for n in names - sessions]
    pending = os.path.join(user, "currentSession.veska")
    if os.path.exists(pending):
        record = dump(veska, home, pending)
        if record is None:
            problems.append("pending session unreadable")
        elif "SessionFileId" in record:
            problems.append("pending session still being stored as %s" % record["SessionFileId"])
    for folder in ["Sessions"] + TASKS:
        path = os.path.join(user, folder)
        files = sorted((os.path.join(path, f) for f in os.listdir(path) if f.endswith(".veska")),
                       key=os.path.getmtime)
        for f in files[-3:]:
            if dump(veska, home, f) is None:
                problems.append("unreadable " + f)
    return problems, len(sessions)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--veska", required=True)
    ap.add_argument("--kills", type=int, default=300)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--max-delay", type=float, default=0.6, help="seconds before the kill, at most")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    home = tempfile.mkdtemp(prefix="veska-crash-")
    user = os.path.join(home, "data", "0")
    tally = {"kills": 0, "second kills": 0, "caught storing a session": 0, "caught with a pending session": 0,
             "caught with half-written files": 0, "problems": 0}
    stored = 0
    try:
        subprocess.run([args.veska, "--home", home, "dev", "generate", "--sessions", "1", "--user", "0"],
                       capture_output=True, check=True)
        for i in range(args.kills):
            p = subprocess.Popen([args.veska, "--home", home, "dev", "generate", "--sessions", "50", "--user", "0",
                                  "--seed", str(rng.randrange(1 << 30))],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0.05, args.max_delay))
            p.send_signal(signal.SIGKILL)
            p.wait()
            tally["kills"] += 1
            pending = os.path.join(user, "currentSession.veska")
            if os.path.exists(pending):
                record = dump(args.veska, home, pending)
                key = "caught storing a session" if record and "SessionFileId" in record else "caught with a pending session"
                tally[key] += 1
            if leftovers(user):
                tally["caught with half-written files"] += 1
            if rng.random() < 0.25:
                # The next start dies too, a moment in.
                q = subprocess.Popen([args.veska, "--home", home, "dev", "generate", "--sessions", "0", "--user", "0"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(rng.uniform(0.0, 0.05))
                q.send_signal(signal.SIGKILL)
                q.wait()
                tally["second kills"] += 1
            start(args.veska, home)
            problems, stored = check(args.veska, home, user)
            if problems:
                tally["problems"] += len(problems)
                print("after kill %d:" % (i + 1), *problems, sep="\n  ", file=sys.stderr)
        tally["sessions stored"] = stored
        print(json.dumps(tally, indent=2))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return 1 if tally["problems"] else 0


if __name__ == "__main__":
    sys.exit(main())
