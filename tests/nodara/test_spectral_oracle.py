"""Cross-checks of the spectral functions and the small-world generator, run through the nodara
driver, against scipy, numpy and networkx."""

import os
import subprocess
import sys
import tempfile

import networkx as nx
import numpy as np
from scipy.sparse.csgraph import laplacian as scipy_laplacian
from scipy.spatial.distance import pdist, squareform

NODARA = os.path.join(os.environ["NODARA_BIN"], "nodara")
WORK = tempfile.mkdtemp(prefix="nodara_spectral_")
failures = []


def write(name, matrix):
    path = os.path.join(WORK, name)
    with open(path, "w") as f:
        f.write("\n".join(", ".join(repr(float(v)) for v in row) for row in np.atleast_2d(matrix)))
    return path


def read(path):
    with open(path) as f:
        text = f.read()
    if not text:
        return np.zeros((0, 0))
    return np.array([[float(v) for v in line.split(",")] for line in text.split("\n")])


def run(*args):
    """Runs the driver and returns the matrix it wrote to the argument named out.csv."""
    out = os.path.join(WORK, "out.csv")
    args = [out if a == "out.csv" else str(a) for a in args]
    done = subprocess.run([NODARA, *args], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"nodara {' '.join(args)}: exit {done.returncode}: {done.stderr}")
    return read(out)


def check(name, ok, detail=""):
    if not ok:
        failures.append(f"{name}: {detail}")


def random_graph(rng, n, density, symmetric=True, isolated=0):
    W = rng.uniform(0.05, 1.0, (n, n)) * (rng.random((n, n)) < density)
    if symmetric:
        W = np.triu(W, 1)
        W = W + W.T
    W[:isolated, :] = 0
    W[:, :isolated] = 0
    return W


def laplacians(rng):
    cases = []
    for n in (2, 5, 17, 40):
        cases.append((f"symmetric n={n}", random_graph(rng, n, 0.6)))
    cases.append(("isolated nodes", random_graph(rng, 12, 0.7, isolated=2)))
    self_loops = random_graph(rng, 9, 0.8)
    np.fill_diagonal(self_loops, rng.uniform(0.1, 2.0, 9))
    cases.append(("self-loops", self_loops))
    cases.append(("asymmetric", random_graph(rng, 10, 1.0, symmetric=False) + 0.01))
    for name, W in cases:
        for normed in (False, True):
            got = run("laplacian", write("w.csv", W), "out.csv", int(normed))
            want = scipy_laplacian(W, normed=normed, use_out_degree=True)
            check(f"laplacian {name} normed={normed}", np.allclose(got, want, rtol=1e-5, atol=1e-5),
                  f"max diff {np.abs(got - want).max()}")


def spectral_distances(rng):
    for n_a, n_b in ((6, 6), (5, 9), (12, 7)):
        A, B = random_graph(rng, n_a, 0.5), random_graph(rng, n_b, 0.5)
        eA, eB = np.linalg.eigvalsh(A), np.linalg.eigvalsh(B)
        m = max(n_a, n_b)
        eA = np.sort(np.pad(eA, (0, m - n_a)))[::-1]
        eB = np.sort(np.pad(eB, (0, m - n_b)))[::-1]
        want = np.sqrt(np.sum((eA - eB) ** 2))
        got = run("spectral_euclidean", write("a.csv", A), write("b.csv", B), "out.csv", -1)
        check(f"spectral_euclidean {n_a} vs {n_b}", got.shape == (1, 1) and np.isclose(got[0, 0], want, rtol=1e-4),
              f"{got} vs {want}")
        if n_a == n_b:
            for k in (1, 3, n_a):
                lA = np.linalg.eigvalsh(scipy_laplacian(A))[::-1][:k]
                lB = np.linalg.eigvalsh(scipy_laplacian(B))[::-1][:k]
                want = np.sqrt(np.sum((lA - lB) ** 2) / min(np.sum(lA**2), np.sum(lB**2)))
                got = run("spectral_k_euclidean", write("a.csv", A), write("b.csv", B), "out.csv", k)
                check(f"spectral_k_euclidean n={n_a} k={k}", np.isclose(got[0, 0], want, rtol=1e-4),
                      f"{got} vs {want}")


def classical_scaling(rng):
    for n, dims in ((8, 1), (25, 2), (15, 3)):
        points = rng.uniform(-3, 3, (n, dims))
        D = squareform(pdist(points))
        got = run("mds", write("d.csv", D), "out.csv", dims)
        check(f"mds n={n} dims={dims} shape", got.shape == (n, dims), str(got.shape))
        if got.shape == (n, dims):
            diff = np.abs(squareform(pdist(got)) - D).max()
            check(f"mds n={n} dims={dims} distances", diff < 1e-3, f"max diff {diff}")


def small_world():
    for n, k in ((10, 2), (10, 4), (11, 5), (20, 6), (30, 9), (9, 8)):
        got = run("watts_strogatz", "out.csv", n, k, 0)
        want = nx.to_numpy_array(nx.watts_strogatz_graph(n, k, 0), nodelist=range(n))
        check(f"watts_strogatz({n}, {k}, 0)", got.shape == want.shape and np.array_equal(got, want))

    # Rewired graphs follow the same distribution as networkx's: compare mean clustering.
    n, k, p, samples = 60, 6, 0.2, 25
    ours = []
    for _ in range(samples):
        A = run("watts_strogatz", "out.csv", n, k, p)
        ok = np.array_equal(A, A.T) and not A.diagonal().any() and A.sum() / 2 == n * (k // 2)
        check("watts_strogatz rewired graph is simple with the lattice's edge count", ok)
        ours.append(nx.average_clustering(nx.from_numpy_array(A)))
    theirs = [nx.average_clustering(nx.watts_strogatz_graph(n, k, p, seed=s)) for s in range(samples)]
    check("watts_strogatz clustering matches networkx", abs(np.mean(ours) - np.mean(theirs)) < 0.05,
          f"{np.mean(ours)} vs {np.mean(theirs)}")
    check("watts_strogatz clustering drops below the lattice's 0.6", np.mean(ours) < 0.5, str(np.mean(ours)))


def main():
    rng = np.random.default_rng(20261215)
    laplacians(rng)
    spectral_distances(rng)
    classical_scaling(rng)
    small_world()
    for f in failures:
        print("FAIL", f)
    print(f"{'ok' if not failures else 'FAILED'}: {len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
