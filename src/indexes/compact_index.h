// The compact index formats behind the index-file interface: single
// compact files (INDEX ON ... COMPACT) and the tags of compound files, the
// attaching of a compound file's tags to a table, INDEX ON ... TAG, the
// removal of a tag and the structural compound file that opens with its
// table.
#pragma once
#include <string>

#include "indexes/index_file.h"

namespace tarnic {
struct Module;
}

namespace tarnic::indexes {

// The tree of a compact single-index file or of a tag (by the block's
// options).
std::unique_ptr<IndexTree> make_compact_tree(IndexBlock& b);

// Whether the header read from the start of a file is a tag directory.
bool is_compound_header(const uint8_t* header);
// Attaches every tag of the open compound file `file` to the table of
// `area`, in the order of their headers (their creation); the first one,
// or nullptr when the file has none. A tag whose key or FOR expression
// does not compile shows the error and keeps its text, quoted, as a
// constant key.
IndexBlock* attach_compound(int area, int file);

// The compound file `file_name` for a new tag: the one open on the table,
// or opened with its tags attached, or created (also in place of a file
// that is no compound file). Its file number.
int open_compound(int area, const std::string& file_name);
// The tag `tag` (cut to 10 characters, any case) of the open file.
IndexBlock* find_tag(int area, int file, const std::string& tag);
// A new, empty tag `tag` of the open compound file `file` for the block's
// key, FOR, UNIQUE and DESCENDING; an old tag of that name is removed
// first.
IndexBlock& create_tag(int area, std::unique_ptr<IndexBlock> b, int file, const std::string& tag);
// Takes the tag out of its file's directory and the table's list; the
// file is closed, and deleted when asked, once its last tag has gone.
void tag_remove(int area, IndexBlock& tag, bool delete_file);

// Puts the table's index list in its order: the single-index files as
// they were opened, then the tags file by file, each file's tags in the
// order of their making.
void order_index_list(int descriptor);

// Closes one index of the table's list (its file when nothing else of
// the table uses it).
void close_index_block(int area, IndexBlock& b);

// Opens the structural compound file of the table in `area` (at USE).
void open_structural(int area);

// The format, the structural file's hook and the tag commands.
void add_compact(Module& m);

}  // namespace tarnic::indexes
