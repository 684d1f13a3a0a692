#!/usr/bin/env python3
"""Fails when a generated file differs from what its generator makes now:
someone edited the file by hand, or a table without running its generator.

Run: python3 tools/check_generated.py [repo]
"""
import filecmp, os, subprocess, sys, tempfile

GENERATORS = ["tools/keywords/keywords.py", "tools/errors/errors.py",
              "tools/functions/functions.py"]


def main(repo):
    stale = []
    with tempfile.TemporaryDirectory() as out:
        for g in GENERATORS:
            subprocess.run([sys.executable, os.path.join(repo, g), out], check=True)
        made = sorted(os.path.relpath(os.path.join(d, f), out)
                      for d, _, files in os.walk(out) for f in files)
        for path in made:
            committed = os.path.join(repo, path)
            if not os.path.exists(committed) or not filecmp.cmp(
                    os.path.join(out, path), committed, shallow=False):
                stale.append(path)
    if not made:
        print("the generators made no file")
        return 1
    for path in stale:
        print("out of date: %s (run its generator: %s)" % (path, " or ".join(GENERATORS)))
    print("%d generated files checked, %d out of date" % (len(made), len(stale)))
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                                  os.path.join(os.path.dirname(__file__), ".."))))
