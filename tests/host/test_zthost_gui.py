"""zthost-gui, the host's Qt side of the network-analysis plug-in, run without a display: manifests
it cannot add are named on standard error with the reason while the dialog opens with the others,
and SIGTERM or SIGINT end it as closing the dialog would."""
import json
import os
import re
import resource
import select
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import unittest

from child_processes import unopenable_file

GUI = os.path.join(os.environ["NODARA_BIN"], "zthost-gui")
RUN = os.path.join(os.environ["NODARA_BIN"], "zthost-run")
FAILING_RUN = os.path.join(os.environ["NODARA_LIB"], "libzthost_failing_run.so")
FAILING_DIALOG = os.path.join(os.environ["NODARA_LIB"], "libzthost_failing_dialog.so")
STARTED = "Plugin> ** Starting Plexwork **"
TIMEOUT = 120  # seconds; the sanitizer build starts slowly


def write_study(folder, study_id):
    """A study as the connectivity plug-in writes it, through zthost-run; its manifest's path."""
    os.makedirs(folder)
    vtc, voi, out = (os.path.join(folder, name) for name in ("run.vtc", "set.voi", "matrices"))
    header = bytearray(848)
    for offset, value in [(4, 3), (24, 2), (32, 2), (40, 1), (44, 1), (48, 2)]:
        struct.pack_into("<i", header, offset, value)
    with open(vtc, "wb") as f:
        f.write(bytes(header) + struct.pack("<12f", 1, 2, 4, 1, 2, 2, 1, 3, 5, 7, 4, 9))
    with open(voi, "w") as f:
        json.dump({"coordinateSystem": 2, "vois": [{"name": "A", "voxels": [[0, 0, 0]]},
                                                   {"name": "B", "voxels": [[1, 1, 0]]}]}, f)
    result = subprocess.run([RUN, "--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--id", study_id],
                            capture_output=True, text=True, errors="surrogateescape", timeout=TIMEOUT)
    if result.returncode != 0:
        raise RuntimeError("zthost-run failed: " + result.stdout + result.stderr)
    return os.path.join(out, "Manifest.json")


def place(folder, name, kind):
    """Something that is no readable manifest, at folder/name (a name too long for the system in
    folder for "long name"); its path."""
    path = os.path.join(folder, name)
    if kind == "folder":
        os.mkdir(path)
    elif kind == "fifo":
        os.mkfifo(path)
    elif kind == "loop":
        os.symlink(path, path)
    elif kind == "long name":
        path = os.path.join(folder, name + "x" * 300)
    elif kind is not None:
        with open(path, "wb") as f:
            f.write(kind)
    return path


# name, what is put in place of the manifest (None: nothing), a piece of the reason.
UNREADABLE = [
    ("missing", None, "there is no such file"),
    ("a folder", "folder", "it is a folder"),
    ("a FIFO", "fifo", "it is not a regular file"),
    ("not JSON", b'{ "manifest-version": ', "line 1: "),
    ("a matrix CSV", b"0, 0.5\n0.5, 0", "line 1: "),
    ("JSON without the keys", b"{}", 'the key "manifest-version" is missing'),
    # Every other failure in the system's own words.
    ("a link to itself", "loop", ": Too many levels of symbolic links"),
    ("a name too long", "long name", ": File name too long"),
]

OFFSCREEN = "zthost-gui: the dialog is drawn off screen, where nothing shows it; Ctrl-C ends the program"


def host_lines(stderr):
    """The program's own lines on standard error (Qt may add notes of its own), but for the one
    that says where the dialog is drawn."""
    return [line for line in stderr.splitlines() if line.startswith("zthost-gui:") and line != OFFSCREEN]


