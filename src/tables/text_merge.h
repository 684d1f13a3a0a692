// Free text with merged values: \ and \\ lines, TEXT ... ENDTEXT, and the
// merge file of SET TEXTMERGE TO (the file number in _TEXT).
#pragma once

namespace tarnic {
struct Module;
}

namespace tarnic::tables {

void add_text_merge(Module& m);

}  // namespace tarnic::tables
