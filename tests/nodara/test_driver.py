"""The nodara driver: every graph-measure function on a small matrix, and its errors."""

import ctypes
import glob
import math
import os
import re
import resource
import shutil
import signal
import subprocess
import time
import unittest

import numpy as np

from driver_files import NODARA, Workdir, read_csv, run, write_eig
from child_processes import default_file_size_signal, strace_works, traced, unopenable_file

CLONE_NEWNS = 0x00020000

nan, inf = math.nan, math.inf

# Three nodes, correlation-like: a strong pair {0, 1}, a weak pair {0, 2}.
THREE = np.array([[1, 0.8, 0.1], [0.8, 1, 0.5], [0.1, 0.5, 1]], dtype=np.float32)

HEADERS = os.path.join(os.environ.get("NODARA_SOURCE", "."), "nodara", "include", "nodara")


def exported_functions():
    """The names of the functions the public headers declare at namespace level."""
    names = set()
    for header in glob.glob(os.path.join(HEADERS, "*.h")):
        with open(header) as f:
            for line in f:
                m = re.match(r"(?:inline\s+)?\w[\w:<>, ]*[\s*&](\w+)\(", line)
                if m:
                    names.add(m.group(1))
    return names


def help_functions():
    status, out, _ = run("--help")
    assert status == 0
    return set(re.findall(r"^  nodara (\w+)", out, re.M))


def sanitized():
    """True for a driver built with the address sanitizer, whose allocator reserves far more address
    space than any address-space limit would allow."""
    with open(NODARA, "rb") as f:
        return b"__asan_init" in f.read()


def run_with_little_memory(*args):
    """Runs the driver where no allocation above about 1 GB succeeds."""
    if sanitized():
        env = dict(os.environ)
        limits = "allocator_may_return_null=1:max_allocation_size_mb=1024"
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":" + limits
        return run(*args, env=env)
    limit = 1 << 30
    return run(*args, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))


def available_memory():
    """The memory the machine has available now, in bytes (MemAvailable)."""
    with open("/proc/meminfo") as f:
        for line in f:
            if line.startswith("MemAvailable:"):
                return int(line.split()[1]) * 1024
    raise unittest.SkipTest("no MemAvailable in /proc/meminfo")