def without_display(**variables):
    """The environment with neither a display nor a Qt platform, and `variables` added."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(variables)
    return env


def unserved_x_display():
    """A local X display number that no server listens on, by socket file or abstract socket."""
    with open("/proc/net/unix") as f:
        sockets = f.read()
    for number in range(99, 1000):
        socket = "/tmp/.X11-unix/X%d" % number
        if not os.path.exists(socket) and not os.path.exists("/tmp/.X%d-lock" % number) and "@" + socket not in sockets:
            return ":%d" % number
    raise RuntimeError("every X display number is taken")


def unserved_wayland_display():
    """A Wayland display name that no compositor serves."""
    runtime = os.environ.get("XDG_RUNTIME_DIR", "/nonexistent")
    return next(name for name in ("wayland-%d" % n for n in range(99, 1000))
                if not os.path.exists(os.path.join(runtime, name)))


def no_display_line(reason):
    return ("zthost-gui: there is no display to open (%s): run it as QT_QPA_PLATFORM=offscreen zthost-gui to "
            "draw the dialog off screen" % reason)


class Gui(unittest.TestCase):
    def open_then_end(self, manifests, end=signal.SIGTERM, env=None, preexec_fn=None, while_running=None):
        """Starts zthost-gui on `manifests` (`preexec_fn` run in the child first), ends it with `end`
        once the plug-in has started and `while_running` has looked at its process id; the exit
        code, standard output and standard error. The dialog is drawn off screen, which the
        program says once."""
        proc = subprocess.Popen([GUI, *manifests], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                errors="surrogateescape", env=env, preexec_fn=preexec_fn)
        out = []
        deadline = time.monotonic() + TIMEOUT
        try:
            while not out or out[-1].rstrip("\n") != STARTED:
                ready, _, _ = select.select([proc.stdout], [], [], max(0, deadline - time.monotonic()))
                line = proc.stdout.readline() if ready else ""
                if not line:
                    self.fail("the plug-in did not start: " + "".join(out))
                out.append(line)
            if while_running:
                while_running(proc.pid)
            proc.send_signal(end)
            rest, err = proc.communicate(timeout=TIMEOUT)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual(err.splitlines().count(OFFSCREEN), 1, err)
        return proc.returncode, "".join(out) + rest, err

    def test_help_prints_the_usage_without_a_display(self):
        for option in ("--help", "-h"):
            with self.subTest(option):
                result = subprocess.run([GUI, option], capture_output=True, text=True, timeout=TIMEOUT,
                                        env=dict(os.environ, QT_QPA_PLATFORM="no-such-platform"))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertTrue(result.stdout.startswith("usage: zthost-gui [--help] [MANIFEST...]\n"),
                                result.stdout)
                self.assertIn("QT_QPA_PLATFORM=offscreen", result.stdout)
                self.assertEqual(result.stderr, "")

    def test_without_a_display_it_says_what_to_do_and_exits_2_at_once(self):
        manifest = os.path.join(tempfile.gettempdir(), "never-read", "Manifest.json")
        # Empty variables name no display either.
        for name, env in [("none set", without_display()),
                          ("set but empty", without_display(DISPLAY="", WAYLAND_DISPLAY="", QT_QPA_PLATFORM=""))]:
            with self.subTest(name):
                # At once: a program that opened its dialog anyway would wait there until the limit.
                result = subprocess.run([GUI, manifest], capture_output=True, text=True, timeout=TIMEOUT, env=env)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertTrue(result.stderr.startswith("zthost-gui: there is no display"), result.stderr)
                self.assertIn("QT_QPA_PLATFORM=offscreen", result.stderr)

    def test_a_display_that_qt_cannot_open_is_said_in_the_same_line(self):
        # Qt itself gives up here, with an abort and advice to reinstall, unless the program
        # takes its fatal message.
        x_display, wayland_display = unserved_x_display(), unserved_wayland_display()
        manifest = os.path.join(tempfile.gettempdir(), "never-read", "Manifest.json")
        for name, args, env, setting in [
                ("an X display nobody serves", [], without_display(DISPLAY=x_display), "DISPLAY=" + x_display),
                ("only a Wayland display", [], without_display(WAYLAND_DISPLAY=wayland_display),
                 "WAYLAND_DISPLAY=" + wayland_display),
                ("a platform Qt lacks", [], without_display(QT_QPA_PLATFORM="nosuchplatform"),
                 "QT_QPA_PLATFORM=nosuchplatform"),
                ("a platform Qt lacks, on the command line", ["-platform", "nosuchplatform"], without_display(),
                 "-platform nosuchplatform")]:
            with self.subTest(name):
                result = subprocess.run([GUI, *args, manifest], capture_output=True, text=True, timeout=TIMEOUT,
                                        env=env)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertEqual(host_lines(result.stderr),
                                 [no_display_line("Qt could not open one with " + setting)])
                self.assertNotIn("Reinstalling", result.stderr)
                self.assertNotIn("Sanitizer", result.stderr)

    def test_a_platform_given_otherwise_is_left_to_qt(self):
        with tempfile.TemporaryDirectory() as tmp:
            manifest = write_study(os.path.join(tmp, "S1"), "S1")
            for name, args, env in [("on the command line", ["-platform", "offscreen"], without_display()),
                                    ("in Qt's variable", [], without_display(QT_QPA_PLATFORM="offscreen"))]:
                with self.subTest(name):
                    code, _, err = self.open_then_end([*args, manifest], env=env)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(host_lines(err), [])

    def test_studies_that_read_are_added_and_a_signal_ends_it_as_closing_would(self):
        with tempfile.TemporaryDirectory() as tmp:
            manifests = [write_study(os.path.join(tmp, s), s) for s in ("S1", "S2")]
            for end in (signal.SIGTERM, signal.SIGINT):
                with self.subTest(signal=end.name):
                    code, out, err = self.open_then_end(manifests, end)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(host_lines(err), [])
                    self.assertIn(STARTED, out)

    def test_a_file_size_limit_does_not_end_it(self):
        # Started with the limit's signal at its default, as from a shell after `ulimit -f`: the
        # program ignores it, so that a write over the limit is an error the plug-in reports.
        def from_a_shell():
            signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
            resource.setrlimit(resource.RLIMIT_FSIZE, (8192, 8192))

        ignored = []

        def look(pid):
            with open("/proc/%d/status" % pid) as f:
                mask = int(re.search(r"^SigIgn:\s*([0-9a-f]+)$", f.read(), re.M).group(1), 16)
            ignored.append(bool(mask & (1 << (signal.SIGXFSZ - 1))))

        with tempfile.TemporaryDirectory() as tmp:
            code, out, err = self.open_then_end([write_study(os.path.join(tmp, "S1"), "S1")], preexec_fn=from_a_shell,
                                                while_running=look)
            self.assertEqual(code, 0, err)
            self.assertEqual(ignored, [True])

    def test_each_unreadable_manifest_is_named_with_its_reason(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = write_study(os.path.join(tmp, "good"), "GOOD")
            for name, kind, reason in UNREADABLE:
                with self.subTest(name):
                    bad = place(tmp, name.replace(" ", "_") + ".json", kind)
                    code, _, err = self.open_then_end([bad, good])
                    # Not added: exit 2 once the dialog is ended, not a signal's death or a hang.
                    self.assertEqual(code, 2, err)
                    lines = host_lines(err)
                    self.assertEqual(len(lines), 1, err)
                    self.assertTrue(lines[0].startswith("zthost-gui: cannot add " + bad + ": "), lines[0])
                    self.assertIn(reason, lines[0])

    def test_a_manifest_nobody_may_read_gives_the_systems_reason(self):
        with tempfile.TemporaryDirectory() as tmp:
            good = write_study(os.path.join(tmp, "good"), "GOOD")
            locked = unopenable_file()
            if locked is None and os.geteuid() != 0:  # the superuser reads a file whatever its mode
                locked = os.path.join(os.path.dirname(good), "Manifest-locked.json")
                shutil.copy(good, locked)
                os.chmod(locked, 0)
            if locked is None:
                self.skipTest("no file here that cannot be read")
            code, _, err = self.open_then_end([locked, good])
            self.assertEqual(code, 2, err)
            self.assertEqual(host_lines(err), ["zthost-gui: cannot add %s: it cannot be read (Permission denied)"
                                               % locked])

    def test_a_study_in_a_folder_whose_name_is_not_utf8_opens_in_every_locale(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder = os.path.join(os.fsencode(tmp), b"caf\xe9")
            # The run's own output, as a user makes it there.
            good = write_study(os.fsdecode(folder), "CAFE")
            missing = os.path.join(os.fsdecode(folder), "none.json")
            for locale in ("C.UTF-8", "C", "POSIX"):
                with self.subTest(locale=locale):
                    env = dict(os.environ, LC_ALL=locale)
                    code, _, err = self.open_then_end([good, missing], env=env)
                    self.assertEqual(code, 2, err)
                    # The one not added is named by its bytes as they are.
                    self.assertEqual(host_lines(err), ["zthost-gui: cannot add %s: there is no such file" % missing])
                    code, _, err = self.open_then_end([good], env=env)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(host_lines(err), [])

    def test_the_dialog_opens_with_the_others_in_one_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            first, last = (write_study(os.path.join(tmp, s), s) for s in ("FIRST", "LAST"))
            bad = [place(tmp, "bad_%d.json" % i, kind) for i, (_, kind, _) in enumerate(UNREADABLE)]
            code, out, err = self.open_then_end([first, *bad, last])
            self.assertEqual(code, 2, err)
            lines = host_lines(err)
            self.assertEqual([line.split(": ")[1] for line in lines], ["cannot add " + path for path in bad])
            for line, (_, _, reason) in zip(lines, UNREADABLE):
                self.assertIn(reason, line)
            self.assertNotIn("Sanitizer", err)


def gui_loading(tmp, plugin):
    """zthost-gui loads lib/libPlexa.so beside its own folder: a copy of the program in a tree
    under `tmp` whose libPlexa.so is `plugin`; the copy's path."""
    bin_dir, lib_dir = os.path.join(tmp, "bin"), os.path.join(tmp, "lib")
    os.mkdir(bin_dir)
    os.mkdir(lib_dir)
    gui = os.path.join(bin_dir, "zthost-gui")
    shutil.copy2(GUI, gui)
    for name in os.listdir(os.environ["NODARA_LIB"]):
        if ".so" in name and name != "libPlexa.so":
            os.symlink(os.path.join(os.environ["NODARA_LIB"], name), os.path.join(lib_dir, name))
    os.symlink(plugin, os.path.join(lib_dir, "libPlexa.so"))
    return gui


