// Tables from a program: APPEND BLANK with a REPLACE of three fields for
// 1,000,000 records, then a SKIP loop summing a field over them.
//
// Each workload runs as a whole process of the executable (its program
// times its own loop with SECONDS(); the table is closed inside the timed
// part), and the peak resident memory is the child's, from wait4(). Beside
// each figure stands the same work done by python3 in the same run: its
// sqlite3 module inserting the same rows into a table file in one
// transaction, and summing the column over a cursor; then a plain python
// loop over the DBF bytes that the system wrote.
//
//   bench_tables [executable]   (default: the tarnic executable beside it)
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using bench::line;
using bench::Run;
using bench::run_child;

constexpr long kRecords = 1000000;

// An empty table of three fields: N (N 10), C (C 20), L (L 1).
std::string empty_table() {
    return bench::dbf_header({{"N", 'N', 10}, {"C", 'C', 20}, {"L", 'L', 1}}, 0) + '\x1A';
}

const std::string kAppend =
    "SET TALK OFF\n"
    "USE t\n"
    "t0 = SECONDS()\n"
    "FOR i = 1 TO " + std::to_string(kRecords) + "\n"
    "  APPEND BLANK\n"
    "  REPLACE n WITH i, c WITH 'record', l WITH .T.\n"
    "ENDFOR\n"
    "USE\n"
    "? SECONDS() - t0\n"
    "USE t\n"
    "? RECCOUNT()\n";

const std::string kSum =
    "SET TALK OFF\n"
    "USE t\n"
    "t0 = SECONDS()\n"
    "s = 0\n"
    "DO WHILE .NOT. EOF()\n"
    "  s = s + n\n"
    "  SKIP\n"
    "ENDDO\n"
    "? SECONDS() - t0\n"
    "? s\n";

const std::string kPythonInsert =
    "import sqlite3, time, os\n"
    "if os.path.exists('ref.db'): os.remove('ref.db')\n"
    "t0 = time.perf_counter()\n"
    "db = sqlite3.connect('ref.db')\n"
    "db.execute('create table t (n integer, c text, l integer)')\n"
    "for i in range(1, " + std::to_string(kRecords + 1) + "):\n"
    "    db.execute('insert into t values (?, ?, ?)', (i, 'record', 1))\n"
    "db.commit()\n"
    "db.close()\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(" + std::to_string(kRecords) + ")\n";

const std::string kPythonSum =
    "import sqlite3, time\n"
    "t0 = time.perf_counter()\n"
    "db = sqlite3.connect('ref.db')\n"
    "s = 0\n"
    "for (n,) in db.execute('select n from t'):\n"
    "    s = s + n\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(s)\n";

const std::string kPythonDbf =
    "import time\n"
    "t0 = time.perf_counter()\n"
    "b = open('t.dbf', 'rb').read()\n"
    "count = int.from_bytes(b[4:8], 'little')\n"
    "head = int.from_bytes(b[8:10], 'little')\n"
    "size = int.from_bytes(b[10:12], 'little')\n"
    "s = 0\n"
    "for r in range(count):\n"
    "    at = head + r * size\n"
    "    s = s + int(b[at + 1:at + 11])\n"
    "print('%.3f' % (time.perf_counter() - t0))\n"
    "print(s)\n";

}  // namespace

int main(int argc, char** argv) {
    const std::string exe = bench::executable(argc, argv);
    char dir[] = "/tmp/tarnic-bench-tables-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return 1;
    std::ofstream("config.tq") << "PROGWORK = " << dir << "\n";
    std::ofstream("t.dbf", std::ios::binary) << empty_table();
    std::ofstream("append.prg") << kAppend;
    std::ofstream("sum.prg") << kSum;
    std::ofstream("insert.py") << kPythonInsert;
    std::ofstream("select.py") << kPythonSum;
    std::ofstream("dbf.py") << kPythonDbf;
    const std::string config = std::string("-c") + dir + "/config.tq";
    std::printf("%-8s %-22s %-12s %-22s %s\n", "workload", "tarnic (time, peak)", "reference", "(time, peak)",
                "result");
    Run append = run_child({exe, config, "append"});
    Run insert = run_child({"python3", "insert.py"});
    line("append", append, "sqlite3", insert);
    Run sum = run_child({exe, config, "sum"});
    Run select = run_child({"python3", "select.py"});
    line("sum", sum, "sqlite3", select);
    Run bytes = run_child({"python3", "dbf.py"});
    line("sum", sum, "python, DBF", bytes);
    if (chdir("/") != 0) return 1;
    std::filesystem::remove_all(dir);
    return 0;
}