def unwritable_file():
    """A file that exists but even the superuser cannot open for writing, or None."""
    path = "/proc/version"  # read-only for everyone
    try:
        open(path, "w").close()
    except PermissionError:
        return path
    except OSError:
        pass
    return None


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
            ("unwritable output", ["degree", self.input, self.work.path("no/such/dir/out.csv")],
             "cannot write %s: No such file or directory" % self.work.path("no/such/dir/out.csv")),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                status, _, err = run(*args)
                self.assertEqual(status, 2)
                self.assertIn(message, err)

    # What the driver cannot read or hold is a message on standard error, exit 2, and no output.
    def assert_refused(self, result, message):
        status, _, err = result
        self.assertEqual(status, 2, err)
        self.assertIn(message, err)
        self.assertFalse(os.path.exists(self.out))

    def test_inputs_that_cannot_be_read(self):
        folder = self.work.path("matrices.csv")
        os.mkdir(folder)
        cases = [
            ("a folder", folder, "%s is a folder, not a file"),
            ("a missing file", self.work.path("none.csv"), "cannot read %s: No such file or directory"),
            # Opens, then fails at the first read: the unmapped page at address 0.
            ("a read error", "/proc/self/mem", "cannot read %s: Input/output error"),
        ]
        if unopenable_file():
            cases.append(("a file nobody may read", unopenable_file(), "cannot read %s: Permission denied"))
        if os.geteuid() != 0:  # the superuser reads a file whatever its mode
            locked = self.work.matrix("locked.csv", THREE)
            os.chmod(locked, 0)
            cases.append(("a file without read permission", locked, "cannot read %s: Permission denied"))
        for name, path, reason in cases:
            for args in (["degree", path, self.out], ["spectral_euclidean", self.input, path, self.out, "0"]):
                with self.subTest(name, function=args[0]):
                    self.assert_refused(run(*args), "nodara %s: %s\n" % (args[0], reason % path))

    def test_outputs_that_cannot_be_written_say_why(self):
        folder = self.work.path("results")
        os.mkdir(folder)
        missing = self.work.path("no/such/folder/out.csv")
        cases = [
            ("no such folder", missing, "No such file or directory"),
            ("a folder", folder, "Is a directory"),
            ("a full device", "/dev/full", "No space left on device"),
        ]
        if unwritable_file():
            cases.append(("a file nobody may write", unwritable_file(), "Permission denied"))
        if os.geteuid() != 0:  # the superuser writes into a folder whatever its mode
            locked = self.work.path("locked")
            os.mkdir(locked, 0o500)
            cases.append(("a folder without write permission", os.path.join(locked, "out.csv"), "Permission denied"))
        for name, path, reason in cases:
            # A matrix, the two files of a tree, and a text result: each writer says why.
            runs = [["degree", self.input, path], ["minimum_spanning_tree", self.input, path, 0, 1],
                    ["get_full_version", path]]
            for args in runs:
                with self.subTest(name, function=args[0]):
                    status, _, err = run(*args)
                    self.assertEqual(status, 2, err)
                    self.assertEqual(err, "nodara %s: cannot write %s: %s\n" % (args[0], path, reason))
        self.assertFalse(os.path.exists(missing))

    def test_results_too_large_for_memory(self):
        tall = self.work.matrix("tall.csv", np.ones((20000, 1)))  # 40 kB in, 1.6 GB of distances out
        cases = [
            (["watts_strogatz", self.out, 200000, 4, 0.1],
             "nodara watts_strogatz: not enough memory for the 200000 x 200000 result (160 GB)"),
            (["watts_strogatz", self.out, 20000, 4, 0.1, 7],
             "nodara watts_strogatz: not enough memory for the 20000 x 20000 result (1.6 GB)"),
            (["distance_matrix", tall, self.out], "nodara distance_matrix: not enough memory for the "),
        ]
        for args, message in cases:
            with self.subTest(args[0], size=args[2]):
                self.assert_refused(run_with_little_memory(*args), message)

    def test_results_the_machine_has_no_room_for(self):
        # Sizes the system would hand out without a complaint, and then have to find: three quarters
        # of the memory available now. Each run is refused before it allocates anything; the limit on
        # allocations only keeps a faulty check from taking that memory.
        available = available_memory()
        n = int(math.sqrt(0.75 * available / 4))
        rows = self.work.matrix("rows.csv", np.ones((int(math.sqrt(0.75 * available / 16)), 1)))
        refused = re.compile(r"not enough memory for the (\d+) x \1 (?:result|distances) \(([\d.]+ [kMGT]B)(, [\d.]+ [kMGT]B "
                             r"while it is computed)?\): more than half of the [\d.]+ [kMGT]B the machine has "
                             r"available\n$")
        cases = [
            ("watts_strogatz", ["watts_strogatz", self.out, n, 2, 0, 1], False),
            ("distance_matrix", ["distance_matrix", rows, self.out], True),
            ("spanning tree over distances", ["minimum_spanning_tree", rows, self.out, 1, 1], True),
        ]
        for name, args, computed in cases:
            with self.subTest(name):
                status, _, err = run_with_little_memory(*args)
                self.assertEqual(status, 2, err)
                m = refused.search(err)
                self.assertTrue(m, err)
                self.assertEqual(m.group(3) is not None, computed, err)
                self.assertFalse(os.path.exists(self.out))
        # What fits is not refused: the check counts bytes, not nodes.
        self.assertEqual(run("watts_strogatz", self.out, 1000, 4, 0.1, 7)[0], 0)


