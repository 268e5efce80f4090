"""Graph measures of the nodara driver against independent implementations (scipy, networkx,
numpy) on random symmetric matrices."""

import unittest

import networkx as nx
import numpy as np
from scipy.sparse.csgraph import csgraph_from_dense, floyd_warshall

from driver_files import Workdir, read_csv, run

# Results are written with 6 significant digits; the float computations agree far better.
RTOL, ATOL = 5e-5, 1e-6


def random_strengths(n, seed):
    """A symmetric correlation-like matrix: strengths in (0.05, 0.95), about a quarter missing, and
    ones on the diagonal. The values are those that survive the 6-digit file text."""
    rng = np.random.default_rng(seed)
    W = rng.uniform(0.05, 0.95, (n, n))
    W[rng.random((n, n)) < 0.25] = 0
    W = np.triu(W, 1)
    W = W + W.T
    np.fill_diagonal(W, 1)
    return np.array(["%g" % v for v in W.ravel()], dtype=np.float64).reshape(n, n)


def path_lengths(W):
    """All-pairs shortest path lengths with edge length 1 / strength (no edge where 0)."""
    with np.errstate(divide="ignore"):
        L = np.where(W > 0, 1 / W, np.inf)
    np.fill_diagonal(L, np.inf)
    return floyd_warshall(csgraph_from_dense(L, null_value=np.inf), directed=False)


def graph_without_loops(W):
    G = nx.from_numpy_array(W)
    G.remove_edges_from(list(nx.selfloop_edges(G)))
    return G


def local_efficiency(W):
    """The weighted local efficiency with cube roots, straight from its definition."""
    n = len(W)
    E = np.zeros(n)
    for u in range(n):
        V = [i for i in range(n) if i != u and (W[u, i] > 0 or W[i, u] > 0)]
        sw = np.cbrt(W[u, V]) + np.cbrt(W[V, u])
        sa = (W[u, V] > 0).astype(int) + (W[V, u] > 0).astype(int)
        sub = W[np.ix_(V, V)].copy()
        np.fill_diagonal(sub, 0)
        with np.errstate(divide="ignore"):
            inverse = 1 / path_lengths(sub)
        np.fill_diagonal(inverse, 0)
        e = np.cbrt(inverse) + np.cbrt(inverse.T)
        numer = 0.5 * np.sum(np.outer(sw, sw) * e)
        if numer != 0:
            E[u] = numer / (sa.sum() ** 2 - (sa ** 2).sum())
    return E


class CrossChecks(unittest.TestCase):
    SIZES = [(10, 1), (37, 2), (100, 3)]

    def setUp(self):
        self.work = Workdir()

    def tearDown(self):
        self.work.cleanup()

    def measure(self, function, W, *args):
        source = self.work.matrix("in.csv", W)
        out = self.work.path("out.csv")
        status, _, err = run(function, source, out, *args)
        self.assertEqual((status, err), (0, ""), function)
        return read_csv(out).astype(np.float64)

    def each_matrix(self):
        for n, seed in self.SIZES:
            with self.subTest(n=n, seed=seed):
                yield random_strengths(n, seed)

    def test_shortest_paths_and_nodal_efficiency(self):
        for W in self.each_matrix():
            n = len(W)
            D = path_lengths(W)
            upper = np.triu_indices(n, 1)
            lengths = self.measure("shortest_paths", W, 0)
            np.testing.assert_allclose(lengths[upper], D[upper], rtol=RTOL)
            np.testing.assert_array_equal(np.diag(lengths), np.ones(n))
            np.testing.assert_array_equal(lengths[np.tril_indices(n, -1)], 0)
            efficiencies = self.measure("shortest_paths", W, 1)
            np.testing.assert_allclose(efficiencies[upper], 1 / D[upper], rtol=RTOL, atol=ATOL)
            with np.errstate(divide="ignore"):
                inverse = 1 / D
            np.fill_diagonal(inverse, 0)
            np.testing.assert_allclose(self.measure("nodal_global_efficiency", W)[:, 0],
                                       inverse.sum(axis=1) / (n - 1), rtol=RTOL)

    def test_clustering_coefficient(self):
        for W in self.each_matrix():
            G = graph_without_loops(W)
            largest = max(w for _, _, w in G.edges(data="weight"))
            clustering = nx.clustering(G, weight="weight")
            expected = np.array([clustering[i] for i in range(len(W))]) * largest
            np.testing.assert_allclose(self.measure("clustering_coeff", W)[:, 0], expected, rtol=RTOL, atol=ATOL)

    def test_eigenvector_centrality(self):
        for W in self.each_matrix():
            _, vectors = np.linalg.eigh(W)
            np.testing.assert_allclose(self.measure("eigenvector_centrality", W)[:, 0], np.abs(vectors[:, -1]),
                                       rtol=1e-4, atol=1e-5)

    def test_spanning_tree_keeps_the_strongest_connections(self):
        for W in self.each_matrix():
            tree = nx.maximum_spanning_tree(graph_without_loops(W))
            weights = self.measure("minimum_spanning_tree", W, 0, 1)
            links = read_csv(self.work.path("out.links.csv"))
            self.assertEqual(links.sum(), len(W) - 1)
            self.assertAlmostEqual(weights.sum() / tree.size(weight="weight"), 1, delta=1e-5)

    def test_local_efficiency(self):
        for W in self.each_matrix():
            np.testing.assert_allclose(self.measure("local_efficiency", W)[:, 0], local_efficiency(W), rtol=RTOL,
                                       atol=ATOL)


if __name__ == "__main__":
    unittest.main()
