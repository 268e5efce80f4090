"""The spanning tree of bench_mst against scipy's minimum_spanning_tree on the same dense matrices,
side by side in one run, as ratios, and the peak memory of both at the largest size.

    /usr/bin/python3 bench/mst_vs_scipy.py build/bin/bench_mst [ROUNDS]

The matrices are the |correlation|-like ones of measures_peer.py (n = 300, 1000, 2000), written as
raw float32 files that bench_mst reads, so both sides work on the very same numbers. The library
gets them with INVERT 0 and 1; scipy gets the matrix itself or its element-wise inverse (computed
inside the timing, as the library does). Each round times scipy on every case, then runs
bench_mst once on all of them; the best and the median of the rounds count. The peak memory is
each side's peak resident size in a process of its own that reads the 2000-node matrix and
computes one tree, and that peak less the size once the matrix is read."""

import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.sparse.csgraph import minimum_spanning_tree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measures_peer import abs_correlation  # noqa: E402

SIZES = [300, 1000, 2000]
PEAK_SIZE = 2000


def scipy_tree(W, invert):
    return minimum_spanning_tree(1 / W if invert else W)


def scipy_seconds(W, invert):
    """Best of a few calls, so that the small sizes are timed as finely as Google Benchmark does."""
    best, spent = float("inf"), 0.0
    while spent < 0.5 or best == float("inf"):
        start = time.perf_counter()
        scipy_tree(W, invert)
        elapsed = time.perf_counter() - start
        best, spent = min(best, elapsed), spent + elapsed
    return best


def library_seconds(program, files):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([program, "--benchmark_out=" + out.name, "--benchmark_out_format=json"] + files, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out.name) as f:
            report = json.load(f)
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    return {b["name"]: b["real_time"] * scale[b["time_unit"]] for b in report["benchmarks"]}


def peak_kb():
    """The high-water mark of this process's resident size (ru_maxrss would keep the parent's)."""
    with open("/proc/self/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmHWM:"))


def peak(command, path, invert):
    """(kB once the matrix is read, peak kB) of `command` run with --peak in a process of its own."""
    out = subprocess.run(command + ["--peak", path, str(int(invert))], check=True, capture_output=True,
                         text=True).stdout
    return tuple(int(v) for v in out.split())


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "--peak":
        W = np.fromfile(sys.argv[2], dtype="<f4")
        W = W.reshape(int(round(len(W) ** 0.5)), -1)
        before = peak_kb()
        scipy_tree(W, sys.argv[3] == "1")
        print(before, peak_kb())
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    with tempfile.TemporaryDirectory() as directory:
        matrices, files = {}, []
        for n in SIZES:
            matrices[n] = abs_correlation(n)
            files.append(os.path.join(directory, "%d.f32" % n))
            matrices[n].astype("<f4").tofile(files[-1])
        cases = [(n, invert) for n in SIZES for invert in (False, True)]
        ours, theirs = {case: [] for case in cases}, {case: [] for case in cases}
        for _ in range(rounds):
            for n, invert in cases:
                theirs[(n, invert)].append(scipy_seconds(matrices[n], invert))
            times = library_seconds(program, files)
            for n, invert in cases:
                ours[(n, invert)].append(times["mst/%d/invert:%d" % (n, invert)])

        print("%-22s %10s %10s %7s %10s %10s %7s" % ("rounds: %d" % rounds, "library s", "scipy s", "ratio",
                                                    "median s", "median s", "ratio"))
        for n, invert in cases:
            o, t = ours[(n, invert)], theirs[(n, invert)]
            print("%-22s %10.4f %10.4f %7.3f %10.4f %10.4f %7.3f" % (
                "n = %d%s" % (n, ", inverted" if invert else ""), min(o), min(t), min(o) / min(t),
                statistics.median(o), statistics.median(t), statistics.median(o) / statistics.median(t)))

        path = files[SIZES.index(PEAK_SIZE)]
        print("\npeak resident size at n = %d, MB: the peak, and beyond the process once the matrix is read"
              % PEAK_SIZE)
        for invert in (False, True):
            mine = peak([program], path, invert)
            other = peak([sys.executable, os.path.abspath(__file__)], path, invert)
            print("%-22s library %7.1f (+%6.1f)   scipy %7.1f (+%6.1f)" % (
                "inverted" if invert else "not inverted", mine[1] / 1024, (mine[1] - mine[0]) / 1024,
                other[1] / 1024, (other[1] - other[0]) / 1024))


if __name__ == "__main__":
    main()