class DriverMatrixFiles(unittest.TestCase):
    """What the driver reads: one number per cell, whatever separates the cells otherwise."""

    def setUp(self):
        self.work = Workdir()
        self.out = self.work.path("out.csv")

    def tearDown(self):
        self.work.cleanup()

    def file(self, name, text):
        path = self.work.path(name)
        with open(path, "w", newline="") as f:
            f.write(text)
        return path

    def test_files_separated_otherwise_are_refused_where_they_go_wrong(self):
        # Read as the first number of each line, these would be a column, and the global efficiency
        # of a 2 x 1 matrix is a plain wrong number (-0.25) with exit 0.
        cases = [
            ("tabs", "0\t0.5\n0.5\t0\n", 1, 1, "0\\t0.5"),
            ("blanks", "0 0.5\n0.5 0\n", 1, 1, "0 0.5"),
            ("semicolons", "0;0.5\n0.5;0\n", 1, 1, "0;0.5"),
            ("a unit after a number", "0, 0.5x\n0.5, 0\n", 1, 2, " 0.5x"),
            ("tabs on the second line", "0, 0.5\n0.5\t0\n", 2, 1, "0.5\\t0"),
        ]
        for name, text, line, cell, shown in cases:
            path = self.file(name + ".csv", text)
            with self.subTest(name):
                status, _, err = run("global_efficiency", path, self.out)
                self.assertEqual(status, 2, err)
                self.assertEqual(err, "nodara global_efficiency: %s is not a matrix file (from_csv: cell %d on line %d "
                                      "holds text after its number: \"%s\")\n" % (path, cell, line, shown))
                self.assertFalse(os.path.exists(self.out))

    def test_blanks_carriage_returns_and_trailing_commas_are_read(self):
        expected = [[(0.5 + 0.5) / 2]]  # (sum - n) / (n^2 - n) with ones on the diagonal
        for name, text in [("written", "1, 0.5\n0.5, 1"),
                           ("carriage returns and trailing commas", "1, 0.5,\r\n0.5, 1,\r\n"),
                           ("blanks around the numbers", " 1 ,\t0.5\t\r\n0.5 , 1 \r\n")]:
            with self.subTest(name):
                path = self.file("m.csv", text)
                self.assertEqual(run("global_efficiency", path, self.out), (0, "", ""))
                np.testing.assert_allclose(read_csv(self.out), expected)

    def test_negative_zero_is_no_connection(self):
        # The example that gave an empty result with exit 0: -0 between nodes 0 and 2.
        negative = self.file("negative.csv", "0, 0.5, -0\n0.5, 0, 0.25\n-0, 0.25, 0")
        positive = self.file("positive.csv", "0, 0.5, 0\n0.5, 0, 0.25\n0, 0.25, 0")
        for function, args in [("shortest_paths", ["0"]), ("shortest_paths", ["1"]), ("nodal_global_efficiency", []),
                               ("local_efficiency", []), ("minimum_spanning_tree", ["0", "1"])]:
            with self.subTest(function, args=args):
                results = []
                for source in (negative, positive):
                    status, out, err = run(function, source, self.out, *args)
                    self.assertEqual((status, err), (0, ""))
                    with open(self.out, "rb") as f:
                        results.append((out, f.read()))
                self.assertEqual(results[0], results[1])
                self.assertNotEqual(results[0][1], b"")
        run("shortest_paths", negative, self.out, 0)
        np.testing.assert_allclose(read_csv(self.out), [[1, 2, 6], [0, 1, 4], [0, 0, 1]])


