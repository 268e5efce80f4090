"""What the Python tests need of the programs they start as a user's shell would: the file-size
signal at its default disposition, a tracer that works in both build trees, and a file that even
the superuser cannot open."""
import os
import shutil
import signal
import subprocess


def default_file_size_signal():
    """For preexec_fn: Python ignores SIGXFSZ in itself and its children inherit that; a shell's
    `ulimit -f` leaves the signal at its default, which ends the process."""
    signal.signal(signal.SIGXFSZ, signal.SIG_DFL)


def traced():
    """The environment of a traced program: the leak checker of a sanitizer build cannot work
    under a tracer."""
    return dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0")


def strace_works():
    if shutil.which("strace") is None:
        return False
    return subprocess.run(["strace", "-f", "-qq", "-o", "/dev/null", "true"], capture_output=True).returncode == 0


def unopenable_file():
    """A regular file that exists but even the superuser cannot open for reading, or None."""
    path = "/proc/sys/vm/drop_caches"  # write-only for everyone
    try:
        open(path).close()
    except PermissionError:
        return path
    except OSError:
        pass
    return None
