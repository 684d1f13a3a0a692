// Program files: the compiler that turns a program file into an object
// code file, the loader with its program cache, and the procedure search.
// The layout of object code files is written down in docs/programs.md.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "language/clauses.h"

namespace tarnic::prog {

constexpr uint16_t kObjectVersion = 264;
constexpr std::size_t kHeaderBytes = 38;
constexpr std::size_t kProcEntryBytes = 15;
constexpr std::size_t kLineRecordBytes = 8;
constexpr std::size_t kMaxProcedureCode = 65000;
constexpr std::size_t kMaxStoredLine = 1024;
constexpr int kMaxStructures = 63;
constexpr int kMaxProcedures = 1170;

struct CompileOptions {
    std::string source;  // DOS names
    std::string object;
    bool log_errors = true;  // write the ERR log (LOGERRORS)
    bool encrypt = false;
    bool nodebug = false;
};

struct CompileCounters {
    int errors = 0;
    int lines = 0;
    int procedures = 0;
    long bytes = 0;
};

// Compiles one program file. Raises 101 (source), 102 (object) and 202
// (a procedure too large); an aborted compile leaves no object file.
CompileCounters compile_file(const CompileOptions& options);

// One procedure of a loaded program.
struct Procedure {
    std::string name;
    uint32_t offset = 0;          // file offset of its block
    bool loaded = false;
    std::vector<uint8_t> code;    // stored lines, names relocated to the name table
    std::vector<uint32_t> lines;  // offsets of its lines (validated at load)
    // The clause readers of its lines, made on first use.
    mutable std::vector<std::optional<ClauseReader>> readers;
};

struct Program {
    std::string name;         // upper case, without extension
    std::string object;       // DOS name of the object file
    bool encrypted = false;
    uint8_t key[16] = {};
    uint32_t line_records = 0, line_count = 0;
    std::vector<Procedure> procedures;  // 0 is the main program
    std::unordered_map<std::string, int> by_name;  // the later definition wins
    int find(std::string_view name) const;
    // Reads and relocates a procedure's code on first use.
    const Procedure& procedure(int number);
};
using ProgramPtr = std::shared_ptr<Program>;

// Finds (in the cache, else on disk) or compiles a program. `name` may
// carry an extension and a path.
ProgramPtr load_program(std::string_view name);
// The cache.
ProgramPtr cached_program(std::string_view name);
void drop_cached_object(std::string_view object_dos_name);
void clear_program_cache();
std::size_t cached_programs();

// SET PROCEDURE TO [file]: the procedure file searched after the running
// program ("" closes it).
void set_procedure_file(std::string_view name);
ProgramPtr procedure_file();

// The result of a procedure search.
struct Found {
    ProgramPtr program;
    int procedure = -1;
};

// COMPILE file-skeleton [RUNTIME] [ENCRYPT] [NODEBUG]: the counters summed
// over every file; raises 120 when the skeleton matches nothing.
CompileCounters compile_files(std::string_view skeleton, bool encrypt, bool nodebug, int* files = nullptr);

// Bytes of the stored line at `offset`: its length field.
inline uint16_t stored_length(const std::vector<uint8_t>& code, uint32_t offset) {
    return uint16_t(code[offset] | (code[offset + 1] << 8));
}

// Verbs that carry jump slots, and how many.
int slot_count_of(const uint8_t* line);

}  // namespace tarnic::prog