class DriverOutputsWholeOrNone(unittest.TestCase):
    """An output is written under a temporary name beside it and renamed over its name once whole:
    a write that fails, or a driver killed on the way, leaves the earlier file of that name as it
    was, or no file, never a cut one that a later call would read as a matrix."""

    TEMPORARY = re.compile(r"\.nodara-[A-Za-z0-9]{6}\Z")

    def setUp(self):
        self.work = Workdir()
        rng = np.random.default_rng(5)
        self.input = self.work.matrix("in.csv", rng.uniform(-1, 1, (300, 300)))  # about 900 kB out
        self.folder = self.work.path("results")
        os.mkdir(self.folder)
        self.out = os.path.join(self.folder, "out.csv")

    def tearDown(self):
        self.work.cleanup()

    def earlier(self, placed):
        """An earlier output at self.out when `placed`; its bytes, or None."""
        if not placed:
            return None
        with open(self.out, "wb") as f:
            f.write(b"0.5, 1\n1, 0.5")
        return b"0.5, 1\n1, 0.5"

    def expect_left(self, bytes_before, what):
        """self.out holds `bytes_before` (None: there is none) and the folder nothing else."""
        self.assertEqual(os.listdir(self.folder), [] if bytes_before is None else ["out.csv"], what)
        if bytes_before is not None:
            with open(self.out, "rb") as f:
                left = f.read()
            self.assertTrue(left == bytes_before, "%s: %d bytes, not the earlier file" % (what, len(left)))

    def test_a_shell_file_size_limit_fails_with_the_reason(self):
        for placed in (False, True):
            for args in (["make_symmetric", self.input, self.out, 0], ["get_full_version", self.out]):
                with self.subTest(args[0], earlier=placed):
                    before = self.earlier(placed)
                    blocks = 0 if args[0] == "get_full_version" else 16
                    p = subprocess.run(["bash", "-c", 'ulimit -f %d && exec "$@"' % blocks, "bash", NODARA,
                                        *map(str, args)], preexec_fn=default_file_size_signal,
                                       capture_output=True, text=True, timeout=300)
                    self.assertEqual(p.returncode, 2, p.stderr)
                    self.assertEqual(p.stderr, "nodara %s: cannot write %s: File too large\n" % (args[0], self.out))
                    self.expect_left(before, args[0])

    def test_a_full_file_system_leaves_no_matrix_behind(self):
        if os.geteuid() != 0 or shutil.which("mount") is None:
            self.skipTest("mounting a small file system needs the superuser")
        # The small file system is mounted in a mount namespace of this process's own, so that no
        # other process on the machine sees it, and it goes with the process however the test ends.
        libc = ctypes.CDLL(None, use_errno=True)
        if libc.unshare(CLONE_NEWNS) != 0 or subprocess.run(["mount", "--make-rprivate", "/"],
                                                            capture_output=True).returncode != 0:
            self.skipTest("cannot make a mount namespace here: " + os.strerror(ctypes.get_errno()))
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", self.folder],
                                 capture_output=True, text=True)
        if mounted.returncode != 0:
            self.skipTest("cannot mount a small file system here: " + mounted.stderr.strip())
        try:
            for placed in (False, True):
                with self.subTest(earlier=placed):
                    before = self.earlier(placed)
                    status, _, err = run("make_symmetric", self.input, self.out, 0)
                    self.assertEqual(status, 2, err)
                    self.assertEqual(err, "nodara make_symmetric: cannot write %s: No space left on device\n" % self.out)
                    self.expect_left(before, "full")
                    # What is there reads as what it was; where nothing is, reading fails.
                    status, _, err = run("degree", self.out, self.work.path("degree.csv"))
                    self.assertEqual(status, 0 if placed else 2, err)
                    if placed:
                        np.testing.assert_array_equal(read_csv(self.work.path("degree.csv")), [[2], [2]])
        finally:
            subprocess.run(["umount", "-l", self.folder], capture_output=True)

    def test_standard_output_is_written_in_place(self):
        # /dev/stdout and /dev/fd/1 stand for the descriptor, here a file: it takes the bytes as
        # it is, not a new file renamed over its name.
        status, _, err = run("degree", self.input, self.out)
        self.assertEqual(status, 0, err)
        with open(self.out, "rb") as f:
            expected = f.read()
        os.unlink(self.out)
        for name in ("/dev/stdout", "/dev/fd/1"):
            with self.subTest(name):
                with open(self.out, "wb") as f:
                    before = os.fstat(f.fileno()).st_ino
                    p = subprocess.run([NODARA, "degree", self.input, name], stdout=f, stderr=subprocess.PIPE,
                                       timeout=300)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(os.stat(self.out).st_ino, before)
                self.expect_left(expected, name)

    def test_a_driver_killed_at_any_step_of_writing_leaves_the_earlier_output_or_the_new_one(self):
        if not strace_works():
            self.skipTest("no strace that can trace here")
        calls = ["openat", "write", "close", "rename", "renameat2", "unlink", "fchmod", "exit_group"]
        args = ["make_symmetric", self.input, self.out, "0"]
        status, _, err = run(*args)
        self.assertEqual(status, 0, err)
        with open(self.out, "rb") as f:
            new = f.read()
        # Every writing step from the first file the driver makes in the folder.
        trace = self.work.path("trace")
        subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + ",".join(calls), NODARA, *args],
                       check=True, capture_output=True, timeout=300, env=traced())
        counts, points, writing = {}, [], False
        with open(trace) as f:
            for line in f:
                call = re.match(r"\d+\s+(\w+)\(", line)
                if call and call.group(1) in calls:
                    counts[call.group(1)] = counts.get(call.group(1), 0) + 1
                    writing = writing or (self.folder + "/") in line
                    if writing:
                        points.append((call.group(1), counts[call.group(1)]))
        self.assertGreater(len(points), 10)
        kinds = set()
        for call, number in points:
            what = "killed at %s #%d" % (call, number)
            before = self.earlier(True)
            p = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                "inject=%s:signal=KILL:when=%d" % (call, number), NODARA, *args],
                               capture_output=True, timeout=300, env=traced())
            self.assertEqual(p.returncode, -signal.SIGKILL, what)
            with open(self.out, "rb") as f:
                left = f.read()
            self.assertTrue(left in (before, new), "%s: a cut file of %d bytes" % (what, len(left)))
            others = [name for name in os.listdir(self.folder) if name != "out.csv"]
            self.assertTrue(all(self.TEMPORARY.match(name) for name in others), (what, others))
            kinds.add((left == new, bool(others)))
            for name in others:
                os.unlink(os.path.join(self.folder, name))
        # Kills before, within and after the write of the temporary file.
        self.assertEqual(kinds, {(False, False), (False, True), (True, False)})


