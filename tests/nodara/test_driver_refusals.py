"""What the nodara driver says when a function has no answer for its input, when a result holds NaN,
and when the reader of its standard output goes away."""

import math
import os
import signal
import subprocess
import unittest

import numpy as np

from driver_files import NODARA, Workdir, read_csv, run

nan, inf = math.nan, math.inf

# A strong pair {0, 1} and a weak pair {0, 2}, ones on the diagonal.
THREE = [[1, 0.8, 0.1], [0.8, 1, 0.5], [0.1, 0.5, 1]]
WIDE = [[1, 0.5, 0.25], [0.5, 1, 0.75]]  # 2 x 3
TALL = [[1, 0.5], [0.5, 1], [0.25, 0.75]]  # 3 x 2
# Below the diagonal, -0.3 comes first in row-major order, but the path measures read only the
# upper triangle: the strength they cannot take is the -0.25 at row 2, column 3.
NEGATIVE_ABOVE = [[1, 0.5, 0.2], [-0.3, 1, -0.25], [0.2, -0.25, 1]]
NEGATIVE_DIAGONAL = [[1, 0.5], [0.5, -1]]
EARLIER = b"0.5, 1\n1, 0.5"


def default_broken_pipe_signal():
    """For preexec_fn: a shell starts the programs of a pipeline with SIGPIPE at its default,
    which ends a process that writes to a pipe nobody reads."""
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)


