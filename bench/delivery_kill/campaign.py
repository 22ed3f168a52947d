#!/usr/bin/env python3
"""Kills `veska nimbo submit` / `veska web submit` at random moments and checks, against the local
servers' `GET /dev/received`, that every part of every stored session arrives, none twice within one
attempt, that the enrolment survives, and that no stored result is lost.

    python3 bench/delivery_kill/campaign.py --veska build/debug/src/cli/veska --runs 120 --seed 7

Standard library only. Every run: store a few sessions (`dev generate`), start `submit`, SIGKILL it
after a random delay (a few ms up to a little past a whole submission), then a clean `submit`, then
one more that must send nothing. Extra modes: the server killed and restarted mid-submit, the server
stalled (SIGSTOP) mid-submit, a full disk (a small tmpfs; needs root), two `submit`s at once.
Prints a JSON summary; exits 1 when any check failed.
"""
import argparse
import collections
import hashlib
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

ENV = dict(os.environ, QT_QPA_PLATFORM="offscreen")


class Campaign:
    def __init__(self, veska, rng, verbose):
        self.veska = veska
        self.rng = rng
        self.verbose = verbose
        self.stats = collections.Counter()
        self.faults = []

    # ---- processes

    def run(self, home, *args, timeout=120):
        p = subprocess.run([self.veska, "--home", home, *args], capture_output=True, text=True, env=ENV, timeout=timeout)
        return p.returncode, p.stdout, p.stderr

    def start_server(self, home, kind, port=0):
        verb = "platform-server" if kind == "nimbo" else "web-server"
        p = subprocess.Popen([self.veska, "--home", home, "dev", verb, "--configure", "--port", str(port)],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=ENV)
        line = p.stdout.readline()
        if not line:
            raise RuntimeError("the %s did not start" % verb)
        return p, json.loads(line)

    @staticmethod
    def stop(p):
        if p.poll() is None:
            p.kill()
        p.wait()

    @staticmethod
    def received(url):
        with urllib.request.urlopen(url.rstrip("/") + "/dev/received", timeout=10) as r:
            return json.loads(r.read())

    # ---- identities of parts

    @staticmethod
    def ident(kind, rec):
        if kind == "nimbo":
            # "time" is when the record was made (a resend has a new one); the rest is the part's.
            v = dict(rec["value"])
            v.pop("time", None)
            return (rec["topic"], rec["key"]["userId"], json.dumps(v, sort_keys=True))
        return (rec["path"], json.dumps(rec["body"], sort_keys=True))

    def fault(self, what, **detail):
        detail["what"] = what
        self.faults.append(detail)
        self.stats["fault:" + what] += 1
        if self.verbose:
            print("FAULT", json.dumps(detail)[:600], file=sys.stderr)

    # ---- the home

    @staticmethod
    def snapshot(home):
        """Hashes of every stored result (not the delivery states, prefs or journals)."""
        out = {}
        data = os.path.join(home, "data")
        for root, dirs, files in os.walk(data):
            if "Delivery" in root.split(os.sep) or "Temp" in root.split(os.sep):
                continue
            for f in files:
                if not f.endswith(".veska"):
                    continue
                path = os.path.join(root, f)
                with open(path, "rb") as fh:
                    out[os.path.relpath(path, data)] = hashlib.sha256(fh.read()).hexdigest()
        return out

    def check_files(self, home, before, label):
        after = self.snapshot(home)
        lost = [k for k in before if k not in after]
        changed = [k for k in before if k in after and after[k] != before[k]]
        if lost or changed:
            self.fault("session file lost or changed", mode=label, lost=lost[:5], changed=changed[:5])

    @staticmethod
    def expire_access_token(home):
        """Makes the next submit refresh (and rotate) its tokens, as after an hour of rest."""
        path = os.path.join(home, "prefs")
        with open(path) as f:
            prefs = json.load(f)
        if "NIMBO:AccessTokenExpires" in prefs:
            prefs["NIMBO:AccessTokenExpires"] = {"t": "s", "v": "0"}
            with open(path + ".kc", "w") as f:
                json.dump(prefs, f)
            os.replace(path + ".kc", path)

    def submit_args(self, kind):
        return ["nimbo", "submit", "--user", "0"] if kind == "nimbo" else ["web", "submit"]

    def enrol(self, home, server):
        rc, out, err = self.run(home, "nimbo", "register", "--qr", server["qr"])
        if rc != 0:
            raise RuntimeError("enrolment failed: " + out + err)

    # ---- one attempt, killed

    def killed_attempt(self, kind, home, url, max_delay, label):
        before = self.received(url)
        seen = collections.Counter(self.ident(kind, r) for r in before)
        p = subprocess.Popen([self.veska, "--home", home, *self.submit_args(kind)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
        delay = self.rng.uniform(0.002, max_delay)
        time.sleep(delay)
        killed = p.poll() is None
        if killed:
            p.send_signal(signal.SIGKILL)
        out, _ = p.communicate()
        self.stats[label + ":kills" if killed else label + ":finished before the kill"] += 1
        after = self.received(url)
        self.check_attempt(kind, seen, after[len(before):], label)
        if not killed:
            self.check_outcome(kind, p.returncode, out, label)
        return killed

    def check_attempt(self, kind, seen_before, new, label):
        """Within one attempt no part twice; a part the server held already counts as a resend."""
        now = collections.Counter(self.ident(kind, r) for r in new)
        for ident, n in now.items():
            if n > 1:
                self.fault("part doubled within one attempt", mode=label, part=str(ident)[:120], times=n)
            if seen_before.get(ident):
                self.stats[label + ":part resent on a later attempt"] += 1

    def check_outcome(self, kind, rc, out, label):
        """A finished submit that says DONE (exit 0) must have everything it names accepted."""
        try:
            j = json.loads(out.strip().splitlines()[-1])
        except (ValueError, IndexError):
            self.fault("submit printed no outcome", mode=label, rc=rc, out=out[-300:])
            return None
        failed = [p for s in j.get("sessions", []) for p in s["parts"] if p["outcome"] not in ("sent", "already sent")]
        if rc == 0 and failed:
            self.fault("failure reported as success", mode=label, out=out[-300:])
        if rc != 0 and not failed and j.get("state") in ("DONE",):
            self.fault("success reported as failure", mode=label, out=out[-300:])
        return j

    # ---- clean attempts and the final checks

    def clean_submit(self, kind, home, server, label):
        url = server["url"]
        before = self.received(url)
        seen = collections.Counter(self.ident(kind, r) for r in before)
        rc, out, err = self.run(home, *self.submit_args(kind))
        after = self.received(url)
        self.check_attempt(kind, seen, after[len(before):], label + ":clean")
        if rc != 0 and kind == "nimbo" and ("invalid_grant" in out or "not enrolled" in out or "ERROR_REGISTRATION" in out):
            # The documented window: the platform rotated the refresh token, the device died
            # before the new one reached its disk.
            self.stats[label + ":enrolment lost (token-rotation window)"] += 1
            self.enrol(home, server)
            return self.clean_submit(kind, home, server, label)
        j = self.check_outcome(kind, rc, out, label + ":clean")
        if rc != 0:
            self.fault("clean submit failed", mode=label, rc=rc, out=out[-400:], err=err[-300:])
        return j

    def final_checks(self, kind, home, server, sessions, label):
        url = server["url"]
        recs = self.received(url)
        held = collections.Counter(self.ident(kind, r) for r in recs)
        if len(held) != sessions * 5:
            per = collections.Counter(i[0] for i in held)
            self.fault("parts missing after the clean submit", mode=label, expected=sessions * 5, held=len(held),
                       odd=[str(k)[:80] + "=%d" % n for k, n in per.items() if n != sessions][:5])
        rc, out, _ = self.run(home, *self.submit_args(kind))
        n = len(self.received(url))
        if n != sum(held.values()):
            self.fault("a submit with nothing waiting sent something", mode=label)
        if rc != 0 or '"NOTHING_WAITING"' not in out:
            self.fault("a submit with nothing waiting did not say so", mode=label, rc=rc, out=out[-300:])
        if kind == "nimbo":
            with open(os.path.join(home, "prefs")) as f:
                prefs = json.load(f)
            if not prefs.get("NIMBO:RefreshToken", {}).get("v"):
                self.fault("device no longer enrolled", mode=label)

    # ---- a batch: one home, one server, many runs

    def new_home(self, kind, root=None):
        home = tempfile.mkdtemp(prefix="veska-kill-", dir=root)
        server, info = self.start_server(home, kind)
        settings_path = os.path.join(home, "settings.json")
        with open(settings_path) as f:
            settings = json.load(f)
        # A stalled server is given up on quickly.
        settings.setdefault(kind if kind == "nimbo" else "web", {})["requestTimeLimitSeconds"] = 3
        with open(settings_path, "w") as f:
            json.dump(settings, f)
        if kind == "nimbo":
            self.enrol(home, info)
        return home, server, info

    def measure(self, kind, home, sessions):
        """How long one submission of `sessions` new sessions takes (the kill window)."""
        self.run(home, "dev", "generate", "--sessions", str(sessions), "--user", "0", "--seed", str(self.rng.randrange(1 << 30)))
        t = time.monotonic()
        self.run(home, *self.submit_args(kind))
        return time.monotonic() - t

    def batch(self, kind, runs, per_run, mode, root=None):
        home, server, info = self.new_home(kind, root)
        self.held_elsewhere = set()
        self.unseen = 0
        stored = 0
        try:
            self.run(home, "dev", "generate", "--sessions", "1", "--user", "0")
            stored += 1
            window = max(0.05, self.measure(kind, home, per_run) * 1.3)
            stored += per_run
            for _ in range(runs):
                self.stats[mode + ":runs"] += 1
                seed = str(self.rng.randrange(1 << 30))
                rc, out, err = self.run(home, "dev", "generate", "--sessions", str(per_run), "--user", "0", "--seed", seed)
                if rc != 0:
                    raise RuntimeError("dev generate failed: " + err)
                stored += per_run
                if kind == "nimbo" and self.rng.random() < 0.5:
                    self.expire_access_token(home)
                    self.stats[mode + ":runs that refresh the token"] += 1
                files = self.snapshot(home)
                if mode == "server-restart":
                    server, info = self.server_restart_run(kind, home, server, info, window)
                elif mode == "server-stall":
                    self.server_stall_run(kind, home, server, info, window)
                elif mode == "two-at-once":
                    self.two_at_once_run(kind, home, info)
                else:
                    self.killed_attempt(kind, home, info["url"], window, mode)
                self.clean_submit(kind, home, info, mode)
                if mode == "server-restart":
                    # What the dead servers accepted plus what this one holds is every part.
                    held = self.held_elsewhere | set(self.ident(kind, r) for r in self.received(info["url"]))
                    unseen = stored * 5 - len(held) - self.unseen
                    if unseen == 1:
                        # Taken between the last look and its death: the device noted it (else
                        # the new server would hold it), so it is not lost.
                        self.stats[mode + ":a part the dying server took unseen"] += 1
                        self.unseen += 1
                    elif unseen != 0:
                        self.fault("parts missing after the server came back", mode=mode, expected=stored * 5, held=len(held))
                else:
                    self.final_checks(kind, home, info, stored, mode)
                self.check_files(home, files, mode)
        finally:
            self.stop(server)
        shutil.rmtree(home, ignore_errors=True)

    # ---- the other modes

    def server_restart_run(self, kind, home, server, info, window):
        """The server dies mid-submit and comes back (a dev server comes back empty: new tokens,
        nothing received); what the old one accepted plus what the new one holds is every part."""
        port = int(info["url"].rsplit(":", 1)[1].strip("/"))
        p = subprocess.Popen([self.veska, "--home", home, *self.submit_args(kind)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
        time.sleep(self.rng.uniform(0.002, window))
        # What it took, read just before it dies (it may take one more part in between).
        old = self.received(info["url"])
        self.stop(server)
        try:
            out, _ = p.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            p.kill()
            out, _ = p.communicate()
            self.fault("submit hung when the server died", mode="server-restart")
        self.check_outcome(kind, p.returncode, out, "server-restart")
        j = None
        try:
            j = json.loads(out.strip().splitlines()[-1])
        except (ValueError, IndexError):
            pass
        if j and p.returncode == 0 and j.get("state") == "DONE":
            self.stats["server-restart:submit finished before the server died"] += 1
        else:
            self.stats["server-restart:submit cut off by the dead server"] += 1
        server, info = self.start_server(home, kind, port)
        self.clean_submit(kind, home, info, "server-restart")
        self.held_elsewhere |= set(self.ident(kind, r) for r in old)
        return server, info

    def server_stall_run(self, kind, home, server, info, window):
        before = self.received(info["url"])
        seen = collections.Counter(self.ident(kind, r) for r in before)
        p = subprocess.Popen([self.veska, "--home", home, *self.submit_args(kind)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV)
        time.sleep(self.rng.uniform(0.002, window))
        server.send_signal(signal.SIGSTOP)
        try:
            out, _ = p.communicate(timeout=90)
        finally:
            server.send_signal(signal.SIGCONT)
        self.check_outcome(kind, p.returncode, out, "server-stall")
        self.stats["server-stall:exit %d" % p.returncode] += 1
        after = self.received(info["url"])
        self.check_attempt(kind, seen, after[len(before):], "server-stall")

    def two_at_once_run(self, kind, home, info):
        before = self.received(info["url"])
        seen = collections.Counter(self.ident(kind, r) for r in before)
        ps = [subprocess.Popen([self.veska, "--home", home, *self.submit_args(kind)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=ENV) for _ in range(2)]
        outs = [p.communicate()[0] for p in ps]
        for p, out in zip(ps, outs):
            if p.returncode != 0 and ("BUSY" in out or "another submission" in out):
                self.stats["two-at-once:told another submission runs"] += 1
                continue
            self.check_outcome(kind, p.returncode, out, "two-at-once")
            self.stats["two-at-once:exit %d" % p.returncode] += 1
        after = self.received(info["url"])
        # Two processes at once are one attempt: no part may reach the server twice.
        self.check_attempt(kind, seen, after[len(before):], "two-at-once")

    def disk_full(self, kind, runs):
        """The home on a small tmpfs, nearly full, during submit: nothing may be reported sent
        that the device could not record, and nothing stored may be lost."""
        mnt = tempfile.mkdtemp(prefix="veska-full-")
        if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=6m", "tmpfs", mnt], capture_output=True).returncode != 0:
            self.stats["disk-full:skipped (tmpfs not mountable)"] += 1
            os.rmdir(mnt)
            return
        try:
            for _ in range(runs):
                self.stats["disk-full:" + kind + ":runs"] += 1
                home, server, info = self.new_home(kind, mnt)
                try:
                    self.run(home, "dev", "generate", "--sessions", "3", "--user", "0", "--seed", str(self.rng.randrange(1 << 30)))
                    files = self.snapshot(home)
                    filler = os.path.join(mnt, "filler")
                    st = os.statvfs(mnt)
                    leave = self.rng.randrange(0, 24) * 1024
                    with open(filler, "wb") as f:
                        try:
                            f.write(b"\0" * max(0, st.f_bavail * st.f_frsize - leave))
                        except OSError:
                            pass
                    before = self.received(info["url"])
                    rc, out, _ = self.run(home, *self.submit_args(kind))
                    after = self.received(info["url"])
                    self.stats["disk-full:" + kind + ":exit %d" % rc] += 1
                    self.check_outcome(kind, rc, out, "disk-full")
                    self.check_attempt(kind, collections.Counter(self.ident(kind, r) for r in before), after[len(before):], "disk-full")
                    os.remove(filler)
                    self.check_files(home, files, "disk-full")
                    self.clean_submit(kind, home, info, "disk-full")
                    self.final_checks(kind, home, info, 3, "disk-full")
                finally:
                    self.stop(server)
                    shutil.rmtree(home, ignore_errors=True)
        finally:
            subprocess.run(["umount", mnt])
            os.rmdir(mnt)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--veska", default="build/debug/src/cli/veska")
    ap.add_argument("--runs", type=int, default=120, help="killed submits per edition")
    ap.add_argument("--batch", type=int, default=30, help="runs per home")
    ap.add_argument("--sessions-per-run", type=int, default=2)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--modes", default="kill,server-restart,server-stall,two-at-once,disk-full")
    ap.add_argument("--editions", default="nimbo,web")
    ap.add_argument("--verbose", action="store_true")
    a = ap.parse_args()
    c = Campaign(os.path.abspath(a.veska), random.Random(a.seed), a.verbose)
    modes = a.modes.split(",")
    small = max(5, a.runs // 10)
    for kind in a.editions.split(","):
        if "kill" in modes:
            left = a.runs
            while left > 0:
                c.batch(kind, min(a.batch, left), a.sessions_per_run, "kill-" + kind)
                left -= a.batch
        if "server-restart" in modes and kind == "web":
            # A local platform comes back empty (new tokens, sources, subject): the sessions'
            # enrolment key is gone with it, so only the web backend can be restarted here.
            c.batch(kind, small, a.sessions_per_run, "server-restart")
        if "server-stall" in modes:
            c.batch(kind, small, a.sessions_per_run, "server-stall")
        if "two-at-once" in modes:
            c.batch(kind, small, a.sessions_per_run, "two-at-once")
        if "disk-full" in modes:
            c.disk_full(kind, small)
    summary = {"seed": a.seed, "figures": dict(sorted(c.stats.items())), "faults": len(c.faults),
               "fault_examples": c.faults[:10]}
    print(json.dumps(summary, indent=1))
    return 1 if c.faults else 0


if __name__ == "__main__":
    sys.exit(main())
