"""Study files that the host cannot use, through zthost-run: every one refused cleanly, or, where
the file is valid but holds nothing to run on, refused by the plug-in with its own log line; and
nothing written into the output directory."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

from child_processes import run_with_little_memory

RUN = os.path.join(os.environ["NODARA_BIN"], "zthost-run")

# A 2 x 2 x 1 box of resolution 1 with 3 float volumes: 12 values.
GEOMETRY = {"volumes": 3, "xStart": 0, "xEnd": 2, "yStart": 0, "yEnd": 2, "zStart": 0, "zEnd": 1,
            "resolution": 1, "dataType": 2}
OFFSETS = {"volumes": 4, "xStart": 20, "xEnd": 24, "yStart": 28, "yEnd": 32, "zStart": 36, "zEnd": 40,
           "resolution": 44, "dataType": 48}
VALUES = 12
INT_MIN, INT_MAX = -2**31, 2**31 - 1

VTC_REFUSED = "Plugin> Failed to load the VTC file. Please retry."
VOI_REFUSED = "Plugin> Failed to load the VOI file. Please retry."


def vtc_bytes(block=None, **fields):
    """Header with GEOMETRY changed by `fields`, then `block` (default: VALUES floats)."""
    header = bytearray(848)
    for name, value in dict(GEOMETRY, **fields).items():
        struct.pack_into("<i", header, OFFSETS[name], value)
    if block is None:
        block = floats(VALUES)
    return bytes(header) + block


def floats(n):
    return struct.pack("<%df" % n, *range(n))


def voi_text(name="A", vois=None, voxel=(0, 0, 0)):
    if vois is None:
        vois = [{"name": name, "voxels": [list(voxel)]}, {"name": "B", "voxels": [[1, 1, 0]]}]
    return json.dumps({"coordinateSystem": 2, "vois": vois})


# name, VTC file content, log line expected. A file that cannot be read at all (missing, a folder)
# never reaches the host: zthost-run refuses it first.
VTC_CASES = [
    ("shorter than a header", bytes(100), VTC_REFUSED),
    ("a header only", vtc_bytes(block=b""), VTC_REFUSED),
    ("a block short by one value", vtc_bytes(block=floats(VALUES - 1)), VTC_REFUSED),
    ("a block long by one value", vtc_bytes(block=floats(VALUES + 1)), VTC_REFUSED),
    ("a block long by one byte", vtc_bytes(block=floats(VALUES) + b"\0"), VTC_REFUSED),
    ("resolution 0", vtc_bytes(resolution=0), VTC_REFUSED),
    ("resolution -1 and negative extents", vtc_bytes(resolution=-1, xEnd=-2, yEnd=-2, zEnd=-1),
     VTC_REFUSED),
    ("resolution -1", vtc_bytes(resolution=-1), VTC_REFUSED),
    ("negative extents", vtc_bytes(xStart=2, xEnd=0, yStart=2, yEnd=0), VTC_REFUSED),
    ("an end before its start by one", vtc_bytes(zStart=1, zEnd=0), VTC_REFUSED),
    ("extents of -2^31 to 2^31-1", vtc_bytes(xStart=INT_MIN, xEnd=INT_MAX), VTC_REFUSED),
    ("extents of 2^31-1 to -2^31", vtc_bytes(xStart=INT_MAX, xEnd=INT_MIN), VTC_REFUSED),
    ("a count beyond 64 bits", vtc_bytes(volumes=INT_MAX, xStart=INT_MIN, xEnd=INT_MAX, yStart=INT_MIN,
                                         yEnd=INT_MAX, zStart=INT_MIN, zEnd=INT_MAX), VTC_REFUSED),
    ("negative volumes", vtc_bytes(volumes=-3), VTC_REFUSED),
    ("an int16 block under a float header", vtc_bytes(block=struct.pack("<%dh" % VALUES, *range(VALUES))),
     VTC_REFUSED),
    ("a float block under an int16 header", vtc_bytes(dataType=1), VTC_REFUSED),
    ("no volumes", vtc_bytes(volumes=0, block=b""), "Plugin> The VTC has no volumes."),
    ("an empty box", vtc_bytes(zEnd=0, block=b""), "Plugin> The VTC box is empty."),
    ("an empty box of many volumes", vtc_bytes(volumes=INT_MAX, xEnd=0, block=b""),
     "Plugin> The VTC box is empty."),
]

# name, VOI file content, what the host says is wrong, and where.
VOI_CASES = [
    ("an empty file", b"", "not valid JSON"),
    ("bad JSON", b'{"coordinateSystem": 2, "vois": [', "not valid JSON"),
    ("not an object", b"[]", "not a JSON object"),
    ("no coordinate system", json.dumps({"vois": []}), '"coordinateSystem" is missing'),
    ("a coordinate system in a string", json.dumps({"coordinateSystem": "2", "vois": []}),
     '"coordinateSystem" is not a whole number'),
    ("vois not an array", json.dumps({"coordinateSystem": 2, "vois": {"name": "A", "voxels": []}}),
     '"vois" is missing or not an array'),
    ("a VOI not an object", json.dumps({"coordinateSystem": 2, "vois": [[]]}), '"vois"[0] is not an object'),
    ("a name not a string", voi_text(name=7), '"vois"[0]."name" is missing or not a string'),
    ("no voxels", json.dumps({"coordinateSystem": 2, "vois": [{"name": "A"}]}), '"vois"[0]."voxels"'),
    ("a pair of coordinates", voi_text(voxel=(0, 0)), '"vois"[0]."voxels"[0] is not a triple'),
    ("a coordinate of 1.5", voi_text(voxel=(0, 0, 1.5)), '"vois"[0]."voxels"[0][2] is not a whole number'),
    ("a coordinate in a string", voi_text(voxel=(0, "1", 0)),
     '"vois"[0]."voxels"[0][1] is not a whole number'),
    ("a coordinate of 2^31", voi_text(voxel=(2**31, 0, 0)), '"vois"[0]."voxels"[0][0] is not a whole number'),
    ("a coordinate of -2^31-1", voi_text(voxel=(0, -2**31 - 1, 0)), '"vois"[0]."voxels"[0][1]'),
    ("a coordinate of 2^64", voi_text(voxel=(0, 0, 2**64)), "number"),
    ("nested 200,000 deep", b"[" * 200000 + b"]" * 200000, "nested deeper than a VOI file"),
    ("a member nested too deep", json.dumps({"coordinateSystem": 2, "vois": [], "notes": [[[[[[1]]]]]]}),
     "nested deeper than a VOI file"),
    ("a name of invalid UTF-8", voi_text().replace('"A"', '"\xff"').encode("latin-1"), "not valid JSON"),
]

# VOI files that are not JSON, each placed where Python's own reader places its first fault (line
# and column from 1, columns in characters).
SYNTAX_CASES = [
    ("a missing comma between members", '{\n  "coordinateSystem": 2\n  "vois": []\n}'),
    ("a comma before a closing bracket", '{"coordinateSystem": 2, "vois": [\n  {"name": "A", "voxels": []},\n]}'),
    ("a comma before a closing brace", '{"coordinateSystem": 2, "vois": [],\n}'),
    ("a missing colon", '{"coordinateSystem" 2, "vois": []}'),
    ("a string never closed", '{"coordinateSystem": 2, "vois": [{"name": "A}]}'),
    ("the file cut short", '{"coordinateSystem": 2,\n "vois": ['),
    ("text after the object", '{"coordinateSystem": 2, "vois": []}\n\nx'),
    ("a tab inside a name", '{"coordinateSystem": 2, "vois": [{"name": "A\tB", "voxels": []}]}'),
    ("a column after wide characters", '{"coordinateSystem": 2, "vois": [{"name": "\u00e9\u2514\u00e9" "voxels": []}]}'),
    ("single quotes", "{'coordinateSystem': 2, 'vois': []}"),
    ("CR LF line ends", '{\r\n"coordinateSystem": 2,\r\n"vois": [[1 2]]}'),
    ("a misspelt literal", '{"coordinateSystem": 2, "vois": [], "x": tru}'),
    ("a lone minus", '{"coordinateSystem": -, "vois": []}'),
    ("a number with a leading zero", '{"coordinateSystem": 02, "vois": []}'),
    ("an empty file", ""),
    ("blanks only", " \n\t\n "),
]

# Faults that Python's reader words otherwise or takes: the place and the reason by hand.
HAND_CASES = [
    ("a fraction without digits", b'{"coordinateSystem": 2., "vois": []}', "line 1, column 22: a malformed number"),
    ("an unknown escape", b'{"coordinateSystem": 2, "vois": [{"name": "\\q"}]}',
     "line 1, column 44: an unknown escape in a string"),
    ("a short \\u escape", b'{"coordinateSystem": 2, "vois": [{"name": "\\u12"}]}',
     "line 1, column 44: a \\u escape without four hexadecimal digits"),
    ("a byte that is not UTF-8", b'{"coordinateSystem": 2,\n"vois": [{"name": "\xc3\xa9\xff"}]}',
     "line 2, column 21: a byte that is not UTF-8 in a string"),
    ("an encoded surrogate", b'{"coordinateSystem": 2, "vois": [{"name": "\xed\xa0\x80"}]}',
     "line 1, column 44: a byte that is not UTF-8"),
    ("NaN", b'{"coordinateSystem": NaN, "vois": []}', "line 1, column 22: expected a value"),
    ("a byte-order mark", b'\xef\xbb\xbf{}', "line 1, column 1: a byte-order mark"),
    ("the file ends inside an object", b'{"coordinateSystem": 2', "line 1, column 23: the file ends inside an object"),
    ("a missing comma in an array", b'{"coordinateSystem": 2, "vois": [{} {}]}', "line 1, column 37: expected ',' or ']'"),
]


class StudyFiles(unittest.TestCase):
    def place(self, tmp, name, content):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(content.encode() if isinstance(content, str) else content)
        return path

    def run_study(self, tmp, vtc_content, voi_content):
        """zthost-run on the two files, every VOI selected; the result and the output directory."""
        vtc = self.place(tmp, "study.vtc", vtc_content)
        voi = self.place(tmp, "study.voi", voi_content)
        out = os.path.join(tmp, "out")
        command = [RUN, "--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--id", "S1"]
        return subprocess.run(command, capture_output=True, text=True, errors="replace", timeout=120), out

    def refused(self, tmp, vtc_content, voi_content):
        result, out = self.run_study(tmp, vtc_content, voi_content)
        # Refused, not crashed: the plug-in ends the run itself, and no sanitizer has a word to say.
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn("Plugin> Bye bye.", result.stdout)
        self.assertNotIn("Sanitizer", result.stderr)
        self.assertNotIn("runtime error", result.stderr)
        self.assertEqual(os.listdir(out) if os.path.isdir(out) else [], [], "files in the output directory")
        return result

    def test_unusable_vtc_files_are_refused(self):
        for name, content, line in VTC_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                result = self.refused(tmp, content, voi_text())
                self.assertIn(line + "\n", result.stdout)
                self.assertNotIn(VOI_REFUSED, result.stdout)
                if line == VTC_REFUSED:
                    self.assertIn("zthost: " + os.path.join(tmp, "study.vtc") + ": ", result.stderr)

    def test_unusable_voi_files_are_refused_saying_what_and_where(self):
        for name, content, why in VOI_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                result = self.refused(tmp, vtc_bytes(), content)
                self.assertIn(VOI_REFUSED + "\n", result.stdout)
                self.assertNotIn(VTC_REFUSED, result.stdout)
                self.assertIn("zthost: " + os.path.join(tmp, "study.voi") + ": ", result.stderr)
                self.assertIn(why, result.stderr)

    def test_voi_files_that_are_not_json_are_refused_at_their_first_fault(self):
        for name, text in SYNTAX_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                with self.assertRaises(json.JSONDecodeError) as python:
                    json.loads(text)
                result = self.refused(tmp, vtc_bytes(), text.encode("utf-8"))
                where = "not valid JSON at line %d, column %d: " % (python.exception.lineno,
                                                                    python.exception.colno)
                self.assertIn(where, result.stderr, python.exception.msg)
                self.assertEqual(sum(line.startswith("zthost: ") for line in result.stderr.splitlines()), 1,
                                 result.stderr)
        for name, content, where in HAND_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                result = self.refused(tmp, vtc_bytes(), content)
                self.assertIn(os.path.join(tmp, "study.voi") + ": not valid JSON at " + where, result.stderr)

    def test_a_voi_file_read_while_memory_runs_out_is_refused_saying_so(self):
        """A VOI file of 2 GiB, a hole in a sparse file, whose text needs more memory than the run
        may have: an address space of 1 GiB, or in the sanitizer's build its largest allocation."""
        with tempfile.TemporaryDirectory() as tmp:
            vtc = self.place(tmp, "study.vtc", vtc_bytes())
            voi = self.place(tmp, "study.voi", b"")
            try:
                os.truncate(voi, 2 << 30)
            except OSError as error:
                self.skipTest("no sparse file of 2 GiB here: %s" % error)
            out = os.path.join(tmp, "out")
            command = [RUN, "--vtc", vtc, "--voi", voi, "--select", "0,1", "--out", out, "--id", "S1"]
            result = run_with_little_memory(command, 1 << 30, capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertIn(VOI_REFUSED + "\n", result.stdout)
            self.assertIn("Plugin> Bye bye.", result.stdout)
            self.assertIn("zthost: %s: not enough memory to read it\n" % voi, result.stderr)
            self.assertNotIn("not valid JSON", result.stderr)
            self.assertNotIn("could not be read", result.stderr)
            self.assertFalse(os.path.lexists(out))

    def test_the_files_these_cases_start_from_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            # Whole numbers written with a fraction are whole numbers all the same.
            result, out = self.run_study(tmp, vtc_bytes(), voi_text(voxel=(1.0, 0, 0.0)))
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            self.assertEqual(result.stderr, "")
            # VOI A is the voxel (1, 0, 0): values 3, 4, 5; VOI B (1, 1, 0): 9, 10, 11.
            with open(os.path.join(out, "1_avg_timeseries.csv")) as f:
                self.assertEqual(f.read(), "3, 4, 5\n9, 10, 11")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