class DriverCoverage(unittest.TestCase):
    def test_every_exported_function_has_a_function_of_the_same_name(self):
        exported = exported_functions()
        self.assertTrue({"degree", "sample_ratings", "get_full_version", "are_equal_size"} <= exported, exported)
        # Every function reads its input and writes its result through these two.
        self.assertEqual(exported - {"to_csv", "from_csv"} - help_functions(), set())


class DriverLibraryFunctions(unittest.TestCase):
    def setUp(self):
        self.work = Workdir()
        self.out = self.work.path("out")

    def tearDown(self):
        self.work.cleanup()

    def test_version_text(self):
        self.assertEqual(run("get_full_version", self.out)[0], 0)
        with open(self.out) as f:
            self.assertEqual(f.read(), "1.0.0-alpha\n")

    def test_sample_ratings_from_the_working_folder(self):
        def write_doubles(path):
            with open(path, "wb") as f:
                f.write(bytes([8, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0]) + bytes(8))

        cases = [
            ("a 2 x 3 matrix", lambda p: write_eig(p, [[1, 3, 5], [2, 4, 6]]), 0, [[1, 3, 5], [2, 4, 6]]),
            ("missing", lambda p: None, 2, "cannot read cities_ratings.eig: No such file or directory"),
            ("a folder", os.mkdir, 2, "cities_ratings.eig is a folder"),
            ("doubles", write_doubles, 2, "cities_ratings.eig is not a float .eig matrix file"),
        ]
        for name, make, status, expected in cases:
            with self.subTest(name):
                work = Workdir()
                self.addCleanup(work.cleanup)
                make(work.path("cities_ratings.eig"))
                out = work.path("out.csv")
                code, _, err = run("sample_ratings", out, cwd=work.path(""))
                self.assertEqual(code, status, err)
                if status == 0:
                    np.testing.assert_array_equal(read_csv(out), expected)
                else:
                    self.assertIn(expected, err)
                    self.assertFalse(os.path.exists(out))


