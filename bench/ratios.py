#!/usr/bin/env python3
"""Medians of per-repetition time ratios from a Google Benchmark JSON file.

Benchmarks are named "<group>/<who>"; the member whose name starts with
"peer" is the group's reference, and every other member is divided by it,
repetition by repetition (run with --benchmark_repetitions and, on a machine
whose speed drifts, --benchmark_enable_random_interleaving=true).

    build/release/bench/package_read_bench --benchmark_repetitions=15 \\
        --benchmark_enable_random_interleaving=true --benchmark_min_time=0.05 \\
        --benchmark_format=json --benchmark_out=result.json
    python3 bench/ratios.py result.json
"""
import json
import statistics
import sys
from collections import defaultdict


def main(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    times = defaultdict(lambda: defaultdict(dict))  # group -> who -> repetition -> time
    for r in runs:
        if r.get("run_type") != "iteration":
            continue
        group, _, who = r["run_name"].rpartition("/")
        times[group][who][r.get("repetition_index", 0)] = r["cpu_time"]
    print(f"{'benchmark':55} {'median ratio':>12} {'min':>7} {'max':>7}  reps")
    for group, members in times.items():
        peers = [w for w in members if w.startswith("peer")]
        if not peers:
            continue
        peer = members[peers[0]]
        for who, reps in members.items():
            if who in peers:
                continue
            ratios = [reps[k] / peer[k] for k in reps if k in peer]
            print(f"{group + '/' + who + ' vs ' + peers[0]:55} {statistics.median(ratios):12.3f} "
                  f"{min(ratios):7.3f} {max(ratios):7.3f}  {len(ratios)}")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "result.json")
