// Files that programs read and write byte by byte: FOPEN, FCREATE, FREAD,
// FGETS, FWRITE, FPUTS, FSEEK, FEOF, FFLUSH, FCHSIZE, FCLOSE and FERROR.
//
// They work on file numbers of the file layer (file_layer.h) that carry
// the low-level mark, and report a failure through the last error that
// FERROR() returns instead of raising it. Only argument errors are raised
// ("Invalid function argument value, type, or count.").
#pragma once
#include <cstdint>

#include "tables/file_layer.h"

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

// The low-level files' part of the tables' state.
struct LowLevelFiles {
    uint16_t last_error = 0;        // what FERROR() returns
    bool mine[kFileSlots] = {};     // opened by FOPEN or FCREATE
    bool read_only[kFileSlots] = {};  // writes are refused (mode 0, or made with an attribute)
    bool buffered[kFileSlots] = {};
    bool merge_file_opened[kFileSlots] = {};  // by SET TEXTMERGE TO, which closes it again
};

// The FERROR() code of an error number; -1 when the error is not one the
// functions capture.
int low_level_error_code(int error);
// Closes every low-level file (CLOSE ALL).
void close_low_level_files();

// Enters the twelve functions into the tables' module.
void add_low_level_files(Module& m);

}  // namespace tarnic::tables
