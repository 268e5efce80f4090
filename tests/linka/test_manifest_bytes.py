"""Texts and paths that are not UTF-8, through whole runs of zthost-run: the manifest is UTF-8
JSON that a strict reader takes, each text in it is the usual mapping of its bytes into Unicode
(an undecodable byte becomes the lone surrogate U+DC00 plus the byte), so the texts come back byte
for byte and the paths name the files the run read."""
import json
import os
import struct
import subprocess
import tempfile
import unittest

RUN = os.path.join(os.environb[b"NODARA_BIN"], b"zthost-run")


def vtc_bytes():
    # A 2 x 2 x 1 box of resolution 1 with 5 float volumes, values of no pattern.
    header = bytearray(848)
    for offset, value in [(4, 5), (24, 2), (32, 2), (40, 1), (44, 1), (48, 2)]:
        struct.pack_into("<i", header, offset, value)
    values = [((i * 37) % 11) + 0.25 * (i % 3) for i in range(20)]
    return bytes(header) + struct.pack("<20f", *values)


VOIS = json.dumps({"coordinateSystem": 2, "vois": [{"name": "A", "voxels": [[0, 0, 0]]},
                                                   {"name": "B", "voxels": [[1, 1, 0]]}]}).encode()

# Comments and identifiers, as bytes.
TEXTS = [
    ("a Latin-1 e acute", b"caf\xe9"),
    ("UTF-8 and Latin-1 e acutes", b"\xc3\xa9 \xe9"),
    ("the first and last bytes above ASCII", b"\x80\xff"),
    ("a surrogate in UTF-8", b"\xed\xa0\x80"),
    ("an overlong slash", b"\xc0\xaf"),
    ("a character cut at the end", b"ab\xc3"),
    ("a character outside the first plane", b"\xf0\x9f\x93\xa9"),
    ("the escape's own text", b"\\uDCE9"),
]


class ManifestBytes(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.folder = os.path.join(os.fsencode(self.tmp.name), b"d\xe9p\xf4t")
        os.mkdir(self.folder)
        self.vtc = os.path.join(self.folder, b"caf\xe9.vtc")
        self.voi = os.path.join(self.folder, b"r\xe9gions.voi")
        with open(self.vtc, "wb") as f:
            f.write(vtc_bytes())
        with open(self.voi, "wb") as f:
            f.write(VOIS)

    def tearDown(self):
        self.tmp.cleanup()

    def run_study(self, out, text):
        return subprocess.run([RUN, b"--vtc", self.vtc, b"--voi", self.voi, b"--select", b"0,1", b"--out", out,
                               b"--id", b"S-" + text, b"--comment", text], capture_output=True)

    def test_texts_and_paths_read_back_byte_for_byte(self):
        for number, (what, text) in enumerate(TEXTS):
            with self.subTest(what):
                out = os.path.join(self.folder, b"out\xe9%d" % number)
                run = self.run_study(out, text)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                with open(os.path.join(out, b"Manifest.json"), "rb") as f:
                    manifest = json.loads(f.read().decode("utf-8"))  # strict: every byte UTF-8
                self.assertEqual(manifest["comments"], text.decode("utf-8", "surrogateescape"))
                self.assertEqual(manifest["comments"].encode("utf-8", "surrogateescape"), text)
                self.assertEqual(manifest["unique_id"].encode("utf-8", "surrogateescape"), b"S-" + text)
                for key, path in [("VTC", self.vtc), ("VOI", self.voi)]:
                    named = manifest["study_data"][key].encode("utf-8", "surrogateescape")
                    self.assertEqual(named, path)
                    self.assertTrue(os.path.samefile(named, path))
                for name in manifest["result_data"]["final_mtx"]:
                    self.assertTrue(os.path.isfile(os.path.join(out, os.fsencode(name))))


if __name__ == "__main__":
    unittest.main()