class PluginExceptions(unittest.TestCase):
    def test_an_exception_from_the_plugin_ends_the_program_with_exit_1(self):
        """With a test plug-in that throws where it is told to."""
        with tempfile.TemporaryDirectory() as tmp:
            gui = gui_loading(tmp, FAILING_RUN)
            # FAILING_RUN, the call as the line names it, what it says
            cases = [("throw-in-createPlugin", "createPlugin", "no plug-in object today"),
                     ("throw-in-initPlugin", "initPlugin", "std::bad_alloc"),
                     ("throw-in-execute", "execute", "std::bad_alloc")]
            for mode, call, what in cases:
                with self.subTest(mode=mode):
                    result = subprocess.run([gui], capture_output=True, text=True, timeout=TIMEOUT,
                                            env=dict(os.environ, FAILING_RUN=mode))
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(host_lines(result.stderr),
                                     ["zthost-gui: the plug-in's %s ended with an exception: %s" % (call, what)])

    def test_an_exception_from_the_plugins_dialog_inside_qt_ends_the_program_with_exit_1(self):
        """With a test plug-in whose main dialog throws while Qt runs it: in a call of the program's,
        in an event sent before the event loop runs, and in the event loop's timers and posted calls
        (of which two throw: the program is ended once, and says so once)."""
        with tempfile.TemporaryDirectory() as tmp:
            gui = gui_loading(tmp, FAILING_DIALOG)
            manifest = os.path.join(tmp, "never-read", "Manifest.json")
            # The event by its QEvent::Type: Show 17, Timer 1, MetaCall 43.
            event = "handling of an event of type %d"
            # FAILING_DIALOG, the call as the line names it, what it says
            cases = [("throw-in-addManifestSilently", "addManifestSilently", "std::bad_alloc"),
                     ("throw-in-showEvent", event % 17, "std::bad_alloc"),
                     ("throw-in-timer", event % 1, "one that is no std::exception"),
                     ("throw-in-posted-calls", event % 43, "the first posted call failed")]
            for mode, call, what in cases:
                with self.subTest(mode=mode):
                    result = subprocess.run([gui, manifest], capture_output=True, text=True, timeout=TIMEOUT,
                                            env=dict(os.environ, FAILING_DIALOG=mode))
                    self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                    self.assertEqual(host_lines(result.stderr),
                                     ["zthost-gui: the plug-in's %s ended with an exception: %s" % (call, what)])
                    self.assertNotIn("Sanitizer", result.stderr)


