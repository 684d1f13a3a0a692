// Running command lines in tests: a line compiled and run as the Command
// window runs it, and the number of the error that a piece of code raises.
#pragma once
#include <string>

#include "language/errors.h"

namespace tarnic::test {

// The number of the error that `body` raises; `none` when it raises none
// (give another value where error 0 itself is one the code may raise).
template <class F>
int error_of(F&& body, int none = 0) {
    try {
        body();
    } catch (const TarnicError& e) {
        return e.number();
    }
    return none;
}

// Compiles `line` and runs it; what running it raises goes to the caller.
// A line that does not compile fails the test.
void compile_and_run(const std::string& line);
// The error that compiling or running `line` raises, 0 when none.
int line_error(const std::string& line);

}  // namespace tarnic::test
