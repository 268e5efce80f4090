"""zthost-run, the program that plays the host script of the connectivity plug-in."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import unittest

RUN = os.path.join(os.environ["NODARA_BIN"], "zthost-run")
PLEXA = os.path.join(os.environ["NODARA_LIB"], "libPlexa.so")


def run(*args):
    return subprocess.run([RUN, *args], capture_output=True, text=True, timeout=60)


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
        for args in (["--bogus"], ["--out"], ["--treatment", "sideways"], ["--host-version", "2.x"],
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


class UnreadableFiles(unittest.TestCase):
    def test_a_file_the_host_cannot_read_fails_its_command(self):
        with tempfile.TemporaryDirectory() as tmp:
            for option, message in (("--vtc", "Plugin> Failed to load the VTC file. Please retry."),
                                    ("--voi", "Plugin> Failed to load the VOI file. Please retry.")):
                for what, path in (("folder", tmp), ("opens but cannot be read", "/proc/self/mem")):
                    with self.subTest(option=option, what=what):
                        result = run(option, path, "--id", "S1")
                        self.assertEqual(result.returncode, 1, result.stderr)
                        self.assertIn(message, result.stdout)
                        self.assertIn("Plugin> Bye bye.", result.stdout)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
