#!/usr/bin/env python3
"""Checks every file of src/ against the table of layers (cmake/layers.cmake).

A file may include headers of its own layer and of the layers below it; a
subsystem also those of the subsystems it uses (and their uses). Outside
src/platform a file may include no header of the operating system and call
none of its services. Prints one line per fault and exits 1 when there is
any.

    check_layers.py [--root DIR] [--as PATH FILE]...

With --as, FILE is checked as though it were src/PATH (its layer comes
from PATH), and nothing else is checked: this is how the check's own test
shows that it fails for an upward include.
"""
import argparse
import os
import re
import sys

# Headers of the operating system (and of the C and C++ libraries' parts
# that are the operating system's services: files, processes, time).
OS_HEADERS = re.compile(
    r"^(unistd\.h|fcntl\.h|sys/.*|dirent\.h|termios\.h|pwd\.h|grp\.h|signal\.h|csignal|"
    r"dlfcn\.h|poll\.h|spawn\.h|sched\.h|pthread\.h|time\.h|ctime|utime\.h|"
    r"curses\.h|ncurses.*|term\.h|locale\.h|clocale|"
    r"filesystem|fstream|iostream|thread)$")

# Calls of operating system services from the C and C++ libraries, looked
# for outside comments and string literals. Names that the system also uses
# for its own functions and members count only when written std::name or
# ::name.
OS_NAMES = re.compile(
    r"\b(getenv|setenv|unsetenv|putenv|popen|pclose|_exit|_Exit|quick_exit|"
    r"fopen|freopen|fclose|fread|fwrite|fputs|fputc|fgets|fgetc|fflush|fprintf|printf|puts|"
    r"putchar|getchar|perror|tmpfile|tmpnam|stdin|stdout|stderr|FILE|"
    r"isatty|localtime|localtime_r|gmtime|gmtime_r|mktime|random_device|"
    r"system_clock|steady_clock|high_resolution_clock|ofstream|ifstream|fstream|cout|cerr|"
    r"pread|pwrite|uname|usleep|getpid|readlink)\b")
OS_QUALIFIED = re.compile(
    r"(?<![\w:])(?:std)?::\s*(system|exit|abort|open|close|read|write|remove|rename|time|clock|"
    r"sleep|signal|raise|stat|unlink|mkdir|rmdir|chdir|getcwd|access|lseek|fsync|ftruncate|filesystem)\b")


