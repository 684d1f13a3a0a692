// The compact formats behind the index-file interface, the tags of
// compound files in the tables' index lists, and the structural compound
// file.
#include "indexes/compact_index.h"

#include <algorithm>
#include <cstring>

#include "indexes/compact_tree.h"
#include "indexes/compound_file.h"
#include "indexes/indexes.h"
#include "indexes/indexes_state.h"
#include "language/error_numbers.h"
#include "language/errors.h"
#include "language/module.h"
#include "listings/output.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "startup/settings.h"
#include "tables/file_layer.h"
#include "tables/table_file.h"
#include "tables/work_area.h"

namespace tarnic::indexes {

namespace {

// Connects the index-file interface to the compact tree and keeps a table's index list in step
// with its compound files. CompactIndexTree carries settings and results between an IndexBlock and
// the CompactTree it drives. The functions after it attach, create, find and remove tags. They end
// by restoring the list's order and keeping the table's first-index pointer and structural file
// number current. An index block is owned by its table's list, so dropping it destroys it. At
// module start, the format, the tree maker and the structural hook are registered.
class CompactIndexTree final : public IndexTree {
public:
    using IndexTree::IndexTree;

    // Fills the block from the header that compact_open reads at b.header, so b.file and b.header
    // must be set before. Key length and options come from the opened tree, the expression texts
    // and the direction from the header record.
    void read_header() override {
        CompactHeader h;
        compact_open(b.file, b.header, t_, h);
        b.key_length = uint16_t(t_.key_length);
        b.options = t_.options;
        b.key_text = h.key_text;
        b.for_text = h.for_text;
        b.descending = h.descending;
    }
    void create() override {
        CompactHeader h;
        h.key_text = b.key_text;
        h.for_text = b.for_text;
        h.key_length = b.key_length;
        // Only the unique and FOR bits are handed over from the block. The block's options are
        // replaced below by those the tree ended up with.
        h.options = uint8_t(b.options & (kOptionUnique | kOptionFor));
        h.descending = b.descending;
        h.pad = b.pad;
        // The tag bit decides where the tree goes: a tag gets its header place from the compound
        // file and the block learns it afterwards, while a single index is made at the header
        // place the block already holds.
        if (b.options & kOptionTag) {
            compound_add_tag(b.file, b.name, h, t_);
            b.header = t_.header;
        } else {
            compact_create(b.file, b.header, h, t_);
        }
        b.options = t_.options;
    }
    uint32_t search(const uint8_t* key, int length, unsigned mode) override {
        sync();
        unsigned m = mode & kSearchNearest;
        // In a descending index the order runs backwards through the tree, so the first of several
        // equal keys in that order is the last one in the tree. A search by order therefore turns
        // into a search for the last match; without kSearchByOrder the direction plays no part.
        if ((mode & kSearchLast) || ((mode & kSearchByOrder) && b.descending)) m |= kSearchLast;
        const uint32_t r = compact_search(t_, key, length, m);
        flags();
        return r;
    }
    uint32_t first() override { return moved(compact_first(sync_t())); }
    uint32_t last() override { return moved(compact_last(sync_t())); }
    bool at_hint(uint32_t record) override { return compact_hint_holds(sync_t(), record); }
    bool locate(const uint8_t* key, uint32_t record) override { return compact_locate(sync_t(), key, record); }
    uint32_t step(int32_t n, bool checked) override { return moved(compact_skip(sync_t(), n, checked)); }
    int insert(const uint8_t* key, uint32_t record) override { return compact_insert(sync_t(), key, record); }
    void remove(const uint8_t* key, uint32_t record) override { compact_delete(sync_t(), key, record); }
    // Bulk loading runs as load_begin, then load for each entry, then load_end. The loader lives
    // only between the first and the last of these.
    void load_begin() override { loader_ = std::make_unique<CompactLoader>(sync_t()); }
    // An entry is the key bytes followed by the record number as four bytes, high byte first. With
    // a key length of 10 the number is read from offset 10 and the entry is 14 bytes wide.
    void load(const uint8_t* entry) override { loader_->add(entry, get_be32(entry + b.key_length)); }
    void load_end() override {
        if (loader_) loader_->finish();
        loader_.reset();
    }
    // Returns the fault text of the verification. When entries are wanted, the tree writes them
    // into one flat string, which is cut here into pieces of key length plus 4; a rest shorter
    // than one piece is not added.
    std::string check(std::vector<std::string>* entries) override {
        std::string flat;
        std::string fault = compact_verify(sync_t(), entries ? &flat : nullptr);
        if (entries) {
            const size_t width = size_t(b.key_length) + 4;
            for (size_t at = 0; at + width <= flat.size(); at += width) entries->push_back(flat.substr(at, width));
        }
        return fault;
    }
    bool has_hint() const override { return t_.hint_leaf != kNoNode; }
    void clear_hint() override { t_.hint_leaf = kNoNode; }

private:
    // The block is the master copy of pad byte and options, and either may change after the tree
    // was opened. The tree operations therefore go through here or sync_t() first, so that the
    // tree works with the current values.
    void sync() {
        t_.pad = b.pad;
        t_.options = uint8_t(b.options | kOptionCompact);
    }
    CompactTree& sync_t() {
        sync();
        return t_;
    }
    // Copies the outcome of the last tree operation back to the block. It has to run after the
    // operation, which is why moved() takes the finished result as its argument.
    void flags() {
        b.at_end = t_.at_end;
        b.exact = t_.exact_hit;
    }
    uint32_t moved(uint32_t r) {
        flags();
        return r;
    }

