#!/usr/bin/env python3
"""Checks tools/check_generated.py on a copy of the repository's generators
and generated files: it passes on the copy as it is, and fails when a
generated file was edited by hand or is missing.

Run: python3 tools/check_generated_test.py [repo]
"""
import os, shutil, subprocess, sys, tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_generated import GENERATORS


def copy_repo(repo, out):
    """The generators, the checker, what the generators read and every file
    they write."""
    for g in GENERATORS + ["tools/check_generated.py", "tools/message_groups.py",
                           "resources/messages/groups.txt"]:
        os.makedirs(os.path.dirname(os.path.join(out, g)), exist_ok=True)
        shutil.copy(os.path.join(repo, g), os.path.join(out, g))
    with tempfile.TemporaryDirectory() as made:
        for g in GENERATORS:
            subprocess.run([sys.executable, os.path.join(repo, g), made], check=True)
        for d, _, files in os.walk(made):
            for f in files:
                rel = os.path.relpath(os.path.join(d, f), made)
                os.makedirs(os.path.dirname(os.path.join(out, rel)), exist_ok=True)
                shutil.copy(os.path.join(repo, rel), os.path.join(out, rel))


def check(root):
    return subprocess.run([sys.executable, os.path.join(root, "tools/check_generated.py"), root],
                          capture_output=True, text=True)


def main(repo):
    failures = []
    cases = [
        ("as committed", None, 0),
        ("a name edited in a header", ("src/language/verbs.h", "QUIT = 56", "QUIT = 57"), 1),
        ("a text edited in a message group", ("resources/messages/g12-errors-commands.txt",
                                              "Syntax error in field", "Syntax fault in field"), 1),
        ("an entry edited in a table", ("src/language/error_data.cpp", "{233, msg_id(12, 25), 95, 0}",
                                        "{233, msg_id(12, 25), 96, 0}"), 1),
        ("a generated file missing", ("src/language/set_codes.h", None, None), 1),
    ]
    for what, edit, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            copy_repo(repo, root)
            if edit:
                path, old, new = edit
                full = os.path.join(root, path)
                if old is None:
                    os.remove(full)
                else:
                    text = open(full).read()
                    assert old in text, (path, old)
                    open(full, "w").write(text.replace(old, new, 1))
            r = check(root)
            if r.returncode != expected:
                failures.append("%s: exit %d, expected %d\n%s" % (what, r.returncode, expected, r.stdout))
            elif expected and edit[0] not in r.stdout:
                failures.append("%s: the report does not name %s\n%s" % (what, edit[0], r.stdout))
    for f in failures:
        print("FAIL", f)
    print("%d passed, %d failed" % (len(cases) - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                                  os.path.join(os.path.dirname(__file__), ".."))))
