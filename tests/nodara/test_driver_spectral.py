"""The nodara driver's matrix-utility, spectral and small-world functions on small inputs."""

import math
import os
import unittest

import numpy as np

from driver_files import Workdir, read_csv, run

nan = math.nan

UNEQUAL_PAIR = np.array([[0.1, 0.9], [0.9, 0.3]], dtype=np.float32)
EDGE_K2 = np.array([[0, 1], [1, 0]], dtype=np.float32)
COMPLETE_K3 = np.ones((3, 3), dtype=np.float32) - np.eye(3, dtype=np.float32)
K3_AND_ISOLATED_NODE = np.pad(COMPLETE_K3, (0, 1))


class DriverSpectralFunctions(unittest.TestCase):
    def setUp(self):
        self.work = Workdir()

    def tearDown(self):
        self.work.cleanup()

    def result(self, *args):
        """Runs the driver with OUT standing for the output file; returns that file's matrix."""
        out = self.work.path("out.csv")
        status, _, err = run(*[out if a == "OUT" else a for a in args])
        self.assertEqual((status, err), (0, ""), args)
        return read_csv(out)

    def test_results_by_function(self):
        pair = self.work.matrix("pair.csv", UNEQUAL_PAIR)
        k2 = self.work.matrix("k2.csv", EDGE_K2)
        k2_double = self.work.matrix("k2x2.csv", 2 * EDGE_K2)
        k3 = self.work.matrix("k3.csv", COMPLETE_K3)
        k3_iso = self.work.matrix("k3iso.csv", K3_AND_ISOLATED_NODE)
        asym = self.work.matrix("asym.csv", [[0, 1, 2], [2, 0, 0], [1, 0, 0]])
        row = self.work.matrix("row.csv", [[-1, 0.2, 0.5, 0.9]])
        cases = [
            (["is_symmetric", pair, "OUT"], [[1]]),
            (["is_symmetric", asym, "OUT"], [[0]]),
            (["filter_matrix", row, "OUT", "0.2", "0.5"], [[0, 0.2, 0.5, 0]]),
            (["filter_percentage_matrix", pair, "OUT", "0.25", "0"], [[0, 0.9], [0, 0]]),
            (["filter_percentage_matrix", pair, "OUT", "0.75", "1"], [[0, 0.9], [0.9, 0]]),
            (["filter_percentage_matrix", pair, "OUT", "nan", "0"], [[0, 0], [0, 0]]),
            (["laplacian", k3, "OUT", "0"], [[2, -1, -1], [-1, 2, -1], [-1, -1, 2]]),
            (["laplacian", k3, "OUT", "1"], [[1, -0.5, -0.5], [-0.5, 1, -0.5], [-0.5, -0.5, 1]]),
            (["spectral_euclidean", k3, k3_iso, "OUT", "-1"], [[0]]),
            (["spectral_k_euclidean", k2, k2_double, "OUT", "1"], [[1]]),
            (["mds", k2, "OUT", "0"], np.zeros((0, 0))),
            (["watts_strogatz", "OUT", "4", "2", "0"], [[0, 1, 0, 1], [1, 0, 1, 0], [0, 1, 0, 1], [1, 0, 1, 0]]),
            (["watts_strogatz", "OUT", "5", "4", "0.5"], np.ones((5, 5)) - np.eye(5)),
            (["watts_strogatz", "OUT", "3", "0", "1"], np.zeros((3, 3))),
            (["are_equal_size", pair, k2, "OUT"], [[1]]),
            (["are_equal_size", pair, row, "OUT"], [[0]]),
        ]
        for args, want in cases:
            with self.subTest(args=args[0:1] + args[2:]):
                np.testing.assert_allclose(self.result(*args), np.array(want, dtype=np.float32), atol=1e-6)

    def test_distances_without_an_answer_are_refused(self):
        # Graphs of different sizes without padding, and no eigenvalue to compare: exit 2, no output.
        k2, k3 = self.work.matrix("k2.csv", EDGE_K2), self.work.matrix("k3.csv", COMPLETE_K3)
        k3_iso = self.work.matrix("k3iso.csv", K3_AND_ISOLATED_NODE)
        out = self.work.path("out.csv")
        cases = [
            (["spectral_euclidean", k3, k3_iso, out, "0"], "%s holds a 3 x 3 matrix and %s a 4 x 4 one; "
             "spectral_euclidean compares matrices of different sizes only with K > 0 or K = -1" % (k3, k3_iso)),
            (["spectral_k_euclidean", k2, k2, out, "0"], "K must be from 1 to 2, the number of nodes, not 0"),
        ]
        for args, message in cases:
            with self.subTest(args[0]):
                self.assertEqual(run(*args), (2, "", "nodara %s: %s\n" % (args[0], message)))
                self.assertFalse(os.path.exists(out))

    def test_mds_prints_eigenvalues_and_places_two_points_one_apart(self):
        out = self.work.path("out.csv")
        status, printed, err = run("mds", self.work.matrix("k2.csv", EDGE_K2), out, "1")
        self.assertEqual((status, err), (0, ""))
        self.assertTrue(printed.startswith("\n(0.5,0)\n"), repr(printed))
        x = read_csv(out)
        self.assertEqual(x.shape, (2, 1))
        self.assertAlmostEqual(abs(x[0, 0] - x[1, 0]), 1.0, places=5)

    def test_watts_strogatz_seed_repeats_a_graph(self):
        graphs = [self.result("watts_strogatz", "OUT", "30", "6", "0.5", seed) for seed in ("7", "7", "8")]
        np.testing.assert_array_equal(graphs[0], graphs[1])
        self.assertFalse(np.array_equal(graphs[0], graphs[2]))
        for g in graphs:
            np.testing.assert_array_equal(g, g.T)
            self.assertEqual((np.trace(g), g.sum()), (0, 30 * 6))

    def test_bad_arguments_exit_2(self):
        k2 = self.work.matrix("k2.csv", EDGE_K2)
        out = self.work.path("out.csv")
        cases = [
            ["filter_matrix", k2, out, "low", "1"],
            ["filter_percentage_matrix", k2, out, "0.5", "2"],
            ["laplacian", k2, out],
            ["spectral_euclidean", k2, self.work.path("missing.csv"), out, "1"],
            ["spectral_k_euclidean", k2, k2, out, "1.5"],
            ["mds", k2, out, "-1"],
            ["watts_strogatz", out, "10", "x", "0.1"],
            ["watts_strogatz", out, "99999999999", "2", "0.1"],
            ["watts_strogatz", out, "10", "2", "0.1", "-1"],
            ["watts_strogatz", out, "10", "2", "0.1", "4294967296"],
            ["watts_strogatz", out, "10", "2", "0.1", "1", "2"],
        ]
        for args in cases:
            with self.subTest(args=args[0]):
                status, _, err = run(*args)
                self.assertEqual(status, 2, args)
                self.assertTrue(err.startswith("nodara"), err)

    def test_help_lists_the_functions(self):
        status, printed, _ = run("--help")
        self.assertEqual(status, 0)
        for name in ("is_symmetric", "filter_matrix", "filter_percentage_matrix", "laplacian",
                     "spectral_euclidean", "spectral_k_euclidean", "mds", "watts_strogatz"):
            self.assertIn("nodara " + name, printed)


if __name__ == "__main__":
    unittest.main()
