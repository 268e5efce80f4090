"""scripts/demo, the main command, run on the build tree under test as a user runs it from a folder
of their own: it writes where it is told, from that folder, and touches nothing it did not write."""
import os
import shlex
import subprocess
import tempfile
import unittest

DEMO = os.path.join(os.environ["NODARA_SOURCE"], "scripts", "demo")
BUILD = os.path.dirname(os.environ["NODARA_BIN"])
TIMEOUT = 300  # seconds; the sanitizer build runs the study slowly


def demo(folder, *args, display=False):
    """Runs the demo in `folder` on the tree under test, with Qt's platform set or, when `display`
    is False, with no display and no platform at all; its standard output."""
    env = {name: value for name, value in os.environ.items()
           if name not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["DEMO_BUILD_TREE"] = BUILD
    if display:
        env["QT_QPA_PLATFORM"] = "offscreen"
    result = subprocess.run(["bash", DEMO, *args], cwd=folder, env=env, capture_output=True, text=True,
                            timeout=TIMEOUT)
    if result.returncode != 0:
        raise AssertionError("the demo failed: " + result.stdout + result.stderr)
    return result.stdout


def demo_lines(out):
    """The demo's own lines about where the results go."""
    return [line for line in out.splitlines() if line.startswith("demo: ")]


class Demo(unittest.TestCase):
    def test_a_relative_dir_is_taken_from_the_users_folder_and_the_printed_paths_work_there(self):
        with tempfile.TemporaryDirectory() as tmp:
            user = os.path.join(tmp, "elsewhere")
            os.mkdir(user)
            for display in (False, True):
                with self.subTest(display=display):
                    last = demo(user, "mystudy", display=display).splitlines()[-1]
                    self.assertTrue(os.path.isfile(os.path.join(user, "mystudy", "matrices", "Manifest.json")))
                    self.assertFalse(os.path.lexists(os.path.join(os.environ["NODARA_SOURCE"], "mystudy")))
                    prefix = "Open it in the network-analysis dialog"
                    self.assertTrue(last.startswith(prefix), last)
                    words = shlex.split(last.split(": ", 1)[1])
                    if display:
                        self.assertEqual(len(words), 2, last)
                    else:
                        self.assertEqual(words[0], "QT_QPA_PLATFORM=offscreen", last)
                        words = words[1:]
                    program, manifest = words
                    self.assertEqual(manifest, "mystudy/matrices/Manifest.json")
                    self.assertTrue(os.access(os.path.join(user, program), os.X_OK), program)
                    self.assertTrue(os.path.samefile(os.path.join(user, program),
                                                     os.path.join(BUILD, "bin", "zthost-gui")))

    def test_a_rerun_replaces_only_what_an_earlier_demo_wrote(self):
        with tempfile.TemporaryDirectory() as tmp:
            study = os.path.join(tmp, "study")
            matrices, second, third = (os.path.join(study, name) for name in ("matrices", "matrices-2",
                                                                               "matrices-3"))
            self.assertEqual(demo_lines(demo(tmp, "study")), [])
            # Untouched, the earlier results are the demo's own: they are written anew in place.
            self.assertEqual(demo_lines(demo(tmp, "study")),
                             ["demo: study/matrices held only what an earlier demo wrote there: the results "
                              "replace it"])
            self.assertFalse(os.path.exists(second))

            # A file of the user's in the results keeps them, and the user's file, where they are.
            with open(os.path.join(matrices, "mynotes.txt"), "w") as f:
                f.write("my notes\n")
            kept = sorted(os.listdir(matrices))
            left = "demo: study/matrices holds files that the demo did not write, or that changed since: it " \
                   "is left as it is"
            out = demo(tmp, "study")
            self.assertEqual(demo_lines(out), [left, "demo: the results go into study/matrices-2"])
            self.assertIn("Manifest: study/matrices-2/Manifest.json\n", out)
            self.assertEqual(sorted(os.listdir(matrices)), kept)
            with open(os.path.join(matrices, "mynotes.txt")) as f:
                self.assertEqual(f.read(), "my notes\n")
            self.assertTrue(os.path.isfile(os.path.join(second, "Manifest.json")))

            # A result the user changed is the user's too.
            changed = os.path.join(second, "5_final_mtx_absolute.csv")
            with open(changed, "a") as f:
                f.write("\n")
            with open(changed, "rb") as f:
                edited = f.read()
            out = demo(tmp, "study")
            self.assertEqual(demo_lines(out), [left, left.replace("matrices", "matrices-2"),
                                               "demo: the results go into study/matrices-3"])
            with open(changed, "rb") as f:
                self.assertEqual(f.read(), edited)
            self.assertTrue(os.path.isfile(os.path.join(third, "Manifest.json")))

    def test_a_study_file_of_the_users_is_left_as_it_is(self):
        with tempfile.TemporaryDirectory() as tmp:
            study = os.path.join(tmp, "study")
            os.mkdir(study)
            with open(os.path.join(study, "study.voi"), "w") as f:
                f.write("{}")
            env = dict(os.environ, DEMO_BUILD_TREE=BUILD)
            result = subprocess.run(["bash", DEMO, "study"], cwd=tmp, env=env, capture_output=True, text=True,
                                    timeout=TIMEOUT)
            self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
            self.assertEqual(result.stderr,
                             "demo: study/study.voi is not the demo's study; it is left as it is: name another DIR\n")
            with open(os.path.join(study, "study.voi")) as f:
                self.assertEqual(f.read(), "{}")
            self.assertEqual(sorted(os.listdir(study)), ["study.voi"])


if __name__ == "__main__":
    unittest.main()