class DriverRefusals(unittest.TestCase):
    """A function without an answer for its input: one line on standard error saying why, exit 2,
    and no output: none is made, and an earlier file of that name stays as it was."""

    def setUp(self):
        self.work = Workdir()
        self.out = self.work.path("out.csv")

    def tearDown(self):
        self.work.cleanup()

    def cases(self):
        """(function, arguments with IN, A, B and OUT standing for files, the message after
        "nodara FUNCTION: ")."""
        m = {name: self.work.matrix(name + ".csv", value) for name, value in [
            ("wide", WIDE), ("tall", TALL), ("three", THREE), ("above", NEGATIVE_ABOVE),
            ("diagonal", NEGATIVE_DIAGONAL), ("k2", [[0, 1], [1, 0]])]}
        empty = self.work.path("empty.csv")
        open(empty, "w").close()
        square = "%s holds a 2 x 3 matrix; %%s needs a square one" % m["wide"]
        negative = "%s holds the negative strength %s at row %d, column %d; %%s needs strengths of 0 or more on and above the diagonal"
        cases = []
        for function, args in [("shortest_paths", ["0"]), ("shortest_paths", ["1"]), ("global_efficiency", []),
                               ("nodal_global_efficiency", []), ("local_efficiency", []),
                               ("make_symmetric", ["1"]), ("adjacency_binary_matrix", ["0"]),
                               ("clustering_coeff", []), ("eigenvector_centrality", []), ("mds", ["2"])]:
            cases.append((function, [m["wide"], "OUT", *args], square % function))
        cases += [
            ("laplacian", [m["wide"], "OUT", "1"], square % "laplacian with NORMALIZED 1"),
            ("laplacian", [m["tall"], "OUT", "0"],
             "%s holds a 3 x 2 matrix; laplacian needs no more rows than columns" % m["tall"]),
            ("minimum_spanning_tree", [m["wide"], "OUT", "1", "1"], "%s holds a 2 x 3 matrix; minimum_spanning_tree "
             "with USE_DISTANCE 1 needs no more columns than rows" % m["wide"]),
        ]
        for function, args in [("shortest_paths", ["0"]), ("shortest_paths", ["1"]), ("nodal_global_efficiency", [])]:
            cases.append((function, [m["above"], "OUT", *args], negative % (m["above"], "-0.25", 2, 3) % function))
            cases.append((function, [m["diagonal"], "OUT", *args], negative % (m["diagonal"], "-1", 2, 2) % function))
        for function in ("spectral_euclidean", "spectral_k_euclidean"):
            cases.append((function, [m["wide"], m["k2"], "OUT", "1"], square % function))
            cases.append((function, [m["k2"], m["wide"], "OUT", "1"], square % function))
        cases += [
            ("spectral_euclidean", [m["k2"], m["three"], "OUT", "0"],
             "%s holds a 2 x 2 matrix and %s a 3 x 3 one; spectral_euclidean compares matrices of different sizes "
             "only with K > 0 or K = -1" % (m["k2"], m["three"])),
            ("spectral_euclidean", [empty, m["k2"], "OUT", "-2"],
             "%s holds a 0 x 0 matrix and %s a 2 x 2 one; spectral_euclidean compares matrices of different sizes "
             "only with K > 0 or K = -1" % (empty, m["k2"])),
            ("spectral_k_euclidean", [m["three"], m["k2"], "OUT", "1"],
             "%s holds a 3 x 3 matrix and %s a 2 x 2 one; spectral_k_euclidean needs two matrices of one size"
             % (m["three"], m["k2"])),
            ("spectral_k_euclidean", [m["k2"], m["k2"], "OUT", "0"], "K must be from 1 to 2, the number of nodes, not 0"),
            ("spectral_k_euclidean", [m["k2"], m["k2"], "OUT", "3"], "K must be from 1 to 2, the number of nodes, not 3"),
            ("spectral_k_euclidean", [empty, empty, "OUT", "1"],
             "%s and %s hold 0 x 0 matrices, which have no eigenvalues to compare" % (empty, empty)),
        ]
        return cases

    def test_each_refusal_says_why_and_writes_nothing(self):
        links = self.work.path("out.links.csv")
        for function, args, message in self.cases():
            for earlier in (False, True):
                with self.subTest(function, args=[os.path.basename(a) for a in args], earlier=earlier):
                    for path in (self.out, links):
                        if os.path.exists(path):
                            os.unlink(path)
                    if earlier:
                        with open(self.out, "wb") as f:
                            f.write(EARLIER)
                    status, out, err = run(function, *[self.out if a == "OUT" else a for a in args])
                    self.assertEqual((status, out, err), (2, "", "nodara %s: %s\n" % (function, message)))
                    self.assertEqual(os.listdir(self.work.path("")).count("out.links.csv"), 0)
                    if earlier:
                        with open(self.out, "rb") as f:
                            self.assertEqual(f.read(), EARLIER)
                    else:
                        self.assertFalse(os.path.exists(self.out))

    def test_refusals_need_no_output_folder(self):
        # The input is judged before anything is written: the missing folder is not what is said.
        wide = self.work.matrix("wide.csv", WIDE)
        status, _, err = run("clustering_coeff", wide, self.work.path("no/such/folder/out.csv"))
        self.assertEqual((status, err), (2, "nodara clustering_coeff: %s holds a 2 x 3 matrix; clustering_coeff "
                                            "needs a square one\n" % wide))

    def test_an_empty_matrix_still_gives_its_empty_answer(self):
        empty = self.work.path("empty.csv")
        open(empty, "w").close()
        for function, args in [("shortest_paths", ["1"]), ("nodal_global_efficiency", []), ("local_efficiency", []),
                               ("make_symmetric", ["0"]), ("adjacency_binary_matrix", ["1"]),
                               ("clustering_coeff", []), ("eigenvector_centrality", []), ("mds", ["1"]),
                               ("laplacian", ["0"]), ("laplacian", ["1"]), ("minimum_spanning_tree", ["1", "1"])]:
            with self.subTest(function, args=args):
                status, _, err = run(function, empty, self.out, *args)
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(os.path.getsize(self.out), 0)
        status, _, err = run("spectral_euclidean", empty, empty, self.out, "0")
        self.assertEqual((status, err), (0, ""))
        self.assertEqual(read_csv(self.out).tolist(), [[0]])

    def test_what_the_path_measures_can_take(self):
        # -0 is no connection, -inf a length of -0, and a negative strength below the diagonal is not
        # read: each has shortest paths.
        for name, m in [("negative zero", [[1, -0.0], [-0.0, 1]]), ("minus infinity", [[1, -inf], [0.5, 1]]),
                        ("negative below the diagonal", [[1, 0.5], [-0.5, 1]])]:
            with self.subTest(name):
                status, _, err = run("shortest_paths", self.work.matrix("m.csv", m), self.out, "1")
                self.assertEqual((status, err), (0, ""))
                self.assertEqual(read_csv(self.out).shape, (2, 2))


