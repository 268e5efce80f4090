"""The path measures of bench_measures, computed with numpy and scipy on matrices of the same kind
and size, timed side by side with the library in one run.

    /usr/bin/python3 bench/measures_peer.py build/bin/bench_measures

times the peer and the benchmark program in turn on the same sizes and prints the best time of
each and their ratio. Without the program's path only the peer's times are printed. numpy's
BLAS reads OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE; unset them for this command where they are
set."""

import json
import os
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.sparse.csgraph import floyd_warshall

# The local efficiency is the cross-checks' own numpy and scipy version of it.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "nodara"))
from test_cross_checks import local_efficiency  # noqa: E402

NODAL_SIZES = [638, 1000]
LOCAL_SIZES = [638]


def abs_correlation(n, seed=7):
    """Absolute correlations of time courses that share a few common signals, ones on the
    diagonal, in single precision like the library's matrices."""
    rng = np.random.default_rng(seed)
    samples, signals = 200, 5
    X = rng.standard_normal((samples, signals)) @ rng.standard_normal((signals, n))
    X += rng.standard_normal((samples, n))
    X -= X.mean(axis=0)
    X /= np.linalg.norm(X, axis=0)
    C = np.abs(X.T @ X).astype(np.float32)
    np.fill_diagonal(C, 1)
    return C


def path_lengths(W):
    """All-pairs shortest path lengths over the upper triangle with edge length 1 / strength, scipy
    given the dense table directly."""
    with np.errstate(divide="ignore"):
        L = np.where(W > 0, 1 / W, np.inf)
    np.fill_diagonal(L, 0)
    return floyd_warshall(np.triu(L), directed=False)


def nodal_global_efficiency(W):
    with np.errstate(divide="ignore"):
        E = 1 / path_lengths(W)
    np.fill_diagonal(E, 0)
    return E.sum(axis=1) / (len(W) - 1)


def seconds(function, W):
    start = time.perf_counter()
    function(W)
    return time.perf_counter() - start


MEASURES = {"BM_nodal_global_efficiency": nodal_global_efficiency, "BM_local_efficiency": local_efficiency}
# (benchmark name, rounds): the short measures alternate with the library a few times, so that a
# change of load on the machine falls on both sides.
CASES = [("BM_nodal_global_efficiency/%d" % n, 5) for n in NODAL_SIZES] + [
    ("BM_local_efficiency/%d" % n, 1) for n in LOCAL_SIZES
]


def library_times(program, names):
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run(
            [
                program,
                "--benchmark_filter=^(%s)(/|$)" % "|".join(names),
                "--benchmark_out=" + out.name,
                "--benchmark_out_format=json",
            ],
            check=True,
            stderr=subprocess.DEVNULL,
        )
        report = json.load(open(out.name))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    # Fixed iteration counts add "/iterations:N" to a benchmark's name.
    return {b["name"].split("/iterations:")[0]: b["real_time"] * scale[b["time_unit"]] for b in report["benchmarks"]}


def main():
    program = sys.argv[1] if len(sys.argv) > 1 else None
    print("%-32s %12s %12s %8s" % ("measure (best of rounds)", "library s", "peer s", "ratio"))
    for name, rounds in CASES:
        measure, n = name.split("/")
        W = abs_correlation(int(n))
        peer, own = [], []
        for _ in range(rounds):
            peer.append(seconds(MEASURES[measure], W))
            if program:
                own.append(library_times(program, [name])[name])
        if program:
            print("%-32s %12.3f %12.3f %8.2f" % (name, min(own), min(peer), min(own) / min(peer)))
        else:
            print("%-32s %12s %12.3f" % (name, "-", min(peer)))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