    CompactTree t_;
    std::unique_ptr<CompactLoader> loader_;
};

// Byte 14 of the header holds the option bits. A directory or a tag is refused, so that a compound
// file is not taken for a single compact index.
bool accepts_single(const uint8_t* header) {
    return (header[14] & kOptionCompact) && !(header[14] & (kOptionDirectory | kOptionTag));
}

// Prints the message on a new console line instead of raising it, so the caller can carry on.
// Without an active console nothing is shown.
void show_error(int number) {
    listings::OutputSink* sink = listings::output_sink(listings::Stream::Console);
    if (!sink || !sink->active()) return;
    sink->new_line();
    sink->write(error_message(number));
}

int descriptor_of(int area) { return tables::table_area(area).table; }

// The table's file name with another extension.
std::string table_file_with(int d, std::string_view ext) {
    return platform::force_extension(tables::file_name(tables::table(d).dbf), ext);
}

bool is_table_name(int d, int file) {
    return platform::equal_ignore_case(platform::split_name(tables::file_name(file)).name,
                                       platform::split_name(tables::file_name(tables::table(d).dbf)).name);
}

// The file becomes the table's structural compound file when its base
// name is the table's and the table has none yet.
void take_as_structural(int area, int file) {
    const int d = descriptor_of(area);
    if (tables::table(d).cdx >= 0 || !is_table_name(d, file)) return;
    tables::set_structural_flag(area, true);
    tables::table(d).cdx = file;
}

// Takes a block out of the list (and of every controlling index) without
// closing its file.
void drop_block(int d, IndexBlock* b) {
    // Pointers to the block are cleared before the erase, because the erase destroys it.
    // Afterwards b must not be used, so callers copy the file number or name they still need
    // beforehand.
    auto& list = index_list(d);
    for (IndexBlock*& m : indexes_state().master)
        if (m == b) m = nullptr;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == b) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            break;
        }
    // The table keeps a pointer to the first block of its list; it is set anew because the block
    // just erased may have been that one.
    tables::table(d).indexes = list.empty() ? nullptr : list.front().get();
}

}  // namespace