class CommandLine(unittest.TestCase):
    """Arguments are Qt's options, which Qt takes, the program's own and manifests; an option that
    neither knows is a mistake, not a manifest, until "--" ends the options."""

    open_then_end = Gui.open_then_end

    def test_an_option_nobody_knows_gives_the_usage_and_exit_2_before_the_plugin_starts(self):
        manifest = os.path.join(tempfile.gettempdir(), "never-read", "Manifest.json")
        # the arguments, the one refused
        cases = [(["--foo"], "--foo"), (["-x"], "-x"), (["--foo=1"], "--foo=1"), ([manifest, "--bogus"], "--bogus"),
                 (["-platform", "offscreen", "-nosuchoption", manifest], "-nosuchoption")]
        for args, refused in cases:
            with self.subTest(args=args):
                proc = subprocess.Popen([GUI, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                        env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
                try:
                    # The end of standard output before any line: the plug-in never started.
                    started = proc.stdout.readline()
                    err = proc.communicate(timeout=TIMEOUT)[1] if not started else ""
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.communicate()
                self.assertEqual(started, "", "the plug-in started")
                self.assertEqual(proc.returncode, 2, err)
                self.assertEqual(host_lines(err), ["zthost-gui: unknown option " + refused])
                self.assertIn("\nusage: zthost-gui [--help] [MANIFEST...]\n", err)
                self.assertNotIn(OFFSCREEN, err)

    def test_qts_options_go_to_qt_and_what_follows_a_double_dash_is_manifests(self):
        with tempfile.TemporaryDirectory() as tmp:
            manifest = write_study(os.path.join(tmp, "S1"), "S1")
            # the arguments, the lines on standard error
            cases = [(["-style", "fusion", "-reverse", manifest], []),
                     (["--style=fusion", manifest], []),
                     (["--", manifest], []),
                     ([manifest, "--", "-reverse", "--help", "--"],
                      ["zthost-gui: cannot add %s: there is no such file" % name for name in ("-reverse", "--help", "--")])]
            for args, lines in cases:
                with self.subTest(args=args):
                    code, out, err = self.open_then_end(args)
                    self.assertEqual(code, 2 if lines else 0, err)
                    self.assertEqual(host_lines(err), lines)
                    self.assertIn(STARTED, out)

    def test_help_names_every_exit_status(self):
        result = subprocess.run([GUI, "--help"], capture_output=True, text=True, timeout=TIMEOUT)
        statuses = " ".join(result.stdout.split("Exit status:")[1].split())
        for cause in ("0 when every manifest was added", "1 when the plug-in does not start", "ended with an exception",
                      "handling of an event", "2 when a manifest was not added", "when no display can be opened",
                      "for an option that neither zthost-gui nor Qt knows"):
            self.assertIn(cause, statuses)


class LogReaderGone(unittest.TestCase):
    def test_a_log_that_cannot_be_written_does_not_end_it(self):
        """Standard output into a pipe whose reader is gone before the program starts, as after
        `zthost-gui … | head -1`: every log line is dropped, and the program runs on until ended."""
        with tempfile.TemporaryDirectory() as tmp:
            manifest = write_study(os.path.join(tmp, "S1"), "S1")
            read_end, write_end = os.pipe()
            os.close(read_end)
            try:
                proc = subprocess.Popen([GUI, manifest], stdout=write_end, stderr=subprocess.PIPE)
            finally:
                os.close(write_end)
            try:
                # The log lines of the plug-in's start come before this one, which needs the dialog.
                # Read unbuffered: select() cannot see lines that a buffered reader holds already.
                deadline = time.monotonic() + TIMEOUT
                early = b""
                while (OFFSCREEN + "\n").encode() not in early:
                    ready, _, _ = select.select([proc.stderr], [], [], max(0, deadline - time.monotonic()))
                    chunk = os.read(proc.stderr.fileno(), 65536) if ready else b""
                    if not chunk:
                        self.fail("ended before the dialog was drawn: exit %s: %r" % (proc.poll(), early))
                    early += chunk
                proc.send_signal(signal.SIGTERM)
                err = early.decode() + proc.communicate(timeout=TIMEOUT)[1].decode()
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()
            self.assertEqual(proc.returncode, 0, err)
            self.assertEqual(host_lines(err), [])


if __name__ == "__main__":
    unittest.main()
