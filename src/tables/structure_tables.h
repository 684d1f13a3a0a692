// CREATE file FROM source and COPY STRUCTURE EXTENDED TO file.
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

void add_structure_tables(Module& m);

}  // namespace tarnic::tables