void order_index_list(int d) {
    auto& list = index_list(d);
    // Files in the order their first index appears.
    std::vector<int> files;
    for (auto& b : list)
        if ((b->options & kOptionTag) && std::find(files.begin(), files.end(), b->file) == files.end())
            files.push_back(b->file);
    // Single indexes rank -1 and so come before the tags; a tag ranks by the place of its file in
    // `files`. For a list of tag B (file 5, header 1536), single S and tag A (file 5, header
    // 1024), the ranks are 0, -1 and 0, and the order becomes S, A, B.
    auto rank = [&](const std::unique_ptr<IndexBlock>& b) -> int {
        if (!(b->options & kOptionTag)) return -1;
        return int(std::find(files.begin(), files.end(), b->file) - files.begin());
    };
    std::stable_sort(list.begin(), list.end(), [&](const std::unique_ptr<IndexBlock>& x, const std::unique_ptr<IndexBlock>& y) {
        const int rx = rank(x), ry = rank(y);
        if (rx != ry) return rx < ry;
        // Two single indexes compare as equal here, and the stable sort then leaves them in the
        // order they were opened.
        return rx >= 0 && x->header < y->header;
    });
    tables::table(d).indexes = list.empty() ? nullptr : list.front().get();
}

std::unique_ptr<IndexTree> make_compact_tree(IndexBlock& b) { return std::make_unique<CompactIndexTree>(b); }

bool is_compound_header(const uint8_t* header) {
    return (header[14] & kOptionCompact) && (header[14] & kOptionDirectory);
}

// Can be called again for a file that is already attached: tags found in the list are skipped,
// though the first of them can still be the result. On failure the tags added by this call are
// dropped and the error is raised again; the file itself stays open for the caller to deal with.
IndexBlock* attach_compound(int area, int file) {
    const int d = descriptor_of(area);
    std::vector<TagEntry> tags = compound_tags(file);
    // Tags join the list in the order of their creation.
    std::stable_sort(tags.begin(), tags.end(), [](const TagEntry& a, const TagEntry& b) { return a.header < b.header; });
    auto& list = index_list(d);
    IndexBlock* first = nullptr;
    const size_t listed_before = list.size();
    const int e = with_error_frame([&] {
    for (const TagEntry& tag : tags) {
        const auto listed = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<IndexBlock>& b) {
            return b->file == file && b->name == tag.name;
        });
        if (listed != list.end()) {
            if (!first) first = listed->get();
            continue;
        }
        auto b = std::make_unique<IndexBlock>();
        b->file = file;
        b->header = tag.header;
        b->table = d;
        b->file_name = tables::file_name(file);
        b->name = tag.name;
        b->options = kOptionCompact | kOptionTag;
        b->tree = make_compact_tree(*b);
        b->tree->read_header();
        // This inner frame catches a failure to compile one tag's expression, so it does not end
        // the loop. An error from reading the header or from the second compile goes to the outer
        // frame and undoes the attach.
        const int e = with_error_frame([&] { compile_block(area, *b, true, true); });
        if (e) {
            // The tag stays usable: its key is the text of its expression.
            show_error(e);
            // The quote must not occur in the text itself: NAME is wrapped in single quotes, while
            // LEFT(NAME,3)+'x' contains one and gets double quotes.
            const char quote = b->key_text.find('\'') == std::string::npos ? '\'' : '"';
            b->key_text = quote + b->key_text + quote;
            // The FOR text and its option bit go together, so that the second compile sees an
            // index without a condition.
            b->for_text.clear();
            b->options &= uint8_t(~kOptionFor);
            compile_block(area, *b, false, true);
        }
        // The block enters the list only once it has compiled, and at the end. The rollback below
        // relies on this: everything past the old length is from this call, which holds because
        // the list is sorted only after success.
        list.push_back(std::move(b));
        if (!first) first = list.back().get();
    }
    });
    if (e) {
        // Half attached is not attached: the tags taken in so far go again.
        while (list.size() > listed_before) drop_block(d, list.back().get());
        raise_error(e);
    }
    order_index_list(d);
    take_as_structural(area, file);
    return first;
}

