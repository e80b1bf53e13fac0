#!/usr/bin/python3
"""Kills the storing of a reception at random moments and checks what is left of the file.

The base file is made by `tickervue-util import`; each round copies it, starts the storing
(store_reception, the storing of the reception without the line) and sends SIGKILL after a
delay uniform in [0, 1.2 T], T the median time of an uninterrupted storing. The store makes an
update whole or not at all, so afterwards the file must open (`info` and `dump` exit 0), every
quote of a date other than the two received stays as it was, and the two received dates hold
either the base's quotes (or are absent) for every stock, or the reference's for every stock.
Exit 0 when every round held, 1 when one did not, 2 when the scenario could not be set up.
"""
import argparse
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def run(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, text=True)


def dump(util, cwd, name):
    r = run([util, "dump", name], cwd)
    if r.returncode != 0:
        return None
    lines = r.stdout.splitlines()
    names = lines[0].split(",")[1:]
    table = {}
    for line in lines[1:]:
        cells = line.split(",")
        table[cells[0]] = dict(zip(names, cells[1:]))
    return table


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--util", required=True)
    p.add_argument("--store", required=True)
    p.add_argument("--kills", type=int, default=200)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--stocks", type=int, default=900)
    p.add_argument("--dates", type=int, default=400)
    p.add_argument("--max", type=int, default=400)
    a = p.parse_args()
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="tv-crash-reception-")
    env = dict(os.environ)
    env.pop("TICKERVUE_INI", None)
    env["XDG_CONFIG_HOME"] = os.path.join(work, ".config")
    os.environ.update(env)
    try:
        names = [f"STOCK {i:04d}" for i in range(1, a.stocks + 1)]
        day0 = 8000  # days are written as JJ/MM/AA by a small calendar below
        import datetime
        start = datetime.date(2001, 1, 1)
        days = []
        d = start
        while len(days) < a.dates + 2:
            if d.weekday() < 5:
                days.append(d)
            d += datetime.timedelta(days=1)
        text = lambda d: d.strftime("%d/%m/%y")
        with open(os.path.join(work, "BASE.CSV"), "w") as f:
            f.write("date," + ",".join(names) + "\n")
            for i, d in enumerate(days[:a.dates]):
                f.write(text(d) + "," + ",".join(f"{10 + (s * 7 + i * 3) % 90}.{(s + i) % 100:02d}"
                                                 for s in range(len(names))) + "\n")
        r = run([a.util, "import", "BASE.BRS", "BASE.CSV", "--max", str(a.max)], work)
        if r.returncode != 0:
            print("import failed:", r.stderr, file=sys.stderr)
            return 2
        trading, page = text(days[a.dates]), text(days[a.dates + 1])
        with open(os.path.join(work, "LINES.TXT"), "w") as f:
            for s, name in enumerate(reversed(names + ["NEW STOCK 1", "NEW STOCK 2"])):
                if s >= 1000:
                    break
                f.write(f"{name};{20 + s % 50}.25;{21 + s % 50}.50\n")
        base = dump(a.util, work, "BASE.BRS")
        times = []
        for _ in range(3):
            shutil.copy(os.path.join(work, "BASE.BRS"), os.path.join(work, "REF.BRS"))
            t = time.monotonic()
            r = run([a.store, "REF.BRS", "LINES.TXT", trading, page], work)
            times.append(time.monotonic() - t)
            if r.returncode != 0:
                print("reference storing failed:", r.stderr, file=sys.stderr)
                return 2
        ref = dump(a.util, work, "REF.BRS")
        if trading not in ref or page not in ref:
            print("the reference lacks the received dates", file=sys.stderr)
            return 2
        T = statistics.median(times)
        broken = 0
        outcomes = {"base": 0, "reference": 0}
        for k in range(a.kills):
            shutil.copy(os.path.join(work, "BASE.BRS"), os.path.join(work, "KILL.BRS"))
            delay = rng.uniform(0, 1.2 * T)
            proc = subprocess.Popen([a.store, "KILL.BRS", "LINES.TXT", trading, page], cwd=work,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(delay)
            proc.send_signal(signal.SIGKILL)
            proc.wait()
            got = dump(a.util, work, "KILL.BRS")
            problems = []
            if got is None or run([a.util, "info", "KILL.BRS"], work).returncode != 0:
                problems.append("the file does not open")
            else:
                for day, row in base.items():
                    if day in (trading, page):
                        continue
                    if day in got and day in ref:
                        for stock, quote in row.items():
                            if got[day].get(stock) != quote:
                                problems.append(f"{day} {stock}: {got[day].get(stock)} for {quote}")
                # The two received dates: all old (absent) or all new.
                new = [got.get(day) == ref[day] for day in (trading, page)]
                old = [day not in got or all(v == "" for v in got[day].values()) for day in (trading, page)]
                if all(new) and set(got) == set(ref):
                    outcomes["reference"] += 1
                elif all(old) and all(got.get(day) == base.get(day) for day in base):
                    outcomes["base"] += 1
                else:
                    problems.append("the received dates are neither all old nor all new")
            if problems:
                broken += 1
                print(f"kill {k} after {delay * 1000:.1f} ms: " + "; ".join(problems[:3]))
        print(f"{a.kills} kills, T = {T * 1000:.1f} ms: {outcomes['base']} left the base, "
              f"{outcomes['reference']} the whole reception, {broken} broke a rule")
        return 1 if broken else 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