class DriverNanNotes(unittest.TestCase):
    """A result that holds NaN is written as the function gives it, exit 0, with one line on
    standard error: how many values are NaN and, where it is known, why."""

    def setUp(self):
        self.work = Workdir()
        self.out = self.work.path("out.csv")

    def tearDown(self):
        self.work.cleanup()

    def test_notes_by_function(self):
        negative_pair = [[1, -0.8, 0.1], [-0.8, 1, 0.5], [0.1, 0.5, 1]]
        one_way_negative = [[1, -0.8, 0.1], [0.8, 1, 0.5], [0.1, 0.5, 1]]
        cases = [
            # (function, matrices, arguments, note after "nodara FUNCTION: ", written result)
            ("cuberoot", [[[1, -8], [8, 0]]], [], "1 of 4 values is NaN (a negative coefficient)",
             [[1, nan], [2, 0]]),
            ("cuberoot", [[[nan, 8]]], [], "1 of 2 values is NaN (NaN in the input)", [[nan, 2]]),
            ("clustering_coeff", [negative_pair], [], "3 of 3 values are NaN (a negative coefficient)",
             [[nan], [nan], [nan]]),
            ("local_efficiency", [one_way_negative], [], None, None),
            ("strength", [[[1, nan], [0, 1]]], [], "1 of 2 values is NaN (NaN in the input)", [[1], [nan]]),
            ("degree_weighted_undirected", [[[inf, -inf], [0, 1]]], [], "1 of 2 values is NaN (an infinity in the input)",
             [[nan], [1]]),
            ("weights", [[[0, 2], [nan, 0]]], [], "1 of 2 values is NaN (NaN in the input)", [[2], [nan]]),
            ("make_symmetric", [[[1, nan], [0, 1]]], ["1"], "2 of 4 values are NaN (NaN in the input)",
             [[1, nan], [nan, 1]]),
            ("global_efficiency", [[[1]]], [], "1 of 1 values is NaN (no pair of nodes in a 1 x 1 matrix)", [[nan]]),
            ("global_efficiency", [np.zeros((0, 0))], [], "1 of 1 values is NaN (no pair of nodes in a 0 x 0 matrix)",
             [[nan]]),
            ("nodal_global_efficiency", [[[1]]], [], "1 of 1 values is NaN (no pair of nodes in a 1 x 1 matrix)",
             [[nan]]),
            ("laplacian", [[[0, -1], [-1, 0]]], ["1"], "4 of 4 values are NaN (a node of negative degree)",
             [[nan, nan], [nan, nan]]),
            ("spectral_euclidean", [[[0, nan], [nan, 0]], [[0, 1], [1, 0]]], ["0"],
             "1 of 1 values is NaN (NaN in the input)", [[nan]]),
            ("spectral_k_euclidean", [np.zeros((2, 2)), np.zeros((2, 2))], ["1"],
             "1 of 1 values is NaN (the K largest Laplacian eigenvalues of both graphs are 0)", [[nan]]),
            ("eigenvector_centrality", [[[1, nan], [nan, 1]]], [], "2 of 2 values are NaN (NaN in the input)",
             [[nan], [nan]]),
            ("mds", [[[0, inf], [inf, 0]]], ["1"], "2 of 2 values are NaN (an infinity in the input)", [[nan], [nan]]),
        ]
        for function, matrices, args, note, expected in cases:
            with self.subTest(function, matrices=matrices):
                sources = [self.work.matrix("in%d.csv" % i, m) for i, m in enumerate(matrices)]
                status, _, err = run(function, *sources, self.out, *args)
                self.assertEqual(status, 0, err)
                got = read_csv(self.out)
                nans = int(np.isnan(got).sum())
                self.assertGreater(nans, 0)
                if note is None:  # the count depends on the measure's details; the cause does not
                    note = "%d of %d values %s NaN (a negative coefficient)" % (nans, got.size,
                                                                                "is" if nans == 1 else "are")
                self.assertEqual(err, "nodara %s: %s\n" % (function, note))
                if expected is not None:
                    np.testing.assert_array_equal(got, np.array(expected, dtype=np.float32))

    def test_a_result_without_nan_has_no_note(self):
        for function, m in [("cuberoot", [[1, 8], [0.5, 0]]), ("clustering_coeff", THREE),
                            ("strength", [[-inf, 1], [0, 1]])]:
            with self.subTest(function):
                self.assertEqual(run(function, self.work.matrix("in.csv", m), self.out)[::2], (0, ""))


