#!/usr/bin/env python3
"""Summarises a batch of match traces (hideseek --trace FILE): win rates of the local side by
mode and camp, and stalls -- a character that is neither frozen nor standing by rule (idle, dead)
and stays within --radius of one spot for --stall-seconds or more of hunting time without taking
up a new target (a hunter examining one prop after another where it stands is not stalled).

Usage: summarise.py TRACE... [--stall-seconds 20] [--list]
Exit status 1 when a trace holds a match without a result or a line that is not JSON."""
import argparse
import collections
import json
import math
import sys

STANDING_BY_RULE = {"idle", "immobilize", "death"}
DAMAGED = []  # lines that are not JSON: reported, skipped


def read_matches(path):
    """Yields (header, samples, result) per match of one trace file."""
    header, samples, result = None, [], None
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.strip()
            if not line:
                continue
            try:
                row = json.loads(line)
            except json.JSONDecodeError as e:
                DAMAGED.append(f"{path}:{n}: not a JSON line ({e})")
                continue
            if "match" in row:
                if header is not None:
                    yield header, samples, result
                header, samples, result = row, [], None
            elif "result" in row:
                result = row
            else:
                samples.append(row)
    if header is not None:
        yield header, samples, result


def longest_stall(rows, radius):
    """Longest run of hunting seconds in which the character, never frozen and never standing by
    rule, keeps within `radius` of where the run began. Returns (seconds, start t, state)."""
    best = (0, None, None)
    start = None
    last_aim = (-1, -1)
    last_t = None
    for r in rows:
        ok = r["phase"] == "hunting" and not r["frozen"] and r["state"] not in STANDING_BY_RULE
        # A character off the stage for a while (hide mode's hunters between seeking stages) has
        # no samples: the seconds it was away are not seconds it stood still.
        if last_t is not None and r["t"] - last_t > 2:
            start = None
        last_t = r["t"]
        aim = (r.get("target", -1), r.get("prop", -1))
        new_target = aim != (-1, -1) and aim != last_aim
        last_aim = aim
        if ok and start is not None and not new_target:
            dx = r["pos"][0] - start["pos"][0]
            dz = r["pos"][2] - start["pos"][2]
            if math.hypot(dx, dz) <= radius:
                length = r["t"] - start["t"]
                if length > best[0]:
                    best = (length, start["t"], r["state"])
                continue
        start = r if ok else None
    return best


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("traces", nargs="+")
    ap.add_argument("--stall-seconds", type=int, default=20)
    ap.add_argument("--radius", type=float, default=1.0)
    ap.add_argument("--list", action="store_true", help="print every stalled run")
    args = ap.parse_args()

    wins = collections.Counter()
    games = collections.Counter()
    stalled_runs = collections.Counter()
    runs = collections.Counter()
    stalls = []
    unfinished = []
    for path in args.traces:
        for header, samples, result in read_matches(path):
            mode = header["mode"]
            runs[mode] += 1
            if result is None:
                unfinished.append(f"{path} seed {header['seed']} {mode}")
                continue
            key = (mode, result["camp"])
            games[key] += 1
            wins[key] += result["result"] == "win"
            by_char = collections.defaultdict(list)
            for s in samples:
                by_char[s["id"]].append(s)
            worst = 0
            for cid, rows in by_char.items():
                length, t, state = longest_stall(rows, args.radius)
                if length >= args.stall_seconds:
                    who = "local" if any(r["local"] for r in rows) else "computer"
                    stalls.append((mode, header["seed"], cid, who, length, t, state))
                worst = max(worst, length)
            if worst >= args.stall_seconds:
                stalled_runs[mode] += 1

    print("win rate of the local side")
    for (mode, camp) in sorted(games):
        n = games[(mode, camp)]
        print(f"  {mode:10s} camp {camp}: {wins[(mode, camp)] / n * 100:5.1f} %  ({wins[(mode, camp)]}/{n})")
    print(f"runs with a stall of {args.stall_seconds} s or more")
    for mode in sorted(runs):
        print(f"  {mode:10s} {stalled_runs[mode]}/{runs[mode]}")
    local = sum(1 for s in stalls if s[3] == "local")
    print(f"stalled characters: {len(stalls)} ({local} local, {len(stalls) - local} computer)")
    if args.list:
        for mode, seed, cid, who, length, t, state in stalls:
            print(f"  --mode {mode} --seed {seed}: {who} character {cid} {state} {length} s from t={t}")
    if DAMAGED:
        print(f"damaged lines skipped: {len(DAMAGED)}")
        for d in DAMAGED:
            print("  " + d)
    if unfinished:
        print(f"matches without a result: {len(unfinished)}")
        for u in unfinished:
            print("  " + u)
        return 1
    return 1 if DAMAGED else 0


if __name__ == "__main__":
    sys.exit(main())
