/*
 * Compiles a command line into a local byte buffer and runs it from there, either letting errors
 * through or turning them into numbers.
 */
#include "support/lines.h"

#include <gtest/gtest.h>

#include "language/clauses.h"
#include "language/compiler.h"
#include "language/dispatch.h"

namespace tarnic::test {

void compile_and_run(const std::string& line) {
    ByteSink out;
    CompileState state;
    int n = compile_line(line, out, state);
    ASSERT_GT(n, 0) << line << " fails to compile with " << -n;
    run_line(out.bytes().data());
}

int line_error(const std::string& line) {
    ByteSink out;
    CompileState state;
    int n = compile_line(line, out, state);
    // Compile errors come back as negated numbers.
    if (n < 0) return -n;
    return error_of([&] { run_line(out.bytes().data()); });
}

}  // namespace tarnic::test
