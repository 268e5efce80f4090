"""The nodara driver: every graph-measure function on a small matrix, and its errors."""

import math
import unittest

import numpy as np

from driver_files import Workdir, read_csv, run

nan, inf = math.nan, math.inf

# Three nodes, correlation-like: a strong pair {0, 1}, a weak pair {0, 2}.
THREE = np.array([[1, 0.8, 0.1], [0.8, 1, 0.5], [0.1, 0.5, 1]], dtype=np.float32)


class DriverFunctions(unittest.TestCase):
    def setUp(self):
        self.work = Workdir()
        self.input = self.work.matrix("in.csv", THREE)

    def tearDown(self):
        self.work.cleanup()

    def result(self, function, *args, source=None):
        out = self.work.path(function + ".csv")
        status, _, err = run(function, source or self.input, out, *args)
        self.assertEqual((status, err), (0, ""), function)
        return read_csv(out)

    def test_results_by_function(self):
        # Lengths 1/0.8 = 1.25, 1/0.5 = 2; the 0-2 pair goes through node 1 (3.25 < 10).
        cases = [
            ("shortest_paths", ["0"], [[1, 1.25, 3.25], [0, 1, 2], [0, 0, 1]]),
            ("shortest_paths", ["1"], [[1, 0.8, 1 / 3.25], [0, 1, 0.5], [0, 0, 1]]),
            ("global_efficiency", [], [[(0.8 + 0.1 + 0.5) / 3]]),
            ("nodal_global_efficiency", [], [[(0.8 + 1 / 3.25) / 2], [(0.8 + 0.5) / 2], [(1 / 3.25 + 0.5) / 2]]),
            ("make_symmetric", ["0"], [[0, 0.8, 0.1], [0.8, 0, 0.5], [0.1, 0.5, 0]]),
            ("adjacency_binary_matrix", ["1"], np.ones((3, 3))),
            ("cuberoot", [], np.cbrt(THREE)),
            ("degree", [], [[3], [3], [3]]),
            ("strength", [], [[1.9], [2.3], [1.6]]),
            ("degree_weighted_undirected", [], [[1.9], [2.3], [1.6]]),
            ("clustering_coeff", [], [[np.cbrt(0.8 * 0.1 * 0.5)]] * 3),
            ("distance_matrix", [], [[0, math.dist(THREE[0], THREE[1]), math.dist(THREE[0], THREE[2])],
                                     [math.dist(THREE[0], THREE[1]), 0, math.dist(THREE[1], THREE[2])],
                                     [math.dist(THREE[0], THREE[2]), math.dist(THREE[1], THREE[2]), 0]]),
            ("links", [], [[i, j] for i in range(3) for j in range(3)]),
            ("weights", [], THREE.reshape(9, 1)),
        ]
        for function, args, expected in cases:
            with self.subTest(function=function, args=args):
                np.testing.assert_allclose(self.result(function, *args), np.array(expected, dtype=np.float32),
                                           rtol=1e-5, atol=1e-3 if function == "distance_matrix" else 1e-6)

    def test_local_efficiency_and_centrality_are_columns(self):
        for function in ("local_efficiency", "eigenvector_centrality"):
            with self.subTest(function=function):
                r = self.result(function)
                self.assertEqual(r.shape, (3, 1))
                self.assertTrue(np.all((r > 0) & (r <= 1)), r)

    def test_placeholders_write_empty_files(self):
        for function in ("triangles", "closeness_centrality", "within_module_degree_z_score"):
            with self.subTest(function=function):
                self.assertEqual(self.result(function).shape, (0, 0))

    def test_treatment_zeroes_non_finite_values(self):
        source = self.work.matrix("odd.csv", [[nan, inf], [-inf, 3]])
        np.testing.assert_array_equal(self.result("treatment", source=source), [[0, 0], [0, 3]])

    def test_spanning_tree_writes_weights_and_links(self):
        out = self.work.path("tree.csv")
        status, _, err = run("minimum_spanning_tree", self.input, out, 0, 1)
        self.assertEqual((status, err), (0, ""))
        weights, links = read_csv(out), read_csv(self.work.path("tree.links.csv"))
        np.testing.assert_allclose(weights + weights.T, [[0, 0.8, 0], [0.8, 0, 0.5], [0, 0.5, 0]], rtol=1e-6)
        np.testing.assert_array_equal(links, weights != 0)

    def test_library_diagnostics_go_to_standard_output(self):
        status, out, err = run("shortest_paths", self.input, self.work.path("p.csv"), 1)
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(out, "       1      0.8 0.307692\n       0        1      0.5\n       0        0        1\n")


class DriverErrors(unittest.TestCase):
    def setUp(self):
        self.work = Workdir()
        self.input = self.work.matrix("in.csv", THREE)
        self.out = self.work.path("out.csv")

    def tearDown(self):
        self.work.cleanup()

    def test_help_lists_every_function(self):
        status, out, _ = run("--help")
        self.assertEqual(status, 0)
        for function in ("shortest_paths", "global_efficiency", "nodal_global_efficiency", "local_efficiency",
                         "make_symmetric", "cuberoot", "adjacency_binary_matrix", "degree", "strength",
                         "degree_weighted_undirected", "clustering_coeff", "eigenvector_centrality",
                         "triangles", "closeness_centrality", "within_module_degree_z_score",
                         "minimum_spanning_tree", "links", "weights", "distance_matrix", "treatment"):
            self.assertIn("nodara %s INPUT.csv OUTPUT.csv" % function, out)

    def test_failures_exit_2_with_a_message(self):
        bad = self.work.path("bad.csv")
        with open(bad, "w") as f:
            f.write("1, x")
        cases = [
            ("no function", [], "Usage"),
            ("unknown function", ["betweenness", self.input, self.out], "unknown function 'betweenness'"),
            ("too few arguments", ["shortest_paths", self.input, self.out], "usage: nodara shortest_paths"),
            ("too many arguments", ["degree", self.input, self.out, "1"], "usage: nodara degree"),
            ("flag not 0 or 1", ["shortest_paths", self.input, self.out, "yes"], "INVERT must be 0 or 1"),
            ("missing input", ["degree", self.work.path("none.csv"), self.out], "cannot read"),
            ("unreadable input", ["degree", bad, self.out], "is not a matrix file"),
            ("unwritable output", ["degree", self.input, self.work.path("no/such/dir/out.csv")], "cannot write"),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                status, _, err = run(*args)
                self.assertEqual(status, 2)
                self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main()