class DriverEmptyShapes(unittest.TestCase):
    """A matrix with rows but no columns (a file of empty lines) or columns but no rows (a .eig file)
    gives every function the result it gives for an empty row or column, or the refusal of a function
    that needs a square matrix, without undefined behaviour (the sanitizer tree stops at the first)."""

    def setUp(self):
        self.work = Workdir()
        self.rows = self.work.path("rows.csv")
        with open(self.rows, "w") as f:
            f.write("\n\n\n")  # 3 x 0
        self.out = self.work.path("out.csv")

    def tearDown(self):
        self.work.cleanup()

    def test_rows_without_columns(self):
        empty = np.zeros((0, 0))
        zeros = np.zeros((3, 1))
        # A string: the refusal after "nodara FUNCTION: ".
        square = "%s holds a 3 x 0 matrix; %%s needs a square one" % self.rows
        cases = [
            ("shortest_paths", ["0"], square), ("shortest_paths", ["1"], square),
            ("global_efficiency", [], square),
            ("nodal_global_efficiency", [], square), ("local_efficiency", [], square),
            ("make_symmetric", ["0"], square), ("make_symmetric", ["1"], square),
            ("cuberoot", [], empty),
            ("adjacency_binary_matrix", ["0"], square), ("adjacency_binary_matrix", ["1"], square),
            ("degree", [], zeros), ("strength", [], empty), ("degree_weighted_undirected", [], zeros),
            ("clustering_coeff", [], square), ("eigenvector_centrality", [], square),
            ("triangles", [], empty), ("closeness_centrality", [], empty),
            ("within_module_degree_z_score", [], empty),
            ("minimum_spanning_tree", ["0", "0"], empty), ("minimum_spanning_tree", ["0", "1"], empty),
            ("minimum_spanning_tree", ["1", "0"], empty), ("minimum_spanning_tree", ["1", "1"], empty),
            ("links", [], empty), ("weights", [], empty),
            ("distance_matrix", [], np.zeros((3, 3))),  # rows without coordinates are all at one point
            ("treatment", [], empty),
            ("is_symmetric", [], [[0]]),
            ("filter_matrix", ["0", "1"], empty),
            ("filter_percentage_matrix", ["0.5", "0"], empty), ("filter_percentage_matrix", ["0.5", "1"], empty),
            ("laplacian", ["0"], "%s holds a 3 x 0 matrix; laplacian needs no more rows than columns" % self.rows),
            ("laplacian", ["1"], square.replace("%s", "laplacian with NORMALIZED 1")),
            ("mds", ["2"], square),
        ]
        pairs = [
            ("spectral_euclidean", ["0"], square), ("spectral_euclidean", ["-1"], square),
            ("spectral_k_euclidean", ["1"], square),
            ("are_equal_size", [], [[1]]),
        ]
        runs = [(f, [self.rows, self.out, *a], e) for f, a, e in cases]
        runs += [(f, [self.rows, self.rows, self.out, *a], e) for f, a, e in pairs]
        runs.append(("watts_strogatz", [self.out, 0, 4, 0.5], empty))
        for function, args, expected in runs:
            with self.subTest(function, args=args[2:]):
                if os.path.exists(self.out):
                    os.unlink(self.out)
                status, out, err = run(function, *args)
                # None of them prints: every printing function refuses the non-square matrix.
                if isinstance(expected, str):
                    message = expected % function if "%s" in expected else expected
                    self.assertEqual((status, out, err), (2, "", "nodara %s: %s\n" % (function, message)))
                    self.assertFalse(os.path.exists(self.out))
                    continue
                self.assertEqual((status, out, err), (0, "", ""))
                np.testing.assert_array_equal(read_csv(self.out), np.array(expected, dtype=np.float32))
                if function == "minimum_spanning_tree":
                    self.assertEqual(read_csv(self.work.path("out.links.csv")).size, 0)
        self.assertEqual(help_functions() - {f for f, _, _ in runs}, {"sample_ratings", "get_full_version"})

    def test_sample_ratings_of_either_shape(self):
        # The longest side a header can give, with 0 on the other: an empty answer. How long the
        # read takes is a speed, measured in bench_io; a walk that hangs ends at run's limit.
        longest = 2 ** 31 - 1
        for shape in ((3, 0), (0, 3), (0, longest), (longest, 0)):
            with self.subTest(shape=shape):
                write_eig(self.work.path("cities_ratings.eig"), np.zeros(shape))
                self.assertEqual(run("sample_ratings", self.out, cwd=self.work.path("")), (0, "", ""))
                self.assertEqual(os.path.getsize(self.out), 0)

if __name__ == "__main__":
    unittest.main()
