// Where a compiled program line came from: its physical line number in the
// program file and its source text, found through the line records of the
// object file (procedure, code offset, source byte offset per physical
// line) and, for the text, the program file beside the object file.
#pragma once
#include <cstdint>
#include <string>

#include "language/programs.h"

namespace tarnic::prog {

struct SourceLine {
    int number = 0;            // physical line in the file, from 1; 0 unknown
    int in_procedure = 0;      // counted from the PROCEDURE line as 1 (main: the file's first line); 0 unknown
    std::string text;          // the logical line, continuations joined; "" unknown
};

// The line of procedure `procedure` whose code starts at `code_offset`.
// Comment and blank lines share the offset of the line that follows them,
// as do the continuation lines of a line ending in ";": the program file
// (when it is there and not newer than the object file) tells them apart;
// without it the last physical line recorded for the offset is taken.
SourceLine source_line(const Program& program, int procedure, uint32_t code_offset);

}  // namespace tarnic::prog
