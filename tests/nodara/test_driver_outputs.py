"""The nodara driver's result files: a function with two outputs gives them their names together or
not at all, a mount point is written in place, an empty output path is refused before anything is
written."""

import os
import re
import shutil
import subprocess
import unittest

import numpy as np

from driver_files import NODARA, Workdir, run

THREE = np.array([[1, 0.8, 0.1], [0.8, 1, 0.5], [0.1, 0.5, 1]], dtype=np.float32)
TEMPORARY = re.compile(r"\.nodara-[A-Za-z0-9]{6}\Z")


def in_own_mount_namespace(script, *args):
    """Runs the shell `script` with `args` in a mount namespace of its own, gone when it ends; None
    where no such namespace can be made here."""
    if shutil.which("unshare") is None or subprocess.run(["unshare", "-m", "true"],
                                                         capture_output=True).returncode != 0:
        return None
    return subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", *args], capture_output=True, text=True,
                          timeout=300)


class SpanningTreeOutputs(unittest.TestCase):
    def setUp(self):
        self.work = Workdir()
        self.folder = self.work.path("out")
        os.mkdir(self.folder)
        self.input = self.work.matrix("in.csv", THREE)
        self.out = os.path.join(self.folder, "tree.csv")
        self.links = os.path.join(self.folder, "tree.links.csv")

    def tearDown(self):
        self.work.cleanup()

    def files(self):
        found = {}
        for name in sorted(os.listdir(self.folder)):
            path = os.path.join(self.folder, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    found[name] = f.read()
            else:
                found[name] = None
        return found

    def test_links_that_cannot_be_written_leave_both_earlier_outputs(self):
        status, _, err = run("minimum_spanning_tree", self.input, self.out, 0, 1)
        self.assertEqual(status, 0, err)
        new = self.files()
        self.assertEqual(set(new), {"tree.csv", "tree.links.csv"})
        earlier = {"tree.csv": b"earlier tree", "tree.links.csv": b"earlier links"}

        def folder_in_place_of_links():
            os.unlink(self.links)
            os.mkdir(self.links)

        cases = [("a folder in place of the links", folder_in_place_of_links, "Is a directory")]
        for what, place, reason in cases:
            with self.subTest(what):
                for name, data in earlier.items():
                    with open(os.path.join(self.folder, name), "wb") as f:
                        f.write(data)
                place()
                before = self.files()
                status, _, err = run("minimum_spanning_tree", self.input, self.out, 0, 1)
                self.assertEqual(status, 2)
                self.assertIn("cannot write %s: %s" % (self.links, reason), err)
                self.assertEqual(self.files(), before)
                self.assertEqual(self.files()["tree.csv"], b"earlier tree")

        # A file system with room for the earlier outputs and the new tree, about 11 kB, but not for
        # its links as well: neither output changes.
        for name, data in earlier.items():
            path = os.path.join(self.folder, name)
            if os.path.isdir(path):
                os.rmdir(path)
        full = self.work.path("full")
        os.mkdir(full)
        big = self.work.matrix("big.csv", np.random.default_rng(1).random((60, 60), dtype=np.float32))
        result = in_own_mount_namespace(
            'mount -t tmpfs -o size=24k tmpfs "$1" || exit 99; cd "$1" && printf "earlier tree" > tree.csv && '
            'printf "earlier links" > tree.links.csv && shift && "$@"; status=$?; '
            'printf "%s\\n" "$status"; for f in .* *; do printf "%s=" "$f"; cat "$f" 2>/dev/null; echo; done; exit 0',
            full, NODARA, "minimum_spanning_tree", big, "tree.csv", "0", "1")
        if result is None or result.returncode == 99:
            self.skipTest("no mount namespace for a full file system")
        lines = result.stdout.splitlines()
        self.assertEqual(lines[0], "2", result.stdout + result.stderr)
        self.assertIn("tree.csv=earlier tree", lines)
        self.assertIn("tree.links.csv=earlier links", lines)
        self.assertFalse([line for line in lines if TEMPORARY.match(line.split("=")[0])], lines)
        self.assertIn("cannot write tree.links.csv: No space left on device", result.stderr)

    def test_both_outputs_are_new_when_both_can_be_written(self):
        with open(self.out, "wb") as f:
            f.write(b"earlier tree")
        status, _, err = run("minimum_spanning_tree", self.input, self.out, 0, 1)
        self.assertEqual(status, 0, err)
        # The strongest connections of THREE, 0-1 and 1-2, in the upper triangle, and their links.
        with open(self.out) as f:
            self.assertEqual(f.read(), "0, 0.8, 0\n0, 0, 0.5\n0, 0, 0")
        with open(self.links) as f:
            self.assertEqual(f.read(), "0, 1, 0\n0, 0, 1\n0, 0, 0")
        self.assertEqual(set(self.files()), {"tree.csv", "tree.links.csv"})


class OutputPaths(unittest.TestCase):
    def setUp(self):
        self.work = Workdir()
        self.input = self.work.matrix("in.csv", THREE)

    def tearDown(self):
        self.work.cleanup()

    def test_an_empty_output_path_is_refused_before_anything_is_written(self):
        here = self.work.path("here")
        os.mkdir(here)
        status, _, err = run("degree", self.input, "", cwd=here)
        self.assertEqual(status, 2)
        self.assertIn("No such file or directory", err)
        self.assertEqual(os.listdir(here), [])

    def test_a_file_bound_over_the_output_is_written_in_place(self):
        source = self.work.matrix("source.csv", np.zeros((1, 1)))
        folder = self.work.path("bind")
        os.mkdir(folder)
        result_path = os.path.join(folder, "result.csv")
        with open(result_path, "w") as f:
            f.write("hidden")
        result = in_own_mount_namespace('mount --bind "$1" "$2" || exit 99; shift 2; exec "$@"', source, result_path,
                                        NODARA, "degree", self.input, result_path)
        if result is None or result.returncode == 99:
            self.skipTest("no mount namespace for a bind mount")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(source) as f:
            self.assertEqual(f.read(), "3\n3\n3")
        with open(result_path) as f:
            self.assertEqual(f.read(), "hidden")
        self.assertEqual(os.listdir(folder), ["result.csv"])


if __name__ == "__main__":
    unittest.main(argv=["test_driver_outputs", "-v"])
