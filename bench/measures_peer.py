"""The path measures of bench_measures, computed with numpy and scipy on matrices of the same kind
and size, timed side by side with the library in one run.

    /usr/bin/python3 bench/measures_peer.py build/bin/bench_measures

runs the peer, then the benchmark program on the same sizes, and prints both times and their
ratio. Without the program's path only the peer's times are printed. numpy's BLAS reads
OPENBLAS_CORETYPE and OPENBLAS_L2_SIZE; unset them for this command where they are set."""

import json
import subprocess
import sys
import tempfile
import time

import numpy as np
from scipy.sparse.csgraph import floyd_warshall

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
    """All-pairs shortest path lengths over the upper triangle with edge length 1 / strength."""
    with np.errstate(divide="ignore"):
        L = np.where(W > 0, 1 / W, np.inf)
    np.fill_diagonal(L, 0)
    return floyd_warshall(np.triu(L), directed=False)


def nodal_global_efficiency(W):
    with np.errstate(divide="ignore"):
        E = 1 / path_lengths(W)
    np.fill_diagonal(E, 0)
    return E.sum(axis=1) / (len(W) - 1)


def local_efficiency(W):
    n = len(W)
    result = np.zeros(n)
    for u in range(n):
        V = [i for i in range(n) if i != u and (W[u, i] > 0 or W[i, u] > 0)]
        sw = np.cbrt(W[u, V]) + np.cbrt(W[V, u])
        sa = (W[u, V] > 0).astype(int) + (W[V, u] > 0).astype(int)
        sub = W[np.ix_(V, V)].copy()
        np.fill_diagonal(sub, 0)
        with np.errstate(divide="ignore"):
            inverse = 1 / path_lengths(sub)
        np.fill_diagonal(inverse, 0)
        numer = 0.5 * np.sum(np.outer(sw, sw) * (np.cbrt(inverse) + np.cbrt(inverse.T)))
        if numer != 0:
            result[u] = numer / (sa.sum() ** 2 - (sa**2).sum())
    return result


def best_time(function, W, repeats):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        function(W)
        times.append(time.perf_counter() - start)
    return min(times)


def peer_times():
    times = {}
    for n in NODAL_SIZES:
        times["BM_nodal_global_efficiency/%d" % n] = best_time(nodal_global_efficiency, abs_correlation(n), 3)
    for n in LOCAL_SIZES:
        times["BM_local_efficiency/%d" % n] = best_time(local_efficiency, abs_correlation(n), 1)
    return times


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
        )
        report = json.load(open(out.name))
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    # Fixed iteration counts add "/iterations:N" to a benchmark's name.
    return {b["name"].split("/iterations:")[0]: b["real_time"] * scale[b["time_unit"]] for b in report["benchmarks"]}


def main():
    peer = peer_times()
    for name, seconds in peer.items():
        print("peer %-32s %10.3f s" % (name, seconds))
    if len(sys.argv) < 2:
        return
    own = library_times(sys.argv[1], list(peer))
    print("%-32s %12s %12s %8s" % ("measure", "library s", "peer s", "ratio"))
    for name, seconds in peer.items():
        mine = own.get(name)
        print("%-32s %12.3f %12.3f %8.2f" % (name, mine, seconds, mine / seconds))


if __name__ == "__main__":
    main()
