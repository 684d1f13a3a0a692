// Commands on whole files by name: TYPE lists a text file, COPY FILE
// copies one byte for byte, RENAME renames one, ERASE and DELETE FILE
// delete files. Each refuses a file that is open in the system ("File is
// in use.").
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

void add_file_commands(Module& m);

}  // namespace tarnic::tables