int open_compound(int area, const std::string& file_name) {
    const int d = descriptor_of(area);
    int f = -1;
    if (const int open = tables::file_is_open(file_name)) {
        // file_is_open answers with the file number plus one, so that 0 can mean not open.
        f = open - 1;
        bool ours = false;
        for (auto& o : index_list(d)) ours = ours || o->file == f;
        // An open file is accepted only if an index of this table already uses it and it is a tag
        // directory; otherwise another user of the file would be disturbed.
        if (!ours || !compound_is_directory(f)) raise_error(err::FILE_IN_USE);
        return f;
    }
    if (platform::file_exists(file_name)) {
        const unsigned mode = tables::kFileNoRaise | (tables::table(d).read_only ? unsigned(tables::kFileReadOnly) : 0u);
        f = tables::file_open(file_name, mode);
        if (f < 0) raise_error(err::CANNOT_OPEN_FILE);
        // Zero means the tags are attached. Minus one stands for a file without a directory, and a
        // positive value is the error that stopped the attach; both lead to the replacement below.
        const int e = compound_is_directory(f) ? with_error_frame([&] { attach_compound(area, f); }) : -1;
        if (!e) return f;
        // Not a compound file, or a damaged one: replaced by a new one.
        for (size_t i = index_list(d).size(); i-- > 0;)
            if (index_list(d)[i]->file == f) drop_block(d, index_list(d)[i].get());
        // Blocks are dropped before their file is closed, and the file is closed before a new one
        // is created under the same name.
        tables::file_close(f);
    }
    f = tables::file_create(file_name, tables::kFileNoRaise);
    if (f < 0) raise_error(err::CANNOT_CREATE_FILE);
    compound_create(f);
    return f;
}

IndexBlock* find_tag(int area, int file, const std::string& tag) {
    // The name is cut and upper-cased just as create_tag does when it stores one, so the plain
    // comparison below finds a tag whatever case was typed.
    const std::string name = platform::upper_ascii(tag.substr(0, kTagNameLength));
    for (auto& o : index_list(descriptor_of(area)))
        if (o->file == file && (o->options & kOptionTag) && o->name == name) return o.get();
    return nullptr;
}

// Takes over the block and returns a reference to it. The reference survives the sorting of the
// list, which moves the owning pointers and not the blocks.
IndexBlock& create_tag(int area, std::unique_ptr<IndexBlock> b, int f, const std::string& tag) {
    const int d = descriptor_of(area);
    const std::string name = platform::upper_ascii(tag.substr(0, kTagNameLength));
    // A tag of that name goes first; its space stays in the file.
    if (IndexBlock* old = find_tag(area, f, name)) {
        compound_remove_tag(f, name);
        drop_block(d, old);
    }
    b->file = f;
    b->table = d;
    b->header = 0;
    b->file_name = tables::file_name(f);
    b->name = name;
    // The tag bit must be set before create(), which chooses by it between adding a tag and making
    // a single file. The header place of 0 set above is provisional and is replaced there.
    b->options |= kOptionCompact | kOptionTag;
    b->tree = make_compact_tree(*b);
    b->tree->create();
    auto& list = index_list(d);
    list.push_back(std::move(b));
    IndexBlock& made = *list.back();
    order_index_list(d);
    take_as_structural(area, f);
    return made;
}

void close_index_block(int area, IndexBlock& b) {
    const int d = descriptor_of(area);
    // Copied first, since drop_block destroys the block that b refers to. The file is closed only
    // when no index left in this table's list uses it.
    const int f = b.file;
    drop_block(d, &b);
    for (auto& o : index_list(d))
        if (o->file == f) return;
    // Only the file number is forgotten here. The table's structural flag stays as it is, unlike
    // in tag_remove, where the file has lost its last tag.
    if (tables::table(d).cdx == f) tables::table(d).cdx = -1;
    tables::file_close(f);
}

void tag_remove(int area, IndexBlock& tag, bool delete_file) {
    const int d = descriptor_of(area);
    const int f = tag.file;
    // Number and name are copied because the tag is destroyed before the file is closed and
    // perhaps deleted.
    const std::string file_name = tag.file_name;
    // The directory entry goes first, while tag.name still exists. The answer tells whether the
    // directory is now empty; if tags remain, the file stays open.
    const bool empty = compound_remove_tag(f, tag.name);
    drop_block(d, &tag);
    if (!empty) return;
    for (auto& o : index_list(d))
        if (o->file == f) drop_block(d, o.get());
    const bool structural = tables::table(d).cdx == f;
    tables::file_close(f);
    if (structural) {
        tables::table(d).cdx = -1;
        tables::set_structural_flag(area, false);
    }
    if (delete_file) platform::delete_file(file_name);
}

