// The object code file (TQX) as the compiler writes it and the loader
// reads it: the procedure blocks, the procedure table, the header and the
// cipher; reading a program's table and a procedure's code, checked and
// relocated. The layout is written down in docs/programs.md.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/programs.h"
#include "platform/bytes.h"

namespace tarnic::prog {

using platform::get16;
using platform::get32;
using platform::put16;
using platform::put32;
using platform::set16;
using platform::set32;

// Writing. The file begins with kHeaderBytes left for the header; each
// procedure's block follows (main first), then the table and the line
// records.
// Appends a procedure's block: its code and its name list.
void put_procedure_block(std::vector<uint8_t>& file, const std::vector<uint8_t>& code,
                         const std::vector<std::string>& names);
// Appends a procedure's table entry: its name and the offset of its block.
void put_procedure_entry(std::vector<uint8_t>& table, std::string_view name, uint32_t block_offset);
// Appends the procedure table and the line records (none with `nodebug`),
// fills in the header and, with `encrypt`, stores `key` and ciphers the file.
void finish_object_file(std::vector<uint8_t>& file, const std::vector<uint8_t>& table,
                        const std::vector<uint8_t>& line_records, bool nodebug, bool encrypt,
                        const uint8_t key[16]);

// Reading. The program's table from object file `object`; raises 120 when
// it cannot be read, 309 for a file that is not object code, 250 for too
// many procedures. Returns nullptr when the file is of another version.
ProgramPtr read_object_file(const std::string& name, const std::string& object);

}  // namespace tarnic::prog
