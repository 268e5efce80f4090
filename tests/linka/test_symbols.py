"""The plug-in's dynamic symbol table: the seven entry points as functions and the 190 host
function pointers as data, all under their plain names."""
import os
import re
import subprocess
import sys
import unittest


def host_function_names():
    path = os.path.join(os.environ["NODARA_SOURCE"], "plugin-common", "zt_functions.def")
    with open(path) as f:
        return re.findall(r"^ZT_(?:CALLED|OTHER)\((\w+)", f.read(), re.M)


class DynamicSymbols(unittest.TestCase):
    def setUp(self):
        library = os.path.join(os.environ["NODARA_LIB"], "libLinka.so")
        out = subprocess.run(["nm", "-D", "--defined-only", library], check=True, capture_output=True, text=True)
        self.kinds = {}
        for line in out.stdout.splitlines():
            parts = line.split()
            if len(parts) == 3:
                self.kinds[parts[2]] = parts[1]

    def test_entry_points_are_exported_functions(self):
        for name in ["createPlugin", "getPluginName", "getPluginDescription", "getAuthor", "getHelpFile",
                     "getPluginVersion", "getGUIScript"]:
            self.assertEqual(self.kinds.get(name), "T", name)

    def test_host_table_is_exported_data(self):
        names = host_function_names()
        self.assertEqual(len(names), 190)
        self.assertEqual(len(set(names)), 190)
        for name in names:
            # Zero-initialised pointers live in .bss (B); any data section (D) would do as well.
            self.assertIn(self.kinds.get(name), ("B", "D"), name)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
