"""zthost-run on the demo study, cut short: killed (SIGKILL) at each step of writing its files, or
held to a file size by a shell's `ulimit -f` with SIGXFSZ at its default disposition. Whatever ends
it, a result name is either absent or holds the bytes of an unkilled run; a killed run may leave
its temporary files (".nodara-" and six letters or digits) beside them."""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from child_processes import default_file_size_signal, strace_works, traced

RUN = os.path.join(os.environ["NODARA_BIN"], "zthost-run")
SOURCE = os.environ["NODARA_SOURCE"]
TEMPORARY = re.compile(r"\.nodara-[A-Za-z0-9]{6}\Z")
TIMEOUT = 120  # seconds; the sanitizer build is slow
# The system calls that writing a result file makes, one of which each kill falls on; the last, at
# the end of the run, after everything.
WRITING_CALLS = ["openat", "write", "fchmod", "close", "lstat", "newfstatat", "rename", "renameat2", "link", "unlink",
                 "exit_group"]
MOST_KILLS = 90  # keeps the test's time modest; spread over the writing when there are more steps

study = None  # the demo study and an unkilled run of it, made once


class Study:
    def __init__(self):
        self.tmp = tempfile.TemporaryDirectory()
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "scripts", "make_demo_study.py"), self.tmp.name],
                       check=True, timeout=TIMEOUT)
        self.serial = 0
        out = self.new_out()
        result = subprocess.run(self.args(out), capture_output=True, text=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise RuntimeError("the demo run failed: " + result.stdout + result.stderr)
        self.whole = files_in(out)

    def new_out(self):
        self.serial += 1
        return os.path.join(self.tmp.name, "out%d" % self.serial)

    def args(self, out):
        return [RUN, "--vtc", os.path.join(self.tmp.name, "study.vtc"), "--voi",
                os.path.join(self.tmp.name, "study.voi"), "--select", "0,1,2,3,4,5,6,7,8,9", "--out", out,
                "--id", "DEMO01", "--comment", "synthetic demo study"]


def setUpModule():
    global study
    study = Study()


def tearDownModule():
    study.tmp.cleanup()


def files_in(folder):
    files = {}
    for name in os.listdir(folder) if os.path.isdir(folder) else []:
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


def comparable(name, data):
    """A manifest holds the time of its run; everything else must be equal byte for byte."""
    return re.sub(rb'"date": "[^"]*"', b'"date": ""', data) if name == "Manifest.json" else data


class KilledRuns(unittest.TestCase):
    def expect_whole_or_absent(self, out, what):
        """Every name the killed run left is a whole result or a temporary file; the names of both."""
        left = files_in(out)
        results = set()
        for name, data in left.items():
            if TEMPORARY.match(name):
                continue
            self.assertIn(name, study.whole, what)
            self.assertTrue(comparable(name, data) == comparable(name, study.whole[name]),
                            "%s: %s holds %d bytes of %d" % (what, name, len(data), len(study.whole[name])))
            results.add(name)
        temporaries = set(left) - results
        # A temporary file per result at most, and the manifest takes its name after every other.
        self.assertLessEqual(len(temporaries), len(study.whole), what)
        if "Manifest.json" in results:
            self.assertEqual(results, set(study.whole), what)
        return results, temporaries

    def kill_points(self):
        """(system call, its invocation number) of every writing step of an unkilled run, from the
        first file the run creates in its folder to its end."""
        out = study.new_out()
        trace = out + ".trace"
        subprocess.run(["strace", "-f", "-qq", "-o", trace, "-e", "trace=" + ",".join(WRITING_CALLS),
                        *study.args(out)], capture_output=True, timeout=TIMEOUT, check=True, env=traced())
        self.assertEqual(files_in(out).keys(), study.whole.keys())
        counts, points, writing = {}, [], False
        with open(trace) as f:
            for line in f:
                call = re.match(r"\d+\s+(\w+)\(", line)
                if not call or call.group(1) not in WRITING_CALLS:
                    continue
                counts[call.group(1)] = counts.get(call.group(1), 0) + 1
                writing = writing or (out + "/") in line
                if writing:
                    points.append((call.group(1), counts[call.group(1)]))
        if len(points) > MOST_KILLS:
            step = len(points) / MOST_KILLS
            points = [points[int(k * step)] for k in range(MOST_KILLS - 1)] + [points[-1]]
        return points

    def test_a_run_killed_at_any_step_leaves_no_cut_result(self):
        outcomes = []
        if strace_works():
            # SIGKILL at the entry of the n-th call: the call itself never runs.
            for call, number in self.kill_points():
                out = study.new_out()
                result = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                                         "inject=%s:signal=KILL:when=%d" % (call, number), *study.args(out)],
                                        capture_output=True, timeout=TIMEOUT, env=traced())
                what = "killed at %s #%d" % (call, number)
                self.assertEqual(result.returncode, -signal.SIGKILL, what)
                outcomes.append(self.expect_whole_or_absent(out, what))
        else:
            # Without a tracer: kill -9 after growing delays, up to the time of a whole run.
            started = time.monotonic()
            subprocess.run(study.args(study.new_out()), capture_output=True, timeout=TIMEOUT)
            duration = time.monotonic() - started
            for k in range(60):
                out = study.new_out()
                proc = subprocess.Popen(study.args(out), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                time.sleep(duration * k / 60)
                proc.kill()
                proc.wait(timeout=TIMEOUT)
                outcomes.append(self.expect_whole_or_absent(out, "killed after %.3f s" % (duration * k / 60)))
        # The kills fell inside the writing: some runs left part of the results, some a temporary file.
        self.assertTrue(any(0 < len(results) < len(study.whole) for results, _ in outcomes))
        if strace_works():
            self.assertTrue(any(temporaries for _, temporaries in outcomes))


class FileSizeLimit(unittest.TestCase):
    def test_a_shell_limit_is_a_write_error_that_fails_the_run(self):
        blocks = 8  # of 1024 bytes: less than a VOI's time courses or the averages, more than a matrix
        out = study.new_out()
        result = subprocess.run(["bash", "-c", 'ulimit -f %d && exec "$@"' % blocks, "bash", *study.args(out)],
                                preexec_fn=default_file_size_signal, capture_output=True, text=True,
                                timeout=TIMEOUT)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        # The run gives its files their names together or not at all: none is left, not even one
        # within the limit, nor a temporary file; the folder it made goes with them.
        self.assertEqual(files_in(out), {})
        fits = {name for name, data in study.whole.items() if len(data) <= blocks * 1024 and name != "Manifest.json"}
        self.assertTrue(fits, "the limit lets some files through")
        # Each file that did not fit gives the system's reason; the manifest, not tried, gives none.
        for name in study.whole:
            line = "Plugin> Could not write %s/%s%s." % (out, name, "" if name == "Manifest.json" else ": File too large")
            self.assertEqual(line in result.stdout.splitlines(), name not in fits, name)
        self.assertNotIn("Plugin> Study Manifest written", result.stdout)


class CommitFailures(unittest.TestCase):
    """The file system refuses one rename of the run's commit (EIO here, as a bad disk, EROFS or
    ENOSPC for a folder's block would): no name keeps a file of the run."""

    # zthost-run writes into a new folder only; a second run into a folder is the plug-in's test.
    def run_failing_at(self, out, call, number, error):
        return subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                               "inject=%s:error=%s:when=%d" % (call, error, number), *study.args(out)],
                              capture_output=True, text=True, timeout=TIMEOUT, env=traced())

    def expect_reported(self, result, out):
        failed = [line for line in result.stdout.splitlines()
                  if line.startswith("Plugin> Could not write %s/" % out) and line.endswith(": Input/output error.")]
        self.assertEqual(len(failed), 1, result.stdout)
        # The manifest is named all the same, without a reason where another file failed.
        manifest = "Plugin> Could not write %s/Manifest.json" % out
        self.assertTrue({manifest + ".", manifest + ": Input/output error."} & set(result.stdout.splitlines()))
        self.assertNotIn("Plugin> Study Manifest written", result.stdout)
        self.assertNotIn("Plugin> Could not remove", result.stdout)

    def test_a_first_run_whose_commit_fails_leaves_no_file_and_no_folder(self):
        if not strace_works():
            self.skipTest("no strace that can trace here")
        # The first and a later rename of the matrices, each to a new name; the manifest's, the last.
        for call, number in (("renameat2", 1), ("renameat2", 7), ("rename", 1)):
            with self.subTest(call=call, number=number):
                out = study.new_out()
                result = self.run_failing_at(out, call, number, "EIO")
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.expect_reported(result, out)
                self.assertFalse(os.path.exists(out), files_in(out).keys())
                self.assertIn("the empty folder %s that it made is removed" % out, result.stderr)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
