#!/usr/bin/env python3
"""Turns a raster_bench JSON run into a table of ratios.

Each benchmark is named operation/implementation/size. For every operation
the runtime's repetitions are paired with the peer's repetitions of the same
index (random interleaving puts each pair close together in time, so the
pair shares the machine's state) and the median of the per-pair ratios is
reported, with the median times of both.

    raster_bench --benchmark_enable_random_interleaving=true \\
        --benchmark_repetitions=15 --benchmark_min_time=0.05 \\
        --benchmark_format=json --benchmark_out=run.json
    bench/ratios.py run.json
"""
import json
import statistics
import sys
from collections import defaultdict

# operation: (peer, what the ratio states, goal)
GOALS = {
    "copy": ("memcpy", "memcpy time / runtime time", 0.8),
    "fill": ("memset", "memset time / runtime time", 0.8),
    "turn90": ("pixman", "pixman time / runtime time", 1.5),
    "turn180": ("pixman", "pixman time / runtime time", 1.5),
    "mirror": ("pixman", "pixman time / runtime time", 1.5),
    "alpha8_mask": ("pixman", "pixman n_8_0565 time / runtime time", 1.0),
    "global_alpha": ("pixman", "pixman time / runtime time", 2.0),
    "key_copy": ("reference", "model time / runtime time", 2.0),
    "binary_mask": ("reference", "model time / runtime time", 2.0),
    "palette": ("reference", "model time / runtime time", 2.0),
    "bilinear_scale": ("pixman", "pixman time / runtime time", 2.0),
    "bilinear_rotate": ("pixman", "pixman time / runtime time", 2.0),
}
SIZES = {"0": "240x400", "1": "16x16"}


def main(path):
    with open(path) as f:
        run = json.load(f)
    times = defaultdict(list)  # (operation, implementation, size) -> [ns per iteration]
    for b in run["benchmarks"]:
        if b.get("run_type") != "iteration":
            continue
        op, impl, size = b["run_name"].split("/")[:3]
        times[(op, impl, size)].append(b["real_time"])
    print("| operation | size | runtime (median) | peer (median) | ratio (median of pairs) | goal | met |")
    print("|---|---|---|---|---|---|---|")
    missed = 0
    for op, (peer, _, goal) in GOALS.items():
        for size in ("0", "1"):
            ours, theirs = times.get((op, "runtime", size)), times.get((op, peer, size))
            if not ours or not theirs:
                continue
            pairs = [t / o for o, t in zip(ours, theirs)]
            ratio = statistics.median(pairs)
            met = ratio >= goal
            missed += not met
            print(f"| {op} | {SIZES[size]} | {statistics.median(ours):.0f} ns | "
                  f"{peer} {statistics.median(theirs):.0f} ns | {ratio:.2f} | {goal} | {'yes' if met else 'no'} |")
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
