#!/usr/bin/env python3
"""The layer check fails where it must: small files placed (with --as) in
the real tree's layers, and a tree of its own for the subsystems' rules."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
CHECK = os.path.join(HERE, "check_layers.py")


def check(root, probes):
    """Runs the check on `probes` (path under src/ -> text); returns
    (exit status, output)."""
    with tempfile.TemporaryDirectory() as tmp:
        args = [sys.executable, CHECK, "--root", root]
        for i, (rel, text) in enumerate(probes.items()):
            path = os.path.join(tmp, f"probe{i}")
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            args += ["--as", rel, path]
        r = subprocess.run(args, capture_output=True, text=True)
        return r.returncode, r.stdout + r.stderr


class RealTree(unittest.TestCase):
    def assertFails(self, rel, text, words):
        status, out = check(ROOT, {rel: text})
        self.assertEqual(status, 1, f"{rel} passed:\n{text}")
        self.assertIn(words, out)
        self.assertIn(f"src/{rel}", out)

    def assertPasses(self, rel, text):
        status, out = check(ROOT, {rel: text})
        self.assertEqual(status, 0, out)

    def test_upward_includes_fail(self):
        cases = [
            ("platform/probe.cpp", '#include "language/errors.h"\n'),     # base
            ("platform/probe.h", '#include "memory/handles.h"\n'),        # a header too
            ("memory/probe.cpp", '#include "startup/settings.h"\n'),      # base, by file
            ("language/probe.cpp", '#include "ui/windows.h"\n'),          # screen
            ("expr/probe.cpp", '#include "listings/items.h"\n'),          # screen
            ("ui/probe.cpp", '#include "startup/startup.h"\n'),           # top
            ("startup/format.cpp", '#include "startup/config.h"\n'),      # base file in startup/
            ("listings/output.cpp", '#include "language/variables.h"\n'), # base file in listings/
            ("language/probe.cpp", '#include "../ui/windows.h"\n'),      # a relative path
            ("expr/probe.cpp", '#include "../language/../ui/colors.h"\n'),
        ]
        for rel, text in cases:
            with self.subTest(rel=rel):
                self.assertFails(rel, "// probe\n" + text, "may not include")

    def test_downward_and_same_layer_includes_pass(self):
        cases = [
            ("memory/probe.cpp", '#include "platform/files.h"\n#include "memory/handles.h"\n'),
            ("language/probe.cpp", '#include "expr/value.h"\n#include "startup/resources.h"\n'),
            ("ui/probe.cpp", '#include "startup/console.h"\n#include "language/dispatch.h"\n'),
            ("startup/probe.cpp", '#include "ui/windows.h"\n#include "language/interpreter.h"\n'),
            ("language/probe.cpp", '#include <vector>\n#include "probe_local.h"\n'),
            ("language/probe.cpp", '#include "interpreter.h"\n#include "../expr/value.h"\n'),
        ]
        for rel, text in cases:
            with self.subTest(rel=rel):
                self.assertPasses(rel, text)

    def test_the_operating_system_only_from_platform(self):
        fails = [
            ("language/probe.cpp", "#include <unistd.h>\n"),
            ("ui/probe.cpp", "#include <fstream>\n"),
            ("memory/probe.cpp", "#include <sys/stat.h>\n"),
            ("ui/probe.cpp", 'const char* home() { return std::getenv("HOME"); }\n'),
            ("expr/probe.cpp", "void f(char* b) { ::write(1, b, 1); }\n"),
            ("startup/probe.cpp", "bool f() { return std::filesystem::exists(\"x\"); }\n"),
            ("language/probe.cpp", "void f() { std::fflush(stdout); }\n"),
        ]
        for rel, text in fails:
            with self.subTest(rel=rel, text=text):
                self.assertFails(rel, text, "operating system")
        self.assertPasses("platform/probe.cpp",
                          '#include <unistd.h>\n#include <fstream>\n'
                          'const char* home() { return std::getenv("HOME"); }\n')
        # Words in comments and strings, members and the system's own
        # functions of the same names are no calls.
        self.assertPasses("ui/probe.cpp",
                          '// getenv(), stdout\nconst char* t = "fwrite(stdout)";\n'
                          "void f(File& x) { x.open(); p->time(); platform::fflush(); open(1); }\n")


TABLE = """
tarnic_layer(platform FOLDERS platform)
tarnic_layer(base FILES platform/settings)
tarnic_layer(subsystems)
tarnic_subsystem(tables FOLDERS tables)
tarnic_subsystem(indexes FOLDERS indexes USES tables)
tarnic_subsystem(sql FOLDERS sql USES indexes)
tarnic_layer(top FOLDERS startup)
"""


class OwnTree(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        os.makedirs(os.path.join(self.root, "cmake"))
        with open(os.path.join(self.root, "cmake", "layers.cmake"), "w") as f:
            f.write(TABLE)
        for rel in ["platform/files.h", "platform/settings.h", "tables/table.h",
                    "indexes/index.h", "sql/select.h", "startup/startup.h"]:
            os.makedirs(os.path.dirname(os.path.join(self.root, "src", rel)), exist_ok=True)
            open(os.path.join(self.root, "src", rel), "w").close()

    def tearDown(self):
        self.tmp.cleanup()

    def status(self, rel, text):
        return check(self.root, {rel: text})

    def test_subsystems_see_what_they_use(self):
        cases = [
            ("indexes/a.cpp", "tables/table.h", 0),
            ("sql/a.cpp", "tables/table.h", 0),     # through indexes
            ("tables/a.cpp", "indexes/index.h", 1),
            ("indexes/a.cpp", "sql/select.h", 1),
            ("tables/a.cpp", "platform/settings.h", 0),
            ("tables/a.cpp", "startup/startup.h", 1),
            ("startup/a.cpp", "sql/select.h", 0),
            ("platform/a.cpp", "platform/settings.h", 1),  # the file is base
        ]
        for rel, header, want in cases:
            with self.subTest(rel=rel, header=header):
                status, out = self.status(rel, f'#include "{header}"\n')
                self.assertEqual(status, want, out)

    def test_a_folder_in_no_layer_fails(self):
        status, out = self.status("newthing/a.cpp", "int x;\n")
        self.assertEqual(status, 1)
        self.assertIn("in no layer", out)

    def test_a_table_entry_naming_no_file_fails(self):
        check_tree = lambda: subprocess.run([sys.executable, CHECK, "--root", self.root],
                                            capture_output=True, text=True)
        r = check_tree()
        self.assertEqual(r.returncode, 0, r.stdout)
        os.remove(os.path.join(self.root, "src", "platform", "settings.h"))
        r = check_tree()
        self.assertEqual(r.returncode, 1)
        self.assertIn("names platform/settings, which is no file", r.stdout)


if __name__ == "__main__":
    unittest.main()
