"""What the Python tests need of the programs they start as a user's shell would: the file-size
signal at its default disposition, a tracer that works in both build trees, a run with little
memory in both trees, and a file that even the superuser cannot open."""
import os
import resource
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


def built_with_address_sanitizer(program):
    """True for a program built with the address sanitizer, whose allocator reserves far more address
    space than an address-space limit would allow."""
    with open(program, "rb") as f:
        return b"__asan_init" in f.read()


def run_with_little_memory(command, address_space, **kwargs):
    """subprocess.run of `command` where memory runs out: under an address-space limit of
    `address_space` bytes, or, for a sanitizer build, where no single allocation above 1 GiB
    succeeds."""
    if built_with_address_sanitizer(command[0]):
        env = dict(kwargs.pop("env", os.environ))
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":allocator_may_return_null=1:max_allocation_size_mb=1024"
        return subprocess.run(command, env=env, **kwargs)
    return subprocess.run(command, preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (address_space,) * 2),
                          **kwargs)
