"""zthost-run, the program that plays the host script of the connectivity plug-in."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

RUN = os.path.join(os.environ["NODARA_BIN"], "zthost-run")


def run(*args):
    return subprocess.run([RUN, *args], capture_output=True, text=True, timeout=60)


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
        for args in (["--bogus"], ["--out"], ["--treatment", "sideways"], ["--host-version", "2.x"],
                     ["--host-version", "2.6"], ["--host-version", "2.6.0.1"]):
            with self.subTest(args=args):
                result = run(*args)
                self.assertEqual(result.returncode, 2)
                self.assertIn("usage: zthost-run", result.stderr)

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

    def test_a_missing_file_fails_the_command_and_the_run(self):
        with tempfile.TemporaryDirectory() as tmp:
            result = run("--vtc", os.path.join(tmp, "none.vtc"), "--id", "S1")
            self.assertEqual(result.returncode, 1)
            self.assertIn("Plugin> Failed to load the VTC file. Please retry.", result.stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