def read_table(path):
    """Returns the layers, the subsystems, each unit's folders, files and
    uses, and each unit's layer index."""
    text = open(path, encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    layers, subsystems = [], []
    folders, files, uses, layer_of = {}, {}, {}, {}
    for kind, body in re.findall(r"\b(tarnic_layer|tarnic_subsystem)\s*\(([^)]*)\)", text):
        words = body.split()
        name, key = words[0], None
        args = {"FOLDERS": [], "FILES": [], "USES": []}
        for w in words[1:]:
            if w in args:
                key = w
            elif key:
                args[key].append(w)
            else:
                raise SystemExit(f"{path}: {kind}({name}): '{w}' outside FOLDERS/FILES/USES")
        if kind == "tarnic_layer":
            layers.append(name)
        else:
            if "subsystems" not in layers:
                raise SystemExit(f"{path}: tarnic_subsystem({name}) before tarnic_layer(subsystems)")
            subsystems.append(name)
        folders[name], files[name], uses[name] = args["FOLDERS"], args["FILES"], args["USES"]
    for i, layer in enumerate(layers):
        layer_of[layer] = i
    for sub in subsystems:
        layer_of[sub] = layers.index("subsystems")
    return layers, subsystems, folders, files, uses, layer_of


class Table:
    def __init__(self, path):
        (self.layers, self.subsystems, self.folders, self.files, self.uses,
         self.layer_of) = read_table(path)
        self.units = self.layers + self.subsystems

    def unit_of(self, rel):
        stem = os.path.splitext(rel)[0]
        for unit in self.units:
            if rel in self.files[unit] or stem in self.files[unit]:
                return unit
        folder = os.path.dirname(rel)
        for unit in self.units:
            if folder in self.folders[unit]:
                return unit
        return None

    def used_subsystems(self, sub):
        seen, todo = set(), [sub]
        while todo:
            s = todo.pop()
            if s in seen:
                continue
            seen.add(s)
            todo.extend(self.uses.get(s, []))
        return seen

    def may_include(self, unit, target):
        a, b = self.layer_of[unit], self.layer_of[target]
        if b < a:
            return True
        if b > a:
            return False
        if unit in self.subsystems and target in self.subsystems:
            return target in self.used_subsystems(unit)
        return True


def strip_comments_and_strings(text):
    """Blanks out comments, string and character literals, keeping lines."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')):
            k = text.find("(", i + 2)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            j = n if j < 0 else j + len(delim)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def check_file(table, src, rel, text):
    faults = []
    unit = table.unit_of(rel)
    if unit is None:
        return [f"src/{rel}: in no layer; add its folder to cmake/layers.cmake"]
    in_platform = table.layer_of[unit] == 0
    os_faults = []
    for m in INCLUDE.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        kind, name = m.group(1), m.group(2)
        if kind == "<":
            if not in_platform and OS_HEADERS.match(name):
                os_faults.append(f"src/{rel}:{line}: includes <{name}>, a header of the operating "
                              f"system: only src/platform may (put the call behind a platform interface)")
            continue
        # As the compiler looks: beside the file first, then from src/.
        beside = os.path.normpath(os.path.join(os.path.dirname(rel), name))
        if os.path.exists(os.path.join(src, beside)) and not beside.startswith(".."):
            name = beside
        elif not os.path.exists(os.path.join(src, name)):
            continue  # generated into the build, or outside src/
        name = os.path.normpath(name)
        target = table.unit_of(name)
        if target is None:
            faults.append(f"src/{rel}:{line}: includes {name}, which is in no layer")
        elif not table.may_include(unit, target):
            faults.append(f"src/{rel}:{line}: {unit} may not include {name} ({target}): "
                          f"a layer sees only the layers below it (cmake/layers.cmake)")
    if not in_platform:
        code = strip_comments_and_strings(INCLUDE.sub("", text))
        for pattern in (OS_NAMES, OS_QUALIFIED):
            for m in pattern.finditer(code):
                before = code[max(0, m.start() - 40):m.start()]
                if pattern is OS_NAMES:
                    # Members (x.time, p->open) and the system's own
                    # namespaces (platform::fopen) are not the library's.
                    if re.search(r"(\.|->)\s*$", before):
                        continue
                    q = re.search(r"(\w+)::\s*$", before)
                    if q and q.group(1) != "std":
                        continue
                line = code.count("\n", 0, m.start()) + 1
                os_faults.append(f"src/{rel}:{line}: uses {m.group(1)}, a service of the operating "
                              f"system: only src/platform may (put it behind a platform interface)")
    seen = set()
    for f in os_faults:  # the first use of each name is enough
        key = f.split(": ", 1)[1]
        if key not in seen:
            seen.add(key)
            faults.append(f)
    return faults


def all_files(src):
    """The sources and headers under src/, as paths relative to it."""
    found = []
    for dirpath, _, names in os.walk(src):
        for name in names:
            if name.endswith((".h", ".cpp")):
                found.append(os.path.relpath(os.path.join(dirpath, name), src))
    return sorted(found)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    ap.add_argument("--as", dest="probes", nargs=2, action="append", metavar=("PATH", "FILE"))
    args = ap.parse_args()
    root = os.path.abspath(args.root)
    src = os.path.join(root, "src")
    table = Table(os.path.join(root, "cmake", "layers.cmake"))
    faults = []
    if args.probes:
        for rel, path in args.probes:
            faults += check_file(table, src, rel, open(path, encoding="utf-8").read())
    else:
        for rel in all_files(src):
            text = open(os.path.join(src, rel), encoding="utf-8").read()
            faults += check_file(table, src, rel, text)
        present = set(os.path.splitext(r)[0] for r in all_files(src)) | set(all_files(src))
        for unit in table.units:
            for entry in table.files[unit]:
                if entry not in present:
                    faults.append(f"cmake/layers.cmake: {unit} names {entry}, which is no file of src/")
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
