// Record commands over 1,000,000 records: REPLACE ALL of a numeric field
// (n WITH n + 1), and LOCATE of the last record.
//
// Each workload runs as a whole process of the executable (its program
// times the command with SECONDS(); the REPLACE's table is closed inside
// the timed part, so its writes are counted), and the peak resident memory
// is the child's, from wait4(). Beside each figure stands the same work
// done by python3 in the same run: its sqlite3 module on a table file of
// the same rows (an UPDATE of every row in one transaction; a SELECT of
// the row whose value is the last), then a plain python loop over the DBF
// bytes that the benchmark wrote (each field parsed, rewritten and the
// file written back; each field parsed until the last matches).
//
//   bench_store [executable]   (default: the tarnic executable beside it)
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::line;
using bench::Run;
using bench::run_child;

constexpr long kRecords = 1000000;
constexpr int kRecordLength = 1 + 10 + 20;

// The table: N (N 10) holding the record's number, C (C 20).
std::string table_bytes() {
    std::string b = bench::dbf_header({{"N", 'N', 10}, {"C", 'C', 20}}, kRecords, 127, 1, 1);
    b.reserve(b.size() + std::size_t(kRecords) * kRecordLength + 1);
    char rec[kRecordLength + 1];
    for (long i = 1; i <= kRecords; ++i) {
        std::snprintf(rec, sizeof rec, " %10ld%-20s", i, "record");
        b.append(rec, kRecordLength);
    }
    b += '\x1A';
    return b;
}

const std::string kReplace =
    "SET TALK OFF\n"
    "USE t\n"
    "t0 = SECONDS()\n"
    "REPLACE ALL n WITH n + 1\n"
    "USE\n"
    "? SECONDS() - t0\n"
    "USE t\n"
    "GO BOTTOM\n"
    "? n\n";

const std::string kLocate =
    "SET TALK OFF\n"
    "USE t\n"
    "t0 = SECONDS()\n"
    "LOCATE FOR n = " + std::to_string(kRecords + 1) + "\n"
    "? SECONDS() - t0\n"
    "? RECNO()\n";

const std::string kPythonLoad =
    "import sqlite3, os\n"
    "if os.path.exists('ref.db'): os.remove('ref.db')\n"
    "db = sqlite3.connect('ref.db')\n"
    "db.execute('create table t (n integer, c text)')\n"
    "db.executemany('insert into t values (?, ?)', ((i, 'record') for i in range(1, " +
    std::to_string(kRecords + 1) + ")))\n"
    "db.commit()\n"
    "db.close()\n"
    "print('0 0')\n";

const std::string kPythonUpdate =
    "import sqlite3, time\n"
    "t0 = time.perf_counter()\n"
    "db = sqlite3.connect('ref.db')\n"
    "db.execute('update t set n = n + 1')\n"
    "db.commit()\n"
    "db.close()\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "db = sqlite3.connect('ref.db')\n"
    "print(db.execute('select n from t where rowid = " + std::to_string(kRecords) + "').fetchone()[0])\n";

const std::string kPythonSelect =
    "import sqlite3, time\n"
    "db = sqlite3.connect('ref.db')\n"
    "t0 = time.perf_counter()\n"
    "r = db.execute('select rowid from t where n = " + std::to_string(kRecords + 1) + " limit 1').fetchone()[0]\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(r)\n";

const std::string kPythonRewrite =
    "import time\n"
    "t0 = time.perf_counter()\n"
    "b = bytearray(open('p.dbf', 'rb').read())\n"
    "count = int.from_bytes(b[4:8], 'little')\n"
    "head = int.from_bytes(b[8:10], 'little')\n"
    "size = int.from_bytes(b[10:12], 'little')\n"
    "for r in range(count):\n"
    "    at = head + r * size + 1\n"
    "    b[at:at + 10] = b'%10d' % (int(b[at:at + 10]) + 1)\n"
    "open('p.dbf', 'wb').write(b)\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "at = head + (count - 1) * size + 1\n"
    "print(int(b[at:at + 10]))\n";

const std::string kPythonFind =
    "import time\n"
    "t0 = time.perf_counter()\n"
    "b = open('p.dbf', 'rb').read()\n"
    "count = int.from_bytes(b[4:8], 'little')\n"
    "head = int.from_bytes(b[8:10], 'little')\n"
    "size = int.from_bytes(b[10:12], 'little')\n"
    "found = 0\n"
    "for r in range(count):\n"
    "    at = head + r * size + 1\n"
    "    if int(b[at:at + 10]) == " + std::to_string(kRecords + 1) + ":\n"
    "        found = r + 1\n"
    "        break\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(found)\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string exe = bench::executable(argc, argv);
    char dir[] = "/tmp/tarnic-bench-store-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    std::ofstream("config.tq") << "PROGWORK = " << dir << "\n";
    // The table is made by a process of its own: a spawned child's peak
    // starts from the peak of the process that spawned it.
    if (pid_t maker = fork(); maker == 0) {
        const std::string table = table_bytes();
        std::ofstream("t.dbf", std::ios::binary) << table;
        std::ofstream("p.dbf", std::ios::binary) << table;
        _exit(0);
    } else if (maker < 0 || waitpid(maker, nullptr, 0) != maker) {
        return 1;
    }
    std::ofstream("replace.prg") << kReplace;
    std::ofstream("locate.prg") << kLocate;
    std::ofstream("load.py") << kPythonLoad;
    std::ofstream("update.py") << kPythonUpdate;
    std::ofstream("select.py") << kPythonSelect;
    std::ofstream("rewrite.py") << kPythonRewrite;
    std::ofstream("find.py") << kPythonFind;
    const std::string config = std::string("-c") + dir + "/config.tq";
    std::printf("%-8s %-22s %-12s %-22s %s\n", "workload", "tarnic (time, peak)", "reference", "(time, peak)",
                "result");
    run_child({"python3", "load.py"});
    Run replace = run_child({exe, config, "replace"});
    line("replace", replace, "sqlite3", run_child({"python3", "update.py"}));
    line("replace", replace, "python, DBF", run_child({"python3", "rewrite.py"}));
    // Both searches run over the table as REPLACE left it (the last record
    // holds the count + 1).
    Run locate = run_child({exe, config, "locate"});
    line("locate", locate, "sqlite3", run_child({"python3", "select.py"}));
    line("locate", locate, "python, DBF", run_child({"python3", "find.py"}));
    for (const char* f : {"config.tq", "t.dbf", "T.DBF", "p.dbf", "replace.prg", "REPLACE.TQX", "locate.prg",
                          "LOCATE.TQX", "load.py", "update.py", "select.py", "rewrite.py", "find.py", "ref.db"})
        unlink(f);
    rmdir(dir);
    return 0;
}
