"""zthost-run, the program that plays the host script of the connectivity plug-in."""
import fcntl
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

from child_processes import run_with_little_memory, unopenable_file

RUN = os.path.join(os.environ["NODARA_BIN"], "zthost-run")
PLEXA = os.path.join(os.environ["NODARA_LIB"], "libPlexa.so")
NODARA = os.path.join(os.environ["NODARA_LIB"], "libnodara.so")
FAILING_RUN = os.path.join(os.environ["NODARA_LIB"], "libzthost_failing_run.so")


def run(*args, env=None, cwd=None):
    return subprocess.run([RUN, *args], capture_output=True, text=True, timeout=60, cwd=cwd,
                          env=None if env is None else dict(os.environ, **env))


def tree(folder):
    """Every path below `folder`, relative to it: what a run created or removed shows here."""
    return sorted(os.path.relpath(os.path.join(root, name), folder)
                  for root, dirs, files in os.walk(folder) for name in dirs + files)


def write_voi(path, names):
    """Our VOI file: one voxel per VOI, the i-th at (i % 2, i // 2 % 2, 0) of a 2 x 2 x 1 box."""
    vois = [{"name": name, "voxels": [[i % 2, i // 2 % 2, 0]]} for i, name in enumerate(names)]
    with open(path, "w", encoding="utf-8") as f:
        json.dump({"coordinateSystem": 2, "vois": vois}, f, ensure_ascii=False)


def write_vtc(path, nx, ny, nz, volumes, values):
    """Our VTC file: 848-byte header record, then float32 values, time fastest."""
    header = bytearray(848)
    for offset, value in [(4, volumes), (20, 0), (24, nx), (28, 0), (32, ny), (36, 0), (40, nz), (44, 1),
                          (48, 2)]:
        struct.pack_into("<i", header, offset, value)
    with open(path, "wb") as f:
        f.write(bytes(header))
        f.write(struct.pack("<%df" % len(values), *values))


class Options(unittest.TestCase):
    def test_info_names_the_built_plugins(self):
        result = run("--info")
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = result.stdout.splitlines()
        self.assertTrue(any(line.startswith("Linkwork 1.0.0-alpha (") and line.endswith("libLinka.so)")
                            for line in lines), result.stdout)

    def test_bad_options_print_usage_and_exit_2(self):
        for args in ([], ["--bogus"], ["--bogus=1"], ["--out"], ["--info=yes"], ["--help=me"],
                     ["--treatment", "sideways"], ["--treatment=sideways"], ["--host-version", "2.x"],
                     ["--host-version", "2.6"], ["--host-version", "2.6.0.1"],
                     ["--host-version", "4294967298.0.0"], ["--host-version", "2147483648.6.0"],
                     ["--host-version", "2.-1.0"], ["--host-version", "-2.6.0"], ["--host-version", "+2.6.0"],
                     ["--host-version", " 2.6.0"], ["--host-version", "2.6."], ["--host-version", "2..0"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: zthost-run", result.stderr)

    def test_the_largest_version_numbers_reach_the_plugin(self):
        result = run("--host-version", "2147483647.2147483647.2147483647")
        self.assertIn("Plugin> ** Starting Linkwork **", result.stdout)

    @unittest.skipUnless(os.path.exists(PLEXA), "no network-analysis plug-in built")
    def test_another_plugin_is_refused_before_it_runs(self):
        result = run("--plugin", PLEXA, "--id", "S1")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertIn("is not the connectivity plug-in Linkwork (it reports the name \"Plexwork\")", result.stderr)
        self.assertEqual(result.stdout, "")

    def test_a_library_that_is_not_a_plugin_says_so(self):
        result = run("--plugin", NODARA, "--id", "S1")
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stderr, "zthost-run: %s is not a plug-in: it exports no createPlugin\n" % NODARA)
        self.assertEqual(result.stdout, "")
        info = run("--info", "--plugin", NODARA)
        self.assertEqual(info.returncode, 1)
        self.assertIn("is not a plug-in", info.stderr)
        self.assertEqual(info.stdout, "")

    def test_help_marks_what_a_run_needs_and_what_the_vmr_is_for(self):
        result = run("--help")
        self.assertEqual(result.returncode, 0)
        self.assertTrue(result.stdout.startswith(
            "usage: zthost-run --vtc FILE --voi FILE --select LIST --out DIR --id ID [OPTION...]\n"))
        needed, optional = result.stdout.split("A run needs:\n")[1].split("Optional:\n")
        for option in ("--vtc", "--voi", "--select", "--out", "--id"):
            self.assertIn("  " + option + " ", needed)
            self.assertNotIn("  " + option + " ", optional)
        self.assertIn("the file is never read", optional.split("--vmr")[1].split("--host-version")[0])

    def test_old_host_is_refused_with_the_plugins_message(self):
        result = run("--host-version", "2.5.12")
        self.assertEqual(result.returncode, 1)
        self.assertIn("Plugin> Can not execute this plugin - OrvaneZT version 2.6.0 or higher required.",
                      result.stdout)


class Configuration(unittest.TestCase):
    def configure(self, tmp, *extra):
        vtc, voi, out = (os.path.join(tmp, name) for name in ("run.vtc", "set.voi", "out"))
        write_vtc(vtc, 2, 2, 1, 3, [1, 2, 4, 1, 2, 2, 1, 3, 5, 7, 4, 9])
        with open(voi, "w") as f:
            json.dump({"coordinateSystem": 2, "vois": [{"name": "A", "voxels": [[0, 0, 0]]},
                                                       {"name": "B", "voxels": [[1, 1, 0]]}]}, f)
        return out, run("--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--treatment", "positive",
                        *extra)

    def test_a_configured_study_runs_and_exits_0(self):
        with tempfile.TemporaryDirectory() as tmp:
            out, result = self.configure(tmp, "--id", "S1", "--comment", "two voxels")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("Plugin> Study Manifest written at " + out + "/Manifest.json", result.stdout)
            with open(os.path.join(out, "Manifest.json")) as f:
                self.assertIn("5_final_mtx_positive.csv", f.read())
            self.assertTrue(os.path.isfile(os.path.join(out, "5_final_mtx_positive.csv")))

    def test_a_run_without_identifier_is_refused_and_exits_1(self):
        with tempfile.TemporaryDirectory() as tmp:
            out, result = self.configure(tmp)
            self.assertEqual(result.returncode, 1)
            self.assertIn("Plugin> You have not completed the configuration:", result.stdout)
            self.assertIn(" Unique ID set: No\n VMR selected : Yes\n", result.stdout)
            self.assertFalse(os.path.exists(os.path.join(out, "Manifest.json")))

    def test_answers_the_dialogs_with_the_given_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            out, result = self.configure(tmp, "--id", "S1")
            self.assertIn("Plugin> ** Starting Linkwork **", result.stdout)
            self.assertIn("Found 2 VOIs\n\u2514 A has 1 voxels.\n\u2514 B has 1 voxels.\n", result.stdout)
            self.assertIn("Plugin> Output directory created.", result.stdout)
            self.assertIn("Plugin> Bye bye.", result.stdout)
            self.assertTrue(os.path.isdir(out))
            self.assertNotIn("Failed to load", result.stdout)


def study_files(tmp):
    vtc, voi = os.path.join(tmp, "run.vtc"), os.path.join(tmp, "set.voi")
    write_vtc(vtc, 2, 2, 1, 3, [1, 2, 4, 1, 2, 2, 1, 3, 5, 7, 4, 9])
    write_voi(voi, ["A", "B"])
    return vtc, voi


class OutputFolder(unittest.TestCase):
    """A run writes into a new folder that the plug-in makes with one mkdir, and says nothing when
    that fails: zthost-run refuses such a folder first, and takes back the one a failed run made."""

    def refused(self, tmp, out, why):
        vtc, voi = study_files(tmp)
        before = tree(tmp)
        result = run("--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--id", "S1")
        self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
        self.assertEqual(result.stderr, "zthost-run: --out %s %s\n" % (out, why))
        self.assertEqual(result.stdout, "", "the plug-in is never loaded")
        self.assertEqual(tree(tmp), before, "nothing created, nothing removed")

    def test_a_folder_that_cannot_be_made_is_refused_in_one_line(self):
        exists = "exists already: a run writes into a new folder that it makes itself, so remove it or pick another"
        # name, what to place in tmp before the run, --out below tmp, the reason after "--out PATH "
        cases = [
            ("an empty folder", lambda t: os.mkdir(os.path.join(t, "out")), "out", exists),
            ("a folder with a result", lambda t: (os.mkdir(os.path.join(t, "out")),
                                                   open(os.path.join(t, "out", "Manifest.json"), "w").close()),
             "out", exists),
            ("a file", lambda t: open(os.path.join(t, "out"), "w").close(), "out", exists),
            ("a dangling link", lambda t: os.symlink(os.path.join(t, "gone"), os.path.join(t, "out")), "out",
             exists),
            ("a missing parent", lambda t: None, "none/out", "cannot be made: the folder {tmp}/none does not exist"),
            ("a missing grandparent", lambda t: None, "a/b/out", "cannot be made: the folder {tmp}/a/b does not exist"),
            ("a parent that is a file", lambda t: open(os.path.join(t, "file"), "w").close(), "file/out",
             "cannot be made: {tmp}/file is not a folder"),
            ("a parent below a file", lambda t: open(os.path.join(t, "file"), "w").close(), "file/sub/out",
             "cannot be made: {tmp}/file/sub is not a folder"),
        ]
        for name, place, below, why in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                place(tmp)
                self.refused(tmp, os.path.join(tmp, below), why.format(tmp=tmp))

    def test_an_existing_folder_with_a_trailing_slash_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            os.mkdir(os.path.join(tmp, "out"))
            out = os.path.join(tmp, "out") + "/"
            self.refused(tmp, out, "exists already: a run writes into a new folder that it makes itself, "
                                   "so remove it or pick another")

    def test_a_parent_that_cannot_be_written_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            locked = os.path.join(tmp, "locked")
            os.mkdir(locked)
            out = os.path.join(locked, "out")
            if os.geteuid() != 0:
                os.chmod(locked, 0o500)
                try:
                    self.refused(tmp, out, "cannot be made: %s is not writable (Permission denied)" % locked)
                finally:
                    os.chmod(locked, 0o700)
                return
            # Root writes through every permission bit, not through a read-only mount: the folder is
            # mounted read-only in a mount namespace of the run's own, gone when the run ends.
            if shutil.which("unshare") is None or subprocess.run(
                    ["unshare", "-m", "true"], capture_output=True).returncode != 0:
                self.skipTest("no mount namespace for a read-only folder")
            vtc, voi = study_files(tmp)
            before = tree(tmp)
            script = 'mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && shift && exec "$@"'
            result = subprocess.run(["unshare", "-m", "sh", "-c", script, "sh", locked, RUN, "--vtc", vtc,
                                     "--voi", voi, "--select", "0,1", "--out", out, "--id", "S1"],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
            self.assertEqual(result.stderr, "zthost-run: --out %s cannot be made: %s is not writable "
                                            "(Read-only file system)\n" % (out, locked))
            self.assertEqual(result.stdout, "")
            self.assertEqual(tree(tmp), before)

    def test_a_folder_that_only_the_plugin_fails_to_make_is_logged_with_the_systems_reason(self):
        # A file system without a free inode passes every check beforehand; the plug-in's mkdir
        # meets it, in a mount namespace of the run's own, gone when the run ends.
        with tempfile.TemporaryDirectory() as tmp:
            full = os.path.join(tmp, "full")
            os.mkdir(full)
            mount = 'mount -t tmpfs -o size=64k,nr_inodes=1 tmpfs "$1" && shift && exec "$@"'
            if shutil.which("unshare") is None or subprocess.run(
                    ["unshare", "-m", "sh", "-c", mount, "sh", full, "true"], capture_output=True).returncode != 0:
                self.skipTest("no mount namespace for a full file system")
            vtc, voi = study_files(tmp)
            out = os.path.join(full, "out")
            result = subprocess.run(["unshare", "-m", "sh", "-c", mount, "sh", full, RUN, "--vtc", vtc, "--voi", voi,
                                     "--select", "0,1", "--out", out, "--id", "S1"],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn("\nzthost-run: the output folder %s could not be made: No space left on device\n"
                          "Plugin> You have not completed the configuration:\n" % out, result.stdout)
            self.assertIn(" Ouput dir set: No\n", result.stdout)
            self.assertEqual(result.stderr, "")

    def test_a_failed_run_takes_back_its_empty_folder_and_the_retry_runs(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = study_files(tmp)
            out = os.path.join(tmp, "out")
            # No identifier: the plug-in has made the folder when "Start" refuses the configuration.
            failed = run("--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out)
            self.assertEqual(failed.returncode, 1)
            self.assertIn("Plugin> Output directory created.", failed.stdout)
            self.assertIn(" Unique ID set: No\n", failed.stdout)
            self.assertFalse(os.path.lexists(out))
            self.assertEqual(failed.stderr,
                             "zthost-run: the run failed; the empty folder %s that it made is removed\n" % out)
            retry = run("--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--id", "S1")
            self.assertEqual(retry.returncode, 0, retry.stdout + retry.stderr)
            self.assertTrue(os.path.isfile(os.path.join(out, "Manifest.json")))

    def test_a_failed_run_removes_no_folder_that_holds_files_or_that_it_did_not_make(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = study_files(tmp)
            # FAILING_RUN, what the folder holds afterwards
            # "folder-replaced": another program removes the folder and makes one of that name (which
            # the file system may give the freed inode) while the run goes on.
            cases = [("after-writing", ["1_avg_timeseries.csv"]), ("folder-taken", []), ("folder-replaced", []),
                     ("", None)]
            for mode, kept in cases:
                with self.subTest(mode=mode):
                    out = os.path.join(tmp, "out-" + (mode or "empty"))
                    result = run("--plugin", FAILING_RUN, "--vtc", vtc, "--voi", voi, "--select", "0,1", "--out",
                                 out, "--id", "S1", env={"FAILING_RUN": mode})
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertIn("Failing> Start failed", result.stdout)
                    if kept is None:
                        self.assertFalse(os.path.lexists(out))
                    else:
                        self.assertTrue(os.path.isdir(out), "the folder is gone")
                        self.assertEqual(sorted(os.listdir(out)), kept)
                        self.assertNotIn("removed", result.stderr)


class ChangedVTC(unittest.TestCase):
    """A VTC file overwritten in place while zthost-run has it linked, at a point of the run that
    the test picks: the run fails instead of giving matrices of two files.

    zthost-run is held at a log line of its own: its standard output is a pipe of one page, filled
    beforehand but for the bytes that the run writes before that line, so that the line cannot be
    written until the test reads. The bytes are those of an earlier run of the same study."""

    VOIS = 20

    def study(self, tmp):
        vtc, voi = os.path.join(tmp, "run.vtc"), os.path.join(tmp, "set.voi")
        volumes = 30
        write_vtc(vtc, 5, 4, 1, volumes, [(k * 7919 % 101) / 10 for k in range(5 * 4 * volumes)])
        vois = [{"name": "v%d" % i, "voxels": [[i % 5, i // 5, 0]]} for i in range(self.VOIS)]
        with open(voi, "w") as f:
            json.dump({"coordinateSystem": 2, "vois": vois}, f)
        return vtc, voi

    def args(self, vtc, voi, out):
        return [RUN, "--vtc", vtc, "--voi", voi, "--select", ",".join(map(str, range(self.VOIS))), "--out", out,
                "--id", "S1"]

    @staticmethod
    def let_go(process, read_end):
        """Lets a run held by `held_run` go on to its end; what it wrote on its standard output after
        the filler, and its standard error as text."""
        output = b""
        while chunk := os.read(read_end, 65536):
            output += chunk
        stderr = process.communicate(timeout=60)[1].decode()
        return output.lstrip(b"-"), stderr

    def held_run(self, args, log_before):
        """Starts zthost-run held before it writes anything past `log_before`; the process and the
        read end of its standard output, once it is held there."""
        page = os.sysconf("SC_PAGE_SIZE")
        read_end, write_end = os.pipe()
        try:
            fcntl.fcntl(write_end, fcntl.F_SETPIPE_SZ, page)
            if fcntl.fcntl(read_end, fcntl.F_GETPIPE_SZ) != page or len(log_before) >= page:
                self.skipTest("no pipe of one page that holds the log up to the line")
            os.write(write_end, b"-" * (page - len(log_before)))
            process = subprocess.Popen(args, stdout=write_end, stderr=subprocess.PIPE)
        finally:
            os.close(write_end)
        self.addCleanup(os.close, read_end)
        deadline = time.monotonic() + 60
        waiting = bytearray(4)
        while True:
            fcntl.ioctl(read_end, termios.FIONREAD, waiting)
            if struct.unpack("i", waiting)[0] == page:
                return process, read_end
            if process.poll() is not None or time.monotonic() > deadline:
                process.kill()
                process.wait()
                self.fail("zthost-run was not held before the line: exit %s" % process.returncode)
            time.sleep(0.005)

    def test_a_vtc_overwritten_in_place_fails_the_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = self.study(tmp)
            whole = subprocess.run(self.args(vtc, voi, os.path.join(tmp, "whole")), capture_output=True,
                                   timeout=60)
            self.assertEqual(whole.returncode, 0, whole.stdout + whole.stderr)
            with open(vtc, "rb") as f:
                old = f.read()
            new = old[:848] + bytes(b ^ 0x40 for b in old[848:])
            # Far enough after the file was made for a write to get times of its own where a file
            # system stamps from the kernel's tick.
            time.sleep(max(0.0, (os.stat(vtc).st_ctime_ns + 20_000_000 - time.time_ns()) / 1e9))
            since = ("Plugin> The VTC file %s changed since it was linked: link it again.\n" % vtc).encode()
            during = ("Plugin> The VTC file %s changed during the run.\n" % vtc).encode()
            # the line before which the file changes, whether the run extracts any VOI, what it says
            cases = [("Plugin> Output directory created.\n", False, since),
                     ("Plugin> Extracting VOI v3...\n", True, during)]
            for i, (line, extracts, changed) in enumerate(cases):
                with self.subTest(line=line.strip()):
                    with open(vtc, "wb") as f:
                        f.write(old)
                    out = os.path.join(tmp, "out%d" % i)
                    log = whole.stdout
                    process, stdout = self.held_run(self.args(vtc, voi, out), log[:log.index(line.encode())])
                    with open(vtc, "r+b") as f:  # as dd conv=notrunc: the same file at the same size
                        f.seek(848)
                        f.write(new[848:])
                    output, stderr = self.let_go(process, stdout)
                    self.assertEqual(process.returncode, 1, output.decode() + stderr)
                    self.assertIn(changed, output)
                    self.assertEqual(b"Plugin> Extracting VOI v19...\n" in output, extracts)
                    self.assertFalse(os.path.lexists(os.path.join(out, "Manifest.json")))
                    self.assertFalse(os.path.lexists(os.path.join(out, "1_avg_timeseries.csv")))
                    # No file of the run takes its name, not even a VOI's time courses extracted
                    # before the change: the empty folder goes as after any failed run.
                    self.assertFalse(os.path.lexists(out), stderr)

    def test_a_vtc_cut_short_during_the_run_fails_it_and_leaves_nothing(self):
        """cp over the linked VTC file first cuts it to nothing: the run reads zeros where the file
        went, instead of ending with SIGBUS, and fails on the changed file. No temporary file of it
        is left, its empty folder goes, and a run into the same folder afterwards runs."""
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = self.study(tmp)
            whole_out = os.path.join(tmp, "whole")
            whole = subprocess.run(self.args(vtc, voi, whole_out), capture_output=True, timeout=60)
            self.assertEqual(whole.returncode, 0, whole.stdout + whole.stderr)
            with open(vtc, "rb") as f:
                old = f.read()
            copy = os.path.join(tmp, "copy.vtc")
            with open(copy, "wb") as f:
                f.write(old)
            time.sleep(max(0.0, (os.stat(vtc).st_ctime_ns + 20_000_000 - time.time_ns()) / 1e9))
            during = ("Plugin> The VTC file %s changed during the run.\n" % vtc).encode()
            line = b"Plugin> Extracting VOI v3...\n"
            # what becomes of the file while the run is held before it reads VOI v3
            cases = [("cut to nothing", lambda: os.truncate(vtc, 0)),
                     ("cut to its header", lambda: os.truncate(vtc, 848)),
                     ("copied over, as cp does", lambda: shutil.copyfile(copy, vtc))]
            for name, change in cases:
                with self.subTest(name):
                    with open(vtc, "wb") as f:
                        f.write(old)
                    out = os.path.join(tmp, "out")
                    process, stdout = self.held_run(self.args(vtc, voi, out), whole.stdout[:whole.stdout.index(line)])
                    change()
                    output, stderr = self.let_go(process, stdout)
                    self.assertEqual(process.returncode, 1, output.decode() + stderr)
                    self.assertTrue(output.endswith(during + b"Plugin> Bye bye.\n"), output.decode())
                    self.assertEqual(stderr, "zthost-run: the run failed; the empty folder %s that it made is "
                                             "removed\n" % out)
                    self.assertFalse(os.path.lexists(out))
                    self.assertEqual(sorted(os.listdir(tmp)), ["copy.vtc", "run.vtc", "set.voi", "whole"])
                    # The file whole again, the same folder takes the same run.
                    with open(vtc, "wb") as f:
                        f.write(old)
                    again = subprocess.run(self.args(vtc, voi, out), capture_output=True, timeout=60)
                    self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
                    self.assertEqual(again.stdout.replace(out.encode(), whole_out.encode()), whole.stdout)
                    for result in sorted(os.listdir(whole_out)):
                        if result != "Manifest.json":
                            with open(os.path.join(out, result), "rb") as f, \
                                    open(os.path.join(whole_out, result), "rb") as g:
                                self.assertEqual(f.read(), g.read(), result)
                    shutil.rmtree(out)

    def test_a_vtc_held_open_for_writing_fails_the_run(self):
        """One large write(2) under way stamps the file's times once, at its start, and goes on
        changing its bytes with the times as they were: what the run sees of it is the writer's open
        file. Where the kernel gives no lease on the file (one of another user, no CAP_LEASE), the
        run relies on the times alone."""
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = self.study(tmp)
            whole_out = os.path.join(tmp, "whole")
            whole = subprocess.run(self.args(vtc, voi, whole_out), capture_output=True, timeout=60)
            self.assertEqual(whole.returncode, 0, whole.stdout + whole.stderr)
            held_open = ("Plugin> The VTC file %s is held open for writing by another program: close it and "
                         "start again.\n" % vtc).encode()
            no_lease = ["setpriv", "--inh-caps=-lease", "--bounding-set=-lease"]
            # how the run is started, whether the test holds the file open for writing meanwhile,
            # whether the run fails
            cases = [("held", [], True, True), ("closed", [], False, False),
                     ("held, no lease to be had", no_lease, True, False)]
            for name, prefix, held, fails in cases:
                with self.subTest(name):
                    if prefix:
                        if os.geteuid() != 0 or shutil.which("setpriv") is None:
                            self.skipTest("no superuser to drop CAP_LEASE, or no setpriv")
                        os.chown(vtc, 65534, 65534)
                    out = os.path.join(tmp, name)
                    writer = os.open(vtc, os.O_WRONLY | os.O_CLOEXEC)
                    try:
                        if not held:
                            os.close(writer)
                        result = subprocess.run(prefix + self.args(vtc, voi, out), capture_output=True,
                                                timeout=60)
                    finally:
                        if held:
                            os.close(writer)
                    if fails:
                        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                        self.assertIn(held_open, result.stdout)
                        self.assertNotIn(b"Plugin> Start!", result.stdout)
                        self.assertFalse(os.path.lexists(out))
                    else:
                        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                        self.assertEqual(result.stdout.replace(out.encode(), whole_out.encode()), whole.stdout)
                        self.assertEqual(result.stderr, b"")
                        with open(os.path.join(out, "1_avg_timeseries.csv"), "rb") as f, \
                                open(os.path.join(whole_out, "1_avg_timeseries.csv"), "rb") as g:
                            self.assertEqual(f.read(), g.read())


class PluginExceptions(unittest.TestCase):
    """An exception that leaves a call into the plug-in ends the run as a failed one, said in one
    line on standard error, instead of ending the process."""

    def test_an_exception_from_any_call_is_a_failed_run(self):
        removed = "zthost-run: the run failed; the empty folder %s that it made is removed\n"
        # FAILING_RUN, the call as the line names it, what it says, whether the plug-in made the folder
        cases = [
            ("throw-in-createPlugin", "createPlugin", "no plug-in object today", False),
            ("throw-in-initPlugin", "initPlugin", "std::bad_alloc", False),
            ("throw-in-execute", '"InitPlugin"', "std::bad_alloc", False),
            ("throw-in-Start", '"Start"', "std::bad_alloc", True),
            ("throw-other-in-Start", '"Start"', "one that is no std::exception", True),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = study_files(tmp)
            for mode, call, what, made in cases:
                with self.subTest(mode=mode):
                    out = os.path.join(tmp, "out-" + mode)
                    result = run("--plugin", FAILING_RUN, "--vtc", vtc, "--voi", voi, "--select", "0,1", "--out",
                                 out, "--id", "S1", env={"FAILING_RUN": mode})
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    line = "zthost-run: the plug-in's %s ended with an exception: %s\n" % (call, what)
                    self.assertEqual(result.stderr, line + (removed % out if made else ""))
                    self.assertFalse(os.path.lexists(out))
                    # No command runs after the one that threw.
                    self.assertNotIn("Failing> Start failed", result.stdout)

    def test_memory_that_runs_out_in_the_connectivity_plugin_is_a_failed_run(self):
        """A valid VTC of 2^31 - 1 volumes on a box of one voxel, its block a hole in a sparse file:
        the averages of two VOIs take 16 GiB, which no allocation here may have."""
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi, out = (os.path.join(tmp, name) for name in ("huge.vtc", "set.voi", "out"))
            volumes = 2 ** 31 - 1
            write_vtc(vtc, 1, 1, 1, volumes, [])
            try:
                os.truncate(vtc, 848 + 4 * volumes)
            except OSError as error:
                self.skipTest("no sparse file of 8 GiB here: %s" % error)
            with open(voi, "w") as f:
                json.dump({"coordinateSystem": 2, "vois": [{"name": "A", "voxels": [[0, 0, 0]]},
                                                           {"name": "B", "voxels": [[0, 0, 0]]}]}, f)
            args = [RUN, "--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--id", "S1"]
            # Room for the mapping of the file (8 GiB), none for the averages.
            result = run_with_little_memory(args, 12 << 30, capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            # The run ends where it threw: no VOI read, no "Close".
            self.assertTrue(result.stdout.endswith("Plugin> Start!\n"), result.stdout)
            # The sanitizer's allocator adds a note of its own.
            own = [line for line in result.stderr.splitlines() if line.startswith("zthost-run:")]
            self.assertEqual(own, ["zthost-run: the plug-in's \"Start\" ended with an exception: std::bad_alloc",
                                   "zthost-run: the run failed; the empty folder %s that it made is removed" % out],
                             result.stderr)
            self.assertFalse(os.path.lexists(out))


def results(folder):
    """Every file of a run's folder by name, with its bytes; the manifest's date, the time of the
    run, left out."""
    files = {}
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    if "Manifest.json" in files:
        files["Manifest.json"] = re.sub(rb'"date": "[^"]*"', b'"date": ""', files["Manifest.json"])
    return files


class CommandLine(unittest.TestCase):
    """Mistakes that the command line shows are refused before the plug-in runs, which would only
    log a checklist or study other VOIs than those named: exit 2, one line naming the option and
    what is wrong, and nothing made."""

    def test_mistakes_of_the_command_line_are_refused_before_the_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            real = os.path.realpath(tmp)  # the current folder as the system names it
            vtc, voi = study_files(tmp)
            folder, fifo, dangling = (os.path.join(tmp, name) for name in ("folder", "fifo", "dangling"))
            os.mkdir(folder)
            os.mkfifo(fifo)
            os.symlink(os.path.join(tmp, "gone"), dangling)
            locked = unopenable_file()
            if locked is None and os.geteuid() != 0:  # the superuser reads a file whatever its mode
                locked = os.path.join(tmp, "locked.vtc")
                shutil.copy(vtc, locked)
                os.chmod(locked, 0)
            good = {"--vtc": vtc, "--voi": voi, "--select": "0,1", "--out": os.path.join(tmp, "out"), "--id": "S1"}
            bad_selection = "bad selection %s: the --select piece \"%s\" is not a whole number"
            # name, options changed from a run that works (None: no arguments at all), the line on
            # standard error after "zthost-run: ", whether the usage follows it
            cases = [
                ("no arguments", None, "nothing to run: a run needs --vtc, --voi, --select, --out and --id", True),
                ("a treatment of another name", {"--treatment": "Positive"},
                 "bad treatment Positive: --treatment is absolute, positive or negative", True),
                ("a letter", {"--select": "0,x"}, bad_selection % ("0,x", "x"), True),
                ("letters only", {"--select": "a,b"}, bad_selection % ("a,b", "a"), True),
                ("digits, then a letter", {"--select": "0,1x"}, bad_selection % ("0,1x", "1x"), True),
                ("a hexadecimal number", {"--select": "1,0x1"}, bad_selection % ("1,0x1", "0x1"), True),
                ("a fraction", {"--select": "0,1.9"}, bad_selection % ("0,1.9", "1.9"), True),
                ("blanks only", {"--select": "0, ,1"}, bad_selection % ("0, ,1", " "), True),
                ("a sign alone", {"--select": "0,-"}, bad_selection % ("0,-", "-"), True),
                ("a blank inside", {"--select": "0,1 2"}, bad_selection % ("0,1 2", "1 2"), True),
                ("beyond int", {"--select": "0,99999999999"},
                 'bad selection 0,99999999999: the --select piece "99999999999" is out of range for a VOI index',
                 True),
                ("below int", {"--select": "0,-2147483649"},
                 'bad selection 0,-2147483649: the --select piece "-2147483649" is out of range for a VOI index',
                 True),
                ("a VOI twice", {"--select": "3,3"}, "bad selection 3,3: --select names VOI 3 twice", True),
                ("a VOI twice, written otherwise", {"--select": "1, +1"},
                 "bad selection 1, +1: --select names VOI 1 twice", True),
                ("a VOI twice, apart", {"--select": "0,1,00"}, "bad selection 0,1,00: --select names VOI 0 twice",
                 True),
                ("a missing VTC", {"--vtc": os.path.join(tmp, "none.vtc")},
                 "--vtc %s/none.vtc cannot be read: No such file or directory" % tmp, False),
                ("a missing VOI, named from the current folder", {"--voi": "none.voi"},
                 "--voi %s/none.voi cannot be read: No such file or directory" % real, False),
                ("a missing VTC whose name breaks the line", {"--vtc": os.path.join(tmp, "a\nb.vtc")},
                 "--vtc %s/a b.vtc cannot be read: No such file or directory" % tmp, False),
                ("a folder as VTC", {"--vtc": folder}, "--vtc %s cannot be read: Is a directory" % folder, False),
                ("a FIFO as VOI", {"--voi": fifo}, "--voi %s cannot be read: it is not a regular file" % fifo, False),
                ("a dangling link as VOI", {"--voi": dangling},
                 "--voi %s cannot be read: No such file or directory" % dangling, False),
                ("a file that opens but cannot be read", {"--vtc": "/proc/self/mem"},
                 "--vtc /proc/self/mem cannot be read: Input/output error", False),
                ("a file nobody may open", {"--vtc": locked}, "--vtc %s cannot be read: Permission denied" % locked,
                 False),
            ]
            before = tree(tmp)
            for name, changed, line, usage in cases:
                with self.subTest(name):
                    if changed and None in changed.values():
                        self.skipTest("no file here that cannot be opened")
                    args = [] if changed is None else [word for option, value in dict(good, **changed).items()
                                                       for word in (option, value)]
                    result = run(*args, cwd=tmp)
                    self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
                    lines = result.stderr.splitlines()
                    self.assertEqual(lines[0], "zthost-run: " + line)
                    if usage:
                        self.assertTrue(lines[1].startswith("usage: zthost-run --vtc FILE"), result.stderr)
                    else:
                        self.assertEqual(len(lines), 1, result.stderr)
                    self.assertEqual(result.stdout, "", "the plug-in never runs")
                    self.assertEqual(tree(tmp), before, "no folder made")

    def test_whole_numbers_reach_the_plugin_as_it_reads_them(self):
        # selection, the VOIs the run correlates, or the plug-in's line when it refuses the run
        cases = [
            ("0,1", "A, B"),
            (" 0, 1 ", "A, B"),
            ("+1,\t0", "A, B"),
            ("0,,1,", "A, B"),
            ("1", "B"),
            ("0,-1", "Plugin> Selected VOI -1 does not exist."),
            ("0,2", "Plugin> Selected VOI 2 does not exist."),
            ("", " VOIs selected: No"),
            (",", " VOIs selected: No"),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = study_files(tmp)
            for i, (selection, vois) in enumerate(cases):
                with self.subTest(selection=selection):
                    out = os.path.join(tmp, "out%d" % i)
                    result = run("--vtc", vtc, "--voi", voi, "--select", selection, "--out", out, "--id", "S1")
                    self.assertNotIn("bad selection", result.stderr)
                    if "Plugin> " in vois or "No" in vois:
                        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                        self.assertIn(vois + "\n", result.stdout)
                        continue
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertEqual(result.stderr, "")
                    with open(os.path.join(out, "Manifest.json")) as f:
                        manifest = json.load(f)
                    names = manifest["study_data"]["VOIs_names"]
                    selected = [names[int(k)] for k in manifest["configuration"]["selected_vois"]]
                    self.assertEqual(", ".join(selected), vois)

    def test_a_value_after_an_equals_sign_is_the_options_value(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = study_files(tmp)
            values = {"--vtc": vtc, "--voi": voi, "--select": "1,0", "--id": "S=1", "--comment": "a = b",
                      "--treatment": "negative", "--vmr": "/data/x=y.vmr", "--host-version": "2.7.1"}
            apart = run(*[word for option, value in values.items() for word in (option, value)], "--out",
                        os.path.join(tmp, "apart"))
            joined = run(*[option + "=" + value for option, value in values.items()],
                         "--out=" + os.path.join(tmp, "joined"))
            self.assertEqual(apart.returncode, 0, apart.stdout + apart.stderr)
            self.assertEqual(joined.returncode, 0, joined.stdout + joined.stderr)
            self.assertEqual(joined.stdout.replace("/joined/", "/apart/"), apart.stdout)
            self.assertEqual(results(os.path.join(tmp, "joined")), results(os.path.join(tmp, "apart")))
            with open(os.path.join(tmp, "joined", "Manifest.json")) as f:
                manifest = json.load(f)
            self.assertEqual((manifest["unique_id"], manifest["comments"], manifest["study_data"]["VMR"]),
                             ("S=1", "a = b", "/data/x=y.vmr"))
            # An empty value is a value: no identifier, which the plug-in's checklist shows.
            empty = run("--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", os.path.join(tmp, "empty"), "--id=")
            self.assertEqual(empty.returncode, 1, empty.stdout + empty.stderr)
            self.assertIn(" Unique ID set: No\n", empty.stdout)


class AbsolutePaths(unittest.TestCase):
    """The host's file dialogs give absolute paths, and the manifest keeps them: a path given
    relative to the current folder reaches the plug-in with that folder before it, links and ".."
    kept as typed, so that the manifest names the same files wherever it is read."""

    def test_relative_paths_give_the_results_of_absolute_ones(self):
        with tempfile.TemporaryDirectory() as tmp:
            tmp = os.path.realpath(tmp)
            vtc, voi = study_files(tmp)
            absolute = run("--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", os.path.join(tmp, "abs"), "--id",
                           "S1", "--vmr", os.path.join(tmp, "anat.vmr"))
            relative = run("--vtc", "run.vtc", "--voi", "./set.voi", "--select", "0,1", "--out", ".//abs-too", "--id",
                           "S1", "--vmr", "anat.vmr", cwd=tmp)
            self.assertEqual(absolute.returncode, 0, absolute.stdout + absolute.stderr)
            self.assertEqual(relative.returncode, 0, relative.stdout + relative.stderr)
            self.assertIn("Plugin> Study Manifest written at %s/abs-too/Manifest.json\n" % tmp, relative.stdout)
            self.assertEqual(relative.stdout.replace("/abs-too/", "/abs/"), absolute.stdout)
            self.assertEqual(results(os.path.join(tmp, "abs-too")), results(os.path.join(tmp, "abs")))
            with open(os.path.join(tmp, "abs-too", "Manifest.json")) as f:
                study = json.load(f)["study_data"]
            self.assertEqual((study["VTC"], study["VOI"], study["VMR"]), (vtc, voi, os.path.join(tmp, "anat.vmr")))

    def test_links_and_dot_dot_are_kept_as_typed(self):
        # link is real/inner, so link/.. is real: the study files are there, none beside link, where
        # a path cleaned by its letters would look.
        with tempfile.TemporaryDirectory() as tmp:
            tmp = os.path.realpath(tmp)
            real = os.path.join(tmp, "real")
            os.makedirs(os.path.join(real, "inner"))
            os.symlink(os.path.join(real, "inner"), os.path.join(tmp, "link"))
            vtc, voi = study_files(real)
            result = run("--vtc", "link/../run.vtc", "--voi", "link/../set.voi", "--select", "0,1", "--out",
                         "link/../out", "--id", "S1", cwd=tmp)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertIn("Plugin> Study Manifest written at %s/link/../out/Manifest.json\n" % tmp, result.stdout)
            self.assertTrue(os.path.isfile(os.path.join(real, "out", "Manifest.json")))
            with open(os.path.join(real, "out", "Manifest.json")) as f:
                study = json.load(f)["study_data"]
            self.assertEqual((study["VTC"], study["VOI"]), (tmp + "/link/../run.vtc", tmp + "/link/../set.voi"))
            self.assertTrue(os.path.samefile(study["VTC"], vtc))
            self.assertEqual(sorted(os.listdir(tmp)), ["link", "real"])

    def test_a_relative_path_in_a_folder_that_is_gone_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = study_files(tmp)
            gone = os.path.join(tmp, "gone")
            os.mkdir(gone)
            # Removed once the run is in it: the folder has no name left to put before "out".
            result = subprocess.run([RUN, "--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", "out", "--id", "S1"],
                                    cwd=gone, preexec_fn=lambda: os.rmdir(gone), capture_output=True, text=True,
                                    timeout=60)
            self.assertEqual(result.returncode, 2, result.stdout + result.stderr)
            self.assertEqual(result.stderr, "zthost-run: --out out is relative, and the current folder cannot be "
                                            "named: No such file or directory\n")
            self.assertEqual(result.stdout, "")


class LogReaderGone(unittest.TestCase):
    """A log reader that quits (zthost-run ... | head -1) leaves the run to finish as it would: a
    line that cannot be written is dropped. The pipe's reader is closed before the run starts, so
    every line meets it gone."""

    def into_a_closed_pipe(self, args, stderr_too=False):
        """zthost-run with its standard output, and standard error if `stderr_too`, into a pipe
        that nobody reads; its exit code and what it wrote on standard error otherwise."""
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            process = subprocess.Popen([RUN, *args], stdout=write_end,
                                       stderr=write_end if stderr_too else subprocess.PIPE)
        finally:
            os.close(write_end)
        err = process.communicate(timeout=60)[1]
        return process.returncode, err or b""

    def test_a_run_whose_log_cannot_be_written_gives_its_files_and_status(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = study_files(tmp)

            def args(out, *extra):
                return ["--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", os.path.join(tmp, out), *extra]

            whole = run(*args("whole", "--id", "S1"))
            self.assertEqual(whole.returncode, 0, whole.stdout + whole.stderr)
            for stderr_too in (False, True):
                with self.subTest(stderr_too=stderr_too):
                    out = "piped-%d" % stderr_too
                    code, err = self.into_a_closed_pipe(args(out, "--id", "S1"), stderr_too)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(err, b"")
                    # No temporary left, nothing missing.
                    self.assertEqual(results(os.path.join(tmp, out)), results(os.path.join(tmp, "whole")))
            # A run that fails takes back its folder all the same, and the same --out runs afterwards.
            code, _ = self.into_a_closed_pipe(args("failed"), stderr_too=True)
            self.assertEqual(code, 1)
            self.assertFalse(os.path.lexists(os.path.join(tmp, "failed")))
            code, err = self.into_a_closed_pipe(args("failed", "--id", "S1"))
            self.assertEqual(code, 0, err)
            self.assertEqual(results(os.path.join(tmp, "failed")), results(os.path.join(tmp, "whole")))


class Texts(unittest.TestCase):
    """Texts that the host gives the plug-in: cut at a character where a cut only shortens them,
    refused where a cut would change what they mean."""

    def study(self, tmp, names):
        vtc, voi = os.path.join(tmp, "run.vtc"), os.path.join(tmp, "set.voi")
        write_vtc(vtc, 2, 2, 1, 3, [1, 2, 4, 1, 2, 2, 1, 3, 5, 7, 4, 9])
        write_voi(voi, names)
        return vtc, voi

    def test_texts_that_do_not_fit_are_refused_and_nothing_is_written(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = self.study(tmp, ["V%d" % i for i in range(200)])
            out = os.path.join(tmp, "out")

            def long_path(size):
                # Cut to the buffer, it would still name a place in the study's folder.
                return os.path.join(tmp, "p" * (size - len(tmp) - 1))

            everything = ["--select", "0,1", "--out", out, "--id", "S1"]
            cases = [
                ("output path", ["--vtc", vtc, "--voi", voi, "--out", long_path(600)], 600, 511),
                ("selection of 200 VOIs", ["--select", ",".join(map(str, range(200)))], 689, 511),
                ("VTC path", ["--vtc", long_path(512)], 512, 511),
                ("VOI path", ["--voi", long_path(600)], 600, 511),
                ("VMR path", ["--vmr", "/" + "v" * 367], 368, 367),
            ]
            before = sorted(os.listdir(tmp))
            for what, args, size, room in cases:
                with self.subTest(what):
                    result = run("--vtc", vtc, "--voi", voi, *everything, *args)
                    self.assertEqual(result.returncode, 2, result.stdout)
                    self.assertIn("is too long: %d bytes, of which at most %d fit" % (size, room), result.stderr)
                    self.assertEqual(result.stdout, "", "the plug-in never runs")
                    self.assertEqual(sorted(os.listdir(tmp)), before)

    def test_a_relative_path_is_measured_as_the_absolute_path_it_becomes(self):
        with tempfile.TemporaryDirectory() as tmp:
            real = os.path.realpath(tmp)
            vtc, voi = self.study(tmp, ["A", "B"])
            name = "v" * (511 - len(real))  # fits alone; with the folder before it, one byte too many
            result = run("--vtc", name, "--voi", voi, "--select", "0,1", "--out", os.path.join(tmp, "out"), "--id",
                         "S1", cwd=tmp)
            self.assertEqual(result.returncode, 2, result.stdout)
            self.assertIn("zthost-run: the path of --vtc is too long: 512 bytes once made absolute, of which at "
                          "most 511 fit the host's buffer\n", result.stderr)
            self.assertEqual(result.stdout, "")

    def test_long_names_and_free_texts_give_a_manifest_in_utf8(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = self.study(tmp, ["\u00e9" * 150, "B"])
            out = os.path.join(tmp, "out")
            result = run("--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--id", "\u2514" * 200,
                         "--comment", "c" + "\u00e9" * 300)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            with open(os.path.join(out, "Manifest.json"), "rb") as f:
                manifest = json.loads(f.read().decode("utf-8", errors="strict"))
            self.assertEqual(manifest["study_data"]["VOIs_names"], ["\u00e9" * 129, "B"])
            self.assertEqual(manifest["comments"], "c" + "\u00e9" * 255)
            self.assertEqual(manifest["unique_id"], "\u2514" * 170)
            self.assertTrue(os.path.isfile(os.path.join(out, "VOI_timeseries_" + "\u00e9" * 118 + ".csv")))

    def test_two_vois_named_alike_give_two_files(self):
        with tempfile.TemporaryDirectory() as tmp:
            vtc, voi = self.study(tmp, ["A", "A"])
            out = os.path.join(tmp, "out")
            result = run("--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--id", "S1")
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            files = sorted(f for f in os.listdir(out) if f.startswith("VOI_timeseries_"))
            self.assertEqual(files, ["VOI_timeseries_A.csv", "VOI_timeseries_A_1.csv"])
            rows = []
            for name in files:
                with open(os.path.join(out, name)) as f:
                    rows.append(f.read())
            self.assertNotEqual(rows[0], rows[1])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