void open_structural(int area) {
    const int d = descriptor_of(area);
    // The extensions are tried in this order, so with both files present only the CDX file is
    // opened.
    for (const char* ext : {"CDX", "MDX"}) {
        const std::string name = table_file_with(d, ext);
        if (!platform::file_exists(name)) continue;
        index_attach(area, name);
        return;
    }
    // With neither file found, the safety setting decides: on, the table's opening meets an error;
    // off, the structural flag is cleared and the work goes on without the file.
    if (settings().safety) raise_error(err::STRUCTURAL_CDX_NOT_FOUND);
    tables::set_structural_flag(area, false);
}

namespace {

int area_argument(expr::CallArgs& a, int i) { return a.count() > i ? tables::area_of(a[i]) : tables::current_area(); }

// The compound files open on the table of `area`, in list order.
std::vector<int> compound_files(int area) {
    std::vector<int> files;
    const tables::WorkArea& w = tables::area(area);
    if (!w.in_use) return files;
    for (auto& b : index_list(w.table))
        if ((b->options & kOptionTag) && std::find(files.begin(), files.end(), b->file) == files.end())
            files.push_back(b->file);
    return files;
}

void add_functions(Module& m) {
    // CDX(n [, area]) and MDX(n [, area]): the n-th compound file open on
    // the table, "" when there is none.
    auto compound = [](expr::CallArgs& a) {
        // n counts from 1. With two compound files open, 1 and 2 give their names in upper case,
        // while 0, 3 or a negative number give the empty string.
        const std::vector<int> files = compound_files(area_argument(a, 1));
        const int n = int(a.number_arg(0));
        a.set_string(n >= 1 && n <= int(files.size()) ? platform::upper_ascii(tables::file_name(files[size_t(n - 1)]))
                                                        : std::string());
    };
    m.functions.add("CDX", compound);
    m.functions.add("MDX", compound);
    // TAG([compound file,] n [, area]): the name of the n-th index of the
    // table's list (a tag's name, a single-index file's base name), or of
    // the n-th tag of the compound file named; "" when there is none.
    m.functions.add("TAG", [](expr::CallArgs& a) {
        int first = 0;
        std::string of;
        // A first argument that is not numeric is the file name and moves the others up by one: in
        // TAG("SALES", 2, 3) n is 2 and the area is 3, in TAG(2, 3) the same values are read one
        // place earlier. Without n the first index is meant.
        if (a.count() > 0 && !a[0].is_numeric()) {
            of = std::string(a.string_arg(0));
            first = 1;
        }
        const int n = a.count() > first ? int(a.number_arg(first)) : 1;
        const int area = area_argument(a, first + 1);
        std::string name;
        const tables::WorkArea& w = tables::area(area);
        int count = 0;
        if (w.in_use)
            for (auto& b : index_list(w.table)) {
                // Files are compared by base name without regard to case, so path and extension do
                // not matter. Only indexes that pass are counted: n is a place among the file's
                // tags, not in the whole list.
                if (!of.empty() &&
                    !((b->options & kOptionTag) &&
                      platform::equal_ignore_case(platform::split_name(b->file_name).name, platform::split_name(of).name)))
                    continue;
                if (++count == n) {
                    name = b->name;
                    break;
                }
            }
        a.set_string(name);
    });
}

}  // namespace

void add_compact(Module& m) {
    add_functions(m);
    // The start function set so far is kept and called first, so modules can add their own start
    // steps without losing earlier ones.
    auto previous = m.start;
    m.start = [previous] {
        if (previous) previous();
        IndexesState& s = indexes_state();
        s.formats.push_back({accepts_single, make_compact_tree});
        s.make_compact = make_compact_tree;
        tables::index_hooks().open_structural = open_structural;
    };
}

}  // namespace tarnic::indexes