class DriverWithoutAReader(unittest.TestCase):
    """The library's log goes to standard output; a reader of it that quits (`nodara ... | head -1`)
    loses the rest of the log, and the work goes on."""

    def setUp(self):
        self.work = Workdir()
        rng = np.random.default_rng(3)
        w = rng.uniform(0.1, 1, (30, 30))
        self.input = self.work.matrix("in.csv", (w + w.T) / 2)
        self.out = self.work.path("out.csv")

    def tearDown(self):
        self.work.cleanup()

    def run_without_reader(self, *args):
        """Runs the driver with its standard output on a pipe whose reader has gone."""
        reader, writer = os.pipe()
        os.close(reader)
        try:
            p = subprocess.run([NODARA, *map(str, args)], stdout=writer, stderr=subprocess.PIPE, text=True,
                               preexec_fn=default_broken_pipe_signal, timeout=300)
        finally:
            os.close(writer)
        return p.returncode, p.stderr

    def test_the_work_goes_on_without_its_log(self):
        for function, args in [("mds", ["2"]), ("shortest_paths", ["1"]), ("local_efficiency", []),
                               ("eigenvector_centrality", [])]:
            with self.subTest(function):
                status, log, err = run(function, self.input, self.out, *args)
                self.assertEqual((status, err), (0, ""))
                self.assertNotEqual(log, "")
                with open(self.out, "rb") as f:
                    expected = f.read()
                os.unlink(self.out)
                self.assertEqual(self.run_without_reader(function, self.input, self.out, *args), (0, ""))
                with open(self.out, "rb") as f:
                    self.assertEqual(f.read(), expected)

    def test_an_output_on_that_pipe_fails_as_any_write(self):
        for function, args in [("degree", []), ("mds", ["2"])]:
            with self.subTest(function):
                self.assertEqual(self.run_without_reader(function, self.input, "/dev/stdout", *args),
                                 (2, "nodara %s: cannot write /dev/stdout: Broken pipe\n" % function))

    def test_a_reader_that_quits_after_one_line(self):
        # As typed in a shell; the log is far longer than the pipe holds, so the driver still writes
        # after the reader has gone, whenever that is.
        p = subprocess.run(["bash", "-c", '"$@" | head -1 >/dev/null; echo "${PIPESTATUS[0]}"', "bash", NODARA,
                            "local_efficiency", self.input, self.out], capture_output=True, text=True,
                           preexec_fn=default_broken_pipe_signal, timeout=300)
        self.assertEqual((p.stdout, p.stderr), ("0\n", ""))
        self.assertEqual(read_csv(self.out).shape, (30, 1))


if __name__ == "__main__":
    unittest.main()
