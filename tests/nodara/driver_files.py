"""Shared helpers of the driver tests: matrix CSV files and running the nodara program."""

import os
import struct
import subprocess
import tempfile

import numpy as np

NODARA = os.path.join(os.environ.get("NODARA_BIN", "build/bin"), "nodara")


def write_csv(path, m):
    """A matrix file as the library writes it: ", " between values, no final newline."""
    m = np.atleast_2d(m)
    with open(path, "w") as f:
        f.write("\n".join(", ".join("%g" % v for v in row) for row in m))


def read_csv(path):
    """A matrix file as a float32 array of its shape (0 x 0 for an empty file)."""
    with open(path) as f:
        text = f.read()
    if not text:
        return np.zeros((0, 0), dtype=np.float32)
    return np.array([[float(v) for v in line.split(",")] for line in text.split("\n")], dtype=np.float32)


def run(*args, **options):
    """Runs the driver (options such as cwd or env go to subprocess.run); returns (exit status,
    standard output, standard error)."""
    p = subprocess.run([NODARA, *map(str, args)], capture_output=True, text=True, timeout=300, **options)
    return p.returncode, p.stdout, p.stderr


def write_eig(path, m):
    """A .eig matrix file: int32 bytes per scalar (4), rows, cols, then float32 in column order."""
    m = np.asarray(m, dtype=np.float32)
    with open(path, "wb") as f:
        f.write(struct.pack("<iii", 4, *m.shape) + m.tobytes(order="F"))


class Workdir:
    """A temporary directory that holds the files of one test."""

    def __init__(self):
        self._dir = tempfile.TemporaryDirectory()

    def path(self, name):
        return os.path.join(self._dir.name, name)

    def matrix(self, name, m):
        path = self.path(name)
        write_csv(path, m)
        return path

    def cleanup(self):
        self._dir.cleanup()
