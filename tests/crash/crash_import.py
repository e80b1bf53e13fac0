#!/usr/bin/python3
"""Kills `tickervue-util import` at random moments and checks what is left of the stock file.

Deterministic from --seed: the base file, the update and the kill delays. Exit 0 when no rule
was violated, 1 when one was, 2 when the scenario itself could not be set up.
"""
import argparse
import datetime
import operator
import os
import random
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

# Quote ranges as the store picks a unit for a stock's largest quote; values in cents.
UNIT_CENTS = {1: 1, 2: 10, 3: 100, 4: 1000}
RANGE_CENTS = {1: (100, 19999), 2: (20000, 199999), 3: (200000, 999999), 4: (1000000, 60000000)}
# Rises of a stock's unit through a new quote, source range -> target range; the rises past
# 65535 steps of the old unit take another path through the store than the small ones.
RISES = [(1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]

RULES = [
    ("1", "the file opens (info and dump exit 0)"),
    ("2", "dates outside the update keep their quotes"),
    ("3", "written dates hold the base or the update value"),
    ("3u", "no quote read in another unit (10^k of a written one)"),
    ("4", "unclean unless finished; a clean file is base or reference"),
    ("4w", "info and dump warn on stderr about an unclean file"),
    ("5r", "import without --force refused on an unclean file"),
    ("5", "importing again gives the reference dump"),
]


def cents_text(c):
    whole, frac = divmod(c, 100)
    if frac == 0:
        return str(whole)
    return f"{whole}.{frac:02d}".rstrip("0")


def text_cents(s):
    """Dump or CSV text -> cents; None for no quote (empty or 0)."""
    if s == "":
        return None
    whole, _, frac = s.partition(".")
    c = int(whole) * 100 + (int((frac + "00")[:2]) if frac else 0)
    if len(frac) > 2 and frac[2:].strip("0"):
        raise ValueError(f"more than 2 decimals: {s}")
    return c or None


def decade_apart(a, b):
    """True when one is the other times a power of ten (a unit read as another)."""
    if a is None or b is None or a == b:
        return False
    lo, hi = min(a, b), max(a, b)
    while lo < hi:
        lo *= 10
        if lo == hi:
            return True
    return False


def trading_days(first, count):
    days, d = [], first
    while len(days) < count:
        if d.weekday() < 5:
            days.append(d)
        d += datetime.timedelta(days=1)
    return days


class Scenario:
    """The base CSV and the update CSV, as text and as cents."""

    def __init__(self, rng, stocks, dates, new_dates, new_stocks, requoted, ring):
        if dates + new_dates > 2 * ring or new_dates > ring or stocks + new_stocks > 1000:
            raise SystemExit("scenario too large for the file")
        all_days = trading_days(datetime.date(1990, 1, 1), dates + new_dates)
        self.base_days = all_days[:dates]
        self.new_days = all_days[dates:]
        kept_from = max(0, dates + new_dates - ring)  # the ring drops the oldest dates first
        self.requoted_days = sorted(rng.sample(self.base_days[kept_from:], min(requoted, dates - kept_from)))
        self.base_names = [f"A{i:04d}" for i in range(1, stocks + 1)]
        self.new_names = [f"N{i:04d}" for i in range(1, new_stocks + 1)]

        # Each stock stays in one range; a rising stock's values are multiples of the unit it
        # rises to, so that the new unit rounds none of them.
        ranges = {n: rng.choice([1, 2, 3, 4]) for n in self.base_names + self.new_names}
        step = {n: UNIT_CENTS[r] for n, r in ranges.items()}
        self.rising = {}
        for k, name in enumerate(rng.sample(self.base_names, max(len(RISES), stocks // 30))):
            src, dst = RISES[k % len(RISES)]
            ranges[name] = src
            step[name] = UNIT_CENTS[dst]
            self.rising[name] = dst
        level = {}

        def walk(name):
            lo, hi = RANGE_CENTS[ranges[name]]
            s = step[name]
            lo, hi = -(-lo // s), hi // s
            cur = level.get(name)
            cur = rng.randint(lo, hi) if cur is None else cur + rng.randint(-max(1, (hi - lo) // 50), max(1, (hi - lo) // 50))
            cur = min(max(cur, lo), hi)
            level[name] = cur
            return cur * s

        # Base: some stocks start late, a few gaps.
        start = {n: (rng.randint(0, dates // 5) if rng.random() < 0.2 else 0) for n in self.base_names}
        self.base = {}  # day -> {name: cents}
        for i, day in enumerate(self.base_days):
            row = {}
            for n in self.base_names:
                if i >= start[n] and (i == start[n] or rng.random() >= 0.02):
                    row[n] = walk(n)
            self.base[day] = row

        # Update: re-quoted dates (some cells kept, a few cleared), new dates, new stocks.
        self.update = {}  # day -> {name: cents, 0 = clear}; a missing name is an empty cell
        for day in self.requoted_days:
            row = {}
            for n in self.base_names:
                r = rng.random()
                if r < 0.85:
                    row[n] = walk(n)
                elif r < 0.9:
                    row[n] = 0
            self.update[day] = row
        rise_day = {n: rng.randrange(len(self.new_days)) for n in self.rising}
        new_start = {n: rng.randrange(len(self.new_days)) for n in self.new_names}
        for i, day in enumerate(self.new_days):
            row = {}
            for n in self.base_names:
                if n in self.rising and i == rise_day[n]:
                    lo, hi = RANGE_CENTS[self.rising[n]]
                    s = UNIT_CENTS[self.rising[n]]
                    row[n] = rng.randint(-(-lo // s), hi // s) * s
                elif rng.random() < 0.95:
                    row[n] = walk(n)
            for n in self.new_names:
                if i >= new_start[n] and (i == new_start[n] or rng.random() < 0.95):
                    row[n] = walk(n)
            self.update[day] = row

    @staticmethod
    def csv(names, rows):
        out = ["date," + ",".join(names)]
        for day in sorted(rows):
            row = rows[day]
            out.append(day.strftime("%d/%m/%y") + "," + ",".join(
                ("0" if row[n] == 0 else cents_text(row[n])) if n in row else "" for n in names))
        return "\n".join(out) + "\n"

    def base_csv(self):
        return self.csv(self.base_names, self.base)

    def update_csv(self):
        return self.csv(self.base_names + self.new_names, self.update)


def parse_dump(text):
    lines = text.split("\n")
    if '"' in text or not lines or not lines[0].startswith("date"):
        raise ValueError("dump not in the expected shape")
    names = lines[0].split(",")[1:]
    rows = {}
    for line in lines[1:]:
        if line:
            cells = line.split(",")
            if len(cells) != len(names) + 1:
                raise ValueError(f"dump row of {len(cells)} fields: {line[:40]}")
            rows[datetime.datetime.strptime(cells[0], "%d/%m/%y").date()] = cells[1:]
    return names, rows


def same_quotes(dump, names, rows):
    """The first quote of `rows` that the dump does not hold, or None."""
    got_names, got = parse_dump(dump)
    if sorted(got_names) != sorted(names) or sorted(got) != sorted(rows):
        return "other stocks or dates"
    for day, cells in got.items():
        for name, text in zip(got_names, cells):
            if text_cents(text) != rows[day].get(name):
                return f"{name} {day:%d/%m/%y}: {text or 'empty'}, imported {rows[day].get(name)} cents"
    return None


def parse_info(text):
    fields = {}
    for line in text.splitlines():
        key, sep, value = line.partition(": ")
        if sep:
            fields[key] = value
    return fields


class Tool:
    def __init__(self, path):
        self.path = path
        self.cwd = None  # the tool's C: drive is the directory it runs in

    def run(self, *args):
        p = subprocess.run([self.path, *args], capture_output=True, cwd=self.cwd)
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def precise_sleep_until(deadline):
    while True:
        left = deadline - time.perf_counter()
        if left <= 0:
            return
        if left > 0.002:
            time.sleep(left - 0.0015)


class Checker:
    """The rules, against the base dump and the reference dump, in the reference's columns."""

    def __init__(self, scen, base_text, ref_text):
        self.scen = scen
        self.base_text, self.ref_text = base_text, ref_text
        base_names, base_rows = parse_dump(base_text)
        self.ref_names, ref_rows = parse_dump(ref_text)
        self.base_names = set(base_names)
        self.col = {n: i for i, n in enumerate(self.ref_names)}
        to_ref = self.getter(base_names)
        self.base_rows = {d: to_ref(r + [""]) for d, r in base_rows.items()}
        self.ref_rows = {d: tuple(r) for d, r in ref_rows.items()}
        self.update_days = set(scen.update)
        self.known_days = set(base_rows) | self.update_days
        empty = ("",) * len(self.ref_names)
        # What each written cell may hold, in cents: the base value, the update's value.
        self.allowed = {}
        for day, row in scen.update.items():
            base = self.base_rows.get(day, empty)
            cells = []
            for n in self.ref_names:
                b = text_cents(base[self.col[n]])
                u = row.get(n)
                u = b if u is None else (u or None)  # empty keeps, 0 clears
                cells.append({b, u})
            self.allowed[day] = cells

    def getter(self, names):
        """Row of a dump with `names` (plus a trailing "") -> tuple in the reference's columns."""
        where = {n: i for i, n in enumerate(names)}
        idx = [where.get(n, len(names)) for n in self.ref_names]
        get = operator.itemgetter(*idx)
        return (lambda row: get(row)) if len(idx) > 1 else (lambda row: (get(row),))

    def check(self, names, rows, v):
        """Rules 2, 3 and 3u on one killed file's dump; counts cells into v."""
        note = v["notes"]
        unknown = [n for n in names if n not in self.col]
        if unknown:
            v["2"] += len(unknown)
            note.setdefault("2", f"stocks neither file had: {unknown[:3]}")
        lost = sorted(self.base_names - set(names))
        if lost:
            v["2"] += len(lost)
            note.setdefault("2", f"stocks of the base lost: {lost[:3]}")
        to_ref = self.getter(names)
        days = set(rows)
        stray = sorted(days - self.known_days)
        if stray:
            v["2"] += len(stray)
            note.setdefault("2", f"dates neither file had: {stray[0]:%d/%m/%y}")
        # The ring only drops its oldest dates, so a base date that the reference keeps is
        # in the file at every moment of the update.
        missing = sorted((set(self.base_rows) & set(self.ref_rows)) - days)
        if missing:
            v["2"] += len(missing)
            note.setdefault("2", f"dates lost: {missing[0]:%d/%m/%y} ({len(missing)})")
        for day, raw in rows.items():
            if day not in self.known_days:
                continue
            row = to_ref(raw + [""])
            if day in self.update_days:
                want = self.ref_rows.get(day)
                if row == want:
                    continue
                allowed = self.allowed[day]
                for i, got in enumerate(row):
                    if want is not None and got == want[i]:
                        continue
                    g = text_cents(got)
                    if g in allowed[i]:
                        continue
                    if any(decade_apart(g, a) for a in allowed[i]):
                        v["3u"] += 1
                        note.setdefault("3u", f"{self.ref_names[i]} {day:%d/%m/%y}: {got}, written {self.written(allowed[i])}")
                    else:
                        v["3"] += 1
                        note.setdefault("3", f"{self.ref_names[i]} {day:%d/%m/%y}: {got or 'empty'}, written {self.written(allowed[i])}")
            else:
                want = self.base_rows[day]
                if row == want:
                    continue
                for i, (got, exp) in enumerate(zip(row, want)):
                    if got == exp:
                        continue
                    g, e = text_cents(got), text_cents(exp)
                    if g == e:
                        continue  # same quote, printed in a stock's new unit
                    v["2"] += 1
                    note.setdefault("2", f"{self.ref_names[i]} {day:%d/%m/%y}: {got or 'empty'}, base {exp or 'empty'}")
                    if decade_apart(g, e):
                        v["3u"] += 1
                        note.setdefault("3u", f"{self.ref_names[i]} {day:%d/%m/%y} (not written): {got}, base {exp}")

    @staticmethod
    def written(values):
        return " or ".join(sorted("empty" if c is None else cents_text(c) for c in values))


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--util", default=os.path.join(os.path.dirname(__file__), "../../build/util/tickervue-util"))
    ap.add_argument("--kills", type=int, default=500)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--stocks", type=int, default=900)
    ap.add_argument("--dates", type=int, default=600)
    ap.add_argument("--new-dates", type=int, default=500)
    ap.add_argument("--new-stocks", type=int, default=100)
    ap.add_argument("--requoted", type=int, default=10)
    ap.add_argument("--max", type=int, default=1000, help="the file's date ring (import --max)")
    ap.add_argument("--examples", type=int, default=1, help="examples shown per violated rule")
    ap.add_argument("--keep", action="store_true", help="keep the killed files that broke a rule")
    a = ap.parse_args()

    tool = Tool(os.path.abspath(a.util))
    rng = random.Random(a.seed)
    scen = Scenario(rng, a.stocks, a.dates, a.new_dates, a.new_stocks, a.requoted, a.max)
    work = tempfile.mkdtemp(prefix="tv-crash-")
    try:
        return run(a, tool, rng, scen, work)
    finally:
        if a.keep:
            print(f"files kept in {work}")
        else:
            shutil.rmtree(work, ignore_errors=True)


def setup_error(text):
    print(f"scenario not set up: {text}")
    return 2


def run(a, tool, rng, scen, work):
    p = lambda name: os.path.join(work, name)
    tool.cwd = work
    with open(p("base.csv"), "w") as f:
        f.write(scen.base_csv())
    with open(p("update.csv"), "w") as f:
        f.write(scen.update_csv())
    code, _, err = tool.run("import", p("BASE.BRS"), p("base.csv"), "--max", str(a.max))
    if code:
        return setup_error(f"base import exit {code}: {err.strip()}")
    code, base_dump, err = tool.run("dump", p("BASE.BRS"))
    if code:
        return setup_error(f"base dump exit {code}: {err.strip()}")
    fault = same_quotes(base_dump, scen.base_names, scen.base)
    if fault:
        return setup_error(f"the base file does not hold the CSV it was imported from: {fault}")
    with open(p("BASE.BRS"), "rb") as f:
        base_bytes = f.read()

    # The reference, and T: the uninterrupted import timed from the start of the process.
    times, ref_dump = [], None
    for _ in range(3):
        shutil.copyfile(p("BASE.BRS"), p("REF.BRS"))
        t0 = time.perf_counter()
        proc = subprocess.Popen([tool.path, "import", p("REF.BRS"), p("update.csv")], cwd=work,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        err = proc.communicate()[1].decode("utf-8", "replace")
        times.append(time.perf_counter() - t0)
        if proc.returncode:
            return setup_error(f"update import exit {proc.returncode}: {err.strip()}")
        code, dump, err = tool.run("dump", p("REF.BRS"))
        if code:
            return setup_error(f"reference dump exit {code}: {err.strip()}")
        if ref_dump is not None and dump != ref_dump:
            return setup_error("two uninterrupted imports gave different files")
        ref_dump = dump
    T = statistics.median(times)
    checker = Checker(scen, base_dump, ref_dump)
    # The reference itself must hold what the rules expect, or every kill would be blamed.
    v = {"notes": {}, "2": 0, "3": 0, "3u": 0}
    checker.check(*parse_dump(ref_dump), v)
    want_days = sorted(set(scen.base) | set(scen.update))[-a.max:]
    if v["2"] or v["3"] or v["3u"] or sorted(checker.ref_rows) != want_days:
        return setup_error(f"the uninterrupted import does not give the expected file: {v['notes']}")
    for day in scen.update:
        row = checker.ref_rows[day]
        for i, n in enumerate(checker.ref_names):
            u = scen.update[day].get(n)
            if u is not None and text_cents(row[i]) != (u or None):
                return setup_error(f"the uninterrupted import wrote {n} {day:%d/%m/%y} as {row[i] or 'empty'}")

    print(f"crash test, seed {a.seed}: {a.stocks} stocks x {a.dates} dates (ring {a.max}); update: "
          f"{len(scen.requoted_days)} re-quoted dates, {len(scen.new_days)} new dates, "
          f"{len(scen.new_names)} new stocks, {len(scen.rising)} stocks changing unit")
    print(f"uninterrupted import: T = {T * 1000:.1f} ms (median of {', '.join(f'{t * 1000:.1f}' for t in times)})")

    kills = {"killed": 0, "before": 0, "during": 0, "after": 0, "failed": 0}
    broken = {k: 0 for k, _ in RULES}
    cells = {k: 0 for k, _ in RULES}
    examples = {k: [] for k, _ in RULES}
    killed = p("KILLED.BRS")
    for n in range(1, a.kills + 1):
        # A tenth of the kills land in the first 2 % of T, where the file is first opened; of
        # the rest, half anywhere up to 1.2 T and half in the second half of T, where the
        # reading of the CSV is over and the writes are made.
        pick = rng.random()
        if pick < 0.1:
            delay = rng.uniform(0, 0.02 * T)
        elif pick < 0.55:
            delay = rng.uniform(0, 1.2 * T)
        else:
            delay = rng.uniform(0.5 * T, 1.1 * T)
        shutil.copyfile(p("BASE.BRS"), killed)
        t0 = time.perf_counter()
        proc = subprocess.Popen([tool.path, "import", killed, p("update.csv")], cwd=work,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        precise_sleep_until(t0 + delay)
        at = time.perf_counter() - t0
        proc.send_signal(signal.SIGKILL)  # a no-op on a process already exited, not yet reaped
        proc.wait()
        with open(killed, "rb") as f:
            untouched = f.read() == base_bytes
        if proc.returncode == -signal.SIGKILL:
            landed = "before" if untouched else "during"
        elif proc.returncode == 0:
            landed = "after"
        else:
            landed = "failed"
        kills[landed] += 1
        v = {"notes": {}, **{k: 0 for k, _ in RULES}}
        check_one(tool, checker, killed, p("REFUSED.BRS"), p("update.csv"), landed == "after", v)
        for k, _ in RULES:
            if v[k]:
                broken[k] += 1
                cells[k] += v[k]
                if len(examples[k]) < a.examples:
                    examples[k].append(f"kill {n} at {at * 1000:.2f} ms ({landed}): {v['notes'].get(k, '')}")
        if a.keep and any(v[k] for k, _ in RULES):
            shutil.copyfile(killed, p(f"KILL{n:04d}.BRS"))

    print(f"kills: {a.kills}   before (file untouched): {kills['before']}   during: {kills['during']}   "
          f"after (had exited): {kills['after']}" + (f"   import failed alone: {kills['failed']}" if kills["failed"] else ""))
    print(f"{'rule':<4} {'':<60} {'kills':>6} {'cells':>8}")
    cell_rules = {"2", "3", "3u"}
    for k, text in RULES:
        mark = "FAIL" if broken[k] else "ok"
        print(f"{k:<4} {text:<60} {broken[k]:>6} {cells[k] if k in cell_rules else '':>8}  {mark}")
    for k, text in RULES:
        for e in examples[k]:
            print(f"  rule {k}: {e}")
    if kills["failed"]:
        print("the import failed on its own in some runs")
    return 1 if any(broken.values()) or kills["failed"] else 0


def check_one(tool, checker, killed, refused, update_csv, finished, v):
    note = v["notes"]
    code, out, info_err = tool.run("info", killed)
    dcode, dump, dump_err = tool.run("dump", killed)
    if code or dcode:
        v["1"] = 1
        note["1"] = f"info exit {code}, dump exit {dcode}: {(info_err or dump_err).strip()[:120]}"
    clean = parse_info(out).get("clean") if code == 0 else None
    if dcode == 0:
        try:
            checker.check(*parse_dump(dump), v)
        except ValueError as e:
            v["1"] = 1
            note["1"] = f"dump unreadable: {e}"
    if clean == "1":
        if finished and dump != checker.ref_text:
            v["4"], note["4"] = 1, "finished and clean, but not the reference"
        elif dcode == 0 and dump not in (checker.base_text, checker.ref_text):
            v["4"], note["4"] = 1, "clean: 1 on a file that is neither the base nor the reference"
    elif clean == "0":
        if finished:
            v["4"], note["4"] = 1, "the import finished but left clean: 0"
        if not info_err.strip() or not dump_err.strip():
            v["4w"] = 1
            note["4w"] = f"clean: 0, no warning from {'info' if not info_err.strip() else 'dump'}"
    elif code == 0:
        v["4"], note["4"] = 1, f"info gives no clean flag: {out.strip()[-60:]}"

    # Repair: the same import again, forced on an unclean file; it must refuse without --force
    # and leave the file as it was.
    force = []
    if clean != "1":
        shutil.copyfile(killed, refused)
        with open(refused, "rb") as f:
            before = f.read()
        rcode, _, rerr = tool.run("import", refused, update_csv)
        with open(refused, "rb") as f:
            after = f.read()
        if rcode == 0 or not rerr.strip() or after != before:
            v["5r"] = 1
            note["5r"] = (f"exit {rcode}" + (", no message" if not rerr.strip() else "")
                          + (", file changed" if after != before else ""))
        force = ["--force"]
    rcode, _, rerr = tool.run("import", killed, update_csv, *force)
    if rcode:
        v["5"], note["5"] = 1, f"import {' '.join(force)} exit {rcode}: {rerr.strip()[:120]}"
        return
    dcode, dump, derr = tool.run("dump", killed)
    if dcode or dump != checker.ref_text:
        v["5"] = 1
        note["5"] = f"dump exit {dcode}" if dcode else first_difference(dump, checker.ref_text)


def first_difference(got, want):
    g, w = got.split("\n"), want.split("\n")
    for i, (a, b) in enumerate(zip(g, w)):
        if a != b:
            ca, cb = a.split(","), b.split(",")
            for j, (x, y) in enumerate(zip(ca, cb)):
                if x != y:
                    return f"line {i + 1} field {j + 1}: {x or 'empty'}, reference {y or 'empty'}"
            return f"line {i + 1}: {len(ca)} fields, reference {len(cb)}"
    return f"{len(g)} lines, reference {len(w)}"


if __name__ == "__main__":
    sys.exit(main())
